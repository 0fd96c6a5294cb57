/*
 * Changes the customer or supplier prices of many companies in three steps that share one
 * workspace. list() fills the companies, their price rows and the units, and remembers which type
 * was listed; change() computes new values in the marked rows; post() hands the marked rows to a
 * PostingDriver item by item. The Checked column carries the marks from step to step. Price rows
 * normally follow the current company, so a method that needs all rows cuts that link and must set
 * it again through linkToCompanies().
 */
#include "pricechange/company/engine/company_engine.h"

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
#include "util/marking.h"
#include "util/text_fit.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <exception>
#include <utility>

namespace gpc {

namespace {

// Descriptions are fetched for this many items per statement.
constexpr int kCodesPerStatement = 500;

// The plain text of a note from the server. A rich-text note that cannot be read to its
// end would lose its rest when rewritten, so it stops the posting before the item.
QString plainNote(const QString& note, const QString& code)
{
    RichTextStatus status = RichTextStatus::Complete;
    QString lost;
    QString text = richTextToPlainText(note, &status, &lost);
    // Only an abandoned reading is refused; with any other status the text is used as it came
    // back.
    if (status == RichTextStatus::Abandoned)
        throw ChangeRunError(QStringLiteral("The note of item %1 cannot be read to its end: rewriting it would lose "
                                            "\"%2\". It is left as it is and the posting stops here; the items "
                                            "before it are saved.")
                                 .arg(code, lost));
    return text;
}

// The listed units, looked up by item and unit name (for the reference cost) or by item
// and rate (for the unit of that rate: the first one in the table).
class UnitLookup {
public:
    // A dataset that is not open gives an empty lookup, which change() uses when no unit is
    // needed. The values are copied out here, so later edits of the units do not show.
    explicit UnitLookup(DataSet& units)
    {
        if (!units.active())
            return;
        Field* code = units.fieldByName(QStringLiteral("CODE"));
        Field* uom = units.fieldByName(QStringLiteral("UOM"));
        Field* rate = units.fieldByName(QStringLiteral("RATE"));
        Field* cost = units.fieldByName(QStringLiteral("REFCOST"));
        auto held = holdControls(units);
        // An item has at least one unit record, so the record count is enough room for the item
        // codes and the table does not grow while it is filled.
        m_units.reserve(units.recordCount());
        for (units.first(); !units.eof(); units.next()) {
            Unit u{uom->asString(), rate->asFloat(), cost->value()};
            m_units[code->asString()].push_back(std::move(u));
        }
    }
    // The reference cost of the item's unit of that name, as listed; null without one.
    const Value* costOf(const QString& code, const QString& uom) const
    {
        // The pointer leads into this lookup and is good only as long as the lookup lives. A null
        // pointer means that the item has no such unit; a unit listed with a null cost still gives
        // a pointer, to a null value.
        const auto item = m_units.constFind(code);
        if (item != m_units.constEnd()) {
            for (const Unit& u : *item) {
                if (u.uom == uom)
                    return &u.refCost;
            }
        }
        return nullptr;
    }
    // The unit of that rate in the item, or a null string.
    QString unitOfRate(const QString& code, double rate) const
    {
        const auto item = m_units.constFind(code);
        if (item != m_units.constEnd()) {
            for (const Unit& u : *item) {
                // The rates must be exactly equal: a typed 12 finds the unit of rate 12, but 0.33
                // does not find one of 0.3333. With two units of the same rate the earlier one is
                // returned.
                if (u.rate == rate)
                    return u.uom;
            }
        }
        return QString();
    }

private:
    struct Unit {
        QString uom;
        double rate;
        Value refCost;
    };
    QHash<QString, std::vector<Unit>> m_units; // by item code, in table order
};

} // namespace

PriceLevel priceLevelOf(CompanyType type)
{
    return type == CompanyType::Customer ? PriceLevel::Customer : PriceLevel::Supplier;
}

CompanyPriceEngine::CompanyPriceEngine(Variant comServer) : m_comServer(std::move(comServer)) {}

// ------------------------------------------------------------------------------------------
// Listing

QByteArray CompanyPriceEngine::readCompanyList(CompanyType type) const
{
    // Both statements return the same three columns, so list() can treat customers and suppliers
    // alike. A company whose Status is null is left out too, because NOT IN is not true for null.
    const QString sql = type == CompanyType::Customer
                            ? QStringLiteral("SELECT Code, CompanyName,CurrencyCode FROM AR_Customer WHERE Status NOT "
                                             "IN ('I', 'S') ORDER BY Code")
                            : QStringLiteral("SELECT Code, CompanyName,CurrencyCode FROM AP_Supplier WHERE Status NOT "
                                             "IN ('I', 'S') ORDER BY Code");
    return m_comServer.get(QStringLiteral("DBManager")).call(QStringLiteral("Execute"), {sql}).toBytes();
}

void CompanyPriceEngine::SpoolParameter(const CompanySelection& s)
{
    // The price tags play no part: every row of the chosen list comes, and the companies
    // decide which are kept.
    ReportPriceLists prices;
    // Just one of the two lists is asked for, and list() later reads the dataset that belongs to
    // it. The report is only prepared here; the calculation is a separate call that the caller
    // makes.
    prices.selling = s.type == CompanyType::Customer;
    prices.purchase = s.type == CompanyType::Supplier;
    lRptObject = prepareStockItemReport(m_comServer, s, prices);
}

// The description of every item, as each item's own "SELECT Description FROM ST_ITEM
// WHERE Code=..." would return it (trimmed; empty when there is no such item), with one
// statement for many items.
QHash<QString, QString> CompanyPriceEngine::readDescriptions(const QStringList& codes, ProgressSink& progress) const
{
    // A code without an item gets no entry, so the lookup in list() falls back to an empty string
    // for it.
    QHash<QString, QString> descriptions;
    ListingStage stage(progress, QStringLiteral("Reading descriptions"), int(codes.size()));
    const Variant db = m_comServer.get(QStringLiteral("DBManager"));
    int done = 0;
    // For 1200 codes this makes three statements, of 500, 500 and 200 codes, and reports 500, 1000
    // and 1200. With no codes no statement is sent.
    for (qsizetype start = 0; start < codes.size(); start += kCodesPerStatement) {
        QStringList batch;
        for (qsizetype i = start; i < std::min<qsizetype>(codes.size(), start + kCodesPerStatement); ++i)
            batch.append(QuotedStr(codes[i]));
        const QString sql = QStringLiteral("SELECT Code, Description FROM ST_ITEM WHERE Code IN (") +
                            batch.join(QLatin1Char(',')) + QLatin1Char(')');
        DataSet result;
        loadFromPacket(result, db.call(QStringLiteral("Execute"), {sql}).toBytes());
        Field* c = result.fieldByName(QStringLiteral("Code"));
        Field* d = result.fieldByName(QStringLiteral("Description"));
        for (result.first(); !result.eof(); result.next()) {
            // The first row returned for a code wins; a repeated one is ignored.
            if (!descriptions.contains(c->asString()))
                descriptions.insert(c->asString(), d->asString().trimmed());
        }
        done += int(batch.size());
        stage.report(done);
    }
    return descriptions;
}

// Shows in the price rows just those of the current company, in item order. It sets the index as
// well as the link, since the link matches the first index field, Company, to the master's CODE
// and post() puts another index in place. The methods that cut the link call this on their way
// out, also after an error.
void CompanyPriceEngine::linkToCompanies()
{
    if (!cdsCustomerPrice.active())
        return;
    cdsCustomerPrice.setIndexFieldNames(QStringLiteral("Company;CODE;Seq"));
    cdsCustomerPrice.setMasterFields(QStringLiteral("CODE"));
    cdsCustomerPrice.setMasterSource(&dsMain);
}

// Replaces the workspace with a fresh listing. The steps depend on each other: the report gives
// units and price rows, the company list decides which rows are kept, and the kept rows decide
// which descriptions are read.
void CompanyPriceEngine::list(const CompanySelection& selection, OperationHost& host)
{
    StartElapsedTime();
    BusyCursor busy;
    ProgressScope progress(host.progress());
    ProgressSink& sink = host.progress();
    DataSet* const workspace[] = {&MainDataSet, &cdsCustomerPrice, &cdsUOM};
    for (DataSet* ds : workspace)
        ds->disableControls();
    // Values brought by a price list are found by the key of a listed row, so they do not outlive
    // the listing they were read for.
    m_imported.clear();
    auto body = [&] {
        announce(sink, QStringLiteral("Begin Get data..."));
        // The listing replaces the whole workspace and the report with it: both go before
        // the new report is made.
        cdsCustomerPrice.setMasterSource(nullptr);
        for (DataSet* ds : workspace) {
            if (ds->active())
                ds->emptyDataSet();
        }
        // The results of the last change run describe rows that are gone. The type stays unset
        // until the price rows are about to be appended, so a listing that fails before that
        // leaves none, and the later steps then assume customers.
        m_listedType.reset();
        m_summary = ChangeSummary();
        m_marginFlags.clear();
        m_heldRows.clear();
        lRptObject = Variant();
        releaseFreedMemory();
        SpoolParameter(selection);
        lRptObject.call(QStringLiteral("CalculateReport"));

        announce(sink, QStringLiteral("Loading units..."));
        loadFromPacket(cdsUOM, reportDataSetPacket(lRptObject, QStringLiteral("cdsUOM")));
        cdsUOM.setLogChanges(false);

        // The companies: the lookup list of the chosen type, narrowed by that type's
        // selector alone (the other type's selector keeps its picks but is not in use).
        announce(sink, QStringLiteral("Begin Append data..."));
        DataSet lookup;
        // A list that the selection already carries saves the query to the server. Either packet
        // must have the fields Code and CompanyName, which are read below.
        loadFromPacket(lookup,
                       selection.companyList.isEmpty() ? readCompanyList(selection.type) : selection.companyList);
        SqlQuery query;
        query.addDataSet(&lookup, QStringLiteral("Main"));
        DataSet picked;
        QString sql = QStringLiteral("SELECT * FROM Main \r\n");
        // An empty pick means every company of the list, not none. With picks, a code that is not
        // in the list adds nothing, because the picks only narrow it.
        if (!selection.pickedCompanies.isEmpty()) {
            picked.addFieldDef(QStringLiteral("Code"), FieldType::WideString, 20);
            picked.createDataSet();
            for (const QString& code : selection.pickedCompanies) {
                picked.append();
                picked.field(0)->setAsString(code);
                picked.post();
            }
            query.addDataSet(&picked, QStringLiteral("Company"));
            sql += QStringLiteral("WHERE Code IN (SELECT Code FROM Company) \r\n");
        }
        // One row per code is needed: two master rows with the same code would both show the same
        // price rows, and change() would walk those rows twice.
        sql += QStringLiteral(" Group By Code");
        query.setSql(sql);
        query.open();
        // The table is created only while it is not open; an open one was emptied above and is
        // filled again with its fields as they are.
        if (!MainDataSet.active()) {
            MainDataSet.clearFieldDefs();
            MainDataSet.addFieldDef(QStringLiteral("DOCKEY"), FieldType::Integer);
            MainDataSet.addFieldDef(QStringLiteral("CODE"), FieldType::WideString, 30, true);
            MainDataSet.addFieldDef(QStringLiteral("COMPANYNAME"), FieldType::WideString, 200);
            MainDataSet.addFieldDef(QStringLiteral("NOTE"), FieldType::Blob);
            MainDataSet.createDataSet();
        }
        MainDataSet.setLogChanges(false);
        // The codes that get a master row. The price rows are tested against this set below, so no
        // kept row is left without a company to appear under.
        QSet<QString> companies;
        {
            DataSet& result = query.result();
            Field* code = result.fieldByName(QStringLiteral("Code"));
            Field* name = result.fieldByName(QStringLiteral("CompanyName"));
            Field* mCode = MainDataSet.fieldByName(QStringLiteral("CODE"));
            Field* mName = MainDataSet.fieldByName(QStringLiteral("COMPANYNAME"));
            for (result.first(); !result.eof(); result.next()) {
                MainDataSet.append();
                mCode->setAsString(code->asString());
                mName->setAsString(name->asString());
                MainDataSet.post();
                companies.insert(code->asString());
            }
        }
        query.close();

        const bool customers = selection.type == CompanyType::Customer;
        announce(sink, customers ? QStringLiteral("Loading customer prices...")
                                 : QStringLiteral("Loading supplier prices..."));
        DataSet work;
        loadFromPacket(work, reportDataSetPacket(lRptObject, customers ? QStringLiteral("cdsSellingPrice")
                                                                       : QStringLiteral("cdsPurchasePrice")));
        // The units and the prices have both been read out of the report by now, and nothing below
        // asks it again.
        lRptObject = Variant();
        Field* company = work.fieldByName(QStringLiteral("COMPANY"));
        Field* code = work.fieldByName(QStringLiteral("CODE"));
        // Rows of companies that are not listed (inactive ones, or not picked) are dropped.
        std::vector<char> keep;
        // The rows are walked twice, because the descriptions of the kept items must be known
        // before the first row is appended. This pass notes one flag per record and each item code
        // once. For rows of companies A, X and A, with X not listed, the flags are 1, 0, 1 and the
        // total for the progress stage is 2.
        keep.reserve(std::size_t(work.recordCount()));
        QStringList codes;
        QSet<QString> seen;
        for (work.first(); !work.eof(); work.next()) {
            const bool listed = companies.contains(company->asString());
            keep.push_back(listed);
            if (listed && !seen.contains(code->asString())) {
                seen.insert(code->asString());
                codes.append(code->asString());
            }
        }
        seen.clear();
        const QHash<QString, QString> descriptions = readDescriptions(codes, sink);
        codes.clear();

        int kept = 0;
        for (char k : keep)
            kept += k;
        m_listedType = selection.type;
        ListingStage rows(
            sink, customers ? QStringLiteral("Appending customer prices") : QStringLiteral("Appending supplier prices"),
            kept);
        std::size_t at = 0;
        Field* checked = nullptr;
        Field* description = nullptr;
        WorkspaceRowsExtra extra;
        extra.columns = {{QStringLiteral("Checked"), FieldType::String, 1},
                         {QStringLiteral("Description"), FieldType::WideString, 200}};
        // The flags are matched by position alone: this must be asked once for each record of the
        // work table, in the order of the first pass. A second call for the same record would
        // shift all later answers.
        extra.accept = [&] { return keep[at++] != 0; };
        extra.fill = [&] {
            // On a first listing the price table may have no fields yet before the rows are
            // appended, so the two fields are looked up when the first row is filled and kept for
            // the rest.
            if (!checked) {
                checked = cdsCustomerPrice.fieldByName(QStringLiteral("Checked"));
                description = cdsCustomerPrice.fieldByName(QStringLiteral("Description"));
            }
            // Each listed row starts marked, so a change run straight after the listing takes them
            // all unless marks are cleared.
            checked->setAsString(QStringLiteral("T"));
            // The item code is read from the work table, not from the row being filled, so the
            // work table must still stand on the record that is being copied.
            description->setAsString(descriptions.value(code->asString()));
        };
        appendWorkspaceRows(work, cdsCustomerPrice, priceLevelOf(selection.type), extra,
                            [&](int done) { rows.reached(done); });
        // With no row to append, nothing would report on this stage, so it is reported once here.
        if (kept == 0)
            rows.report(0);
    };
    // Runs after success and after an error alike, as the guard that calls it is set up before the
    // body starts. The link was cut at the start of the listing and must come back before the
    // first company is made current, so that the price rows shown are that company's.
    auto cleanup = [&] {
        for (DataSet* ds : workspace)
            ds->enableControls();
        linkToCompanies();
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

CompanyPriceEngine::UpdateOnly CompanyPriceEngine::parseUpdateOnly(const CompanyChangeSettings& settings)
{
    // The qualified name is needed: without it the compiler would find this member, which hides
    // the function of the same name in the namespace. A missing type is not refused here; the
    // value then counts as the name of a unit.
    return gpc::parseUpdateOnly(settings, UpdateOnlyWithoutType::UnitName);
}

std::vector<const PriceField*> CompanyPriceEngine::tickedFields(const CompanyChangeSettings& s) const
{
    // The boxes are read by row name, so that the rows of a listing are changed and posted
    // as what they are even when the company type was switched since.
    std::vector<const PriceField*> fields;
    // Without a listing the customer fields are taken, as in change() and post(), so the three
    // agree on the columns they work with.
    const PriceLevel level = priceLevelOf(m_listedType.value_or(CompanyType::Customer));
    for (const PriceField* f : priceFieldsOf(level)) {
        const QString row = QString::fromLatin1(f->rowName);
        // A box counts when it is ticked under either list. If customer rows were listed and the
        // window was then switched to suppliers, a tick on the supplier "disc" still selects the
        // customer discount field, which is the column those rows have.
        if (s.fields.test(priceRowField(PriceLevel::Customer, row).id) ||
            s.fields.test(priceRowField(PriceLevel::Supplier, row).id))
            fields.push_back(f);
    }
    return fields;
}

void CompanyPriceEngine::checkSettings(const CompanyChangeSettings& s)
{
    auto ticked = [&](const char* row) {
        return s.fields.test(priceRowField(PriceLevel::Customer, QString::fromLatin1(row)).id) ||
               s.fields.test(priceRowField(PriceLevel::Supplier, QString::fromLatin1(row)).id);
    };
    // The second argument is true only when both dates are to be written; one date alone passes
    // false.
    s.checkWrites(ticked("disc"), ticked("date-from") && ticked("date-to"));
}

// Computes the ticked fields of the marked rows in the workspace and returns how many prices were
// kept for want of a reference cost. The settings are checked and parsed first, so when they are
// refused the summary, the flags and the marks of the last run are still in place.
int CompanyPriceEngine::change(const CompanyChangeSettings& settings, OperationHost& host)
{
    checkSettings(settings);
    const UpdateOnly only = parseUpdateOnly(settings); // a bad rate stops here, before anything changes
    const PriceCalculator calculator(settings.calc);
    const std::vector<const PriceField*> fields = tickedFields(settings);
    StartElapsedTime();
    BusyCursor busy;
    ProgressScope progress(host.progress());
    int unbased = 0;
    // The guard judges only selling prices: customer rows' prices.
    const MarginRule* guard = settings.minMargin && std::any_of(fields.begin(), fields.end(),
                                                                [](const PriceField* f) { return isSellingPrice(*f); })
                                  ? &*settings.minMargin
                                  : nullptr;
    // Rows the last run held are judged anew.
    const QStringList heldBefore = std::exchange(m_heldRows, {});
    m_summary = ChangeSummary();
    m_marginFlags.clear();
    // The last run took the mark from these rows. Without getting it back they would be skipped
    // below, and a run with a lower margin could not release them.
    if (!heldBefore.isEmpty())
        markRows(QSet<QString>(heldBefore.begin(), heldBefore.end()), true);
    QStringList heldRows;
    auto body = [&] {
        if (!MainDataSet.active() || !cdsCustomerPrice.active())
            return;
        // Only a run that looks at units reads them.
        const bool needsUnits =
            only.byRate || guard ||
            (settings.baseRefCost &&
             std::any_of(fields.begin(), fields.end(), [](const PriceField* f) { return f->baseOnRefCost; }));
        DataSet noUnits;
        // The empty lookup is not asked for anything: the unit of a rate is looked up only when
        // filtering by rate, which makes units needed, and costs are looked up only when they are
        // needed.
        const UnitLookup units(needsUnits ? cdsUOM : noUnits);
        DataSet& prices = cdsCustomerPrice;
        Field* companyCode = MainDataSet.fieldByName(QStringLiteral("CODE"));
        Field* checked = prices.fieldByName(QStringLiteral("Checked"));
        Field* code = prices.fieldByName(QStringLiteral("CODE"));
        Field* uom = prices.fieldByName(QStringLiteral("UOM"));
        Field* dtlKey = prices.fieldByName(QStringLiteral("DTLKEY"));
        const PriceLevel level = priceLevelOf(m_listedType.value_or(CompanyType::Customer));
        // Pairs the column that is written with the one that holds the listed value. The columns
        // are looked up once here instead of for each row.
        struct Rule {
            const PriceField* field;
            Field* target;
            Field* original;
        };
        std::vector<Rule> rules;
        for (const PriceField* f : fields)
            rules.push_back({f, prices.fieldByName(f->columnName()), prices.fieldByName(f->originalName())});
        // A date that is not set becomes a null value, so a ticked date box without a date puts
        // null in the column.
        const Value dateFrom = settings.dateFrom.isValid() ? Value(settings.dateFrom) : Value();
        const Value dateTo = settings.dateTo.isValid() ? Value(settings.dateTo) : Value();
        const int companies = MainDataSet.recordCount();
        int counter = 0;
        // Moving to a company makes the price rows show that company's only, so the inner walk
        // depends on the link set by linkToCompanies(). Rows of all companies are reached one
        // company at a time.
        for (MainDataSet.first(); !MainDataSet.eof(); MainDataSet.next()) {
            ++counter;
            host.progress().step(progressCaption(companyCode->asString()), companies, counter);
            auto held = holdControls(prices);
            // When something raises an error between edit and post, the half-filled row is
            // dropped. After a normal walk there is no edit left open. Declared after the hold, it
            // runs while the watchers are still held.
            ScopeExit leaveNoEdit([&] { prices.cancel(); });
            for (prices.first(); !prices.eof(); prices.next()) {
                if (checked->asString() != QLatin1String("T"))
                    continue;
                const QString unit = uom->asString();
                if (only.active) {
                    // With a rate the wanted unit differs from item to item. For rate 12, an item
                    // with UNIT at 1 and CTN at 12 has only its CTN rows changed; an item without
                    // a unit of that rate gives a null name and all its rows are passed over.
                    const QString wanted = only.byRate ? units.unitOfRate(code->asString(), only.rate) : only.uom;
                    if (wanted.isNull() || unit != wanted)
                        continue;
                }
                if (rules.empty())
                    continue;
                prices.edit();
                bool flagged = false;
                // The reference cost of the row's unit in its item (none without such a
                // unit), for Base On Ref Cost and the margin guard.
                const Value* cost = needsUnits ? units.costOf(code->asString(), unit) : nullptr;
                for (const Rule& r : rules) {
                    // A value the price list brings is the new value as it stands; a row
                    // the list does not name keeps the field as it is.
                    const bool importOnly = m_imported.fields().test(r.field->id);
                    const Value* imported =
                        importOnly ? m_imported.find(level, dtlKey->asString(), r.field->id) : nullptr;
                    if (importOnly && !imported)
                        continue;
                    // Discounts and dates from the price list need nothing more. An imported price
                    // goes on to the switch instead, so that it is counted and judged against the
                    // margin like a computed one.
                    if (imported && r.field->value != PriceValue::Amount) {
                        r.target->setValue(*imported);
                        continue;
                    }
                    switch (r.field->value) {
                    case PriceValue::Amount: {
                        // The start is the listed price, not the one in the column now, so runs do
                        // not build on each other: with a listed 100 and a formula that adds 10%,
                        // a second run gives 110 again and not 121.
                        double from = r.original->asFloat();
                        if (imported) {
                            r.target->setValue(*imported);
                        } else if (settings.baseRefCost && r.field->baseOnRefCost) {
                            // A row whose item has no unit of its UOM has no cost to
                            // start from: it keeps its price and is counted.
                            if (!cost) {
                                ++unbased;
                                // This leaves the switch only. The price column is not touched,
                                // counted or judged, while the row's other ticked fields are still
                                // set.
                                break;
                            }
                            from = cost->toDouble();
                        }
                        if (!imported)
                            r.target->setAsFloat(calculator.newPrice(from));
                        countChange(m_summary, r.original->asFloat(), r.target->asFloat(), false);
                        // Only a price that differs from the listed one is judged, so a row that
                        // was already below the margin is not held for a price this run leaves
                        // alone. Without a unit cost there is nothing to compare with and the
                        // price passes.
                        if (guard && isSellingPrice(*r.field) &&
                            Value::compare(r.target->value(), r.original->value()) != 0) {
                            if (cost && guard->below(r.target->value(), *cost)) {
                                m_marginFlags.flag(PriceLevel::Customer, dtlKey->asString(), r.field->id);
                                ++m_summary.flagged;
                                flagged = true;
                            }
                        }
                        break;
                    }
                    case PriceValue::Discount:
                        r.target->setAsString(settings.disc);
                        break;
                    case PriceValue::DateFrom:
                        r.target->setValue(dateFrom);
                        break;
                    case PriceValue::DateTo:
                        r.target->setValue(dateTo);
                        break;
                    }
                }
                // One price below the margin holds the whole row, since marks are kept by row. A
                // row with two such prices adds 2 to the flagged prices but 1 to the held rows.
                // The mark is in neither the index nor a filter of this walk, so clearing it does
                // not move the row.
                if (flagged) {
                    checked->setAsString(QStringLiteral("F"));
                    heldRows.append(dtlKey->asString());
                }
                prices.post();
            }
        }
    };
    auto cleanup = [&] {
        // Flagged rows are held back even when the run stops later on.
        m_heldRows = heldRows;
        if (MainDataSet.active())
            MainDataSet.first();
        host.elapsed(GetElapsedTimeText());
    };
    {
        // As by item: whoever watches the company list hears of the walk once, when it
        // ends; each company's price rows follow it when they are walked.
        auto held = holdControls(MainDataSet);
        // Declared after the hold, the cleanup runs before the hold ends, so the return to the
        // first company is still part of the one change that the watchers hear of.
        ScopeExit done(cleanup);
        body();
    }
    // A row can be held only when a guard was set, so the guard pointer is not null here.
    if (!heldRows.isEmpty())
        host.information(marginGuardMessage(m_summary.flagged, int(heldRows.size()), *guard, MarkedUnit::PriceRows));
    if (unbased > 0)
        host.information(QStringLiteral("%1 customer price row(s) kept their price: \"Base On Ref Cost\" found no "
                                        "unit of their item with the same UOM.")
                             .arg(unbased));
    return unbased;
}

// ------------------------------------------------------------------------------------------
// Marking

void CompanyPriceEngine::markCompanies(const QStringList& companies, bool marked)
{
    // Rows of the other companies keep the marks they have.
    markRowsWhere(QStringLiteral("COMPANY"), QSet<QString>(companies.begin(), companies.end()), marked);
}

void CompanyPriceEngine::markRows(const QSet<QString>& dtlKeys, bool marked)
{
    markRowsWhere(QStringLiteral("DTLKEY"), dtlKeys, marked);
}

void CompanyPriceEngine::markOnlyCompanies(const QStringList& companies)
{
    // The rows of the other companies lose their mark, so an empty list clears every row.
    markRowsWhere(QStringLiteral("COMPANY"), QSet<QString>(companies.begin(), companies.end()), true, false);
}

// Sets the mark of each row by whether its key field is among the keys. The last argument says
// what becomes of the other rows: without a value they are left alone, otherwise they get that
// mark.
void CompanyPriceEngine::markRowsWhere(const QString& keyField, const QSet<QString>& keys, bool marked,
                                       std::optional<bool> othersMarked)
{
    if (!cdsCustomerPrice.active())
        return;
    DataSet& prices = cdsCustomerPrice;
    auto mark = [](bool on) { return on ? QStringLiteral("T") : QStringLiteral("F"); };
    const QString value = mark(marked);
    // A null string stands for leaving the row as it is, and the loop tests for it.
    const QString others = othersMarked ? mark(*othersMarked) : QString();
    const CodeLookup listed(QStringList(keys.begin(), keys.end()));
    auto held = holdControls(prices);
    // Set up before the link is cut, so that the rows are joined to their company again however
    // the walk ends. An open edit is dropped first, before the index and the link are set.
    ScopeExit relink([&] {
        prices.cancel();
        linkToCompanies();
    });
    // Every row, not only the current company's.
    prices.setMasterSource(nullptr);
    Field* checked = prices.fieldByName(QStringLiteral("Checked"));
    Field* key = prices.fieldByName(keyField);
    for (prices.first(); !prices.eof(); prices.next()) {
        const QString& wanted = listed.contains(key->asString()) ? value : others;
        // Only a row whose mark really changes is edited.
        if (!wanted.isNull() && checked->asString() != wanted) {
            prices.edit();
            checked->setAsString(wanted);
            prices.post();
        }
    }
}

bool CompanyPriceEngine::isFlagged(DataSet& rows, int position, PriceFieldId id) const
{
    // The rows can come from a dataset other than the workspace's, as long as it has the row key;
    // without that column nothing is flagged. The value is read by position, so the cursor of the
    // dataset stays where it is. Flags are kept under the customer level only, because change()
    // judges selling prices alone.
    if (m_marginFlags.count() == 0 || !rows.active())
        return false;
    const int column = rows.fieldIndex(QStringLiteral("DTLKEY"));
    return column >= 0 && m_marginFlags.isFlagged(PriceLevel::Customer, rows.valueAt(position, column).toString(), id);
}

void CompanyPriceEngine::markAll(bool marked)
{
    if (!MainDataSet.active())
        return;
    QStringList all;
    Field* code = MainDataSet.fieldByName(QStringLiteral("CODE"));
    // The walk moves the current company, so its record number is kept and set again before the
    // hold ends. In an empty list it is below 1 and there is no row to return to.
    const int recNo = MainDataSet.recNo();
    {
        auto held = holdControls(MainDataSet);
        for (MainDataSet.first(); !MainDataSet.eof(); MainDataSet.next())
            all.append(code->asString());
        if (recNo > 0)
            MainDataSet.setRecNo(recNo);
    }
    markCompanies(all, marked);
}

// ------------------------------------------------------------------------------------------
// Posting

PostingPreview CompanyPriceEngine::preview(const CompanyChangeSettings& settings)
{
    // Counts what a posting would write, from the workspace alone and without asking the server.
    // Values that changed there since the listing are therefore not noticed here; the posting
    // tests for them itself.
    PostingPreview preview;
    DataSet& prices = cdsCustomerPrice;
    if (!prices.active())
        return preview;
    const std::vector<const PriceField*> fields = tickedFields(settings);
    // Every marked row, not only the current company's.
    auto held = holdControls(prices);
    prices.setMasterSource(nullptr);
    // The filter has to go as well as the link being set, or the window would show only the marked
    // rows afterwards.
    ScopeExit relinked([&] {
        prices.removeFilter();
        linkToCompanies();
    });
    prices.applyFilter(QStringLiteral("Checked='T'"));
    Field* code = prices.fieldByName(QStringLiteral("CODE"));
    // The values that differ from the listed ones: a value the server already holds is not
    // written, nor an item with none.
    struct Column {
        const PriceField* field;
        Field* now;
        Field* listed;
    };
    std::vector<Column> columns;
    for (const PriceField* f : fields)
        columns.push_back({f, prices.fieldByName(f->columnName()), prices.fieldByName(f->originalName())});
    std::vector<int> counts(columns.size(), 0);
    QSet<QString> items;
    for (prices.first(); !prices.eof(); prices.next()) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // The value is converted in the same way as when the posting plans it, so both compare
            // the same form with the listed value.
            const Value now = StockItemWriter::workspaceValue(*columns[c].field, *columns[c].now);
            if (!sameAsListed(*columns[c].listed, now, columns[c].listed->value())) {
                ++counts[c];
                items.insert(code->asString());
            }
        }
    }
    // Items are counted once across all companies. If an item has marked rows for three companies
    // and its price differs in two of them, the field counts 2 and the items 1.
    preview.items = int(items.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (counts[c] > 0)
            preview.fields.emplace_back(columns[c].field, counts[c]);
    }
    // An item has a single note, however many of its rows are written.
    preview.notes = settings.updateNote ? preview.items : 0;
    return preview;
}

namespace {

// What the by-company posting writes: for each item with a marked row, its marked rows
// (the ticked fields) in the price list of the listed type, and its note with a history
// line per value written, made from the note on the server.
class CompanyPosting : public PostingSource {
public:
    using NoteWritten = std::function<void(const QString& code, const QString& oldNote, const QString& newNote)>;

