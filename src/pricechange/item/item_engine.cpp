/*
 * Carries a by-item price change from listing to posting over four workspace tables: items, units,
 * customer prices and supplier prices. list() fills them from the server's stock item report and
 * keeps the listed value of each changeable column in a twin column ending in _O. change()
 * computes new values for the marked items, nearly always from those twins, and can write a
 * history into the note. post() opens the document of each marked item, compares it with the
 * listed values and saves the new ones. The unit and price tables follow the item table through a
 * master link on CODE, so moving the item cursor selects their rows. A listing must come first,
 * since the other two steps work on the tables it builds.
 */
#include "pricechange/item/item_engine.h"

#include "platform/dataset/datapacket.h"
#include "platform/richtext/richtext.h"
#include "platform/services/busy_cursor.h"
#include "platform/services/clock.h"
#include "platform/sqlquery/sqlquery.h"
#include "pricechange/common/lost_update_check.h"
#include "util/cleanup.h"
#include "util/dataset_to_packet.h"
#include "util/elapsed_time.h"
#include "util/filtered_data.h"
#include "util/text_fit.h"

#include <QHash>
#include <array>
#include <exception>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace gpc {

namespace {

// Notes are fetched for this many items per statement.
constexpr int kNotesPerStatement = 500;
// Rows a listing appends between two words to the progress window: often enough for its
// pace, without a caption for every row.
constexpr int kRowsPerReport = 256;

QString progressCaption(const QString& code)
{
    return ShortenMiddle(QStringLiteral("Updating ItemCode : %1").arg(code), 50);
}

// The plain text of a note: one paragraph a line, each ending in CR LF. A rich-text note
// that cannot be read to its end would lose its rest when rewritten, so it stops the run
// instead.
QString plainNote(const Value& note, const QString& code)
{
    // A note held as bytes goes to the reader as it is, anything else as text. Both calls fill the
    // same status and lost text, so the one check below covers either form.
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

// A listing frees large transient tables and packets in many small pieces; hand the
// freed memory back so that the change run's notes start from a lean process.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    // malloc_trim is particular to glibc, so on other platforms this function does nothing. The 0
    // asks that no spare memory be kept at the top of the heap.
    malloc_trim(0);
#endif
}

// One stage of a listing in the progress window: its name, then how many of its rows are
// in. A stage that starts shows at once (position 0), with an empty bar.
class ListingStage {
public:
    ListingStage(ProgressSink& sink, const QString& name, int rows) : m_sink(sink), m_name(name), m_rows(rows)
    {
        report(0);
    }
    // After each row: a word every few hundred rows and after the last.
    void reached(int done)
    {
        // With 600 rows this reports at 256, 512 and 600. A stage without rows shows only the
        // report made by the constructor.
        if (done % kRowsPerReport == 0 || done == m_rows)
            report(done);
    }
    void report(int done)
    {
        m_sink.step(QStringLiteral("%1 : %2 of %3").arg(m_name).arg(done).arg(m_rows), m_rows, done);
    }

private:
    ProgressSink& m_sink;
    QString m_name;
    int m_rows;
};

// A stage of a listing that waits for the server or reads a whole packet: its name alone.
void announce(ProgressSink& sink, const QString& stage)
{
    // A total of 1 with position 0 gives an empty bar without passing a total of zero.
    sink.step(stage, 1, 0);
}

// Field shortcuts for one dataset, looked up once per run.
struct Fields {
    // Each call looks the name up again, so the row loops of the listing and the change run fetch
    // their Field pointers before they start. The dataset is held by reference and must outlive
    // this helper.
    DataSet& ds;
    Field* operator()(const char* name) const { return ds.fieldByName(QString::fromLatin1(name)); }
};

} // namespace

ItemPriceEngine::ItemPriceEngine(Variant comServer) : m_comServer(std::move(comServer)) {}

// Prices a single amount straight from the settings. The change run goes through the
// PriceCalculator of its context instead.
double ItemPriceEngine::GetNewPrice(const ItemChangeSettings& settings, double amount)
{
    return computeNewPrice(settings.calc, amount);
}

// ------------------------------------------------------------------------------------------
// Listing

QString ItemPriceEngine::reportDataSetXml(const QString& name) const
{
    // Reads one table of the current report as XML text. lRptObject must already hold a calculated
    // report, so list() calls this only after CalculateReport.
    return lRptObject.get(QStringLiteral("DataSets"))
        .call(QStringLiteral("Find"), {name})
        .get(QStringLiteral("XMLData"))
        .toString();
}

