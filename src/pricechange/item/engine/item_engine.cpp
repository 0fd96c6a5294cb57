#include "pricechange/item/engine/item_engine.h"

#include "platform/dataset/datapacket.h"
#include "platform/richtext/richtext.h"
#include "platform/scope_exit.h"
#include "platform/services/busy_cursor.h"
#include "platform/services/clock.h"
#include "platform/sqlquery/sqlquery.h"
#include "pricechange/common/lost_update_check.h"
#include "pricechange/common/run_progress.h"
#include "pricechange/common/stock_item_report.h"
#include "pricechange/common/update_only.h"
#include "util/dataset_to_packet.h"
#include "util/elapsed_time.h"
#include "util/filtered_data.h"
#include "util/text_fit.h"

#include <QHash>
#include <QSet>
#include <array>
#include <exception>
#include <map>
#include <tuple>

namespace gpc {

namespace {

// Notes are fetched for this many items per statement.
constexpr int kNotesPerStatement = 500;

// The plain text of a note: one paragraph a line, each ending in CR LF. A rich-text note
// that cannot be read to its end would lose its rest when rewritten, so it stops the run
// instead.
QString plainNote(const Value& note, const QString& code)
{
    RichTextStatus status = RichTextStatus::Complete;
    QString lost;
    QString text = note.kind() == Value::Kind::Bytes ? richTextToPlainText(note.bytesValue(), &status, &lost)
                                                     : richTextToPlainText(note.toString(), &status, &lost);
    if (status == RichTextStatus::Abandoned)
        throw ChangeRunError(QStringLiteral("The note of item %1 cannot be read to its end: rewriting it would lose "
                                            "\"%2\". It is left as it is and the change run stops here.")
                                 .arg(code, lost));
    return text;
}

// Copies the rows of one kind into their workspace table, with a progress stage.
void appendRows(DataSet& source, DataSet& target, PriceLevel level, ProgressSink& sink, const QString& rows)
{
    ListingStage stage(sink, QStringLiteral("Appending ") + rows, source.recordCount());
    appendWorkspaceRows(source, target, level, [&](int done) { stage.reached(done); });
}

// The fields of a dataset by name, each looked up once for the life of the object: a
// posting reaches the same few fields on every row of every item.
struct Fields {
    explicit Fields(DataSet& d) : ds(d) {}
    DataSet& ds;
    Field* operator()(const char* name) { return lookUp(name, true); }
    Field* find(const char* name) { return lookUp(name, false); } // null when the dataset has none

private:
    Field* lookUp(const char* name, bool required)
    {
        // Names come from the same literals and table entries: their addresses tell them apart.
        for (const auto& [n, f] : found) {
            if (n == name && (f || !required))
                return f;
        }
        const QString text = QString::fromLatin1(name);
        Field* f = required ? ds.fieldByName(text) : ds.findField(text);
        found.emplace_back(name, f);
        return f;
    }
    std::vector<std::pair<const char*, Field*>> found;
};

// Sets the Mark flag of the listed items wherever they are; the cursor comes back.
void setMarks(DataSet& items, const QStringList& codes, const QString& mark)
{
    const QSet<QString> wanted(codes.begin(), codes.end());
    Field* code = items.fieldByName(QStringLiteral("CODE"));
    Field* checked = items.fieldByName(QStringLiteral("Checked"));
    const int recNo = items.recNo();
    auto held = holdControls(items);
    ScopeExit back([&] {
        if (recNo > 0)
            items.setRecNo(recNo);
    });
    for (items.first(); !items.eof(); items.next()) {
        if (wanted.contains(code->asString()) && checked->asString() != mark) {
            items.edit();
            checked->setAsString(mark);
            items.post();
        }
    }
}

} // namespace

ItemPriceEngine::ItemPriceEngine(Variant comServer) : m_comServer(std::move(comServer)) {}

double ItemPriceEngine::GetNewPrice(const ItemChangeSettings& settings, double amount)
{
    return computeNewPrice(settings.calc, amount);
}

// ------------------------------------------------------------------------------------------
// Listing

void ItemPriceEngine::SpoolParameter(const ItemSelection& s)
{
    lRptObject = prepareStockItemReport(
        m_comServer, s, {s.hasSellingPrice, s.hasPurchasePrice, s.customerPriceTags, s.supplierPriceTags});
}

// The note of every item of the table, as each item's own "SELECT NOTE FROM ST_ITEM
// WHERE CODE=..." would return it (empty when there is no such item), with one
// statement for many items.
void ItemPriceEngine::fetchNotes(DataSet& items, QHash<QString, QString>& notes, ProgressSink& progress) const
{
    ListingStage stage(progress, QStringLiteral("Reading notes"), items.recordCount());
    notes.reserve(items.recordCount()); // grown item by item it would be rehashed many times
    int done = 0;
    const Variant db = m_comServer.get(QStringLiteral("DBManager"));
    Field* code = items.fieldByName(QStringLiteral("Code"));
    QStringList batch;
    auto flush = [&] {
        if (batch.isEmpty())
            return;
        const QString sql = QStringLiteral("SELECT CODE, NOTE FROM ST_ITEM WHERE CODE IN (") +
                            batch.join(QLatin1Char(',')) + QLatin1Char(')');
        DataSet result;
        loadFromPacket(result, db.call(QStringLiteral("Execute"), {sql}).toBytes());
        Field* c = result.fieldByName(QStringLiteral("Code"));
        Field* n = result.fieldByName(QStringLiteral("Note"));
        for (result.first(); !result.eof(); result.next()) {
            if (!notes.contains(c->asString()))
                notes.insert(c->asString(), n->asString());
        }
        done += int(batch.size());
        stage.report(done);
        batch.clear();
    };
    for (items.first(); !items.eof(); items.next()) {
        batch.append(QuotedStr(code->asString()));
        if (batch.size() >= kNotesPerStatement)
            flush();
    }
    flush();
}

// Whether the item table's codes are all text in strictly rising order of their UTF-8
// bytes, the order the SQL engine groups and sorts them in.
bool ItemPriceEngine::orderedByUniqueCode(const DataSet& items)
{
    const int code = items.fieldIndex(QStringLiteral("Code"));
    if (code < 0)
        return false;
    bool ordered = true;
    QByteArray previous;
    bool first = true;
    items.visitRows([&](const Value* row) {
        if (!ordered)
            return;
        const Value& v = row[code];
        if (v.kind() != Value::Kind::Text) {
            ordered = false;
            return;
        }
        QByteArray utf8 = v.textValue().toUtf8();
        if (!first && previous.compare(utf8) >= 0)
            ordered = false;
        previous = std::move(utf8);
        first = false;
    });
    return ordered;
}

// The report's items whose sales or purchase tax is picked (all of them without a tax
// selection), one row a code, through SQL over the item table.
void ItemPriceEngine::selectItems(DataSet& mainTable, const ItemSelection& selection, DataSet& out)
{
    SqlQuery query;
    query.addDataSet(&mainTable, QStringLiteral("Main"));
    DataSet taxTable;
    bool withTax = false;
    if (selection.taxes.ticked) { // with no code picked, no item passes
        taxTable.addFieldDef(QStringLiteral("Code"), FieldType::WideString, 30);
        taxTable.createDataSet();
        for (const QString& code : selection.taxes.codes) {
            taxTable.append();
            taxTable.field(0)->setAsString(code);
            taxTable.post();
        }
        query.addDataSet(&taxTable, QStringLiteral("Tax"));
        withTax = true;
    }
    QString sql = QStringLiteral("SELECT * FROM Main \r\n");
    if (withTax)
        sql += QStringLiteral("WHERE SLTax IN (SELECT Code FROM Tax) \r\nOR PHTax IN (SELECT Code FROM Tax) \r\n");
    sql += QStringLiteral(" Group By Code");
    query.setSql(sql);
    query.open();

    QByteArray packet;
    DataSetToPacket(query.result(), packet);
    // Each working table goes as soon as the next one holds its rows: the listing's
    // peak is its largest stage, not the sum of all of them.
    query.close();
    loadFromPacket(out, packet);
    out.first();
}

void ItemPriceEngine::list(const ItemSelection& selection, OperationHost& host)
{
    StartElapsedTime();
    BusyCursor busy;
    ProgressScope progress(host.progress());
    ProgressSink& sink = host.progress();
    DataSet* const workspace[] = {&MainDataSet, &cdsUOM, &cdsCustomerPrice, &cdsSupplierPrice};
    // The window may repaint while the listing runs; its grids hear of the new workspace
    // once, at the end.
    for (DataSet* ds : workspace)
        ds->disableControls();
    clearRunResults();
    m_imported.clear();
    auto body = [&] {
        host.status(QStringLiteral("Begin Get data..."));
        announce(sink, QStringLiteral("Begin Get data..."));
        // The listing replaces the whole workspace, and the previous report with it: both
        // go before the new report is made, so that a listing never holds two of them.
        for (DataSet* ds : workspace) {
            if (ds->active())
                ds->emptyDataSet();
        }
        lRptObject = Variant();
        releaseFreedMemory();
        SpoolParameter(selection);
        lRptObject.call(QStringLiteral("CalculateReport"));
        announce(sink, QStringLiteral("Loading items..."));
        DataSet mainTable;
        loadFromPacket(mainTable, reportDataSetPacket(lRptObject, QStringLiteral("cdsMain")));

        host.status(QStringLiteral("Begin Filter Tax..."));
        announce(sink, QStringLiteral("Begin Filter Tax..."));
        // The items of the listing: the report's items with a tax picked, one row a code.
        // Without a tax selection that is the report's table itself when its codes come in
        // strictly rising order (as the query's grouping would give them back), and the
        // query with its copies of every item is left out.
        DataSet work;
        const bool asReported = !selection.taxes.ticked && orderedByUniqueCode(mainTable);
        if (!asReported)
            selectItems(mainTable, selection, work);
        DataSet& listed = asReported ? mainTable : work;
        if (!asReported)
            mainTable.close();

        host.status(QStringLiteral("Begin Append data..."));
        announce(sink, QStringLiteral("Begin Append data..."));

        if (!MainDataSet.active()) {
            MainDataSet.clearFieldDefs();
            MainDataSet.addFieldDef(QStringLiteral("Checked"), FieldType::String, 1);
            MainDataSet.addFieldDef(QStringLiteral("CODE"), FieldType::WideString, 30, true);
            MainDataSet.addFieldDef(QStringLiteral("DESCRIPTION"), FieldType::WideString, 200);
            MainDataSet.addFieldDef(QStringLiteral("SLTax"), FieldType::String, 10);
            MainDataSet.addFieldDef(QStringLiteral("PHTax"), FieldType::String, 10);
            MainDataSet.addFieldDef(QStringLiteral("NOTE"), FieldType::Blob);
            MainDataSet.addFieldDef(QStringLiteral("Note_O"), FieldType::Blob);
            MainDataSet.createDataSet();
        }
        MainDataSet.setLogChanges(false);
        MainDataSet.reserve(listed.recordCount());

        QHash<QString, QString> notes;
        fetchNotes(listed, notes, sink);
        Fields w{listed};
        Fields m{MainDataSet};
        Field* code = w("Code");
        Field* description = w("Description");
        Field* slTax = w("SLTax");
        Field* phTax = w("PHTax");
        Field* checked = m("Checked");
        Field* mCode = m("CODE");
        Field* mDescription = m("DESCRIPTION");
        Field* mSlTax = m("SLTax");
        Field* mPhTax = m("PHTax");
        Field* note = m("NOTE");
        Field* noteO = m("Note_O");
        ListingStage items(sink, QStringLiteral("Appending items"), listed.recordCount());
        int done = 0;
        for (listed.first(); !listed.eof(); listed.next()) {
            MainDataSet.append();
            checked->setAsString(QStringLiteral("T"));
            mCode->setAsString(code->asString());
            mDescription->setAsString(description->asString());
            mSlTax->setAsString(slTax->asString());
            mPhTax->setAsString(phTax->asString());
            note->setAsString(notes.value(code->asString()));
            noteO->setValue(note->value());
            MainDataSet.post();
            items.reached(++done);
        }
        listed.close();
        notes.clear();

        announce(sink, QStringLiteral("Loading units..."));
        DataSet units;
        loadFromPacket(units, reportDataSetPacket(lRptObject, QStringLiteral("cdsUOM")));
        appendRows(units, cdsUOM, PriceLevel::Unit, sink, QStringLiteral("units"));
        units.close();

        announce(sink, QStringLiteral("Loading customer prices..."));
        DataSet customerRows;
        loadFromPacket(customerRows, reportDataSetPacket(lRptObject, QStringLiteral("cdsSellingPrice")));
        appendRows(customerRows, cdsCustomerPrice, PriceLevel::Customer, sink, QStringLiteral("customer prices"));
        customerRows.close();
        announce(sink, QStringLiteral("Loading supplier prices..."));
        DataSet supplierRows;
        loadFromPacket(supplierRows, reportDataSetPacket(lRptObject, QStringLiteral("cdsPurchasePrice")));
        // Every packet of the report is read: the report goes, so that the change run and
        // the posting do not carry a second copy of the listing.
        lRptObject = Variant();
        appendRows(supplierRows, cdsSupplierPrice, PriceLevel::Supplier, sink, QStringLiteral("supplier prices"));
        host.status(QString()); // the window's own caption again
    };
    auto cleanup = [&] {
        for (DataSet* ds : workspace)
            ds->enableControls();
        MainDataSet.setIndexFieldNames(QStringLiteral("Code"));
        cdsUOM.setIndexFieldNames(QStringLiteral("CODE;Rate"));
        cdsUOM.setMasterFields(QStringLiteral("CODE"));
        cdsUOM.setMasterSource(&dsMain);
        for (DataSet* prices : {&cdsCustomerPrice, &cdsSupplierPrice}) {
            prices->setIndexFieldNames(QStringLiteral("CODE;Seq"));
            prices->setMasterFields(QStringLiteral("CODE"));
            prices->setMasterSource(&dsMain);
        }
        if (MainDataSet.active())
            MainDataSet.first();
        releaseFreedMemory();
        host.elapsed(GetElapsedTimeText());
    };
    ScopeExit done(cleanup);
    body();
}

// ------------------------------------------------------------------------------------------
// Change run

ItemPriceEngine::UpdateOnlyFilter ItemPriceEngine::parseUpdateOnly(const ItemChangeSettings& settings)
{
    return gpc::parseUpdateOnly(settings, UpdateOnlyWithoutType::Refused);
}

std::vector<const PriceField*> ItemPriceEngine::writtenFields(const ItemChangeSettings& s, PriceLevel level)
{
    // Customer rows are open to a run with their list in Step 1; supplier rows only with
    // "Supplier Price" ticked.
    if ((level == PriceLevel::Customer && !s.hasSellingPrice) ||
        (level == PriceLevel::Supplier && !s.ticked(PriceFieldId::SuppPrice)))
        return {};
    std::vector<const PriceField*> fields = priceFieldsOf(level);
    std::erase_if(fields, [&](const PriceField* f) { return !s.ticked(f->id); });
    return fields;
}

bool ItemPriceEngine::walksRows(const ItemChangeSettings& s, PriceLevel level)
{
    switch (level) {
    case PriceLevel::Unit:
        return true;
    case PriceLevel::Customer:
        return s.hasSellingPrice;
    case PriceLevel::Supplier:
        break;
    }
    return s.ticked(PriceFieldId::SuppPrice);
}

void ItemPriceEngine::checkSettings(const ItemChangeSettings& s)
{
    auto writes = [&](PriceValue value) {
        std::vector<const PriceField*> written;
        for (PriceLevel level : {PriceLevel::Customer, PriceLevel::Supplier}) {
            for (const PriceField* f : writtenFields(s, level)) {
                if (f->value == value)
                    written.push_back(f);
            }
        }
        return written;
    };
    // Both dates of the same price list.
    bool bothDates = false;
    for (const PriceField* from : writes(PriceValue::DateFrom)) {
        for (const PriceField* to : writes(PriceValue::DateTo))
            bothDates = bothDates || from->level == to->level;
    }
    s.checkWrites(!writes(PriceValue::Discount).empty(), bothDates);
}

// Fields and labels of one change run, looked up once.
struct ItemPriceEngine::ChangeContext {
    struct Rule {
        const PriceField* field;
        Field* target;
        Field* original; // the listed value
        QString oldLabel;
        QString newLabel;
    };
    // One kind of row (units, customer or supplier price rows) and what the run writes there.
    struct Rows {
        DataSet* rows = nullptr;
        bool walked = false;
        std::vector<Rule> rules;
        Field* uom = nullptr;
        Field* company = nullptr; // price rows only
    };
    ChangeContext(const ItemChangeSettings& s, UpdateOnlyFilter o) : settings(s), only(std::move(o)), calculator(s.calc)
    {
    }
    void prepare(Rows& r, DataSet& rows, PriceLevel level)
    {
        r.rows = &rows;
        r.walked = rows.active() && walksRows(settings, level);
        if (!r.walked)
            return;
        for (const PriceField* f : writtenFields(settings, level))
            r.rules.push_back({f, rows.fieldByName(f->columnName()), rows.fieldByName(f->originalName()),
                               QLatin1String(f->oldLabel), QLatin1String(f->newLabel)});
        r.uom = rows.fieldByName(QStringLiteral("UOM"));
        if (level != PriceLevel::Unit)
            r.company = rows.fieldByName(QStringLiteral("COMPANY"));
    }
    const ItemChangeSettings& settings;
    UpdateOnlyFilter only;
    PriceCalculator calculator; // GetNewPrice with the formula read once
    Field* code = nullptr;
    Field* note = nullptr;
    Field* noteO = nullptr;
    Rows units;
    Rows customer;
    Rows supplier;
    Field* unitRefCost = nullptr;
    Field* unitRefCostO = nullptr;
    // The history buffer: the old note as plain text, then one line per changed value,
    // each line ending in CR LF; kept as the bytes the note field holds (UTF-8), so that
    // setting the note converts nothing.
    QByteArray history;
    QDateTime changedAt; // the time of the item's lines
    int unbased = 0;
    QStringList held; // items the margin guard unmarks at the end
};

int ItemPriceEngine::change(const ItemChangeSettings& settings, OperationHost& host)
{
    checkSettings(settings);
    ChangeContext run(settings, parseUpdateOnly(settings)); // a bad rate stops here, before anything changes
    StartElapsedTime();
    BusyCursor busy;
    ProgressScope progress(host.progress());
    // Items the last run's guard held are judged anew.
    const QStringList heldBefore = m_heldItems;
    clearRunResults();
    if (!heldBefore.isEmpty())
        setMarks(MainDataSet, heldBefore, QStringLiteral("T"));
    auto body = [&] {
        MainDataSet.applyFilter(QStringLiteral("Checked='T'"));
        Fields m{MainDataSet};
        Field* code = m("CODE");
        run.code = code;
        run.note = m("NOTE");
        run.noteO = m("Note_O");
        run.prepare(run.units, cdsUOM, PriceLevel::Unit);
        if (run.units.walked) {
            run.unitRefCost = cdsUOM.fieldByName(priceField(PriceFieldId::RefCost).columnName());
            run.unitRefCostO = cdsUOM.fieldByName(priceField(PriceFieldId::RefCost).originalName());
        }
        run.prepare(run.customer, cdsCustomerPrice, PriceLevel::Customer);
        run.prepare(run.supplier, cdsSupplierPrice, PriceLevel::Supplier);
        int counter = 0;
        for (MainDataSet.first(); !MainDataSet.eof(); MainDataSet.next()) {
            ++counter;
            host.progress().step(progressCaption(code->asString()), MainDataSet.recordCount(), counter);
            changeItem(run);
        }
    };
    auto cleanup = [&] {
        MainDataSet.removeFilter();
        // A failed run leaves no unit or price filter behind for a later posting.
        for (DataSet* ds : {&cdsUOM, &cdsCustomerPrice, &cdsSupplierPrice}) {
            ds->cancel();
            ds->removeFilter();
        }
        // Flagged items are held back even when the run stops later on.
        if (!run.held.isEmpty()) {
            if (MainDataSet.state() != DataSetState::Browse)
                MainDataSet.post();
            setMarks(MainDataSet, run.held, QStringLiteral("F"));
            m_heldItems = run.held;
        }
        host.elapsed(GetElapsedTimeText());
    };
    {
        // Whoever watches the item list (a grid, its filter layer) hears of the walk once,
        // when it ends, not of every item edited on the way: the filter the run sets and
        // takes off again tells it to show the list anew anyway. The item's detail rows
        // follow it when they are walked.
        auto held = holdControls(MainDataSet);
        ScopeExit done(cleanup);
        body();
    }
    if (!run.held.isEmpty())
        host.information(marginGuardMessage(m_summary.flagged, int(run.held.size()), *settings.minMargin));
    if (run.unbased > 0)
        host.information(QStringLiteral("%1 customer price row(s) kept their price: \"Base On Ref Cost\" found no "
                                        "unit of their item with the same UOM.")
                             .arg(run.unbased));
    return run.unbased;
}

void ItemPriceEngine::changeItem(ChangeContext& run)
{
    const ItemChangeSettings& s = run.settings;
    const UpdateOnlyFilter& only = run.only;
    if (s.updateNote) {
        // The buffer keeps its room from item to item: the lines are written into it, not
        // grown into it.
        run.history.resize(0);
        run.history += plainNote(run.noteO->value(), run.code->asString()).toUtf8();
        run.changedAt = currentDateTime();
    }
    auto add = [&](const ChangeContext::Rule& r, const QString& uom, const QString* company) {
        if (s.updateNote)
            m_history.appendLine(run.history, run.changedAt, r.oldLabel, r.original->value(), r.newLabel,
                                 r.target->value(), uom, company);
    };
    // Walks the rows of one kind with their controls held, running `apply` on each.
    auto walk = [&](DataSet& rows, auto&& apply) {
        {
            auto held = holdControls(rows);
            for (rows.first(); !rows.eof(); rows.next())
                apply();
        }
        rows.removeFilter();
    };

    // Units of measure.
    if (run.units.walked) {
        if (only.active) {
            cdsUOM.applyFilter(only.byRate ? QStringLiteral("RATE=") + formatDouble(only.rate)
                                           : QStringLiteral("UOM= ") + QuotedStr(only.uom));
        }
        Field* rate = cdsUOM.fieldByName(QStringLiteral("RATE"));
        walk(cdsUOM, [&] {
            MainDataSet.edit();
            cdsUOM.edit();
            const QString unit = run.units.uom->asString();
            const QString unitKey =
                m_imported.empty() ? QString() : MarginFlags::unitRowKey(run.code->asString(), unit, rate->asString());
            const Value* importedCost = m_imported.find(PriceLevel::Unit, unitKey, PriceFieldId::RefCost);
            for (const auto& r : run.units.rules) {
                if (m_imported.fields().test(r.field->id)) {
                    // A value the price list brings is the new value as it stands; a row
                    // the list does not name keeps the field as it is.
                    const Value* v = m_imported.find(PriceLevel::Unit, unitKey, r.field->id);
                    if (!v)
                        continue;
                    r.target->setValue(*v);
                } else {
                    const bool fromCost = r.field->baseOnRefCost && s.baseRefCost;
                    const double cost = importedCost ? importedCost->toDouble() : run.unitRefCostO->asFloat();
                    r.target->setAsFloat(run.calculator.newPrice(fromCost ? cost : r.original->asFloat()));
                }
                countChange(m_summary, r.original->asFloat(), r.target->asFloat(), false);
                add(r, unit, nullptr);
            }
        });
    }

    // Price lists: only the rows of the unit that "Update Only with" lets through.
    bool pricesPass = true;
    QString onlyUom = only.uom;
    if (only.active && only.byRate) {
        if (cdsUOM.active() && cdsUOM.locate(QStringLiteral("Rate"), {Value(only.rate)}))
            onlyUom = cdsUOM.fieldByName(QStringLiteral("UOM"))->asString();
        else
            pricesPass = false; // no unit of that rate: no price row of the item passes
    }
    const Value dateFrom(s.dateFrom);
    const Value dateTo(s.dateTo);
    for (ChangeContext::Rows* prices : {&run.customer, &run.supplier}) {
        if (!prices->walked || !pricesPass)
            continue;
        DataSet& rows = *prices->rows;
        if (only.active)
            rows.applyFilter(QStringLiteral("UOM= ") + QuotedStr(onlyUom));
        const PriceLevel level = prices == &run.customer ? PriceLevel::Customer : PriceLevel::Supplier;
        Field* rowKey = rows.fieldByName(QStringLiteral("DTLKEY"));
        walk(rows, [&] {
            const QString unit = prices->uom->asString();
            const QString company = prices->company->asString();
            rows.edit();
            for (const auto& r : prices->rules) {
                if (m_imported.fields().test(r.field->id)) {
                    const Value* v = m_imported.find(level, rowKey->asString(), r.field->id);
                    if (!v)
                        continue;
                    r.target->setValue(*v);
                    if (r.field->value == PriceValue::Amount)
                        countChange(m_summary, r.original->asFloat(), r.target->asFloat(), false);
                    add(r, unit, &company);
                    continue;
                }
                switch (r.field->value) {
                case PriceValue::Amount: {
                    std::optional<double> from = r.original->asFloat();
                    if (r.field->baseOnRefCost && s.baseRefCost) {
                        // The current reference cost of the item's unit of this row's UOM.
                        // A row with no such unit has nothing to be based on and keeps its
                        // price.
                        if (cdsUOM.active() && cdsUOM.locate(QStringLiteral("UOM"), {Value(unit)}))
                            from = run.unitRefCost->asFloat();
                        else
                            from.reset();
                    }
                    if (!from) {
                        ++run.unbased;
                        continue;
                    }
                    r.target->setAsFloat(run.calculator.newPrice(*from));
                    countChange(m_summary, r.original->asFloat(), r.target->asFloat(), false);
                    break;
                }
                case PriceValue::Discount:
                    r.target->setAsString(s.disc);
                    break;
                case PriceValue::DateFrom:
                    r.target->setValue(dateFrom);
                    break;
                case PriceValue::DateTo:
                    r.target->setValue(dateTo);
                    break;
                }
                add(r, unit, &company);
            }
        });
    }

    if (s.updateNote) {
        MainDataSet.edit();
        // A copy of the note's own size: the buffer keeps its room for the next item.
        run.note->setValue(Value(QByteArray(run.history.constData(), run.history.size())));
    }
    if (s.minMargin)
        guardItem(run);
}

void ItemPriceEngine::guardItem(ChangeContext& run)
{
    const MarginRule& rule = *run.settings.minMargin;
    const QString item = run.code->asString();
    int flagged = 0;
    // The selling prices the posting writes at a level.
    auto sellingPrices = [&](PriceLevel level) {
        std::vector<const PriceField*> out;
        for (const PriceField* f : writtenFields(run.settings, level)) {
            if (isSellingPrice(*f))
                out.push_back(f);
        }
        return out;
    };
    auto check = [&](DataSet& rows, PriceLevel level, const QString& key, const Value& cost,
                     const std::vector<const PriceField*>& fields) {
        for (const PriceField* f : fields) {
            const Value& now = rows.fieldByName(f->columnName())->value();
            const Value& listed = rows.fieldByName(f->originalName())->value();
            if (Value::compare(now, listed) != 0 && rule.below(now, cost)) {
                m_marginFlags.flag(level, key, f->id);
                ++flagged;
            }
        }
    };
    auto walk = [&](DataSet& rows, auto&& visit) {
        auto held = holdControls(rows);
        for (rows.first(); !rows.eof(); rows.next())
            visit();
    };

    const std::vector<const PriceField*> unitPrices = sellingPrices(PriceLevel::Unit);
    if (cdsUOM.active() && !unitPrices.empty()) {
        Fields u{cdsUOM};
        Field* uom = u("UOM");
        Field* rate = u("RATE");
        Field* cost = u(priceField(PriceFieldId::RefCost).column);
        walk(cdsUOM, [&] {
            check(cdsUOM, PriceLevel::Unit, MarginFlags::unitRowKey(item, uom->asString(), rate->value().toString()),
                  cost->value(), unitPrices);
        });
    }
    const std::vector<const PriceField*> customerPrices = sellingPrices(PriceLevel::Customer);
    if (cdsCustomerPrice.active() && walksRows(run.settings, PriceLevel::Customer) && !customerPrices.empty()) {
        Fields c{cdsCustomerPrice};
        Field* uom = c("UOM");
        Field* key = c("DTLKEY");
        walk(cdsCustomerPrice, [&] {
            // The current reference cost of the item's unit of this row's UOM; none
            // without such a unit.
            Value cost;
            if (cdsUOM.active() && cdsUOM.locate(QStringLiteral("UOM"), {Value(uom->asString())}))
                cost = cdsUOM.fieldByName(priceField(PriceFieldId::RefCost).columnName())->value();
            check(cdsCustomerPrice, PriceLevel::Customer, key->asString(), cost, customerPrices);
        });
    }
    if (flagged > 0) {
        m_summary.flagged += flagged;
        run.held.append(item);
    }
}

void ItemPriceEngine::walkWorkspace(const std::function<void()>& walk)
{
    auto heldMain = holdControls(MainDataSet);
    auto heldUnits = holdControls(cdsUOM);
    auto heldCustomers = holdControls(cdsCustomerPrice);
    auto heldSuppliers = holdControls(cdsSupplierPrice);
    const int recNo = MainDataSet.active() ? MainDataSet.recNo() : -1;
    ScopeExit back([&] {
        if (recNo > 0)
            MainDataSet.setRecNo(recNo);
    });
    walk();
}

void ItemPriceEngine::clearRunResults()
{
    m_summary = ChangeSummary();
    m_marginFlags.clear();
    m_heldItems.clear();
}

bool ItemPriceEngine::isFlagged(PriceLevel level, DataSet& rows, int position, PriceFieldId id) const
{
    if (m_marginFlags.count() == 0 || !rows.active())
        return false;
    auto text = [&](const char* name) {
        const int column = rows.fieldIndex(QLatin1String(name));
        return column < 0 ? QString() : rows.valueAt(position, column).toString();
    };
    if (level == PriceLevel::Unit)
        return m_marginFlags.isFlagged(level, MarginFlags::unitRowKey(text("CODE"), text("UOM"), text("RATE")), id);
    return m_marginFlags.isFlagged(level, text("DTLKEY"), id);
}

// ------------------------------------------------------------------------------------------
// Posting

ItemPriceEngine::PostingPreview ItemPriceEngine::preview(const ItemChangeSettings& s)
{
    PostingPreview preview;
    if (!MainDataSet.active())
        return preview;
    struct Level {
        DataSet& rows;
        bool walked;
        std::vector<const PriceField*> fields;
    };
    Level levels[] = {
        {cdsUOM, true, writtenFields(s, PriceLevel::Unit)},
        {cdsCustomerPrice, walksRows(s, PriceLevel::Customer), writtenFields(s, PriceLevel::Customer)},
        {cdsSupplierPrice, walksRows(s, PriceLevel::Supplier), writtenFields(s, PriceLevel::Supplier)},
    };
    std::vector<int> counts(kPriceFieldCount, 0);
    MainDataSet.applyFilter(QStringLiteral("Checked='T'"));
    {
        ScopeExit done([&] { MainDataSet.removeFilter(); });
        // The values that differ from the listed ones: a value the server already holds is
        // not written, nor an item with none.
        struct Column {
            const PriceField* field;
            Field* now;
            Field* listed;
        };
        std::vector<std::vector<Column>> columns;
        for (Level& level : levels) {
            columns.emplace_back();
            if (!level.walked || !level.rows.active())
                continue;
            for (const PriceField* f : level.fields)
                columns.back().push_back(
                    {f, level.rows.fieldByName(f->columnName()), level.rows.fieldByName(f->originalName())});
        }
        // The margin guard judges what would be written, as the posting does: an item with
        // a selling price below its unit's cost plus the margin is held back.
        Field* itemCode = MainDataSet.fieldByName(QStringLiteral("CODE"));
        Field* unitName = cdsUOM.active() ? cdsUOM.fieldByName(QStringLiteral("UOM")) : nullptr;
        Field* unitCost =
            cdsUOM.active() ? cdsUOM.fieldByName(priceField(PriceFieldId::RefCost).columnName()) : nullptr;
        std::vector<std::pair<QString, Value>> costs;
        std::vector<int> itemCounts(kPriceFieldCount, 0);
        for (MainDataSet.first(); !MainDataSet.eof(); MainDataSet.next()) {
            bool any = false;
            bool held = false;
            std::fill(itemCounts.begin(), itemCounts.end(), 0);
            costs.clear();
            if (s.minMargin && unitName) {
                for (cdsUOM.first(); !cdsUOM.eof(); cdsUOM.next())
                    costs.emplace_back(unitName->asString(), unitCost->value());
            }
            for (std::size_t l = 0; l < std::size(levels); ++l) {
                if (columns[l].empty())
                    continue;
                DataSet& rows = levels[l].rows;
                Field* uom = rows.fieldByName(QStringLiteral("UOM"));
                for (rows.first(); !rows.eof(); rows.next()) {
                    for (const Column& c : columns[l]) {
                        const Value now = StockItemWriter::workspaceValue(*c.field, *c.now);
                        if (sameAsListed(*c.listed, now, c.listed->value()))
                            continue;
                        ++itemCounts[std::size_t(c.field->id)];
                        any = true;
                        if (s.minMargin && isSellingPrice(*c.field)) {
                            for (const auto& [unit, cost] : costs) {
                                if (unit == uom->asString() && s.minMargin->below(c.now->value(), cost))
                                    held = true;
                            }
                        }
                    }
                }
            }
            if (held) {
                preview.held.append(itemCode->asString());
                continue;
            }
            preview.items += any ? 1 : 0;
            for (std::size_t f = 0; f < itemCounts.size(); ++f)
                counts[f] += itemCounts[f];
        }
    }
    for (const PriceField& f : priceFields()) {
        if (counts[std::size_t(f.id)] > 0)
            preview.fields.emplace_back(&f, counts[std::size_t(f.id)]);
    }
    preview.notes = s.updateNote ? preview.items : 0;
    return preview;
}

namespace {

// What the by-item posting writes: every marked item, all its unit rows (the ticked unit
// fields), its customer and supplier price rows where the run walks them, and its note.
class ItemPosting : public PostingSource {
public:
    ItemPosting(ItemPriceEngine& engine, const ItemChangeSettings& s, HistoryLineBuilder& history)
        : m_settings(s), m_history(history), m_items(engine.MainDataSet),
          m_code(m_items.fieldByName(QStringLiteral("CODE"))),
          m_levels{
              {{engine.cdsUOM, PriceLevel::Unit, true},
               {engine.cdsCustomerPrice, PriceLevel::Customer, ItemPriceEngine::walksRows(s, PriceLevel::Customer)},
               {engine.cdsSupplierPrice, PriceLevel::Supplier, ItemPriceEngine::walksRows(s, PriceLevel::Supplier)}}}
    {
        for (Level& l : m_levels)
            l.fields = ItemPriceEngine::writtenFields(s, l.level);
        if (s.updateNote) {
            m_note = m_items.fieldByName(QStringLiteral("NOTE"));
            m_listedNote = m_items.fieldByName(QStringLiteral("Note_O"));
        }
    }

