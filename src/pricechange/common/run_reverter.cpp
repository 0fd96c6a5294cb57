/*
 * Turns the journalled values of an earlier run into a posting in the opposite direction.
 * RunReverter::revert checks that the run may be reverted, groups its values by item and hands the
 * groups to a RevertPosting, which a PostingDriver then works through under a journal entry of its
 * own. In RevertPosting, plan lays out what could be written back and judge decides what will be.
 * Between the two, the server's current values have to be filled into the plan, since judge
 * compares them with the journal. Each planned value carries its index in the item's journalled
 * values, so judge can find its old and new value again.
 */
#include "pricechange/common/run_reverter.h"

#include "journal/posting_journal.h"
#include "platform/scope_exit.h"
#include "platform/services/busy_cursor.h"
#include "pricechange/common/journal_link.h"
#include "pricechange/common/posting_driver.h"
#include "pricechange/common/price_fields.h"
#include "util/elapsed_time.h"

#include <map>

namespace gpc {

namespace {

// What a revert writes: for each item the run saved (or may have saved), the values it
// wrote that the server still holds, each back to what it replaced. A value already back
// needs nothing; one changed since is left alone and reported.
class RevertPosting : public PostingSource {
public:
    // No inner vector may be empty, because code() and checkKey() read its first value. The
    // grouping in revert() ensures this: a group comes into being only with the value pushed into
    // it.
    explicit RevertPosting(std::vector<std::vector<JournalValue>> items) : m_items(std::move(items)) {}

    int count() const override { return int(m_items.size()); }
    QString code(int i) override { return m_items[std::size_t(i)].front().code; }
    QString caption(int i) override { return QStringLiteral("Reverting %1...").arg(code(i)); }
    int valuesOf(int i) override { return int(m_items[std::size_t(i)].size()); }

    std::optional<Judgement> checkKey(ItemPlan& plan, std::optional<qint64> key) override
    {
        // The first value's docKey stands for the whole item. If the run wrote to DocKey 640 and
        // the code now belongs to DocKey 812, nothing may be written, although the code matches.
        const std::vector<JournalValue>& values = m_items[std::size_t(plan.index)];
        if (key && *key == values.front().docKey)
            return std::nullopt;
        // Every journalled value of the item becomes a conflict. The server side stays blank
        // because no document is read to compare with.
        for (const JournalValue& v : values)
            conflict(plan, v, std::nullopt,
                     key ? QStringLiteral("the item on the server is another one of the same code")
                         : QStringLiteral("the item is no longer on the server"));
        return Judgement{Verdict::Drop, QString(), false};
    }

    void plan(ItemPlan& plan) override
    {
        const std::vector<JournalValue>& values = m_items[std::size_t(plan.index)];
        for (std::size_t k = 0; k < values.size(); ++k) {
            const JournalValue& v = values[k];
            // A journalled field that is not in the price field table is taken to be the item's
            // note, which belongs to the master and so gets no planned row.
            const PriceField* f = priceFieldByCliName(v.field);
            if (!f) {
                plan.writesNote = true;
                plan.noteAsValue = true;
                plan.noteOrigin = int(k);
                continue;
            }
            PlannedRow row;
            // A value journalled without a DtlKey gets a null key, for which
            // StockItemWriter::locate finds no row.
            row.key = DocumentRowKey::row(f->level, v.dtlKey ? Value(*v.dtlKey) : Value());
            row.text = v.row;
            PlannedValue value;
            value.field = f;
            value.origin = int(k);
            // For the revert's own journal the roles are swapped: the old value of the reverted
            // run is what this run writes.
            value.journalWritten = v.oldValue;
            value.write = journalVariant(v.field, v.oldValue).toValue();
            row.values.push_back(std::move(value));
            plan.rows.push_back(std::move(row));
        }
    }