    // The price rows must already be filtered to the marked ones and sorted by item code, which
    // post() does before it makes this object. The field pointers taken here read whichever row
    // the dataset stands on.
    CompanyPosting(DataSet& prices, DataSet& units, PriceLevel level, const std::vector<const PriceField*>& fields,
                   const CompanyChangeSettings& s, HistoryLineBuilder& history, const NoteWritten& noteWritten)
        : m_prices(prices), m_level(level), m_settings(s), m_history(history), m_noteWritten(noteWritten)
    {
        // Without a margin, or for supplier rows, the lookup stays unset, and judge() takes that
        // as having no guard.
        if (s.minMargin && level == PriceLevel::Customer)
            m_units.emplace(units);
        for (const PriceField* f : fields)
            m_written.push_back({f, prices.fieldByName(f->columnName()), prices.fieldByName(f->originalName())});
        m_dtlKey = prices.fieldByName(QStringLiteral("DTLKEY"));
        m_uom = prices.fieldByName(QStringLiteral("UOM"));
        m_company = prices.fieldByName(QStringLiteral("COMPANY"));
        Field* code = prices.fieldByName(QStringLiteral("CODE"));
        // The marked rows by item: every item's rows together, in item code order, each
        // item's rows in their list order.
        int recNo = 0;
        // A new group starts when the code changes, so unsorted rows would split an item into
        // several. Rows A, A, B give A from record 1 with 2 rows and B from record 3 with 1. The
        // numbers count within the filtered view, so filter and index must stay as they are until
        // the posting ends.
        for (prices.first(); !prices.eof(); prices.next()) {
            ++recNo;
            if (m_items.empty() || m_items.back().code != code->asString())
                m_items.push_back({code->asString(), recNo, 0});
            ++m_items.back().rows;
        }
    }

