// corlex-price-change: the desktop program.
#include "app/startup.h"

int main(int argc, char** argv)
{
    return gpc::runDesktopProgram(argc, argv);
}