    Judgement judge(ItemPlan& plan) override
    {
        // With a price the run changed from 10 to 12, a server value of 10 needs nothing, 12 is
        // set back to 10, and 11 is a conflict that reports 11. The old value is compared first,
        // so a value already back is never written again, even where old and new are the same.
        const std::vector<JournalValue>& values = m_items[std::size_t(plan.index)];
        const QString changedSince = QStringLiteral("changed on the server since the run");
        bool any = false;
        for (PlannedRow& row : plan.rows) {
            for (PlannedValue& p : row.values) {
                const JournalValue& v = values[std::size_t(p.origin)];
                // Writing is opted into value by value; only a match with what the run wrote turns
                // it on below.
                p.toWrite = false;
                if (!row.found)
                    conflict(plan, v, std::nullopt, QStringLiteral("the row is no longer on the server"));
                else if (sameAsJournal(v.field, p.current, v.oldValue))
                    continue; // as it was before the run
                else if (sameAsJournal(v.field, p.current, v.newValue))
                    p.toWrite = any = true;
                else
                    conflict(plan, v, journalText(p.current), changedSince);
            }
        }
        if (plan.writesNote) {
            const JournalValue& v = values[std::size_t(plan.noteOrigin)];
            const QString server = plan.currentNote.toString();
            plan.noteToWrite = false;
            // The note follows the same order as the prices: already back, still as written,
            // otherwise a conflict.
            if (noteAsBefore(server, v.oldValue, v.note)) {
                // as it was before the run
            } else if (noteAsWritten(server, v.newValue, v.note)) {
                // For an appended note the text to restore is worked out from the server's present
                // text as well as the old value; the other forms go back to the old value as
                // journalled.
                plan.note = v.note.form == NoteForm::Appended ? JournalText(noteBefore(server, v.oldValue, v.note))
                                                              : v.oldValue;
                plan.noteToWrite = any = true;
            } else {
                conflict(plan, v, journalText(plan.currentNote), changedSince);
            }
        }
        // One value to write is enough for the item to be written, even if others of it are in
        // conflict; those keep toWrite false.
        return {any ? Verdict::Write : Verdict::Drop, QString(), false};
    }

private:
    static void conflict(ItemPlan& plan, const JournalValue& v, const JournalText& server, const QString& reason)
    {
        plan.conflicts.push_back({v.code, v.dtlKey, v.row, v.field, v.newText(), server, reason});
    }

    std::vector<std::vector<JournalValue>> m_items;
};

} // namespace

RunReverter::RunReverter(Variant bizApp, QString companyId, JournalStore& store)
    : m_bizApp(std::move(bizApp)), m_companyId(std::move(companyId)), m_store(store)
{
}

QString RunReverter::resultMessage(qint64 runId, const RevertResult& r)
{
    QString text = QStringLiteral("Run %1 reverted: %2 item(s) and %3 value(s) written back.")
                       .arg(runId)
                       .arg(r.itemsWritten)
                       .arg(r.valuesWritten);
    if (!r.conflicts.empty())
        text += QStringLiteral(" %1 value(s) were changed on the server since the run and were left as they are.")
                    .arg(r.conflicts.size());
    return text;
}

RevertResult RunReverter::revert(qint64 runId, OperationHost& host)
{
    const JournalRun run = m_store.run(runId);
    // All three refusals come before the journal and the driver are set up, so a refused revert
    // posts nothing.
    if (run.window == QLatin1String("revert"))
        throw RevertError(QStringLiteral("Run %1 is a revert; it cannot be reverted itself").arg(runId));
    // A run still stored as running whose process is gone gets past this check and can be
    // reverted.
    if (run.stored == QLatin1String("running") && run.alive)
        throw RevertError(QStringLiteral("Run %1 is still running").arg(runId));
    if (run.companyId != m_companyId)
        throw RevertError(QStringLiteral("Run %1 was posted to the company %2 (%3); the program works on %4")
                              .arg(runId)
                              .arg(run.companyName, run.companyId, m_companyId));

    // The values of each item the run saved, or may have saved, in the run's order.
    std::map<int, std::vector<JournalValue>> byItem;
    for (JournalValue& v : m_store.values(runId)) {
        // With item 1 saved, item 2 in a state not listed here and item 3 still "saving", the map
        // ends up with groups for 1 and 3. It sorts by item number, and within an item the store's
        // order is kept.
        if (v.itemState == QLatin1String("saved") || v.itemState == QLatin1String("saving") ||
            v.itemState == QLatin1String("changed"))
            byItem[v.item].push_back(std::move(v));
    }
    std::vector<std::vector<JournalValue>> items;
    for (auto& [seq, values] : byItem)
        items.push_back(std::move(values));

    JournalRunInfo info;
    info.window = QStringLiteral("revert");
    info.companyId = m_companyId;
    info.companyName = run.companyName;
    info.user = journalUser();
    info.reverts = runId;
    PostingJournal journal(m_store, info);

    StartElapsedTime();
    BusyCursor busy;
    ProgressScope progress(host.progress());
    // Being a scope exit, this reports the elapsed time also when the driver raises an error. It
    // is declared after the progress scope and the busy cursor, so it runs before either of them
    // ends.
    ScopeExit elapsed([&] { host.elapsed(GetElapsedTimeText()); });
    RevertPosting source(std::move(items));
    PostingDriver driver(m_bizApp, source, &journal, host.progress());
    // A server error leaves from here, so neither the result nor the closing message is produced
    // for a revert that stopped halfway.
    driver.run();
    RevertResult result;
    result.revertRun = journal.runId();
    result.itemsWritten = driver.counts().itemsWritten;
    result.valuesWritten = driver.counts().valuesWritten;
    result.conflicts = driver.conflicts();
    host.information(resultMessage(runId, result));
    return result;
}

} // namespace gpc
