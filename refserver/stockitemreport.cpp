/*
 * Computes the stock item report: it filters items by parameters set by name and returns items,
 * units, selling prices, purchase prices and categories as data packets. A caller takes a
 * ReportParam from Params, sets it, runs CalculateReport and then reads a ReportDataSet from
 * DataSets. calculate() turns the parameters into SQL bindings, runs one query per dataset and
 * leaves the tables in a ReportResults object that the report and its datasets share. Parameters
 * changed afterwards do not reach the datasets until CalculateReport runs again, and reading a
 * dataset before the first successful run raises an error.
 */
#include "refserver/stockitemreport.h"

#include "platform/scope_exit.h"

#include "platform/dataset/datapacket.h"
#include "platform/dataset/errors.h"
#include "refserver/companydatabase.h"
#include "refserver/namedlist.h"
#include "refserver/queryresult.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>
#include <sqlite3.h>

namespace gpc::refserver {

namespace {

// Serves both as the automation object's own name and as the prefix of the errors raised here.
const QString kReportName = QStringLiteral("Stock.Item.RO");

// The initial value goes through ReportParam::assign like a value set later, so it must convert to
// the parameter's kind.
struct ParamSpec {
    const char* name;
    ReportParam::Kind kind;
    Variant initial;
};

// Every parameter with the value it has until it is set: everything listed, nothing
// extra. "ItemData" is ours: the item codes when "AllItem" is false.
std::vector<ParamSpec> paramSpecs()
{
    using K = ReportParam::Kind;
    // A date parameter without a date leaves its side of the range open: with SelectDate on,
    // DateTo set to 31 January 2024 and DateFrom left alone, every creation date up to that day
    // passes.
    const Variant noDate = Variant::fromDate(NullDateSerial);
    return {
        {"AllItem", K::Boolean, true},
        {"AllStockGroup", K::Boolean, true},
        {"AllCustomerPriceTag", K::Boolean, true},
        {"AllSupplierPriceTag", K::Boolean, true},
        {"CustomerPriceTagData", K::Blob, ""},
        {"SupplierPriceTagData", K::Blob, ""},
        {"DateFrom", K::Date, noDate},
        {"DateTo", K::Date, noDate},
        {"HasAltStockItem", K::Boolean, false},
        {"HasBarcode", K::Boolean, false},
        {"HasBOM", K::Boolean, false},
        {"HasCategory", K::Boolean, false},
        {"HasCustomerItem", K::Boolean, false},
        {"HasOpeningBalance", K::Boolean, false},
        {"HasPurchasePrice", K::Boolean, false},
        {"HasSellingPrice", K::Boolean, false},
        {"HasSupplierItem", K::Boolean, false},
        {"ItemCategoryData", K::Blob, ""},
        {"PrintActive", K::Boolean, true},
        {"PrintInActive", K::Boolean, true},
        {"PrintNonStockControl", K::Boolean, true},
        {"PrintStockControl", K::Boolean, true},
        {"SelectCategory", K::Boolean, false},
        {"SelectDate", K::Boolean, false},
        {"StockGroupData", K::Blob, ""},
        {"ItemData", K::Blob, ""},
    };
}

// The article is part of the text because requireKind puts it straight after "is" in its message.
const char* kindName(ReportParam::Kind kind)
{
    switch (kind) {
    case ReportParam::Kind::Boolean:
        return "a boolean";
    case ReportParam::Kind::Date:
        return "a date";
    case ReportParam::Kind::Blob:
        return "a blob";
    }
    // Reached only by a value outside the enumeration; each listed kind has returned by now.
    return "";
}

// The item filter shared by every dataset of the report; I is ST_ITEM.
#define ITEM_FILTER                                                                                                    \
    " (:allItem OR I.Code IN (SELECT value FROM json_each(:items)))"                                                   \
    " AND (:allGroup OR I.StockGroup IN (SELECT value FROM json_each(:groups)))"                                       \
    " AND (NOT :selectCategory OR I.Code IN (SELECT value FROM json_each(:categoryItems)))"                            \
    " AND (NOT :selectDate OR ((:dateFrom IS NULL OR I.CreationDate >= :dateFrom)"                                     \
    "                          AND (:dateTo IS NULL OR I.CreationDate <= :dateTo)))"                                   \
    " AND ((:active AND I.IsActive = 'T') OR (:inactive AND I.IsActive = 'F'))"                                        \
    " AND ((:stockControl AND I.StockControl = 'T') OR (:nonStockControl AND I.StockControl = 'F'))"

// Two switches guard each T/F column, so with PrintActive and PrintInActive both on, an item whose
// IsActive is neither 'T' nor 'F' is still left out; StockControl works the same way. An item with
// a NULL StockGroup appears only while AllStockGroup is on, as NULL IN (...) is never true.
const char* const kMainSql = "SELECT I.DocKey, I.Code, I.Description, I.StockGroup, I.StockControl, I.IsActive, "
                             "I.SLTax, I.PHTax, I.CreationDate FROM ST_ITEM I WHERE" ITEM_FILTER " ORDER BY I.Code";

// A company written before units had barcodes (and supplier rows item codes) reads them
// as empty: from a column of the same declared type in a row that is never there, since
// the result's columns take their types from their declarations (a key that is never
// there: one look-up per row, where a join "ON 0" would walk the whole table each time).
#define UOM_SQL(BARCODE, JOIN)                                                                                         \
    "SELECT I.Code AS CODE, U.UOM AS UOM, U.Rate AS RATE, U.RefCost AS REFCOST, U.RefPrice AS REFPRICE, "              \
    "U.MinCost AS MINCOST, U.MaxCost AS MAXCOST, U.MinPrice AS MINPRICE, U.MaxPrice AS MAXPRICE, " BARCODE             \
    " AS BARCODE FROM ST_ITEM I JOIN ST_ITEM_UOM U ON U.DocKey = I.DocKey" JOIN " WHERE" ITEM_FILTER                   \
    " ORDER BY I.Code, U.Rate, U.UOM"
// The inner join gives an item without unit rows no row here, though cdsMain still lists it.
const char* const kUomSql = UOM_SQL("U.Barcode", "");
const char* const kUomSqlWithoutBarcode = UOM_SQL("NONE.Discount", " LEFT JOIN ST_ITEM_PRICE NONE ON NONE.DtlKey = -1");

// One text serves customer and supplier prices; :priceType tells them apart. With :hasPrices off
// the WHERE is false for every row, so the result keeps its columns and has no rows.
#define PRICE_SQL(ITEM_CODE, JOIN)                                                                                     \
    "SELECT P.DtlKey AS DTLKEY, I.Code AS CODE, P.Seq AS SEQ, P.PriceTag AS PRICETAG, P.TagType AS TAGTYPE, "          \
    "P.Company AS COMPANY, P.UOM AS UOM, P.Qty AS QTY, P.StockValue AS StockValue, P.Discount AS Discount, "           \
    "P.DateFrom AS DateFrom, P.DateTo AS DateTo, P.Note AS NOTE, " ITEM_CODE " AS SUPPLIERITEMCODE "                   \
    "FROM ST_ITEM I JOIN ST_ITEM_PRICE P ON P.DocKey = I.DocKey AND P.PriceType = :priceType" JOIN                     \
    " WHERE :hasPrices AND (:allTags OR P.PriceTag IN (SELECT value FROM json_each(:tags))) AND" ITEM_FILTER           \
    " ORDER BY I.Code, P.Seq"
const char* const kPriceSql = PRICE_SQL("P.SupplierItemCode", "");
const char* const kPriceSqlWithoutItemCode = PRICE_SQL("NONE.Code", " LEFT JOIN ST_ITEM NONE ON NONE.DocKey = -1");

// Category rows are tied to the item by its code, unlike unit and price rows, which use DocKey. As
// with prices, :hasCategory off gives the columns without rows.
const char* const kCategorySql =
    "SELECT I.Code AS CODE, C.Category AS CATEGORY FROM ST_ITEM I "
    "JOIN ST_ITEM_CATEGORY C ON C.Code = I.Code WHERE :hasCategory AND" ITEM_FILTER " ORDER BY I.Code, C.Category";

#undef ITEM_FILTER

// The codes of a Selection text: one a line, each followed by a line break; taken as
// written (no trimming).
QStringList selectionCodes(const QString& text)
{
    // Without this, splitting an empty text would still give one empty line. The early return also
    // covers a parameter that was never set.
    if (text.isEmpty())
        return {};
    // \r\n has to come first in the alternation: otherwise its two characters would count as two
    // breaks and put an empty code between the lines.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    // Drops only the empty piece after the final break: "A\r\nB\r\n" splits into A, B and an empty
    // string and gives A, B. A text without the final break, "A\r\nB", gives the same list. Empty
    // lines further up stay as empty codes.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A list travels as a single text parameter that json_each unfolds, so the SQL stays the same for
// any number of codes, and quotes in a code need no care. The codes A and B become ["A","B"]. An
// empty list becomes [], which matches nothing: AllItem off with no ItemData reports no items.
QByteArray jsonList(const QStringList& codes)
{
    return QJsonDocument(QJsonArray::fromStringList(codes)).toJson(QJsonDocument::Compact);
}

// The item codes (column CODE) of the item-category packet.
QStringList categoryItemCodes(const QString& packet)
{
    // A blank packet means that no category item was chosen, not an error; with SelectCategory on,
    // the report then has no items.
    if (packet.trimmed().isEmpty())
        return {};
    DataSet rows;
    try {
        loadFromXmlText(rows, packet);
    } catch (const DataSetError& e) {
        // Names the parameter, since the packet reader's own message cannot tell the caller which
        // value was at fault.
        throw AutomationError(QStringLiteral("%1: the parameter ItemCategoryData is not a data packet: %2")
                                  .arg(kReportName, e.message()));
    }
    const int code = rows.fieldIndex(QStringLiteral("CODE"));
    if (code < 0)
        throw AutomationError(QStringLiteral("%1: the packet in ItemCategoryData has no column CODE").arg(kReportName));
    QStringList codes;
    // Repeated codes are kept; they do no harm, because the list is only tested with IN.
    rows.visitRows([&](const Value* row) {
        if (!row[code].isNull())
            codes.append(row[code].toString());
    });
    return codes;
}

// The date of a serial day number; a null QString for the null date (and anything
// before the year 100, which no date editor can hold).
QString isoDate(double serial)
{
    constexpr double kFirstRealDate = -657434; // 0100-01-01
    // The finiteness test comes first because a NaN would pass the comparison: NaN < x is false.
    if (!std::isfinite(serial) || serial < kFirstRealDate)
        return QString();
    // Drops the time of day, so 45292.75 gives 2024-01-01. ISO text sorts in date order, which the
    // comparisons with CreationDate in the filter rely on.
    return serialToDateTime(std::floor(serial)).date().toString(Qt::ISODate);
}

// The name includes its colon, as SQLite expects. A null array binds as NULL and an empty one as
// empty text; the date filter depends on the difference, since only NULL opens a side of the
// range.
void bindNamed(sqlite3_stmt* stmt, const char* name, const QByteArray& text)
{
    // Index 0 means that the statement has no parameter of this name; the value is then skipped,
    // so a shared set of bindings may hold more names than a statement uses.
    const int index = sqlite3_bind_parameter_index(stmt, name);
    if (index == 0)
        return;
    // SQLITE_TRANSIENT makes SQLite take its own copy. Callers pass temporaries, such as the
    // result of jsonList, which are gone before the statement is stepped.
    if (text.isNull())
        sqlite3_bind_null(stmt, index);
    else
        sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// Binds 1 or 0, which the SQL uses directly as a condition. A string literal passed as the value
// would pick this overload, because a pointer converts to bool before it converts to QByteArray.
void bindNamed(sqlite3_stmt* stmt, const char* name, bool value)
{
    if (const int index = sqlite3_bind_parameter_index(stmt, name))
        sqlite3_bind_int(stmt, index, value ? 1 : 0);
}

} // namespace

// ----------------------------------------------------------------------------------------
// ReportParam

ReportParam::ReportParam(const QString& name, Kind kind, const Variant& initial)
    : AutomationObject(QStringLiteral("ReportParam")), m_name(name), m_kind(kind)
{
    // Relies on m_kind being set already by the initialiser list, since assign chooses the field
    // to fill by it.
    assign(initial);
    addProperty(QStringLiteral("Name"), [this](const VariantList&) { return Variant(m_name); });
    // The typed properties check the kind on reading and on writing, so a boolean cannot be set
    // through AsDate by mistake. The lambdas hold this, so the object must stay at its address.
    addProperty(
        QStringLiteral("AsBoolean"),
        [this](const VariantList&) {
            requireKind(Kind::Boolean, "AsBoolean");
            return Variant(m_bool);
        },
        [this](const Variant& value, const VariantList&) {
            requireKind(Kind::Boolean, "AsBoolean");
            assign(value);
        });
    addProperty(
        QStringLiteral("AsDate"),
        [this](const VariantList&) {
            requireKind(Kind::Date, "AsDate");
            return Variant::fromDate(m_date);
        },
        [this](const Variant& value, const VariantList&) {
            requireKind(Kind::Date, "AsDate");
            assign(value);
        });
    addProperty(
        QStringLiteral("AsBlob"),
        [this](const VariantList&) {
            requireKind(Kind::Blob, "AsBlob");
            return Variant(m_blob);
        },
        [this](const Variant& value, const VariantList&) {
            requireKind(Kind::Blob, "AsBlob");
            assign(value);
        });
    // AsString and Value work for every kind: writing converts the value to the parameter's own
    // kind in assign, and only reading differs, AsString giving text and Value the typed value.
    addProperty(
        QStringLiteral("AsString"), [this](const VariantList&) { return Variant(current().toString()); },
        [this](const Variant& value, const VariantList&) { assign(value); });
    addProperty(
        QStringLiteral("Value"), [this](const VariantList&) { return current(); },
        [this](const Variant& value, const VariantList&) { assign(value); });
}

// Using AsDate on AllItem, for example, gives "Stock.Item.RO: the parameter AllItem is a boolean;
// it cannot be used through AsDate".
void ReportParam::requireKind(Kind kind, const char* property) const
{
    if (kind != m_kind)
        throw AutomationError(QStringLiteral("%1: the parameter %2 is %3; it cannot be used through %4")
                                  .arg(kReportName, m_name, QLatin1String(kindName(m_kind)), QLatin1String(property)));
}

// Only the field of the parameter's own kind is written, and only after the conversion has
// succeeded, so a refused value leaves the old one in place.
void ReportParam::assign(const Variant& value)
{
    try {
        switch (m_kind) {
        case Kind::Boolean:
            m_bool = value.toBool();
            break;
        case Kind::Date:
            m_date = value.isNull() ? NullDateSerial : value.toDateSerial();
            break;
        case Kind::Blob:
            // Bytes are read as UTF-8 text, so a packet or a code list may arrive as a string or
            // as a byte array.
            m_blob = value.isNull()                         ? QString()
                     : value.type() == Variant::Type::Bytes ? QString::fromUtf8(value.toBytes())
                                                            : value.toString();
            break;
        }
    } catch (const AutomationError& e) {
        throw AutomationError(
            QStringLiteral("%1: the parameter %2 cannot take this value: %3").arg(kReportName, m_name, e.message()));
    }
}

Variant ReportParam::current() const
{
    switch (m_kind) {
    case Kind::Boolean:
        return Variant(m_bool);
    case Kind::Date:
        return Variant::fromDate(m_date);
    case Kind::Blob:
        return Variant(m_blob);
    }
    return Variant();
}

// ----------------------------------------------------------------------------------------
// StockItemReport

StockItemReport::StockItemReport(std::shared_ptr<CompanyDatabase> database)
    : AutomationObject(kReportName), m_database(std::move(database)), m_results(std::make_shared<ReportResults>())
{
    QMap<QString, std::shared_ptr<ReportParam>> params;
    for (const ParamSpec& spec : paramSpecs()) {
        const QString name = QString::fromLatin1(spec.name);
        // Keys are in lower case and each look-up lowers the name too, so callers may write
        // "allitem" or "AllItem". Two parameters whose names differ only in case would overwrite
        // each other.
        params.insert(name.toLower(), std::make_shared<ReportParam>(name, spec.kind, spec.initial));
    }
    m_params = params;
    // The lambda holds its own copy of the map, but the ReportParam objects are shared: what a
    // caller sets through the list is what param() reads. It does not capture this, so the look-up
    // does not depend on the report staying alive.
    m_paramList = std::make_shared<NamedList>(
        QStringLiteral("Params"), kReportName, QStringLiteral("parameter"),
        [params](const QString& name) -> DispatchPtr { return params.value(name.toLower()); }, int(params.size()));

    QMap<QString, DispatchPtr> dataSets;
    // Every name here needs a matching run in calculate(), because ReportDataSet::table() looks
    // its table up by the same name. The datasets share m_results, so one that a caller fetched
    // before a calculation shows the new tables afterwards.
    for (const char* name : {"cdsMain", "cdsUOM", "cdsSellingPrice", "cdsPurchasePrice", "cdsCategory"})
        dataSets.insert(QString::fromLatin1(name).toLower(),
                        std::make_shared<ReportDataSet>(m_results, QString::fromLatin1(name)));
    m_dataSetList = std::make_shared<NamedList>(
        QStringLiteral("DataSets"), kReportName, QStringLiteral("dataset"),
        [dataSets](const QString& name) { return dataSets.value(name.toLower()); }, int(dataSets.size()));

    addProperty(QStringLiteral("Params"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("Params"), args, 0);
        return Variant(m_paramList);
    });
    addProperty(QStringLiteral("DataSets"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("DataSets"), args, 0);
        return Variant(m_dataSetList);
    });
    addMethod(QStringLiteral("CalculateReport"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("CalculateReport"), args, 0);
        calculate();
        return Variant();
    });
}

