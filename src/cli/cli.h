#pragma once

#include <QStringList>
#include <QTextStream>

namespace gpc {

// Exit statuses of corlex-price.
enum CliExitCode : int {
    CliSuccess = 0,
    CliFailure = 1, // the command ran and failed; the error text is on standard error
    CliUsage = 2,   // the arguments do not fit the command
};

// Runs corlex-price with its arguments (without the program name), writing results to
// out and messages to err. Returns the exit status.
int runCli(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace gpc
