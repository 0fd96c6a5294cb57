/*
 * Settles journal runs whose outcomes are incomplete by comparing the journal's old and new values
 * with what the company's server holds now. settleJournal() groups a run's values by item,
 * connects to the run's company and has outcomeOf() judge each item from its document. The
 * outcomes go to the store in one call per run, once the reading is over.
 */
#include "pricechange/common/journal_settler.h"

#include "platform/apperror.h"
#include "pricechange/common/journal_link.h"
#include "pricechange/common/price_fields.h"
#include "pricechange/common/stock_item_writer.h"
#include "server/ole.h"

#include <map>

namespace gpc {

namespace {

using Outcome = JournalStore::Outcome;

// The values must belong to one item and not be empty, since the first supplies the code and key
// for all. If 10 was to become 12, the server's 12 reads as saved, 10 as not saved and 11 as
// changed; of two values, one new and one old also read as changed.
Outcome outcomeOf(StockItemWriter& doc, const std::vector<JournalValue>& values)
{
    const JournalValue& first = values.front();
    const std::optional<qint64> key = doc.findKey(first.code);
    if (!key || *key != first.docKey)
        return Outcome::Changed; // gone, or another item of the code: nothing to tell by
    doc.open(*key);
    bool written = true;
    bool before = true;
    for (const JournalValue& v : values) {
        const PriceField* f = priceFieldByCliName(v.field);
        if (!f) {
            const QString note = doc.note().toString();
            written = written && noteAsWritten(note, v.newValue, v.note);
            before = before && noteAsBefore(note, v.oldValue, v.note);
            continue;
        }
        if (!doc.locate(DocumentRowKey::row(f->level, v.dtlKey ? Value(*v.dtlKey) : Value())))
            return Outcome::Changed;
        const Value current = doc.read(f->level, *f);
        written = written && sameAsJournal(v.field, current, v.newValue);
        before = before && sameAsJournal(v.field, current, v.oldValue);
    }
    // Tested before the old values, so an item whose old and new values compare equal counts as
    // saved.
    if (written)
        return Outcome::Saved;
    return before ? Outcome::NotSaved : Outcome::Changed;
}

} // namespace

Variant openRunCompany(const QString& companyId)
{
    return CreateBizAppOn(companyId);
}

int settleJournal(JournalStore& store, const std::function<Variant(const QString& companyId)>& connect)
{
    int settled = 0;
    for (const qint64 run : store.unsettledRuns()) {
        std::map<int, std::vector<JournalValue>> items;
        for (JournalValue& v : store.unsettledValues(run))
            items[v.item].push_back(std::move(v));
        std::vector<std::pair<int, Outcome>> outcomes;
        try {
            const Variant app = connect(store.run(run).companyId);
            StockItemWriter doc(app);
            for (const auto& [seq, values] : items)
                outcomes.emplace_back(seq, outcomeOf(doc, values));
        } catch (const AppError&) {
            continue; // the company cannot be read now: a later read settles the run
        }
        // Outside the try, so a failure halfway through the items settles none of them and the run
        // stays whole for a later read.
        store.settle(run, outcomes);
        ++settled;
    }
    return settled;
}

} // namespace gpc
