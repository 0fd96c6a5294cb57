/*
 * Holds the steps that price-change commands have in common: reading codes and dates, opening the
 * application object, timing a step, and posting under a journal. A posting runs as a timed step,
 * its counts go to standard error, and the items it could not save come back to the caller, which
 * can turn them into an exit status.
 */
#include "cli/run_output.h"

#include "cli/cli.h"
#include "journal/posting_journal.h"
#include "platform/apperror.h"
#include "pricechange/common/journal_link.h"
#include "refserver/backend.h"
#include "server/ole.h"
#include "util/marking.h"

#include <exception>

namespace gpc {

QStringList splitCodes(const QString& text, const QString& option)
{
    const QStringList codes = splitCodeList(text, CodeSeparators::Commas);
    if (codes.isEmpty())
        throw UsageError(QStringLiteral("%1 needs at least one code").arg(option));
    return codes;
}

QDate parseDateOption(const QString& text, const QString& option)
{
    if (text.isEmpty())
        return QDate();
    // A day the calendar lacks, such as 2024-02-30, gives an invalid date and is refused below.
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw UsageError(QStringLiteral("%1 must be a date written YYYY-MM-DD, not '%2'").arg(option, text));
    return d;
}

Variant openBizApp(const QString& companyPath)
{
    refserver::registerInProcessBackend();
    return companyPath.isEmpty() ? CreateOleObject(QStringLiteral("Corlex.BizApp"))
                                 : Variant(refserver::createBizApp(companyPath));
}

void StepTimer::run(const char* step, const std::function<void()>& body)
{
    // One timer serves all steps, so a step must not run another inside its body: that would
    // restart the count. When the body throws, no time is printed.
    m_timer.start();
    body();
    if (m_on)
        m_err << step << ' ' << QString::number(m_timer.nsecsElapsed() / 1e9, 'f', 3) << '\n';
}

QStringList postJournaled(const QString& command, const QString& kind, const Variant& app, const QString& companyPath,
                          StepTimer& timer, QTextStream& err, const std::function<const PostingCounts&()>& counts,
                          const std::function<QStringList(PostingJournal& journal)>& post)
{
    JournalStore store;
    // The journal ties the run to a company: "sqlite:" and the path when one was given, otherwise
    // the configured backend.
    const QString companyId =
        companyIdentity(companyPath.isEmpty() ? configuredBizAppBackend() : QStringLiteral("sqlite:") + companyPath);
    PostingJournal journal(store, postingRunInfo(kind, app, companyId));
    // The counts are asked for when the report is written, so they include what was posted up to
    // that moment. A run id of 0 after a normal end means nothing was posted; a stopped run prints
    // its counts whatever the id.
    auto report = [&](bool stopped) {
        const PostingCounts& c = counts();
        if (!stopped && journal.runId() == 0) {
            err << "corlex-price " << command << ": " << nothingToPostMessage() << '\n';
            return;
        }
        err << "corlex-price " << command << ": journal run " << journal.runId() << ": " << c.itemsWritten
            << " item(s) and " << c.valuesWritten << " value(s) written; " << c.itemsSkipped << " item(s) and "
            << c.valuesSkipped << " value(s) skipped" << (stopped ? " before the run stopped" : "") << '\n';
    };
    QStringList unsaved;
    try {
        timer.run("posting", [&] { unsaved = post(journal); });
    } catch (const std::exception&) {
        // The counts are printed before the exception goes on, so the user learns what was already
        // written. The bare throw keeps the exception's own type for the caller.
        report(true);
        throw;
    }
    report(false);
    return unsaved;
}

int unsavedItemsStatus(const QString& command, const QStringList& unsaved, QTextStream& err)
{
    // One unsaved item is enough to make the command fail, even though the others were written.
    if (unsaved.isEmpty())
        return CliSuccess;
    err << "corlex-price " << command << ": " << unsaved.size()
        << " item(s) were not saved: they were changed on the server since they were listed: "
        << unsaved.join(QStringLiteral(", ")) << "; list them again\n";
    return CliFailure;
}

} // namespace gpc