// Fetches the report object and fills in its parameters; list() calculates it afterwards. The
// stock group and price tag choices travel as a switch and a data blob. The All... switch is the
// inverted tick, so an unticked selector means no restriction, even though its text is sent along.
void ItemPriceEngine::SpoolParameter(const ItemSelection& s)
{
    DataSet categories;
    // The report wants the chosen categories as a table in XML, so the server is first asked for
    // their CATEGORY and CODE rows. With the box unticked the table stays inactive and an empty
    // blob is sent instead.
    if (s.categoryTicked) {
        const QString sql = QStringLiteral("SELECT CATEGORY, CODE FROM ST_ITEM_CATEGORY WHERE CATEGORY IN (") +
                            GetFilteredData(s.categoryText) + QStringLiteral(") ");
        loadFromPacket(categories,
                       m_comServer.get(QStringLiteral("DBManager")).call(QStringLiteral("Execute"), {sql}).toBytes());
    }
    lRptObject =
        m_comServer.get(QStringLiteral("RptObjects")).call(QStringLiteral("Find"), {QStringLiteral("Stock.Item.RO")});
    const Variant params = lRptObject.get(QStringLiteral("Params"));
    auto param = [&](const char* name) { return params.call(QStringLiteral("Find"), {QString::fromLatin1(name)}); };
    auto setBool = [&](const char* name, bool v) { param(name).put(QStringLiteral("AsBoolean"), v); };
    auto setBlob = [&](const char* name, const QString& v) { param(name).put(QStringLiteral("AsBlob"), v); };
    auto setDate = [&](const char* name, double v) { param(name).put(QStringLiteral("AsDate"), Variant::fromDate(v)); };

    // The report is asked for every item, and parts the workspace has no table for, such as
    // barcodes or opening balances, are switched off. Taxes are not among the parameters: list()
    // applies that choice itself to the finished item table.
    setBool("AllItem", true);
    setBool("AllStockGroup", !s.stockGroupTicked);
    setBool("AllCustomerPriceTag", !s.customerPriceTagTicked);
    setBool("AllSupplierPriceTag", !s.supplierPriceTagTicked);
    setBlob("CustomerPriceTagData", s.customerPriceTagText);
    setBlob("SupplierPriceTagData", s.supplierPriceTagText);
    setDate("DateFrom", s.dateFrom);
    setDate("DateTo", s.dateTo);
    setBool("HasAltStockItem", false);
    setBool("HasBarcode", false);
    setBool("HasBOM", false);
    setBool("HasCategory", false);
    setBool("HasCustomerItem", false);
    setBool("HasOpeningBalance", false);
    setBool("HasPurchasePrice", s.hasPurchasePrice);
    setBool("HasSellingPrice", s.hasSellingPrice);
    setBool("HasSupplierItem", false);
    setBlob("ItemCategoryData", categories.active() ? saveToXmlText(categories) : QString());
    setBool("PrintActive", s.printActive);
    setBool("PrintInActive", s.printInActive);
    setBool("PrintNonStockControl", s.printNonStockControl);
    setBool("PrintStockControl", s.printStockControl);
    setBool("SelectCategory", s.categoryTicked);
    setBool("SelectDate", s.selectDate);
    setBlob("StockGroupData", s.stockGroupText);
}

// The note of every item of the table, as each item's own "SELECT NOTE FROM ST_ITEM
// WHERE CODE=..." would return it (empty when there is no such item), with one
// statement for many items.
void ItemPriceEngine::fetchNotes(DataSet& items, QHash<QString, QString>& notes, ProgressSink& progress) const
{
    // Fills the hash by item code, in batches: 1200 items take three statements, of 500, 500 and
    // 200 codes. An item without a row on the server gets no entry, and list() then reads it as an
    // empty note.
    ListingStage stage(progress, QStringLiteral("Reading notes"), items.recordCount());
    int done = 0;
    const Variant db = m_comServer.get(QStringLiteral("DBManager"));
    Field* code = items.fieldByName(QStringLiteral("Code"));
    QStringList batch;
    // Runs one statement for the codes gathered so far and empties the batch. An empty batch
    // returns at once, because a list written as IN () would not be valid SQL.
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
            // The first row of a code is kept should the result hold more than one.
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
    // Fetches the last batch, which seldom reaches the full size and so was not sent from within
    // the loop.
    flush();
}

// Fills one price table, customer or supplier, from the report's XML. The column layout is the
// report's own plus four _O columns, and `rows` is only the wording for the progress window.
void ItemPriceEngine::appendData(const QString& xml, DataSet& target, ProgressSink& progress, const QString& rows)
{
    DataSet work;
    loadFromXmlText(work, xml);
    ListingStage stage(progress, QStringLiteral("Appending ") + rows, work.recordCount());
    if (target.active()) {
        // A table that is already active keeps the columns of its first listing and only loses its
        // rows. The report is therefore expected to bring the same columns each time, since every
        // one is looked up by name below.
        target.emptyDataSet();
    } else {
        target.clearFieldDefs();
        target.assignFieldDefs(work);
        target.addFieldDef(QStringLiteral("StockValue_O"), FieldType::Fixed, 8);
        target.addFieldDef(QStringLiteral("Discount_O"), FieldType::String, 20);
        target.addFieldDef(QStringLiteral("DateFrom_O"), FieldType::Date);
        target.addFieldDef(QStringLiteral("DateTo_O"), FieldType::Date);
        target.createDataSet();
    }
    // The listed values are kept in the _O columns, so the table needs no change log to tell old
    // from new.
    target.setLogChanges(false);
    target.reserve(work.recordCount());
    // into[i] is the target column for column i of the report, paired by name once. The row loop
    // then needs no lookups, and the extra _O columns cannot upset the pairing.
    std::vector<Field*> into;
    for (const FieldDef& d : work.fieldDefs())
        into.push_back(target.fieldByName(d.name));
    Fields w{work};
    Fields t{target};
    Field* stockValue = w("StockValue");
    Field* discount = w("Discount");
    Field* dateFrom = w("DateFrom");
    Field* dateTo = w("DateTo");
    Field* stockValueO = t("StockValue_O");
    Field* discountO = t("Discount_O");
    Field* dateFromO = t("DateFrom_O");
    Field* dateToO = t("DateTo_O");
    target.disableControls();
    runThenCleanup(
        [&] {
            int done = 0;
            for (work.first(); !work.eof(); work.next()) {
                target.append();
                // The twins take the listed values here, and change() reads the price from its
                // twin. Running a change twice therefore does not compound: with a calculation
                // that adds 10%, a listed 10.00 becomes 11.00 both times, not 12.10 the second
                // time.
                stockValueO->setAsFloat(stockValue->asFloat());
                discountO->setAsString(discount->asString());
                dateFromO->setValue(dateFrom->value());
                dateToO->setValue(dateTo->value());
                for (std::size_t i = 0; i < into.size(); ++i)
                    into[i]->setValue(work.field(int(i))->value());
                target.post();
                stage.reached(++done);
            }
        },
        [&] { target.enableControls(); });
}

