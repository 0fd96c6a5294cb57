/*
 * Picks a subcommand by the first argument, runs it and turns the outcome into an exit status. The
 * commands table drives both the dispatch and the list in the program help, so one new entry
 * serves both. Commands report failure by throwing; runCli is where those exceptions become text
 * on err and a status. Results go to out only, which keeps messages out of piped data.
 */
#include "cli/cli.h"

#include "cli/calc_command.h"
#include "cli/companies_command.h"
#include "cli/items_command.h"
#include "cli/journal_command.h"
#include "platform/apperror.h"
#include "platform/versioninfo/version_info.h"

#include <array>

namespace gpc {

namespace {

struct Command {
    const char* name;
    const char* summary;
    // Called when the command has thrown UsageError, to show its usage below the problem.
    QString (*synopsis)();
    // Runs the command on the arguments after its name. Throws UsageError for bad
    // arguments and AppError for a failure.
    int (*run)(const QStringList& args, QTextStream& out, QTextStream& err);
};

// New subcommands go here.
const std::array<Command, 4> commands = {{
    {"calc", "compute new prices with the price calculator's rules", calcSynopsis, runCalcCommand},
    {"items", "list, change and post stock item prices as \"Maintain Stock Item...\" does", itemsSynopsis,
     runItemsCommand},
    {"companies", "list, change and post the price rows of customers or suppliers, by company", companiesSynopsis,
     runCompaniesCommand},
    {"journal", "list posting runs, show what a run wrote, revert a run", journalSynopsis, runJournalCommand},
}};

QString programHelp()
{
    QString text = QStringLiteral("Usage: corlex-price COMMAND [OPTIONS] [ARGUMENTS]\n"
                                  "\n"
                                  "Headless tools of the Globle Price Change utility.\n"
                                  "\n"
                                  "Commands:\n");
    // The width -9 pads names on the right to nine characters, the length of "companies", so the
    // summaries line up: "calc" gets five blanks. A longer name would need a larger width.
    for (const Command& command : commands)
        text += QStringLiteral("  %1  %2\n").arg(QLatin1String(command.name), -9).arg(QLatin1String(command.summary));
    text += QStringLiteral("\nOptions:\n"
                           "  --help     show this help and exit\n"
                           "  --version  show the version and exit\n"
                           "\nRun 'corlex-price COMMAND --help' for the options of a command.\n");
    return text;
}

int usageFailure(QTextStream& err, const QString& where, const QString& problem, const QString& synopsis,
                 const QString& helpCommand)
{
    // The synopsis must bring its own final line break, or "Try" would run on behind it.
    err << where << ": " << problem << '\n' << synopsis << "Try '" << helpCommand << " --help' for more information.\n";
    return CliUsage;
}

} // namespace

int runCli(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const QString programSynopsis = QStringLiteral("Usage: corlex-price COMMAND [OPTIONS] [ARGUMENTS]\n");
    if (args.isEmpty())
        return usageFailure(err, QStringLiteral("corlex-price"), QStringLiteral("no command given"), programSynopsis,
                            QStringLiteral("corlex-price"));
    const QString& name = args.first();
    if (name == u"--help") {
        out << programHelp();
        return CliSuccess;
    }
    if (name == u"--version") {
        out << "corlex-price " << projectVersion() << '\n';
        return CliSuccess;
    }
    for (const Command& command : commands) {
        if (name != QLatin1String(command.name))
            continue;
        // Serves as the message prefix and as the command in the hint, for example "Try
        // 'corlex-price items --help'".
        const QString where = QStringLiteral("corlex-price ") + name;
        try {
            return command.run(args.mid(1), out, err);
        } catch (const UsageError& e) {
            // Handlers are tried in order, so this one has to stay ahead of the general one: bad
            // arguments then end with the usage and status 2, not with a bare message and status
            // 1.
            return usageFailure(err, where, e.message(), command.synopsis(), where);
        } catch (const std::exception& e) {
            err << QString::fromUtf8(e.what()) << '\n';
            return CliFailure;
        }
    }
    return usageFailure(err, QStringLiteral("corlex-price"), QStringLiteral("unknown command '%1'").arg(name),
                        programSynopsis, QStringLiteral("corlex-price"));
}

} // namespace gpc