    int count() const override { return m_items.recordCount(); }
    QString code(int i) override
    {
        m_items.setRecNo(i + 1);
        return m_code->asString();
    }
    QString caption(int i) override { return progressCaption(code(i)); }
    int valuesOf(int i) override
    {
        m_items.setRecNo(i + 1);
        int n = m_settings.updateNote ? 1 : 0;
        for (const Level& l : m_levels) {
            if (l.walked && l.rows.active())
                n += l.rows.recordCount() * int(l.fields.size());
        }
        return n;
    }

    void plan(ItemPlan& plan) override
    {
        m_items.setRecNo(plan.index + 1);
        for (Level& l : m_levels) {
            if (!l.walked || !l.rows.active())
                continue;
            for (l.rows.first(); !l.rows.eof(); l.rows.next()) {
                PlannedRow row;
                row.key = l.level == PriceLevel::Unit
                              ? DocumentRowKey::unit(l.column("UOM")->asString(), l.column("Rate")->asFloat())
                              : DocumentRowKey::row(l.level, l.column("DtlKey")->value());
                row.text = rowText(l);
                row.uom = l.column("UOM")->asString();
                if (l.level != PriceLevel::Unit)
                    row.company = l.column("COMPANY")->asString();
                if (l.level == PriceLevel::Unit && m_settings.minMargin)
                    plan.unitCosts.emplace_back(row.uom, l.column(priceField(PriceFieldId::RefCost).column)->value());
                for (const PriceField* f : l.fields) {
                    PlannedValue v;
                    v.field = f;
                    v.shown = l.column(f->column)->value();
                    v.write = StockItemWriter::workspaceValue(*f, *l.column(f->column));
                    v.listedColumn = l.column(f->original);
                    v.listed = v.listedColumn->value();
                    row.values.push_back(std::move(v));
                }
                plan.rows.push_back(std::move(row));
            }
        }
        if (m_settings.updateNote) {
            plan.writesNote = true;
            plan.note = m_note->asString();
            plan.listedNoteColumn = m_listedNote;
            plan.listedNote = m_listedNote->value();
        }
    }