// Replaces the workspace with a fresh listing. Only the item table passes through the tax filter;
// units and prices are loaded from the same report as they come. Rows of an item that the filter
// dropped thus remain in those tables, but no listed item leads to them through the master link.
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
    auto body = [&] {
        host.status(QStringLiteral("Begin Get data..."));
        announce(sink, QStringLiteral("Begin Get data..."));
        // The listing replaces the whole workspace, and the previous report with it: both
        // go before the new report is made, so that a listing never holds two of them.
        for (DataSet* ds : workspace) {
            // Before the first listing the tables are not active yet and have nothing to empty;
            // their columns are defined further down.
            if (ds->active())
                ds->emptyDataSet();
        }
        lRptObject = Variant();
        releaseFreedMemory();
        SpoolParameter(selection);
        lRptObject.call(QStringLiteral("CalculateReport"));
        announce(sink, QStringLiteral("Loading items..."));
        DataSet mainTable;
        loadFromXmlText(mainTable, reportDataSetXml(QStringLiteral("cdsMain")));

        host.status(QStringLiteral("Begin Filter Tax..."));
        announce(sink, QStringLiteral("Begin Filter Tax..."));
        SqlQuery query;
        query.addDataSet(&mainTable, QStringLiteral("Main"));
        DataSet taxTable;
        bool withTax = false;
        // A ticked tax box with an empty packet is treated as no tax filter, so the full item
        // table goes through.
        if (selection.taxTicked && !selection.taxPacket.trimmed().isEmpty()) {
            loadFromXmlText(taxTable, selection.taxPacket);
            query.addDataSet(&taxTable, QStringLiteral("Tax"));
            withTax = true;
        }
        QString sql = QStringLiteral("SELECT * FROM Main \r\n");
        // An item stays when either of its two tax codes is among the chosen ones; it need not
        // match on both.
        if (withTax)
            sql += QStringLiteral("WHERE SLTax IN (SELECT Code FROM Tax) \r\nOR PHTax IN (SELECT Code FROM Tax) \r\n");
        // The grouping is there so that each item code comes out once: the item table is the
        // master of the other three by that code.
        sql += QStringLiteral(" Group By Code");
        query.setSql(sql);
        query.open();

        host.status(QStringLiteral("Begin Append data..."));
        announce(sink, QStringLiteral("Begin Append data..."));
        // The query result is copied out through a packet, so that it no longer hangs on the query
        // or on the tables the query reads. Those can then be closed before the items are
        // appended.
        QByteArray packet;
        DataSetToPacket(query.result(), packet);
        DataSet work;
        loadFromPacket(work, packet);
        work.first();
        // Each working table goes as soon as the next one holds its rows: the listing's
        // peak is its largest stage, not the sum of all of them.
        packet = QByteArray();
        query.close();
        mainTable.close();
        taxTable.close();

        // The item table is laid out by hand because it takes only a few of the report's columns
        // and adds its own: the mark, the note and the listed note. A later listing finds it
        // active and reuses the layout.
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
        MainDataSet.reserve(work.recordCount());

        QHash<QString, QString> notes;
        // The notes are read while the work table still holds the item codes, and before the loop
        // that needs them.
        fetchNotes(work, notes, sink);
        Fields w{work};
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
        ListingStage items(sink, QStringLiteral("Appending items"), work.recordCount());
        int done = 0;
        for (work.first(); !work.eof(); work.next()) {
            MainDataSet.append();
            // Each listed item starts out marked, so a change run or posting covers the full
            // listing until marks are taken away.
            checked->setAsString(QStringLiteral("T"));
            mCode->setAsString(code->asString());
            mDescription->setAsString(description->asString());
            mSlTax->setAsString(slTax->asString());
            mPhTax->setAsString(phTax->asString());
            note->setAsString(notes.value(code->asString()));
            // Note_O is copied from the stored note and not from the hash, so both columns start
            // with the same value in the same form.
            noteO->setValue(note->value());
            MainDataSet.post();
            items.reached(++done);
        }
        work.close();
        notes.clear();

        announce(sink, QStringLiteral("Loading units..."));
        DataSet units;
        loadFromXmlText(units, reportDataSetXml(QStringLiteral("cdsUOM")));
        // The unit table takes the report's columns plus a twin for each of the six values a
        // change run may set. As with the price tables, this layout is made once and reused by
        // later listings.
        if (!cdsUOM.active()) {
            cdsUOM.clearFieldDefs();
            cdsUOM.assignFieldDefs(units);
            for (const char* name : {"REFCOST_O", "REFPRICE_O", "MINCOST_O", "MAXCOST_O", "MINPRICE_O", "MAXPRICE_O"})
                cdsUOM.addFieldDef(QString::fromLatin1(name), FieldType::Fixed, 8);
            cdsUOM.createDataSet();
        }
        cdsUOM.setLogChanges(false);
        cdsUOM.reserve(units.recordCount());
        std::vector<Field*> into;
        for (const FieldDef& d : units.fieldDefs())
            into.push_back(cdsUOM.fieldByName(d.name));
        Fields u{units};
        Fields c{cdsUOM};
        // Pairs each twin column with the report column it is filled from. A price field added to
        // the change run also needs an entry here and in the column list above.
        const std::pair<Field*, Field*> originals[] = {
            {c("REFCOST_O"), u("REFCOST")}, {c("REFPRICE_O"), u("REFPRICE")}, {c("MINCOST_O"), u("MINCOST")},
            {c("MAXCOST_O"), u("MAXCOST")}, {c("MINPRICE_O"), u("MINPRICE")}, {c("MAXPRICE_O"), u("MAXPRICE")},
        };
        ListingStage unitRows(sink, QStringLiteral("Appending units"), units.recordCount());
        done = 0;
        for (units.first(); !units.eof(); units.next()) {
            cdsUOM.append();
            for (const auto& [original, source] : originals)
                original->setAsFloat(source->asFloat());
            for (std::size_t i = 0; i < into.size(); ++i)
                into[i]->setValue(units.field(int(i))->value());
            cdsUOM.post();
            unitRows.reached(++done);
        }
        units.close();

        announce(sink, QStringLiteral("Loading customer prices..."));
        appendData(reportDataSetXml(QStringLiteral("cdsSellingPrice")), cdsCustomerPrice, sink,
                   QStringLiteral("customer prices"));
        announce(sink, QStringLiteral("Loading supplier prices..."));
        appendData(reportDataSetXml(QStringLiteral("cdsPurchasePrice")), cdsSupplierPrice, sink,
                   QStringLiteral("supplier prices"));
        host.status(QString()); // the window's own caption again
    };
    // Runs after a failed listing as well, so the controts are switched on again in either case.
    // The links are set only now, after the rows are in, so that appending is not confined to the
    // rows of one item.
    auto cleanup = [&] {
        for (DataSet* ds : workspace)
            ds->enableControls();
        MainDataSet.setIndexFieldNames(QStringLiteral("Code"));
        // The index starts with CODE because the master link works on that column. Within an item,
        // units then come in order of their rate and price rows in order of Seq.
        cdsUOM.setIndexFieldNames(QStringLiteral("CODE;Rate"));
        cdsUOM.setMasterFields(QStringLiteral("CODE"));
        cdsUOM.setMasterSource(&dsMain);
        for (DataSet* prices : {&cdsCustomerPrice, &cdsSupplierPrice}) {
            prices->setIndexFieldNames(QStringLiteral("CODE;Seq"));
            prices->setMasterFields(QStringLiteral("CODE"));
            prices->setMasterSource(&dsMain);
        }
        // Placing the cursor on the first item also brings up that item's units and prices.
        if (MainDataSet.active())
            MainDataSet.first();
        releaseFreedMemory();
        host.elapsed(GetElapsedTimeText());
    };
    runThenCleanup(body, cleanup);
}