    int count() const override { return int(m_items.size()); }
    QString code(int i) override { return m_items[std::size_t(i)].code; }
    QString caption(int i) override { return progressCaption(code(i)); }
    int valuesOf(int i) override
    {
        // The count before unchanged values are left out: 3 rows with 2 fields and a note give 3 *
        // 2 + 1 = 7.
        return m_items[std::size_t(i)].rows * int(m_written.size()) + (m_settings.updateNote ? 1 : 0);
    }

    void plan(ItemPlan& plan) override
    {
        // The rows go into the plan in record order, and judge() later walks the records and the
        // planned rows side by side. Whether a row was found, and the current server values, are
        // not filled in here, but judge() needs them.
        eachRow(plan.index, [&] {
            PlannedRow row;
            row.key = DocumentRowKey::row(m_level, m_dtlKey->value());
            row.text = m_uom->asString() + QLatin1Char(' ') + m_company->asString();
            row.uom = m_uom->asString();
            row.company = m_company->asString();
            for (const Written& w : m_written) {
                PlannedValue v;
                v.field = w.field;
                // Two forms of the value are kept: the one in the column, which the margin guard
                // judges and names in its message, and the converted one that is to be written.
                v.shown = w.column->value();
                v.write = StockItemWriter::workspaceValue(*w.field, *w.column);
                v.listedColumn = w.original;
                v.listed = w.original->value();
                row.values.push_back(std::move(v));
            }
            plan.rows.push_back(std::move(row));
        });
        plan.writesNote = m_settings.updateNote;
    }