    // Nothing is edited before the whole item has passed: an item changed since the
    // listing is left as the server holds it.
    Judgement judge(ItemPlan& plan) override
    {
        const Judgement changed{Verdict::Skip, QStringLiteral("changed on the server since the listing"), true};
        for (const PlannedRow& row : plan.rows) {
            if (!row.found)
                continue;
            for (const PlannedValue& v : row.values) {
                if (changedSinceListing(*v.listedColumn, v.listed, v.current, v.write))
                    return changed;
            }
        }
        const Judgement j = keepWhatChanges(plan);
        if (j.verdict != Verdict::Write)
            return j;
        if (const QString held = belowMargin(plan); !held.isEmpty())
            return {Verdict::Skip, held, false, true};
        if (plan.writesNote) {
            // The history states what is written now, at the time it is written.
            QByteArray history = plainNote(plan.listedNote, plan.code).toUtf8();
            const QDateTime at = currentDateTime();
            for (const PlannedRow& row : plan.rows) {
                for (const PlannedValue& v : row.values) {
                    if (v.toWrite)
                        m_history.appendLine(history, at, QLatin1String(v.field->oldLabel), v.listed,
                                             QLatin1String(v.field->newLabel), v.shown, row.uom,
                                             v.field->level == PriceLevel::Unit ? nullptr : &row.company);
                }
            }
            plan.note = QString::fromUtf8(history);
            if (changedSinceListing(*plan.listedNoteColumn, plan.listedNote, plan.currentNote, Value(*plan.note)))
                return changed;
        }
        return j;
    }