// ------------------------------------------------------------------------------------------
// Change run

ItemPriceEngine::UpdateOnlyFilter ItemPriceEngine::parseUpdateOnly(const ItemChangeSettings& settings)
{
    // Reads "Update Only with" into a filter by rate or by unit name. A filter left inactive lets
    // every row through.
    UpdateOnlyFilter f;
    if (!settings.updateBy)
        return f;
    f.active = true;
    if (settings.upType == QLatin1String("RATE")) {
        f.byRate = true;
        bool ok = false;
        // The rate is read by the user's locale first: where the decimal sign is a comma, "2,5"
        // gives 2.5. Text the locale does not accept gets a second try with parseDouble, and only
        // when both fail does the run stop.
        f.rate = QLocale().toDouble(settings.upValue.trimmed(), &ok);
        if (!ok) {
            const auto point = parseDouble(settings.upValue);
            ok = point.has_value();
            f.rate = point.value_or(0);
        }
        if (!ok)
            throw ChangeRunError(
                QStringLiteral("'%1' is not a valid rate for \"Update Only with\" RATE").arg(settings.upValue));
        return f;
    }
    if (settings.upType != QLatin1String("UOM"))
        throw ChangeRunError(QStringLiteral("Choose UOM or RATE for \"Update Only with\""));
    // The unit name is taken as typed, without trimming or a check that such a unit exists. A name
    // that matches no row just leaves the rows unchanged.
    f.uom = settings.upValue;
    return f;
}

// Refuses settings that would give unusable price rows, before a change run touches the workspace.
// Only what the run would write is looked at: an overlong discount does not matter while neither
// customer nor supplier discounts are to be set.
void ItemPriceEngine::checkSettings(const ItemChangeSettings& s)
{
    const bool customer = s.hasSellingPrice;
    const bool supplier = s.suppPrice;
    if (((customer && s.custDisc) || (supplier && s.suppDisc)) && s.disc.size() > kDiscountWidth)
        throw ChangeRunError(QStringLiteral("The discount \"%1\" is %2 characters long; a price row keeps at most %3")
                                 .arg(s.disc)
                                 .arg(s.disc.size())
                                 .arg(kDiscountWidth));
    // The dates are compared only when both are to be written to the same kind of row. The same
    // day for both passes, and a single date is not checked against the other date a row already
    // has.
    const bool bothDates = (customer && s.custDateFrom && s.custDateTo) || (supplier && s.suppDateFrom && s.suppDateTo);
    if (bothDates && s.dateFrom.isValid() && s.dateTo.isValid() && s.dateFrom > s.dateTo)
        throw ChangeRunError(
            QStringLiteral("\"Date From\" (%1) is after \"Date To\" (%2): the price rows would be valid on no day")
                .arg(s.dateFrom.toString(Qt::ISODate), s.dateTo.toString(Qt::ISODate)));
}

// Fields and labels of one change run, looked up once.
struct ItemPriceEngine::ChangeContext {
    struct UnitRule {
        Field* target;
        Field* original;    // the _O column the new value comes from
        bool canUseRefCost; // "Base On Ref Cost" applies
        QString oldLabel;
        QString newLabel;
    };
    // The pointers stay null when the side is not ticked or its table is not active. changeItem()
    // uses them only behind those same two conditions.
    struct PriceFields {
        Field* uom = nullptr;
        Field* company = nullptr;
        Field* stockValue = nullptr;
        Field* stockValueO = nullptr;
        Field* discount = nullptr;
        Field* discountO = nullptr;
        Field* dateFrom = nullptr;
        Field* dateFromO = nullptr;
        Field* dateTo = nullptr;
        Field* dateToO = nullptr;
    };
    // The settings are kept by reference, so they must live as long as the run. The filter is
    // moved in, already parsed.
    ChangeContext(const ItemChangeSettings& s, UpdateOnlyFilter o) : settings(s), only(std::move(o)), calculator(s.calc)
    {
    }
    const ItemChangeSettings& settings;
    UpdateOnlyFilter only;
    PriceCalculator calculator; // GetNewPrice with the formula read once
    Field* code = nullptr;
    Field* note = nullptr;
    Field* noteO = nullptr;
    std::vector<UnitRule> unitRules;
    // These three are set only when the unit table is active, so each use has to test for that
    // first.
    Field* unitName = nullptr;
    Field* unitRefCost = nullptr;
    Field* unitRefCostO = nullptr;
    PriceFields customer;
    PriceFields supplier;
    // Labels of the discount and date lines: customer ("Cust") and supplier ("Supp").
    struct TermLabels {
        QString oldDisc, newDisc, oldFrom, newFrom, oldTo, newTo;
        explicit TermLabels(const QString& who)
            : oldDisc(QStringLiteral("Old %1. Disc: ").arg(who)), newDisc(QStringLiteral("New %1. Disc: ").arg(who)),
              oldFrom(QStringLiteral("Old %1. Date From: ").arg(who)),
              newFrom(QStringLiteral("New %1. Date From: ").arg(who)),
              oldTo(QStringLiteral("Old %1. Date To: ").arg(who)), newTo(QStringLiteral("New %1. Date To: ").arg(who))
        {
        }
    };
    TermLabels customerLabels{QStringLiteral("Cust")};
    TermLabels supplierLabels{QStringLiteral("Supp")};
    // The history buffer: the old note as plain text, then one line per changed value,
    // each line ending in CR LF.
    QString history;
    // Counts the customer price rows that kept their price for want of a matching unit. change()
    // reports the count and returns it.
    int unbased = 0;
};