    Judgement judge(ItemPlan& plan) override
    {
        // The history starts from the note as the server holds it now; a note that cannot
        // be read whole stops the run before this item is touched.
        const QString before = plan.writesNote ? plainNote(plan.currentNote.toString(), plan.code) : QString();
        for (const PlannedRow& row : plan.rows) {
            if (!row.found)
                continue;
            for (const PlannedValue& v : row.values) {
                // One such value skips the whole item, including its rows for other companies, and
                // no history line has been made for it yet.
                if (changedSinceListing(*v.listedColumn, v.listed, v.current, v.write))
                    return {Verdict::Skip, QStringLiteral("changed on the server since the listing"), true};
            }
        }
        Judgement j = keepWhatChanges(plan);
        // The guard comes before the history, because it can withdraw values and the note must not
        // tell of a price that is not written.
        if (m_units && j.verdict == Verdict::Write)
            j = holdBelowMargin(plan);
        if (plan.writesNote && j.verdict == Verdict::Write) {
            // A line for each value written.
            QString history = before;
            // Counts the planned rows along with the visited records. It moves on before a missing
            // row is passed over, or all later rows would be paired with the wrong record.
            std::size_t k = 0;
            eachRow(plan.index, [&] {
                const PlannedRow& row = plan.rows[k++];
                if (!row.found)
                    return; // the row is gone from the document
                const QString unit = m_uom->asString();
                const QString companyCode = m_company->asString();
                for (std::size_t w = 0; w < m_written.size(); ++w) {
                    if (!row.values[w].toWrite)
                        continue;
                    const Written& f = m_written[w];
                    // The line sets the listed value beside the new one, each under its own label,
                    // and names unit and company, since one note collects the changes of all
                    // companies for the item.
                    history +=
                        m_history.line(currentDateTime(), QLatin1String(f.field->oldLabel), f.original->asString(),
                                       QLatin1String(f.field->newLabel), f.column->asString(), unit, &companyCode);
                    history += QStringLiteral("\r\n");
                }
            });
            // Set only when the item is to be written with a note; saved() reads it without a
            // further test.
            plan.note = history;
        }
        return j;
    }