StockItemReport::~StockItemReport() = default;

// The name must be one that paramSpecs lists, in any letter case, as the look-up result is
// dereferenced at once.
const ReportParam& StockItemReport::param(const char* name) const
{
    return *m_params.value(QString::fromLatin1(name).toLower());
}

void StockItemReport::calculate()
{
    m_database->requireLogin(QStringLiteral("%1.CalculateReport").arg(kReportName));

    // Lists, packet and dates are converted before the database is read, so a bad ItemCategoryData
    // packet raises before any query starts.
    const QByteArray items = jsonList(selectionCodes(param("ItemData").asBlob()));
    const QByteArray groups = jsonList(selectionCodes(param("StockGroupData").asBlob()));
    const bool selectCategory = param("SelectCategory").asBoolean();
    // The packet is parsed only when it is used: with SelectCategory off, a malformed one raises
    // nothing, and the empty list has no effect on the filter.
    const QByteArray categoryItems =
        jsonList(selectCategory ? categoryItemCodes(param("ItemCategoryData").asBlob()) : QStringList());
    const QByteArray dateFrom = isoDate(param("DateFrom").asDate()).toLatin1();
    const QByteArray dateTo = isoDate(param("DateTo").asDate()).toLatin1();

    // Binds the parameters of the item filter that every query contains, so that all the datasets
    // cover the same items.
    auto bindFilter = [&](sqlite3_stmt* stmt) {
        bindNamed(stmt, ":allItem", param("AllItem").asBoolean());
        bindNamed(stmt, ":items", items);
        bindNamed(stmt, ":allGroup", param("AllStockGroup").asBoolean());
        bindNamed(stmt, ":groups", groups);
        bindNamed(stmt, ":selectCategory", selectCategory);
        bindNamed(stmt, ":categoryItems", categoryItems);
        bindNamed(stmt, ":selectDate", param("SelectDate").asBoolean());
        bindNamed(stmt, ":dateFrom", dateFrom);
        bindNamed(stmt, ":dateTo", dateTo);
        bindNamed(stmt, ":active", param("PrintActive").asBoolean());
        bindNamed(stmt, ":inactive", param("PrintInActive").asBoolean());
        bindNamed(stmt, ":stockControl", param("PrintStockControl").asBoolean());
        bindNamed(stmt, ":nonStockControl", param("PrintNonStockControl").asBoolean());
    };

    Connection& connection = m_database->connection();
    // Filled apart from m_results, so that a run that fails halfway leaves the previous results
    // whole.
    std::map<QString, DataSet::Table> tables;
    auto run = [&](const char* dataSet, const char* sql, const std::function<void(sqlite3_stmt*)>& bindMore) {
        // The statement is kept and used again: both price datasets run the same SQL text. Each
        // run therefore binds its parameters anew, or the second would work with values left by
        // the first.
        Statement& st = connection.cached(sql);
        bindFilter(st.get());
        if (bindMore)
            bindMore(st.get());
        // Also runs when reading the result throws. SQLite refuses new bindings on a statement
        // that has been stepped and not reset, so the next use of the cached statement would fail.
        ScopeExit reset([&] { st.reset(); });
        tables[QString::fromLatin1(dataSet).toLower()] = readTypedResult(st.get());
    };

    // The report reads every row: the file is mapped rather than each page copied in, for
    // the report only, so that a posting's thousands of documents afterwards do not keep
    // the whole (growing) file resident.
    connection.exec("PRAGMA mmap_size = 268435456");
    // Declared outside the try block, so the mapping is dropped after the transaction object is
    // gone, on success and on error alike. SQLite cannot change the size while the mapping is in
    // active use.
    ScopeExit unmap([&] { connection.exec("PRAGMA mmap_size = 0"); });
    // One read transaction, so that the datasets agree with each other.
    try {
        Transaction read(connection, Transaction::Kind::Read);
        run("cdsMain", kMainSql, {});
        // SQLite refuses to prepare a statement that names a column the table lacks, so the text
        // is chosen by what this company's file has.
        const char* const uomSql = m_database->hasColumn(QStringLiteral("ST_ITEM_UOM"), QStringLiteral("Barcode"))
                                       ? kUomSql
                                       : kUomSqlWithoutBarcode;
        const char* const priceSql =
            m_database->hasColumn(QStringLiteral("ST_ITEM_PRICE"), QStringLiteral("SupplierItemCode"))
                ? kPriceSql
                : kPriceSqlWithoutItemCode;
        run("cdsUOM", uomSql, {});
        run("cdsSellingPrice", priceSql, [&](sqlite3_stmt* stmt) {
            // QByteArray is spelled out because a bare "S" would go to the bool overload and bind
            // 1.
            bindNamed(stmt, ":priceType", QByteArray("S"));
            bindNamed(stmt, ":hasPrices", param("HasSellingPrice").asBoolean());
            bindNamed(stmt, ":allTags", param("AllCustomerPriceTag").asBoolean());
            bindNamed(stmt, ":tags", jsonList(selectionCodes(param("CustomerPriceTagData").asBlob())));
        });
        run("cdsPurchasePrice", priceSql, [&](sqlite3_stmt* stmt) {
            bindNamed(stmt, ":priceType", QByteArray("P"));
            bindNamed(stmt, ":hasPrices", param("HasPurchasePrice").asBoolean());
            bindNamed(stmt, ":allTags", param("AllSupplierPriceTag").asBoolean());
            bindNamed(stmt, ":tags", jsonList(selectionCodes(param("SupplierPriceTagData").asBlob())));
        });
        run("cdsCategory", kCategorySql,
            [&](sqlite3_stmt* stmt) { bindNamed(stmt, ":hasCategory", param("HasCategory").asBoolean()); });
        read.commit();
    } catch (const AppError& e) {
        throw AutomationError(QStringLiteral("%1.CalculateReport: %2").arg(kReportName, e.message()));
    }
    // Reached only when all the queries have succeeded. The tables are replaced as a whole, so a
    // reference taken earlier from ReportDataSet::table() must not be kept across a calculation.
    m_results->tables = std::move(tables);
    m_results->calculated = true;
}