namespace {

ItemPriceEngine::ChangeContext::PriceFields priceFields(DataSet& ds)
{
    ItemPriceEngine::ChangeContext::PriceFields f;
    if (!ds.active())
        return f;
    Fields p{ds};
    // The values follow the order of the struct's members. All ten are of the same pointer type,
    // so the compiler would not notice two that were swapped.
    f = {p("UOM"),        p("COMPANY"),  p("StockValue"), p("StockValue_O"), p("Discount"),
         p("Discount_O"), p("DateFrom"), p("DateFrom_O"), p("DateTo"),       p("DateTo_O")};
    return f;
}

} // namespace

// Recalculates the marked items in the workspace only; the server is not written to until post().
// The result is the number of customer price rows that found no reference cost to work from. If
// the run fails midway, items already recalculated keep their new values.
int ItemPriceEngine::change(const ItemChangeSettings& settings, OperationHost& host)
{
    checkSettings(settings);
    ChangeContext run(settings, parseUpdateOnly(settings)); // a bad rate stops here, before anything changes
    StartElapsedTime();
    BusyCursor busy;
    ProgressScope progress(host.progress());
    auto body = [&] {
        MainDataSet.applyFilter(QStringLiteral("Checked='T'"));
        Fields m{MainDataSet};
        Field* code = m("CODE");
        run.code = code;
        run.note = m("NOTE");
        run.noteO = m("Note_O");
        if (cdsUOM.active()) {
            Fields u{cdsUOM};
            // One entry for each unit price that can be ticked; the order here is also the order
            // of the lines in the note. The flag canUseRefCost is true for the three prices and
            // false for the three costs, so "Base On Ref Cost" leaves the cost columns to their
            // own listed values.
            const struct {
                bool ticked;
                const char* field;
                const char* original;
                bool canUseRefCost;
                const char* oldLabel;
                const char* newLabel;
            } rules[] = {
                {settings.refPrice, "RefPrice", "RefPrice_O", true, "Old Ref. Price: ", "New Ref. Price: "},
                {settings.refCost, "RefCost", "RefCost_O", false, "Old Ref. Cost: ", "New Ref. Cost: "},
                {settings.minPrice, "MinPrice", "MinPrice_O", true, "Old Min. Price: ", "New Min. Price: "},
                {settings.maxPrice, "MaxPrice", "MaxPrice_O", true, "Old Max. Price: ", "New Max. Price: "},
                {settings.minCost, "MinCost", "MinCost_O", false, "Old Min. Cost: ", "New Min. Cost: "},
                {settings.maxCost, "MaxCost", "MaxCost_O", false, "Old Max. Cost: ", "New Max. Cost: "},
            };
            for (const auto& r : rules) {
                if (r.ticked)
                    run.unitRules.push_back({u(r.field), u(r.original), r.canUseRefCost, QLatin1String(r.oldLabel),
                                             QLatin1String(r.newLabel)});
            }
            run.unitName = u("UOM");
            run.unitRefCost = u("RefCost");
            run.unitRefCostO = u("RefCost_O");
        }
        if (settings.hasSellingPrice)
            run.customer = priceFields(cdsCustomerPrice);
        if (settings.suppPrice)
            run.supplier = priceFields(cdsSupplierPrice);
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
            // A failure can leave a row open for editing; cancelling drops that half-made edit
            // before the filter is lifted.
            ds->cancel();
            ds->removeFilter();
        }
        host.elapsed(GetElapsedTimeText());
    };
    runThenCleanup(body, cleanup);
    if (run.unbased > 0)
        host.information(QStringLiteral("%1 customer price row(s) kept their price: \"Base On Ref Cost\" found no "
                                        "unit of their item with the same UOM.")
                             .arg(run.unbased));
    return run.unbased;
}

