/*
 * Converts the arguments after the program name from the local encoding, runs the command line and
 * returns its result as exit code.
 */
#include "refserver/cli.h"

#include <QStringList>
#include <QTextStream>
#include <cstdio>

int main(int argc, char* argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = gpc::refserver::runCli(args, out, err);
    out.flush();
    err.flush();
    return code;
}