// ----------------------------------------------------------------------------------------
// ReportDataSet

ReportDataSet::ReportDataSet(std::shared_ptr<ReportResults> results, const QString& name)
    : AutomationObject(QStringLiteral("ReportDataSet")), m_results(std::move(results)), m_name(name)
{
    // The packet is encoded from the table at each read, so a caller that needs it more than once
    // does better to keep the string.
    addProperty(QStringLiteral("XMLData"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("XMLData"), args, 0);
        return Variant(QString::fromUtf8(tableToPacket(table(), PacketFormat::Xml)));
    });
    addProperty(QStringLiteral("Data"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("Data"), args, 0);
        return Variant(tableToPacket(table(), PacketFormat::Binary));
    });
    addProperty(QStringLiteral("RecordCount"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("RecordCount"), args, 0);
        const DataSet::Table& t = table();
        // Cells lie in one flat list, row after row, so 12 cells under 4 columns make 3 records.
        // The test for no columns avoids a division by zero.
        return Variant(int(t.defs.empty() ? 0 : t.cells.size() / t.defs.size()));
    });
}

// The check on calculated has to come before the look-up: until the first successful run the map
// has no entry for the name, and at() would throw a standard exception instead of this readable
// error.
const DataSet::Table& ReportDataSet::table() const
{
    if (!m_results->calculated)
        throw AutomationError(
            QStringLiteral("%1: the dataset %2 is empty until CalculateReport has run").arg(kReportName, m_name));
    return m_results->tables.at(m_name.toLower());
}

} // namespace gpc::refserver