    // The margin guard over what is written now (a price typed after the change run too):
    // a row with a customer price below its unit's reference cost plus the margin is held
    // back (marking is by row here), and named.
    Judgement holdBelowMargin(ItemPlan& plan)
    {
        bool any = false;
        for (PlannedRow& row : plan.rows) {
            // Without a unit of that name there is no cost, and the row is not judged.
            const Value* cost = m_units->costOf(plan.code, row.uom);
            for (const PlannedValue& v : row.values) {
                if (cost && v.toWrite && isSellingPrice(*v.field) && m_settings.minMargin->below(v.shown, *cost)) {
                    const QString held = QStringLiteral("%1 %2 %3: %4 %5 is below the margin of %6% over Ref. Cost")
                                             .arg(plan.code, row.company, row.uom, QLatin1String(v.field->caption),
                                                  v.shown.toString(), m_settings.minMargin->percent().toString());
                    // The text names item, company, unit and value, so judging the same item again
                    // does not list it twice.
                    if (!m_held.contains(held))
                        m_held.append(held);
                    // The row's discount and dates are withdrawn with the price. After that there
                    // is nothing left to judge in this row, while the item's other rows can still
                    // be written.
                    for (PlannedValue& w : row.values)
                        w.toWrite = false;
                    break;
                }
            }
            for (const PlannedValue& v : row.values)
                any = any || v.toWrite;
        }
        // If all rows are held, the note is not written either and the item is dropped; one
        // remaining value is enough to keep both.
        plan.noteToWrite = any;
        return {any ? Verdict::Write : Verdict::Drop, QString(), false};
    }
    const QStringList& held() const { return m_held; }

