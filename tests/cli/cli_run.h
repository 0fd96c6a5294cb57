#pragma once

#include "cli/cli.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace gpc::test {

// What a command line run in this process wrote and returned.
struct CliRun {
    int status = -1;
    QString out;
    QString err;
    QStringList lines() const { return out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts); }
};

inline CliRun runInProcess(const QStringList& args)
{
    CliRun r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    r.status = runCli(args, out, err);
    out.flush();
    err.flush();
    return r;
}

} // namespace gpc::test
