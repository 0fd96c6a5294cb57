/*
 * Lists the posting journal, shows the values of one run or reverts a run, as the first positional
 * word says. parseArguments settles the action, its run number and the options that fit it, so the
 * functions behind runJournalCommand do not check them again. They share one JournalStore, which
 * is settled before it is read. Listing and showing need only that store and print through one
 * table writer, while a revert also opens the company's server and prints the values it had to
 * leave alone.
 */
#include "cli/journal_command.h"

#include "cli/cli.h"
#include "cli/option_reader.h"
#include "journal/journal_csv.h"
#include "platform/apperror.h"
#include "pricechange/common/journal_link.h"
#include "pricechange/common/journal_settler.h"
#include "pricechange/common/run_reverter.h"
#include "refserver/backend.h"
#include "server/ole.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

namespace gpc {

namespace {

// A table as CSV or as a JSON array of objects (a blank value as null).
void writeTable(const QStringList& columns, const std::vector<JournalRow>& rows, bool json, QTextStream& out)
{
    // Both formats pair cells with column names by position, so a row must hold a cell for each
    // column; the JSON branch indexes without a bounds check.
    if (!json) {
        writeJournalCsv(out, columns, rows);
        return;
    }
    // The whole array is built before it is printed. QJsonObject keeps its keys sorted, so the
    // JSON members do not follow the column order.
    QJsonArray array;
    for (const auto& row : rows) {
        QJsonObject o;
        for (int c = 0; c < columns.size(); ++c)
            o.insert(columns[c], row[std::size_t(c)] ? QJsonValue(*row[std::size_t(c)]) : QJsonValue());
        array.append(o);
    }
    out << QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

struct JournalArguments {
    bool help = false;
    QString action; // list, show, revert
    // Stays 0 for list; show and revert get a number above 0.
    qint64 run = 0;
    bool json = false;
    bool timing = false;
    QString company;
};

// Positional words are collected while options are read, so options may stand before or after
// them: --format json list means the same as list --format json.
JournalArguments parseArguments(const QStringList& args)
{
    JournalArguments a;
    OptionReader reader(args);
    QStringList positional;
    // Needed beside json because csv is the default: without it, revert --format csv would look as
    // if no format had been given.
    bool formatGiven = false;
    while (reader.next()) {
        if (!reader.isOption()) {
            positional.append(reader.positional());
            continue;
        }
        const QString o = reader.option();
        if (o == u"--help") {
            reader.noValue();
            a.help = true;
        } else if (o == u"--format") {
            const QString f = reader.value();
            if (f != u"csv" && f != u"json")
                throw UsageError(QStringLiteral("--format must be csv or json, not '%1'").arg(f));
            a.json = f == u"json";
            formatGiven = true;
        } else if (o == u"--timing") {
            reader.noValue();
            a.timing = true;
        } else if (o == u"--company") {
            a.company = reader.value();
        } else {
            throw UsageError(QStringLiteral("unknown option '%1'").arg(o));
        }
    }
    // Comes before the checks on the action, so --help works without one.
    if (a.help)
        return a;
    if (positional.isEmpty())
        throw UsageError(QStringLiteral("no action given (list, show or revert)"));
    // Taken out of the list, so that only the run number should be left for the checks below.
    a.action = positional.takeFirst();
    const bool list = a.action == u"list";
    if (!list && a.action != u"show" && a.action != u"revert")
        throw UsageError(QStringLiteral("unknown action '%1' (list, show or revert)").arg(a.action));
    // One comparison catches two mistakes: list with a word left over (true against false), and
    // show or revert with nothing left (false against true).
    if (list != positional.isEmpty())
        throw UsageError(list ? QStringLiteral("list takes no run")
                              : QStringLiteral("%1 needs one run number").arg(a.action));
    if (!list) {
        if (positional.size() > 1)
            throw UsageError(QStringLiteral("%1 needs one run number").arg(a.action));
        bool ok = false;
        // ok turns false for text that is not wholly a number and for one too large for 64 bits.
        // So 12x fails by ok, while 0 is a number and fails by the range test.
        a.run = positional.first().toLongLong(&ok);
        if (!ok || a.run <= 0)
            throw UsageError(QStringLiteral("'%1' is no run number").arg(positional.first()));
    }
    // An option that the action would not use is refused here and in the next two checks, not
    // silently ignored.
    if (formatGiven && a.action == u"revert")
        throw UsageError(QStringLiteral("--format applies to list and show"));
    if (a.timing && a.action != u"revert")
        throw UsageError(QStringLiteral("--timing applies to revert"));
    if (!a.company.isEmpty() && a.action != u"revert")
        throw UsageError(QStringLiteral("--company applies to revert"));
    return a;
}

// Turns a stored UTC time into the user's local time; an invalid time gives empty text.
QString localTime(const QDateTime& utc)
{
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

int list(const JournalStore& store, bool json, QTextStream& out)
{
    std::vector<JournalRow> rows;
    for (const JournalRun& r : store.runs()) {
        // A run without a company name is shown by its company identity. A revert names the run it
        // undid, so a revert of run 12 reads "revert of 12" in the window column.
        rows.push_back({QString::number(r.id), localTime(r.started),
                        r.companyName.isEmpty() ? r.companyId : r.companyName,
                        r.window == u"revert" ? QStringLiteral("revert of %1").arg(r.reverts) : r.window,
                        r.fields.join(QLatin1Char(' ')), QString::number(r.itemsWritten),
                        QString::number(r.valuesWritten), r.stateText()});
    }
    // These names must keep the order of the cells pushed above, since nothing but the position
    // links them.
    writeTable({QStringLiteral("run"), QStringLiteral("time"), QStringLiteral("company"), QStringLiteral("window"),
                QStringLiteral("fields"), QStringLiteral("items"), QStringLiteral("values"), QStringLiteral("state")},
               rows, json, out);
    return CliSuccess;
}

int show(const JournalStore& store, qint64 run, bool json, QTextStream& out)
{
    store.run(run); // an unknown run is an error, not an empty table
    std::vector<JournalRow> rows;
    for (const JournalValue& v : store.values(run))
        rows.push_back(journalValueRow(v));
    writeTable(journalValueColumns(), rows, json, out);
    return CliSuccess;
}

// Needs both a server to write through and the identity of the company behind it. Each branch sets
// the two from the same source, because RunReverter takes them together.
int revert(JournalStore& store, const JournalArguments& a, QTextStream& out, QTextStream& err)
{
    // The company named, else the configured one, else the one the run was posted to.
    Variant app;
    QString companyId;
    if (!a.company.isEmpty()) {
        app = Variant(refserver::createBizApp(a.company));
        // The prefix turns the plain path into a backend string, the form in which the configured
        // backend is handed to companyIdentity as well.
        companyId = companyIdentity(QStringLiteral("sqlite:") + a.company);
    } else if (const QString configured = configuredBizAppBackend(); !configured.isEmpty()) {
        app = CreateOleObject(QStringLiteral("Corlex.BizApp"));
        companyId = companyIdentity(configured);
    } else {
        // The journal entry itself names the company here, so an unknown run number fails before a
        // server is opened.
        companyId = store.run(a.run).companyId;
        app = openRunCompany(companyId);
    }
    OperationHost host;
    QElapsedTimer timer;
    // Started after the company is open, so the reported time covers the revert alone.
    timer.start();
    const RevertResult result = RunReverter(app, companyId, store).revert(a.run, host);
    // Nanoseconds are divided by 1e9 and given three decimals: 1500000000 prints as 1.500.
    if (a.timing)
        err << "revert " << QString::number(timer.nsecsElapsed() / 1e9, 'f', 3) << '\n';
    err << "corlex-price journal: run " << result.revertRun << ": " << RunReverter::resultMessage(a.run, result)
        << '\n';
    // Without conflicts nothing goes to standard output, not even a header line.
    if (result.conflicts.empty())
        return CliSuccess;
    std::vector<JournalRow> rows;
    for (const JournalConflict& c : result.conflicts)
        rows.push_back(journalConflictRow(c));
    // Written straight as CSV, since parseArguments refuses --format for a revert.
    writeJournalCsv(out, journalConflictColumns(), rows);
    // Tells a calling script that some values were left alone; the values already written back
    // stay that way.
    return CliFailure;
}

} // namespace

QString journalSynopsis()
{
    return QStringLiteral("Usage: corlex-price journal list [--format csv|json]\n"
                          "       corlex-price journal show RUN [--format csv|json]\n"
                          "       corlex-price journal revert RUN [--company PATH] [--timing]\n");
}

QString journalHelp()
{
    return journalSynopsis() +
           QStringLiteral(
               "\n"
               "The posting journal: every posting run of the windows and of 'corlex-price items --post'\n"
               "with each value it wrote, the value before and the value written.\n"
               "\n"
               "  list            the runs, newest first: run,time,company,window,fields,items,values,state\n"
               "                  (state: complete, running, stopped at item X, reverted, partly reverted)\n"
               "  show RUN        the values of a run: item,code,dockey,dtlkey,row,field,old,new,state\n"
               "                  (state of the item: saved, skipped, failed; saving or changed when the\n"
               "                  run ended before it recorded the item's outcome: changed when the\n"
               "                  server holds neither what it wrote nor what it replaced)\n"
               "                  A note is given by its length when the journal keeps only its digest.\n"
               "  revert RUN      writes the old values back, one document per item, and journals that\n"
               "                  as a run of its own. A value someone changed after the run is left as\n"
               "                  it is: such values are listed on standard output as CSV\n"
               "                  (code,dtlkey,row,field,written,server,reason). Reverting twice changes\n"
               "                  nothing the second time.\n"
               "  --company PATH  the company database to revert on (in-process server); without it\n"
               "                  \"Corlex.BizApp\" is taken from the configuration, and without that\n"
               "                  the run's own company. It must be the company the run was posted to.\n"
               "  --format csv|json  output of list and show (default csv; a blank value is an empty\n"
               "                  field in CSV, null in JSON)\n"
               "  --timing        the seconds the revert took, on standard error\n"
               "\n"
               "The journal is CORLEX_JOURNAL (environment, or corlex.conf), else\n"
               "~/.local/share/corlex-price-change/journal.db.\n"
               "\n"
               "Exit status: 0 on success; 1 when the journal or the server fails, or when a revert left\n"
               "values alone; 2 for bad arguments.\n");
}

int runJournalCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const JournalArguments a = parseArguments(args);
    // Answered before the journal is opened, so help is available even where the journal cannot
    // be.
    if (a.help) {
        out << journalHelp();
        return CliSuccess;
    }
    JournalStore store;
    // Runs whose program ended before it recorded every outcome read as they ended.
    refserver::registerInProcessBackend();
    // Has to come before the actions, which would otherwise show or revert runs in an unsettled
    // state. The backend is registered ahead of it because an unfinished run's values may have to
    // be compared with those on its server.
    settleJournal(store);
    if (a.action == u"list")
        return list(store, a.json, out);
    if (a.action == u"show")
        return show(store, a.run, a.json, out);
    // parseArguments lets through only three actions, so what remains here is revert.
    return revert(store, a, out, err);
}

} // namespace gpc