    void saved(const ItemPlan& plan) override
    {
        // The caller may pass no function. The old note is handed on as the server returned it,
        // not as the plain text from which the new one was made.
        if (plan.writesNote && m_noteWritten)
            m_noteWritten(plan.code, plan.currentNote.toString(), *plan.note);
    }

private:
    struct Item {
        QString code;
        int firstRecNo;
        int rows;
    };
    struct Written {
        const PriceField* field;
        Field* column;
        Field* original;
    };
    template <typename Visit> void eachRow(int i, Visit&& visit)
    {
        const Item& item = m_items[std::size_t(i)];
        // Relies on the item's rows following each other without a gap. The visitor must not move
        // the dataset, as the loop steps it from row to row.
        m_prices.setRecNo(item.firstRecNo);
        for (int r = 0; r < item.rows; ++r, m_prices.next())
            visit();
    }

    DataSet& m_prices;
    PriceLevel m_level;
    // These three are references to objects of the caller, which must outlive this one.
    // NoteWritten is the same type as the parameter of post(), so the reference binds to that
    // function itself and not to a temporary copy.
    const CompanyChangeSettings& m_settings;
    HistoryLineBuilder& m_history;
    const NoteWritten& m_noteWritten;
    std::vector<Written> m_written;
    std::vector<Item> m_items;
    std::optional<UnitLookup> m_units; // with a margin guard
    QStringList m_held;
    Field* m_dtlKey = nullptr;
    Field* m_uom = nullptr;
    Field* m_company = nullptr;
};

} // namespace

QStringList CompanyPriceEngine::post(
    const CompanyChangeSettings& settings, OperationHost& host,
    const std::function<void(const QString& code, const QString& oldNote, const QString& newNote)>& noteWritten,
    PostingJournal* journal)
{
    StartElapsedTime();
    BusyCursor busy;
    ProgressScope progress(host.progress());
    ScopeExit elapsed([&] { host.elapsed(GetElapsedTimeText()); });
    DataSet& prices = cdsCustomerPrice;
    PostingCounts counts;
    // The guards run in reverse order, so this one comes after the guard below that fetches the
    // counts from the driver. The last posting is therefore recorded even when the run ends in an
    // error.
    ScopeExit counted([&] { m_lastPosting = counts; });
    QStringList unsaved;
    // Without a listing there is nothing to write, but the journal is still finished and the user
    // gets the result message with empty counts.
    if (!prices.active()) {
        if (journal)
            journal->finish();
        host.information(postingResultMessage(unsaved, counts));
        return unsaved;
    }
    // The rows go back into the list they were listed from, whatever the switch says now.
    const PriceLevel level = priceLevelOf(m_listedType.value_or(CompanyType::Customer));
    auto held = holdControls(prices);
    prices.setMasterSource(nullptr);
    ScopeExit relinked([&] {
        prices.removeFilter();
        linkToCompanies();
    });
    // The usual index sorts by company first; here all rows of an item must stand together,
    // whichever company they belong to. The link is cut before this, as it depends on the Company
    // field leading the index.
    prices.setIndexFieldNames(QStringLiteral("CODE;Seq"));
    prices.applyFilter(QStringLiteral("Checked='T'"));
    // The list of ticked fields is a temporary that ends with this statement; the constructor
    // copies what it needs from it. Index and filter have to be set by now, because the rows are
    // grouped during construction.
    CompanyPosting items(prices, cdsUOM, level, tickedFields(settings), settings, m_history, noteWritten);
    PostingDriver driver(m_comServer, items, journal, host.progress());
    // Declared after the driver, so the driver still exists when the counts are fetched from it
    // after an error.
    ScopeExit driven([&] { counts = driver.counts(); });
    driver.run();
    // The message below needs the counts before the guards run at the end of the method.
    counts = driver.counts();
    host.information(postingResultMessage(driver.changedItems(), counts, items.held()));
    return driver.changedItems();
}

} // namespace gpc
