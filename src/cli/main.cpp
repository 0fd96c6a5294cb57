/*
 * Converts the arguments after the program name from the local encoding, runs the command and
 * returns its status.
 */
#include "cli/cli.h"
#include "platform/heap/huge_pages.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    gpc::startWithHugePages(argv);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = gpc::runCli(args, out, err);
    out.flush();
    err.flush();
    return status;
}
