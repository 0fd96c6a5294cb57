// corlex-price-change: the desktop program.
#include "app/startup.h"
#include "platform/heap/huge_pages.h"

int main(int argc, char** argv)
{
    gpc::startWithHugePages(argv);
    return gpc::runDesktopProgram(argc, argv);
}
