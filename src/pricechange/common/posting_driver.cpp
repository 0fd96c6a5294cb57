/*
 * Writes a run's items into stock item documents, with the PostingSource deciding what is written
 * and the journal, if there is one, recording it first. run() works in stretches: prepare() opens
 * each document, has the source plan it, reads the server's values and takes the judgement; the
 * journal is committed; then post() saves the items in order. A refused save sends the item
 * through reading and judgement again. Items left unsaved pass through leave(), and conflicts are
 * collected by done(). The m_inHand fields follow the current item so that a stop can be recorded
 * against it.
 */
#include "pricechange/common/posting_driver.h"

#include "platform/apperror.h"
#include "pricechange/common/lost_update_check.h"

#include <algorithm>
#include <array>

namespace gpc {

namespace {

// The journal's name of a price field (its command-line name), made once for every value.
const QString& journalFieldName(const PriceField& field)
{
    // Indexed by field id, so the ids in priceFields() must lie within 0 to kPriceFieldCount - 1.
    // The array is static, so the returned reference stays valid.
    static const std::array<QString, kPriceFieldCount> names = [] {
        std::array<QString, kPriceFieldCount> n;
        for (const PriceField& f : priceFields())
            n[std::size_t(f.id)] = QString::fromLatin1(f.cliName);
        return n;
    }();
    return names[std::size_t(field.id)];
}

} // namespace

PostingSource::~PostingSource() = default;

// prepare() dereferences the key when this returns nothing, so an override must return a judgement
// whenever the key is missing.
std::optional<PostingSource::Judgement> PostingSource::checkKey(ItemPlan&, std::optional<qint64> key)
{
    if (key)
        return std::nullopt;
    return Judgement{Verdict::Skip, QStringLiteral("no such item on the server"), false};
}

void PostingSource::saved(const ItemPlan&) {}

PostingSource::Judgement PostingSource::keepWhatChanges(ItemPlan& plan)
{
    bool any = false;
    for (PlannedRow& row : plan.rows) {
        for (PlannedValue& v : row.values) {
            // Set afresh from the comparison, so an earlier toWrite does not survive. Each value
            // in a found row needs its listedColumn.
            v.toWrite = row.found && !sameAsListed(*v.listedColumn, v.current, v.write);
            any = any || v.toWrite;
        }
    }
    plan.noteToWrite = any;
    return {any ? Verdict::Write : Verdict::Drop, QString(), false};
}

// One item on its way: its plan, the document it is open in, and its place in the journal.
struct PostingDriver::Prepared {
    ItemPlan plan;
    // Borrowed from the driver's m_writers; stays null when checkKey() ends the item before its
    // document is opened.
    StockItemWriter* doc = nullptr;
    PostingSource::Verdict verdict = PostingSource::Verdict::Drop;
    int seq = 0; // in the journal, once recorded
    std::vector<JournalEntry> entries;
};

PostingDriver::PostingDriver(const Variant& bizApp, PostingSource& source, PostingJournal* journal,
                             ProgressSink& progress)
    : m_bizApp(bizApp), m_source(source), m_journal(journal), m_progress(progress)
{
}

PostingDriver::~PostingDriver() = default;

// Each slot of a stretch has its own document, which stays open from prepare() to post() and is
// used again by the next stretch. The writers are held by pointer, so a Prepared's doc stays valid
// while the vector grows.
StockItemWriter& PostingDriver::writer(int slot)
{
    while (int(m_writers.size()) <= slot)
        m_writers.push_back(std::make_unique<StockItemWriter>(m_bizApp));
    return *m_writers[std::size_t(slot)];
}

void PostingDriver::readServer(ItemPlan& plan, StockItemWriter& doc)
{
    for (PlannedRow& row : plan.rows) {
        row.found = doc.locate(row.key);
        if (!row.found)
            continue;
        if (m_journal && row.key.kind != DocumentRowKey::Kind::Master)
            row.dtlKey = doc.dtlKey(row.key.level);
        for (PlannedValue& v : row.values)
            v.current = doc.read(row.key.level, *v.field);
    }
    if (plan.writesNote)
        plan.currentNote = doc.note();
}

std::vector<JournalEntry> PostingDriver::journalEntries(const ItemPlan& plan)
{
    std::vector<JournalEntry> entries;
    for (const PlannedRow& row : plan.rows) {
        if (!row.found)
            continue;
        for (const PlannedValue& v : row.values) {
            if (!v.toWrite)
                continue;
            // The old text is what the server held at opening, not what was listed. A revert's
            // journal text goes in unchanged; other values are first put in the form asWritten()
            // gives.
            entries.push_back(
                {row.dtlKey, row.text, journalFieldName(*v.field), journalText(v.current),
                 v.journalWritten ? *v.journalWritten : journalText(StockItemWriter::asWritten(*v.field, v.write))});
        }
    }
    if (plan.writesNote && plan.noteToWrite)
        entries.push_back({std::nullopt, QString(), QStringLiteral("note"), journalText(plan.currentNote), plan.note});
    return entries;
}

void PostingDriver::leave(Prepared& p, const PostingSource::Judgement& j)
{
    ++m_counts.itemsSkipped;
    // Asked of the source, not counted from the plan, which is still without rows when checkKey()
    // turned the item away.
    const int values = m_source.valuesOf(p.plan.index);
    m_counts.valuesSkipped += values;
    if (j.changedSinceListing)
        m_changed.append(p.plan.code);
    if (j.held)
        m_held.append(p.plan.code + QStringLiteral(": ") + j.reason);
    if (m_journal) {
        // A number means the item was recorded before its save was refused, so that record is
        // marked; otherwise a skipped entry is added.
        if (p.seq > 0)
            m_journal->skipped(p.seq, j.reason, values);
        else
            m_journal->addSkipped(p.plan.code, p.plan.docKey, j.reason, values);
    }
}

void PostingDriver::done(const ItemPlan& plan)
{
    // Called when an item is finished, not at each judgement, so a repeated judgement does not
    // report its conflicts twice.
    for (const JournalConflict& c : plan.conflicts) {
        if (m_journal)
            m_journal->addConflict(c);
        m_conflicts.push_back(c);
    }
}

void PostingDriver::prepare(Prepared& p, int i, StockItemWriter& doc)
{
    // The slot still holds an item of the previous stretch; its verdict, entries and number must
    // not carry over.
    p = Prepared();
    ItemPlan& plan = p.plan;
    plan.index = i;
    plan.code = m_source.code(i);
    // Set before the first server call, so that a fault in the lookup is already recorded against
    // this item.
    m_inHandSeq = 0;
    m_inHandCode = plan.code;
    m_inHandKey = 0;
    const std::optional<qint64> key = doc.findKey(plan.code);
    plan.docKey = key.value_or(0);
    m_inHandKey = plan.docKey;
    if (const std::optional<PostingSource::Judgement> j = m_source.checkKey(plan, key)) {
        p.verdict = j->verdict;
        if (j->verdict == PostingSource::Verdict::Skip)
            leave(p, *j);
        done(plan);
        return;
    }
    doc.open(*key);
    p.doc = &doc;
    m_source.plan(plan);
    readServer(plan, doc);
    const PostingSource::Judgement j = m_source.judge(plan);
    p.verdict = j.verdict;
    if (j.verdict == PostingSource::Verdict::Skip) {
        leave(p, j);
        done(plan);
        return;
    }
    if (j.verdict == PostingSource::Verdict::Drop) {
        done(plan);
        return;
    }
    if (m_journal) {
        p.entries = journalEntries(plan);
        p.seq = m_journal->add(plan.code, plan.docKey, p.entries);
    }
}

void PostingDriver::write(ItemPlan& plan, StockItemWriter& doc)
{
    doc.edit();
    for (PlannedRow& row : plan.rows) {
        if (!row.found)
            continue;
        const bool any =
            std::any_of(row.values.begin(), row.values.end(), [](const PlannedValue& v) { return v.toWrite; });
        if (row.key.kind == DocumentRowKey::Kind::Master || !any)
            continue;
        // readServer() has been through all the rows since, so the document must be put back on
        // this one before it is edited.
        doc.locate(row.key);
        doc.editRow(row.key.level);
        for (const PlannedValue& v : row.values) {
            if (v.toWrite)
                doc.write(row.key.level, *v.field, v.write, v.journalWritten.has_value());
        }
        doc.postRow(row.key.level);
    }
    if (plan.writesNote && plan.noteToWrite)
        doc.writeNote(plan.note, plan.noteAsValue);
}

void PostingDriver::post(Prepared& p)
{
    ItemPlan& plan = p.plan;
    // Skipped and dropped items are stepped too, so the progress still reaches the full count.
    m_progress.step(m_source.caption(plan.index), double(m_source.count()), plan.index + 1);
    if (p.verdict != PostingSource::Verdict::Write)
        return;
    // Looking ahead left these on the last item prepared; a failing save must name its own item.
    m_inHandSeq = p.seq;
    m_inHandCode = plan.code;
    m_inHandKey = plan.docKey;
    StockItemWriter& doc = *p.doc;
    for (int attempt = 1;; ++attempt) {
        write(plan, doc);
        if (doc.save() == StockItemWriter::SaveResult::Saved)
            break;
        // Someone else saved the item since it was opened: judged again as it now is.
        for (PlannedRow& row : plan.rows) {
            // The last judgement may have cleared some of these because the server already held
            // the value. That may no longer hold, so the source judges the full set again.
            for (PlannedValue& v : row.values)
                v.toWrite = true;
        }
        plan.noteToWrite = true;
        plan.conflicts.clear();
        readServer(plan, doc);
        PostingSource::Judgement j = m_source.judge(plan);
        // The first three refusals lead to another try if the source still says Write; the fourth
        // ends the item, which is then named among the changed ones.
        if (j.verdict == PostingSource::Verdict::Write && attempt == kSaveAttempts)
            j = {PostingSource::Verdict::Skip,
                 QStringLiteral("saved by someone else each time this run tried to save it"), true};
        if (j.verdict != PostingSource::Verdict::Write) {
            // In prepare() a dropped item leaves no trace, but this one may already be in the
            // journal, so it is counted and recorded as skipped, with a reason.
            if (j.verdict == PostingSource::Verdict::Drop)
                j.reason = QStringLiteral("nothing left to write");
            leave(p, j);
            done(plan);
            return;
        }
        if (m_journal) {
            std::vector<JournalEntry> entries = journalEntries(plan);
            const bool same = std::equal(entries.begin(), entries.end(), p.entries.begin(), p.entries.end(),
                                         [](const JournalEntry& a, const JournalEntry& b) {
                                             return a.dtlKey == b.dtlKey && a.row == b.row && a.field == b.field &&
                                                    a.before == b.before && a.written == b.written;
                                         });
            // p.entries must follow the journal's record, because a further refusal compares
            // against it.
            if (!same) {
                m_journal->replace(p.seq, entries);
                p.entries = std::move(entries);
            }
        }
    }
    ++m_counts.itemsWritten;
    int values = plan.writesNote && plan.noteToWrite ? 1 : 0;
    for (const PlannedRow& row : plan.rows) {
        // Values of a row the document lacks may still be marked toWrite, but write() passed that
        // row over.
        if (row.found)
            values += int(
                std::count_if(row.values.begin(), row.values.end(), [](const PlannedValue& v) { return v.toWrite; }));
    }
    m_counts.valuesWritten += values;
    if (m_journal)
        m_journal->saved(p.seq);
    done(plan);
    m_source.saved(plan);
}

void PostingDriver::run()
{
    const int count = m_source.count();
    // The stretch exists to share one commit among many items; without a journal each item is
    // opened and saved in turn. With one, 150 items go as 64, 64 and 22.
    const int stretch = m_journal ? kStretch : 1;
    std::vector<Prepared> items(static_cast<std::size_t>(stretch));
    try {
        int first = 0;
        bool again = false; // the first item failed looking ahead: its fault now stops the run
        while (first < count) {
            const int end = std::min(count, first + stretch);
            int ready = 0;
            for (int i = first; i < end; ++i) {
                Prepared& p = items[std::size_t(ready)];
                if (!m_journal || (again && i == first)) {
                    prepare(p, i, writer(ready));
                } else {
                    // The look-ahead ends at a fault: the items before are posted, then
                    // this one meets its fault again on its own.
                    try {
                        prepare(p, i, writer(ready));
                    } catch (const std::exception&) {
                        break;
                    }
                }
                ++ready;
            }
            // If item 10 of the first stretch fails, ready is 10: items 0 to 9 are posted, and the
            // next pass starts at 10 outside the inner try, where a second fault stops the run.
            // With ready 0 the same item is retried just once, so the loop cannot spin.
            again = ready < end - first;
            // Must come before the saves: should the program end during them, the journal already
            // holds the values by which the items can be settled.
            if (m_journal)
                m_journal->commit();
            for (int k = 0; k < ready; ++k)
                post(items[std::size_t(k)]);
            first += ready;
        }
        m_inHandSeq = 0;
        m_inHandCode.clear();
        if (m_journal)
            m_journal->finish();
    } catch (const std::exception& e) {
        // The journal says on which item the run stopped, and why; the error goes on to
        // the user (an error of the journal's own record gives way to it).
        if (m_journal && !m_journal->ended()) {
            try {
                // A recorded item is named by its number and the code is left empty; one not yet
                // recorded is named by its code.
                m_journal->stop(QString::fromUtf8(e.what()), m_inHandSeq, m_inHandSeq ? QString() : m_inHandCode,
                                m_inHandKey);
            } catch (const JournalError&) {
            }
        }
        throw;
    }
}

} // namespace gpc
