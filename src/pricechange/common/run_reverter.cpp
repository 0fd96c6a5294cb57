#include "pricechange/common/run_reverter.h"

#include "journal/posting_journal.h"
#include "platform/scope_exit.h"
#include "platform/services/busy_cursor.h"
#include "pricechange/common/journal_link.h"
#include "pricechange/common/posting_recorder.h"
#include "pricechange/common/price_fields.h"
#include "util/elapsed_time.h"

#include <map>

namespace gpc {

namespace {

const char* documentOf(const QString& field)
{
    const PriceField* f = priceFieldByCliName(field);
    if (!f)
        return "MainDataSet";
    switch (f->level) {
    case PriceLevel::Unit:
        return "cdsUOM";
    case PriceLevel::Customer:
        return "cdsCustomerPrice";
    case PriceLevel::Supplier:
        return "cdsSupplierPrice";
    }
    return "MainDataSet";
}

QString documentField(const QString& field)
{
    const PriceField* f = priceFieldByCliName(field);
    return f ? f->columnName() : QStringLiteral("Note");
}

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
    if (run.window == QLatin1String("revert"))
        throw RevertError(QStringLiteral("Run %1 is a revert; it cannot be reverted itself").arg(runId));
    if (run.stored == QLatin1String("running") && run.alive)
        throw RevertError(QStringLiteral("Run %1 is still running").arg(runId));
    if (run.companyId != m_companyId)
        throw RevertError(QStringLiteral("Run %1 was posted to the company %2 (%3); the program works on %4")
                              .arg(runId)
                              .arg(run.companyName, run.companyId, m_companyId));

    // The values of each item the run saved, or may have saved, in the run's order.
    std::map<int, std::vector<JournalValue>> items;
    for (JournalValue& v : m_store.values(runId)) {
        if (v.itemState == QLatin1String("saved") || v.itemState == QLatin1String("saving"))
            items[v.item].push_back(std::move(v));
    }

    const Variant bizObject =
        m_bizApp.get(QStringLiteral("BizObjects")).call(QStringLiteral("Find"), {QStringLiteral("ST_ITEM")});
    const Variant dataSets = bizObject.get(QStringLiteral("DataSets"));
    std::map<QString, Variant> documents;
    for (const char* name : {"MainDataSet", "cdsUOM", "cdsCustomerPrice", "cdsSupplierPrice"})
        documents[QString::fromLatin1(name)] = dataSets.call(QStringLiteral("Find"), {QString::fromLatin1(name)});
    const Variant& master = documents[QStringLiteral("MainDataSet")];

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
    RevertResult result;
    result.revertRun = journal.runId();

    auto keyArray = [&](const Variant& value) {
        const Variant builder = m_bizApp.call(QStringLiteral("CreateOleVariantArray"), {1});
        builder.call(QStringLiteral("SetItem"), {0, value});
        return builder.get(QStringLiteral("AsOleVariant"));
    };
    // The document of a value with its row made current; false when the row is gone.
    auto locate = [&](const JournalValue& v) {
        const Variant& doc = documents[QString::fromLatin1(documentOf(v.field))];
        if (&doc == &master)
            return true;
        if (!v.dtlKey)
            return false;
        return doc
            .call(QStringLiteral("Locate"),
                  {QStringLiteral("DtlKey"), keyArray(Variant(std::int64_t(*v.dtlKey))), false, false})
            .toBool();
    };
    auto conflict = [&](const JournalValue& v, const JournalText& server, const QString& reason) {
        JournalConflict c{v.code, v.dtlKey, v.row, v.field, v.newValue, server, reason};
        journal.conflict(v.code, c);
        result.conflicts.push_back(std::move(c));
    };