    // The margin guard over what is written now (a price typed after the change run too):
    // a selling price below its unit's reference cost plus the margin holds the item back.
    QString belowMargin(const ItemPlan& plan) const
    {
        if (!m_settings.minMargin)
            return QString();
        const MarginRule& rule = *m_settings.minMargin;
        for (const PlannedRow& row : plan.rows) {
            const Value* cost = nullptr;
            for (const auto& [uom, c] : plan.unitCosts) {
                if (uom == row.uom)
                    cost = &c;
            }
            if (!cost)
                continue;
            for (const PlannedValue& v : row.values) {
                if (v.toWrite && isSellingPrice(*v.field) && rule.below(v.shown, *cost))
                    return QStringLiteral("%1 %2 is below the margin of %3% over Ref. Cost")
                        .arg(QLatin1String(v.field->caption), v.shown.toString(), rule.percent().toString());
            }
        }
        return QString();
    }

private:
    struct Level {
        DataSet& rows;
        PriceLevel level;
        bool walked;
        std::vector<const PriceField*> fields{};
        Fields columns{rows};
        Field* column(const char* name) { return columns(name); }
    };
    // What a row is to a reader of the journal: its unit, and the company or price tag.
    static QString rowText(Level& l)
    {
        QString text = l.column("UOM")->asString();
        for (const char* name : {"COMPANY", "PRICETAG"}) {
            if (Field* f = l.columns.find(name); f && !f->asString().isEmpty())
                return text + QLatin1Char(' ') + f->asString();
        }
        return text;
    }

    const ItemChangeSettings& m_settings;
    HistoryLineBuilder& m_history;
    DataSet& m_items;
    Field* m_code;
    std::array<Level, 3> m_levels;
    Field* m_note = nullptr;
    Field* m_listedNote = nullptr;
};

} // namespace

QStringList ItemPriceEngine::post(const ItemChangeSettings& s, OperationHost& host, PostingJournal* journal)
{
    StartElapsedTime();
    BusyCursor busy;
    ProgressScope progress(host.progress());
    ScopeExit done([&] {
        MainDataSet.removeFilter();
        host.elapsed(GetElapsedTimeText());
    });
    MainDataSet.applyFilter(QStringLiteral("Checked='T'"));
    ItemPosting items(*this, s, m_history);
    PostingDriver driver(m_comServer, items, journal, host.progress());
    ScopeExit counted([&] { m_lastPosting = driver.counts(); });
    driver.run();
    host.information(postingResultMessage(driver.changedItems(), driver.counts(), driver.heldItems()));
    return driver.changedItems();
}

} // namespace gpc
