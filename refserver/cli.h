#pragma once

#include <QStringList>
#include <QTextStream>

namespace gpc::refserver {

// The corlex-server command line (arguments without the program name). Writes results
// to out and errors to err; returns the exit code: 0 success, 1 failure, 2 bad usage.
//
//   init [--demo] [--items N] [--seed S] [--legacy-profile] [--company NAME]
//        [--remark TEXT] [--user CODE] [--logged-out] [--force] PATH
//   sql PATH STATEMENT      one read-only statement through DBManager.Execute, as CSV
//   login PATH USER         logs USER in (the user must exist and be active)
//   logout PATH             logs the current user out (IsLogin becomes false)
int runCli(const QStringList& args, QTextStream& out, QTextStream& err);

// The RFC 4180 form of one field: quoted when it holds a comma, a quote, CR or LF, or
// is empty text (an empty field without quotes is a null).
QString csvField(const QString& text, bool isNull);

} // namespace gpc::refserver