    std::vector<const std::vector<JournalValue>*> order;
    for (const auto& [seq, values] : items)
        order.push_back(&values);
    // ahead: the item is only opened and what it would get recorded into the journal;
    // nothing is edited and no conflict is recorded.
    auto revertItem = [&](int i, bool ahead) {
        const std::vector<JournalValue>& values = *order[size_t(i)];
        const JournalValue& first = values.front();
        if (!ahead)
            host.progress().step(QStringLiteral("Reverting %1...").arg(first.code), double(order.size()), i + 1);
        const Variant key = bizObject.call(QStringLiteral("FindKeyByRef"), {QStringLiteral("Code"), first.code});
        if (key.isNull() || key.toInt64() != first.docKey) {
            if (ahead)
                return;
            for (const JournalValue& v : values)
                conflict(v, std::nullopt,
                         key.isNull() ? QStringLiteral("the item is no longer on the server")
                                      : QStringLiteral("the item on the server is another one of the same code"));
            return;
        }
        bizObject.get(QStringLiteral("Params"))
            .call(QStringLiteral("Find"), {QStringLiteral("DocKey")})
            .put(QStringLiteral("Value"), key.toString());
        bizObject.call(QStringLiteral("Open"));

        // What to write back, decided before anything is edited.
        struct Restore {
            const JournalValue* value;
            JournalText current;
        };
        std::vector<Restore> plan;
        for (const JournalValue& v : values) {
            if (!locate(v)) {
                if (!ahead)
                    conflict(v, std::nullopt, QStringLiteral("the row is no longer on the server"));
                continue;
            }
            const Value current = documents[QString::fromLatin1(documentOf(v.field))]
                                      .call(QStringLiteral("FindField"), {documentField(v.field)})
                                      .get(QStringLiteral("Value"))
                                      .toValue();
            if (sameAsJournal(v.field, current, v.oldValue))
                continue; // as it was before the run
            if (sameAsJournal(v.field, current, v.newValue))
                plan.push_back({&v, journalText(current)});
            else if (!ahead)
                conflict(v, journalText(current), QStringLiteral("changed on the server since the run"));
        }
        if (plan.empty())
            return;

        if (ahead) {
            journal.aheadItem(first.code, first.docKey);
            for (const Restore& r : plan)
                journal.value(r.value->dtlKey, r.value->row, r.value->field, r.current, r.value->oldValue);
            journal.aheadDone(true);
            return;
        }
        journal.beginItem(first.code, first.docKey);
        bizObject.call(QStringLiteral("Edit"));
        master.call(QStringLiteral("Edit"));
        for (const Restore& r : plan) {
            const JournalValue& v = *r.value;
            const Variant& doc = documents[QString::fromLatin1(documentOf(v.field))];
            if (&doc != &master) {
                locate(v);
                doc.call(QStringLiteral("Edit"));
            }
            doc.call(QStringLiteral("FindField"), {documentField(v.field)})
                .put(QStringLiteral("Value"), journalVariant(v.field, v.oldValue));
            if (&doc != &master)
                doc.call(QStringLiteral("Post"));
            journal.value(v.dtlKey, v.row, v.field, r.current, v.oldValue);
        }
        master.call(QStringLiteral("Post"));
        journal.saving();
        bizObject.call(QStringLiteral("Save"));
        journal.saved();
        ++result.itemsWritten;
        result.valuesWritten += int(plan.size());
    };

    auto body = [&] {
        // Only the items with something to write back take a place in the revert run;
        // when one of them no longer has (the server changed since the look-ahead), the
        // items after it are recorded again before their saves.
        PostingRecorder(&journal).forEachItem(int(order.size()), revertItem);
        journal.finish();
        host.information(resultMessage(runId, result));
    };
    auto cleanup = [&] { host.elapsed(GetElapsedTimeText()); };
    try {
        {
            ScopeExit done(cleanup);
            body();
        }
    } catch (const std::exception& e) {
        if (!journal.ended())
            journal.stop(QString::fromUtf8(e.what()));
        throw;
    }
    return result;
}

} // namespace gpc