// Recalculates the item under the cursor: units first, then customer and supplier prices, then the
// note. Units must come first because a customer price can be based on the reference cost they
// have just been given. The loops call edit() but not post(), so they rely on the move to the next
// row to store it.
void ItemPriceEngine::changeItem(ChangeContext& run)
{
    const ItemChangeSettings& s = run.settings;
    const UpdateOnlyFilter& only = run.only;
    // The history starts from the listed note, not the current one, so a second run replaces the
    // lines of the first instead of adding to them.
    if (s.updateNote)
        run.history = plainNote(run.noteO->value(), run.code->asString());
    // Adds one history line for a value just set. It reads the new value back from the field, so
    // it has to be called after the field is written. Unit lines pass a null company, price lines
    // the company of their row.
    auto add = [&](const QString& oldLabel, Field* oldField, const QString& newLabel, Field* newField,
                   const QString& uom, const QString* company) {
        if (s.updateNote) {
            run.history += m_history.line(currentDateTime(), oldLabel, oldField->asString(), newLabel,
                                          newField->asString(), uom, company);
            run.history += QStringLiteral("\r\n");
        }
    };

    // Units of measure.
    if (cdsUOM.active()) {
        if (only.active) {
            // Gives a filter such as RATE=12 or UOM= 'BOX', which narrows the current item's units
            // further.
            cdsUOM.applyFilter(only.byRate ? QStringLiteral("RATE=") + formatDouble(only.rate)
                                           : QStringLiteral("UOM= ") + QuotedStr(only.uom));
        }
        cdsUOM.disableControls();
        runThenCleanup(
            [&] {
                for (cdsUOM.first(); !cdsUOM.eof(); cdsUOM.next()) {
                    MainDataSet.edit();
                    cdsUOM.edit();
                    const QString unit = run.unitName->asString();
                    for (const auto& r : run.unitRules) {
                        // Prices based on the reference cost take the listed RefCost_O, so it
                        // makes no difference whether RefCost is changed earlier in the same run.
                        const double from =
                            (r.canUseRefCost && s.baseRefCost) ? run.unitRefCostO->asFloat() : r.original->asFloat();
                        r.target->setAsFloat(run.calculator.newPrice(from));
                        add(r.oldLabel, r.original, r.newLabel, r.target, unit, nullptr);
                    }
                }
            },
            [&] { cdsUOM.enableControls(); });
        cdsUOM.removeFilter();
    }

    // Price lists: only the rows of the unit that "Update Only with" lets through.
    bool pricesPass = true;
    // Price rows carry a unit name but no rate, so a filter by rate is first turned into the name
    // of the item's unit with that rate. If rate 12 belongs to the unit CTN, only price rows with
    // UOM CTN are changed. The unit filter was lifted above, so the search covers all units of the
    // item, and unitName then reads the row it stopped on.
    QString onlyUom = only.uom;
    if (only.active && only.byRate) {
        if (cdsUOM.active() && cdsUOM.locate(QStringLiteral("Rate"), {Value(only.rate)}))
            onlyUom = run.unitName->asString();
        else
            pricesPass = false; // no unit of that rate: no price row of the item passes
    }
    // Calls `apply` with the cursor on each price row that passes the unit filter. If `apply`
    // throws, the filter is not lifted here but by the cleanup in change().
    auto walkPrices = [&](DataSet& prices, auto&& apply) {
        if (!prices.active() || !pricesPass)
            return;
        if (only.active)
            prices.applyFilter(QStringLiteral("UOM= ") + QuotedStr(onlyUom));
        prices.disableControls();
        runThenCleanup(
            [&] {
                for (prices.first(); !prices.eof(); prices.next())
                    apply();
            },
            [&] { prices.enableControls(); });
        prices.removeFilter();
    };
    // Discount and dates, the same for customer and supplier rows.
    const Value dateFrom(s.dateFrom);
    const Value dateTo(s.dateTo);
    // Sets the ticked terms of the current price row, which the caller must already have put into
    // edit mode. The listed values for the history come from the _O columns.
    auto applyTerms = [&](const ChangeContext::PriceFields& f, bool disc, bool from, bool to,
                          const ChangeContext::TermLabels& labels, const QString& unit, const QString& company) {
        if (disc) {
            f.discount->setAsString(s.disc);
            add(labels.oldDisc, f.discountO, labels.newDisc, f.discount, unit, &company);
        }
        if (from) {
            f.dateFrom->setValue(dateFrom);
            add(labels.oldFrom, f.dateFromO, labels.newFrom, f.dateFrom, unit, &company);
        }
        if (to) {
            f.dateTo->setValue(dateTo);
            add(labels.oldTo, f.dateToO, labels.newTo, f.dateTo, unit, &company);
        }
    };

    if (s.hasSellingPrice) {
        const auto& f = run.customer;
        walkPrices(cdsCustomerPrice, [&] {
            const QString unit = f.uom->asString();
            const QString company = f.company->asString();
            cdsCustomerPrice.edit();
            if (s.custPrice) {
                // Starts from the listed price unless "Base On Ref Cost" is on, which reads the
                // current RefCost and not its twin. Take a listed cost of 10.00 and a calculation
                // that adds 10%, with RefCost ticked too: the unit cost becomes 11.00, and the
                // customer price is worked out from 11.00 and becomes 12.10, whereas a reference
                // price on the same basis starts from 10.00 and becomes 11.00.
                std::optional<double> from = f.stockValueO->asFloat();
                if (s.baseRefCost) {
                    // The current reference cost of the item's unit of this row's UOM. A
                    // row with no such unit has nothing to be based on and keeps its price.
                    if (cdsUOM.active() && cdsUOM.locate(QStringLiteral("UOM"), {Value(unit)}))
                        from = run.unitRefCost->asFloat();
                    else
                        from.reset();
                }
                if (from) {
                    f.stockValue->setAsFloat(run.calculator.newPrice(*from));
                    add(QStringLiteral("Old Cust. Price: "), f.stockValueO, QStringLiteral("New Cust. Price: "),
                        f.stockValue, unit, &company);
                } else {
                    ++run.unbased;
                }
            }
            // This runs for a row that kept its price as well, so its discount and dates still
            // change.
            applyTerms(f, s.custDisc, s.custDateFrom, s.custDateTo, run.customerLabels, unit, company);
        });
    }

    if (s.suppPrice) {
        const auto& f = run.supplier;
        walkPrices(cdsSupplierPrice, [&] {
            const QString unit = f.uom->asString();
            const QString company = f.company->asString();
            cdsSupplierPrice.edit();
            // Supplier prices start from their own listed price; "Base On Ref Cost" has no part in
            // them. There is also no separate tick for the price: choosing supplier prices is
            // enough to change it.
            f.stockValue->setAsFloat(run.calculator.newPrice(f.stockValueO->asFloat()));
            add(QStringLiteral("Old Supp. Price: "), f.stockValueO, QStringLiteral("New Supp. Price: "), f.stockValue,
                unit, &company);
            applyTerms(f, s.suppDisc, s.suppDateFrom, s.suppDateTo, run.supplierLabels, unit, company);
        });
    }

    // The note is written last, when the history holds the lines of the units and of both kinds of
    // price.
    if (s.updateNote) {
        MainDataSet.edit();
        run.note->setAsString(run.history);
    }
}

// ------------------------------------------------------------------------------------------
// Posting

QStringList ItemPriceEngine::post(const ItemChangeSettings& s, OperationHost& host)
{
    // Writes the new values of the marked items to the server, one document at a time, and returns
    // the codes of those left unsaved because their values had changed there. Items the server no
    // longer knows are passed over without appearing in that list. Each item is saved by itself,
    // so an error that ends the run leaves the earlier ones saved.
    const Variant bizObject =
        m_comServer.get(QStringLiteral("BizObjects")).call(QStringLiteral("Find"), {QStringLiteral("ST_ITEM")});
    const Variant dataSets = bizObject.get(QStringLiteral("DataSets"));
    auto documentDataSet = [&](const char* name) {
        return dataSets.call(QStringLiteral("Find"), {QString::fromLatin1(name)});
    };
    // These four are fetched once and used for the whole run; each Open puts the next item's rows
    // behind them.
    const Variant docMaster = documentDataSet("MainDataSet");
    const Variant docUnits = documentDataSet("cdsUOM");
    const Variant docCustomer = documentDataSet("cdsCustomerPrice");
    const Variant docSupplier = documentDataSet("cdsSupplierPrice");
    StartElapsedTime();
    BusyCursor busy;
    ProgressScope progress(host.progress());

    // Locate takes its key values as an OLE variant array, which a helper object of the server
    // builds. The values must be in the order of the field names given to Locate.
    auto keyArray = [&](const VariantList& values) {
        const Variant builder = m_comServer.call(QStringLiteral("CreateOleVariantArray"), {int(values.size())});
        for (int i = 0; i < values.size(); ++i)
            builder.call(QStringLiteral("SetItem"), {i, values[i]});
        return builder.get(QStringLiteral("AsOleVariant"));
    };
    auto field = [](const Variant& doc, const char* name) {
        return doc.call(QStringLiteral("FindField"), {QString::fromLatin1(name)});
    };

    // Every value a posting writes: the workspace column, the column holding its listed
    // value, and the document field with the property it is written through.
    enum class Through { Value, AsFloat, AsString };
    // The same entries drive both the comparison with the server and the writing, so what is
    // checked is exactly what is written. An unticked entry takes part in neither, even if its
    // workspace column was changed.
    struct Written {
        bool ticked;
        const char* column;
        const char* listed;
        const char* document;
        Through through;
    };
    const Written unitFields[] = {
        {s.refPrice, "RefPrice", "RefPrice_O", "RefPrice", Through::AsFloat},
        {s.refCost, "RefCost", "RefCost_O", "RefCost", Through::AsFloat},
        {s.minPrice, "MinPrice", "MinPrice_O", "MinPrice", Through::AsFloat},
        {s.maxPrice, "MaxPrice", "MaxPrice_O", "MaxPrice", Through::AsFloat},
        {s.minCost, "MinCost", "MinCost_O", "MinCost", Through::AsFloat},
        {s.maxCost, "MaxCost", "MaxCost_O", "MaxCost", Through::AsFloat},
    };
    auto priceFields = [](bool price, bool disc, bool from, bool to) {
        return std::array<Written, 4>{{
            {price, "StockValue", "StockValue_O", "StockValue", Through::AsFloat},
            {disc, "DISCOUNT", "Discount_O", "DISCOUNT", Through::AsString},
            {from, "DateFrom", "DateFrom_O", "DateFrom", Through::Value},
            {to, "DateTo", "DateTo_O", "DateTo", Through::Value},
        }};
    };
    const auto customerFields = priceFields(s.custPrice, s.custDisc, s.custDateFrom, s.custDateTo);
    // The supplier price counts as ticked here, as in change(); whether supplier rows are posted
    // at all is decided by suppPrice further down.
    const auto supplierFields = priceFields(true, s.suppDisc, s.suppDateFrom, s.suppDateTo);
    // The value written, as the property it goes through makes it.
    auto newValue = [](Fields& row, const Written& w) {
        // Converts in the same way as write() does, so the comparison sees the value in the form
        // in which it will be stored. Dates pass through unconverted.
        switch (w.through) {
        case Through::AsFloat:
            return Value(row(w.column)->asFloat());
        case Through::AsString:
            return Value(row(w.column)->asString());
        case Through::Value:
            break;
        }
        return row(w.column)->value();
    };
    auto write = [&](const Variant& doc, Fields& row, const Written& w) {
        const Value v = newValue(row, w);
        switch (w.through) {
        case Through::AsFloat:
            field(doc, w.document).put(QStringLiteral("AsFloat"), v.toDouble());
            break;
        case Through::AsString:
            field(doc, w.document).put(QStringLiteral("AsString"), v.toString());
            break;
        case Through::Value:
            field(doc, w.document).put(QStringLiteral("Value"), Variant::fromValue(v));
            break;
        }
    };
    // The document row of a workspace row, made current; false when the document has none.
    auto locateUnit = [&](Fields& u) {
        // A unit is found by name and rate together. If its rate was altered on the server, the
        // unit is not found and its row is skipped, not reported as a change.
        return docUnits
            .call(QStringLiteral("Locate"),
                  {QStringLiteral("UOM;Rate"), keyArray({u("UOM")->asString(), u("Rate")->asFloat()}), false, false})
            .toBool();
    };
    auto locatePrice = [&](const Variant& doc, Fields& p) {
        // A price row is found by its own DtlKey, so it is still recognised when its unit or price
        // has changed on the server.
        return doc
            .call(QStringLiteral("Locate"),
                  {QStringLiteral("Dtlkey"), keyArray({Variant::fromValue(p("DtlKey")->value())}), false, false})
            .toBool();
    };
    // Whether any value the posting would write into the open document was changed on
    // the server since the listing.
    auto changedOnServer = [&](Fields& m) {
        auto changed = [&](const Variant& doc, Fields& row, const Written& w) {
            const Value current = field(doc, w.document).get(QStringLiteral("Value")).toValue();
            // The value about to be written is handed over too, beside the listed and the current
            // one.
            return changedSinceListing(*row(w.listed), current, newValue(row, w));
        };
        if (cdsUOM.active()) {
            Fields u{cdsUOM};
            for (cdsUOM.first(); !cdsUOM.eof(); cdsUOM.next()) {
                if (!locateUnit(u))
                    continue;
                for (const Written& w : unitFields) {
                    if (w.ticked && changed(docUnits, u, w))
                        return true;
                }
            }
        }
        auto pricesChanged = [&](DataSet& prices, const Variant& doc, const std::array<Written, 4>& fields) {
            if (!prices.active())
                return false;
            Fields p{prices};
            for (prices.first(); !prices.eof(); prices.next()) {
                if (!locatePrice(doc, p))
                    continue;
                for (const Written& w : fields) {
                    if (w.ticked && changed(doc, p, w))
                        return true;
                }
            }
            return false;
        };
        if (s.hasSellingPrice && pricesChanged(cdsCustomerPrice, docCustomer, customerFields))
            return true;
        if (s.suppPrice && pricesChanged(cdsSupplierPrice, docSupplier, supplierFields))
            return true;
        // The note is compared last, with an entry made up on the spot because it belongs to
        // neither table of fields.
        return s.updateNote && changed(docMaster, m, {true, "NOTE", "Note_O", "Note", Through::AsString});
    };

    QStringList unsaved;
    auto body = [&] {
        MainDataSet.applyFilter(QStringLiteral("Checked='T'"));
        Fields m{MainDataSet};
        Field* code = m("CODE");
        int counter = 0;
        for (MainDataSet.first(); !MainDataSet.eof(); MainDataSet.next()) {
            const Variant key =
                bizObject.call(QStringLiteral("FindKeyByRef"), {QStringLiteral("Code"), code->asString()});
            // The DocKey parameter selects the document that Open loads, so it has to be set
            // before that call.
            bizObject.get(QStringLiteral("Params"))
                .call(QStringLiteral("Find"), {QStringLiteral("DocKey")})
                .put(QStringLiteral("Value"), key.isNull() ? QString() : key.toString());
            ++counter;
            host.progress().step(progressCaption(code->asString()), MainDataSet.recordCount(), counter);
            if (key.isNull())
                continue; // the server no longer knows the item
            bizObject.call(QStringLiteral("Open"));
            // Nothing is edited before the whole item has passed: an item changed since
            // the listing is left as the server holds it.
            if (changedOnServer(m)) {
                unsaved.append(code->asString());
                continue;
            }
            // The document and its master row go into edit mode before any unit or price row is
            // touched. The detail rows are posted one by one, then the master, and Save comes
            // last.
            bizObject.call(QStringLiteral("Edit"));
            docMaster.call(QStringLiteral("Edit"));

            if (cdsUOM.active()) {
                Fields u{cdsUOM};
                for (cdsUOM.first(); !cdsUOM.eof(); cdsUOM.next()) {
                    // The row has to be located again, since the comparison left the document on
                    // another one. A unit the document does not have is skipped, as it was there.
                    if (!locateUnit(u))
                        continue;
                    docUnits.call(QStringLiteral("Edit"));
                    for (const Written& w : unitFields) {
                        if (w.ticked)
                            write(docUnits, u, w);
                    }
                    docUnits.call(QStringLiteral("Post"));
                }
            }

            // Writes the ticked fields of one kind of price row; the customer and supplier calls
            // differ only in table, document and field list.
            auto postPrices = [&](DataSet& prices, const Variant& doc, const std::array<Written, 4>& fields) {
                if (!prices.active())
                    return;
                Fields p{prices};
                for (prices.first(); !prices.eof(); prices.next()) {
                    if (!locatePrice(doc, p))
                        continue; // the row is gone from the document
                    doc.call(QStringLiteral("Edit"));
                    for (const Written& w : fields) {
                        if (w.ticked)
                            write(doc, p, w);
                    }
                    doc.call(QStringLiteral("Post"));
                }
            };
            if (s.hasSellingPrice)
                postPrices(cdsCustomerPrice, docCustomer, customerFields);
            if (s.suppPrice)
                postPrices(cdsSupplierPrice, docSupplier, supplierFields);

            if (s.updateNote)
                field(docMaster, "Note").put(QStringLiteral("AsString"), m("NOTE")->asString());
            docMaster.call(QStringLiteral("Post"));
            try {
                bizObject.call(QStringLiteral("Save"));
            } catch (const AppError&) {
                // The server refuses to save over someone else's save since Open. When
                // the values this posting writes are no longer as listed, that is a
                // change since the listing like any other; else the refusal stands.
                const std::exception_ptr refused = std::current_exception();
                bool changed = false;
                try {
                    // Opening again loads what the server holds now, so the comparison runs
                    // against the other save. If this second Open fails as well, `changed` stays
                    // false and the first error is the one passed on.
                    bizObject.call(QStringLiteral("Open"));
                    changed = changedOnServer(m);
                } catch (const AppError&) {
                }
                // Passing the refusal on ends the posting, and the items after this one are not
                // tried. When a change is found instead, the code joins the unsaved ones and the
                // loop goes on.
                if (!changed)
                    std::rethrow_exception(refused);
                unsaved.append(code->asString());
            }
        }
        // Reached only when the loop has run to its end, so a posting that stopped on an error
        // does not announce success.
        host.information(unsaved.isEmpty() ? QStringLiteral("Record Successfully Updated")
                                           : changedSinceListingMessage(unsaved));
    };
    // Only the filter on the marks is lifted, since posting sets none on the unit and price
    // tables.
    auto cleanup = [&] {
        MainDataSet.removeFilter();
        host.elapsed(GetElapsedTimeText());
    };
    runThenCleanup(body, cleanup);
    return unsaved;
}

} // namespace gpc
