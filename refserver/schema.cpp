/*
 * Holds the layout of a company database and the mapping between its declared column types and
 * dataset fields. Table descriptions become CREATE TABLE statements, with CHECK constraints
 * derived from the declared types, and the same type names are later read back from a statement's
 * columns to choose the field types. A new type name therefore has to be known to both typeCheck
 * and fieldForDeclaredType. Reading and binding use one storage form: scaled integers for fixed
 * numbers, ISO text for dates, 0 or 1 for booleans. A new database is marked with an application
 * id and a schema version, which checkCompanyDatabase compares.
 */
#include "refserver/schema.h"

#include "platform/sqlite_setup.h"
#include "refserver/database.h"

#include <QStringList>
#include <sqlite3.h>

namespace gpc::refserver {

namespace {

// One column of a CREATE TABLE statement. SQLite keeps the type text as the column's declared type
// and fieldForDeclaredType reads it back, so changing it here also changes the field that callers
// see.
struct ColumnSpec {
    const char* name;
    const char* type;
    // May contain %1, which createTableSql replaces with the column's name.
    const char* constraints; // written after the type, may be empty
};

// One table; constraints that span several columns are kept apart, because they have to follow the
// last column.
struct TableSpec {
    const char* name;
    std::vector<ColumnSpec> columns;
    std::vector<const char*> tableConstraints;
};

// A flag kept as a letter, 'T' unless stated otherwise; %1 stands for the column's name.
const char* const kFlag = "NOT NULL DEFAULT 'T' CHECK (%1 IN ('T', 'F'))";

// The CHECK that keeps a column's values inside its declared type.
QString typeCheck(const QString& column, const QString& type)
{
    // Splits the type at its parenthesis. For NVARCHAR(20) open is 8 and the length 12, so mid()
    // takes 12 - 8 - 2 = 2 characters, "20". This relies on the closing parenthesis being the last
    // character.
    const QString upper = type.toUpper();
    const int open = upper.indexOf(QLatin1Char('('));
    const QString base = open < 0 ? upper : upper.left(open);
    const QString arg = open < 0 ? QString() : upper.mid(open + 1, upper.size() - open - 2);
    // SQLite does not enforce a declared width, so the CHECK does. For null, length() is null and
    // the whole condition is null, which a CHECK lets pass; NOT NULL has to be stated separately.
    if (base == QLatin1String("NVARCHAR") || base == QLatin1String("VARCHAR"))
        return QStringLiteral("CHECK (typeof(%1) IN ('text', 'null') AND length(%1) <= %2)").arg(column, arg);
    if (base == QLatin1String("NTEXT"))
        return QStringLiteral("CHECK (typeof(%1) IN ('text', 'null'))").arg(column);
    // A declared integer type alone does not keep other values out: SQLite would store 'abc' or
    // 1.5 in such a column as they are. The typeof() test refuses them.
    if (base == QLatin1String("INT_FIXED") || base == QLatin1String("INTEGER") || base == QLatin1String("BIGINT"))
        return QStringLiteral("CHECK (typeof(%1) IN ('integer', 'null'))").arg(column);
    if (base == QLatin1String("INT_BOOL"))
        return QStringLiteral("CHECK (%1 IN (0, 1))").arg(column);
    // date() gives its argument back in the form yyyy-MM-dd, so only text already in that form
    // equals its result; '2024-01-05T10:00:00' gives '2024-01-05' and is refused. The comparison
    // uses IS because date() gives null for unreadable text, and with = the null result would let
    // the CHECK pass.
    if (base == QLatin1String("TEXT_DATE"))
        return QStringLiteral("CHECK (%1 IS NULL OR (typeof(%1) = 'text' AND date(%1) IS %1))").arg(column);
    // The same comparison for a date with a time to the second and a T between them. QString::arg
    // fills only numbered markers, so the letter codes of strftime stay as they are.
    if (base == QLatin1String("TEXT_DATETIME"))
        return QStringLiteral("CHECK (%1 IS NULL OR (typeof(%1) = 'text' AND strftime('%Y-%m-%dT%H:%M:%S', %1) IS %1))")
            .arg(column);
    // Other types get no CHECK.
    return QString();
}

// Writes each column as name, type, its own constraints and the CHECK from its type, then the
// constraints of the table. SQLite accepts table constraints only after the columns, so this order
// matters.
QString createTableSql(const TableSpec& table)
{
    QStringList parts;
    for (const ColumnSpec& c : table.columns) {
        const QString name = QString::fromLatin1(c.name);
        QString part = name + QLatin1Char(' ') + QString::fromLatin1(c.type);
        QString extra = QString::fromLatin1(c.constraints);
        // Replaced as text and not with arg(), because a constraint may name the column several
        // times or not at all.
        extra.replace(QLatin1String("%1"), name);
        if (!extra.isEmpty())
            part += QLatin1Char(' ') + extra;
        const QString check = typeCheck(name, QString::fromLatin1(c.type));
        if (!check.isEmpty())
            part += QLatin1Char(' ') + check;
        parts.append(part);
    }
    for (const char* constraint : table.tableConstraints)
        parts.append(QString::fromLatin1(constraint));
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(QString::fromLatin1(table.name), parts.join(",\n  "));
}

// Lists the tables with referenced ones before those that refer to them. The profile argument
// changes only the first table; the rest is the same for both kinds of company.
std::vector<TableSpec> companyTables(ProfileTable profile)
{
    std::vector<TableSpec> tables;
    if (profile == ProfileTable::Current) {
        tables.push_back({"SY_PROFILE",
                          {{"CompanyName", "NVARCHAR(100)", "NOT NULL"},
                           {"Remark", "NVARCHAR(200)", ""},
                           {"RegisterNo", "NVARCHAR(30)", ""},
                           {"Address1", "NVARCHAR(60)", ""},
                           {"Address2", "NVARCHAR(60)", ""},
                           {"City", "NVARCHAR(40)", ""},
                           {"Country", "NVARCHAR(40)", ""},
                           {"Phone", "VARCHAR(30)", ""},
                           {"BaseCurrency", "VARCHAR(6)", "NOT NULL DEFAULT 'MYR'"},
                           {"FinancialYearStart", "TEXT_DATE", ""}},
                          {}});
    } else {
        tables.push_back({"PROFILE",
                          {{"CompanyName", "NVARCHAR(100)", "NOT NULL"},
                           {"Remark", "NVARCHAR(200)", ""},
                           {"Address", "NVARCHAR(200)", ""}},
                          {}});
    }
    tables.push_back({"SY_USER",
                      {{"Code", "NVARCHAR(10)", "NOT NULL PRIMARY KEY CHECK (%1 <> '')"},
                       {"Name", "NVARCHAR(60)", "NOT NULL DEFAULT ''"},
                       {"IsActive", "VARCHAR(1)", kFlag}},
                      {}});
    // The key must be 1 and is also the primary key, so the table can hold at most one row.
    tables.push_back({"SY_SESSION",
                      {{"SessionKey", "INTEGER", "PRIMARY KEY CHECK (%1 = 1)"},
                       {"LoginUser", "NVARCHAR(10)", "REFERENCES SY_USER(Code)"},
                       {"LoginTime", "TEXT_DATETIME", ""}},
                      {}});
    tables.push_back({"ST_GROUP",
                      {{"Code", "NVARCHAR(20)", "NOT NULL PRIMARY KEY CHECK (%1 <> '')"},
                       {"Description", "NVARCHAR(100)", ""},
                       {"IsActive", "VARCHAR(1)", kFlag}},
                      {}});
    tables.push_back(
        {"ST_Category",
         {{"Code", "NVARCHAR(20)", "NOT NULL PRIMARY KEY CHECK (%1 <> '')"}, {"Description", "NVARCHAR(100)", ""}},
         {}});
    tables.push_back(
        {"ST_PriceTag",
         {{"Code", "NVARCHAR(20)", "NOT NULL PRIMARY KEY CHECK (%1 <> '')"}, {"Description", "NVARCHAR(100)", ""}},
         {}});
    // The flag here is 0 or 1 and not the 'T' or 'F' of the other tables, so queries have to
    // compare it differently.
    tables.push_back({"TAX",
                      {{"Code", "VARCHAR(10)", "NOT NULL PRIMARY KEY CHECK (%1 <> '')"},
                       {"Description", "NVARCHAR(100)", ""},
                       {"TaxRate", "INT_FIXED(8)", "NOT NULL DEFAULT 0"},
                       {"IsActive", "INT_BOOL", "NOT NULL DEFAULT 1"}},
                      {}});
    // Customers and suppliers have the same columns. They stay separate tables because a price
    // row's company is looked up in one or the other, depending on its price type.
    for (const char* name : {"AR_Customer", "AP_Supplier"}) {
        tables.push_back({name,
                          {{"Code", "NVARCHAR(20)", "NOT NULL PRIMARY KEY CHECK (%1 <> '')"},
                           {"CompanyName", "NVARCHAR(100)", "NOT NULL"},
                           {"CurrencyCode", "VARCHAR(6)", "NOT NULL DEFAULT 'MYR'"},
                           {"Status", "VARCHAR(1)", "NOT NULL DEFAULT 'A' CHECK (%1 IN ('A', 'I', 'S'))"}},
                          {}});
    }
    // An INTEGER PRIMARY KEY is SQLite's row id, so DocKey is assigned when none is given. Code
    // has to be unique as well, since ST_ITEM_CATEGORY refers to it. With foreign keys enforced, a
    // renamed group or tax code carries over to the items, while deleting one still in use is
    // refused, because no ON DELETE action is given.
    tables.push_back({"ST_ITEM",
                      {{"DocKey", "INTEGER", "PRIMARY KEY"},
                       {"Code", "NVARCHAR(30)", "NOT NULL UNIQUE CHECK (%1 <> '')"},
                       {"Description", "NVARCHAR(200)", "NOT NULL DEFAULT ''"},
                       {"StockGroup", "NVARCHAR(20)", "REFERENCES ST_GROUP(Code) ON UPDATE CASCADE"},
                       {"StockControl", "VARCHAR(1)", kFlag},
                       {"IsActive", "VARCHAR(1)", kFlag},
                       {"SLTax", "VARCHAR(10)", "REFERENCES TAX(Code) ON UPDATE CASCADE"},
                       {"PHTax", "VARCHAR(10)", "REFERENCES TAX(Code) ON UPDATE CASCADE"},
                       {"Note", "NTEXT", ""},
                       {"CreationDate", "TEXT_DATE", "NOT NULL"},
                       {"UpdateCount", "INTEGER", "NOT NULL DEFAULT 0"}},
                      {}});
    // Rates and amounts are integers with eight decimals, so a rate of 12 is stored as 1200000000.
    // The UNIQUE pair keeps a unit from appearing twice on an item, and the two-column foreign key
    // of ST_ITEM_PRICE needs it as its target.
    tables.push_back({"ST_ITEM_UOM",
                      {{"DtlKey", "INTEGER", "PRIMARY KEY"},
                       {"DocKey", "INTEGER", "NOT NULL REFERENCES ST_ITEM(DocKey) ON DELETE CASCADE"},
                       {"UOM", "NVARCHAR(10)", "NOT NULL CHECK (%1 <> '')"},
                       {"Rate", "INT_FIXED(8)", "NOT NULL CHECK (%1 > 0)"},
                       {"RefCost", "INT_FIXED(8)", "NOT NULL DEFAULT 0"},
                       {"RefPrice", "INT_FIXED(8)", "NOT NULL DEFAULT 0"},
                       {"MinCost", "INT_FIXED(8)", "NOT NULL DEFAULT 0"},
                       {"MaxCost", "INT_FIXED(8)", "NOT NULL DEFAULT 0"},
                       {"MinPrice", "INT_FIXED(8)", "NOT NULL DEFAULT 0"},
                       {"MaxPrice", "INT_FIXED(8)", "NOT NULL DEFAULT 0"},
                       {"Barcode", "VARCHAR(20)", ""}},
                      {"UNIQUE (DocKey, UOM)"}});
    // A row is priced either by tag or by company: the last CHECK demands exactly the column that
    // TagType names and null in the other. Company has no foreign key, because its table depends
    // on PriceType; the triggers check it. A renamed unit carries over to its price rows, but a
    // unit that still has price rows cannot be deleted alone while foreign keys are enforced.
    tables.push_back({"ST_ITEM_PRICE",
                      {{"DtlKey", "INTEGER", "PRIMARY KEY"},
                       {"DocKey", "INTEGER", "NOT NULL REFERENCES ST_ITEM(DocKey) ON DELETE CASCADE"},
                       {"PriceType", "VARCHAR(1)", "NOT NULL CHECK (%1 IN ('S', 'P'))"},
                       {"Seq", "INTEGER", "NOT NULL"},
                       {"TagType", "VARCHAR(1)", "NOT NULL CHECK (%1 IN ('T', 'C'))"},
                       {"PriceTag", "NVARCHAR(20)", "REFERENCES ST_PriceTag(Code) ON UPDATE CASCADE"},
                       {"Company", "NVARCHAR(20)", ""},
                       {"UOM", "NVARCHAR(10)", "NOT NULL"},
                       {"Qty", "INT_FIXED(8)", "NOT NULL DEFAULT 0 CHECK (%1 >= 0)"},
                       {"StockValue", "INT_FIXED(8)", "NOT NULL DEFAULT 0"},
                       {"Discount", "VARCHAR(20)", ""},
                       {"DateFrom", "TEXT_DATE", ""},
                       {"DateTo", "TEXT_DATE", ""},
                       {"Note", "NVARCHAR(200)", ""},
                       {"SupplierItemCode", "NVARCHAR(30)", ""}},
                      {"UNIQUE (DocKey, PriceType, Seq)",
                       "FOREIGN KEY (DocKey, UOM) REFERENCES ST_ITEM_UOM(DocKey, UOM) ON UPDATE CASCADE",
                       "CHECK ((TagType = 'T' AND PriceTag IS NOT NULL AND Company IS NULL) OR "
                       "(TagType = 'C' AND Company IS NOT NULL AND PriceTag IS NULL))"}});
    // Links by the item's code and not by DocKey, so the links survive a renamed item only through
    // ON UPDATE CASCADE. The primary key starts with the category; finding the categories of an
    // item uses the index on Code below.
    tables.push_back(
        {"ST_ITEM_CATEGORY",
         {{"Category", "NVARCHAR(20)", "NOT NULL REFERENCES ST_Category(Code) ON UPDATE CASCADE ON DELETE CASCADE"},
          {"Code", "NVARCHAR(30)", "NOT NULL REFERENCES ST_ITEM(Code) ON UPDATE CASCADE ON DELETE CASCADE"}},
         {"PRIMARY KEY (Category, Code)"}});
    return tables;
}

// A price row by company names a customer (selling prices) or a supplier (purchase
// prices) that exists: a foreign key that depends on the row's price type.
const char* const kTriggers = R"sql(
CREATE TRIGGER ST_ITEM_PRICE_COMPANY_INSERT BEFORE INSERT ON ST_ITEM_PRICE
WHEN NEW.TagType = 'C' AND NOT EXISTS (
    SELECT 1 FROM AR_Customer WHERE NEW.PriceType = 'S' AND Code = NEW.Company
    UNION ALL SELECT 1 FROM AP_Supplier WHERE NEW.PriceType = 'P' AND Code = NEW.Company)
BEGIN SELECT RAISE(ABORT, 'The company of a price row is not a customer or supplier of that price list'); END;
CREATE TRIGGER ST_ITEM_PRICE_COMPANY_UPDATE BEFORE UPDATE OF Company, PriceType, TagType ON ST_ITEM_PRICE
WHEN NEW.TagType = 'C' AND NOT EXISTS (
    SELECT 1 FROM AR_Customer WHERE NEW.PriceType = 'S' AND Code = NEW.Company
    UNION ALL SELECT 1 FROM AP_Supplier WHERE NEW.PriceType = 'P' AND Code = NEW.Company)
BEGIN SELECT RAISE(ABORT, 'The company of a price row is not a customer or supplier of that price list'); END;
)sql";

// SQLite does not index the referring side of a foreign key by itself. Without these indexes,
// changing or deleting a group, a unit or an item could mean a scan of the tables that refer to
// it. The index on DocKey and Rate can also give an item's units in order of rate.
const char* const kIndexes = R"sql(
CREATE INDEX ST_ITEM_STOCKGROUP ON ST_ITEM (StockGroup);
CREATE INDEX ST_ITEM_UOM_DOCKEY ON ST_ITEM_UOM (DocKey, Rate);
CREATE INDEX ST_ITEM_PRICE_COMPANY ON ST_ITEM_PRICE (Company);
CREATE INDEX ST_ITEM_PRICE_UNIT ON ST_ITEM_PRICE (DocKey, UOM);
CREATE INDEX ST_ITEM_CATEGORY_CODE ON ST_ITEM_CATEGORY (Code);
)sql";

} // namespace

// Reads a declared type regardless of case and outer spaces: "nvarchar(20)" gives a WideString of
// size 20. The result is empty for an expression, which has no declared type, for an unknown type
// name and for a scale that Decimal cannot hold. Callers then infer the type or raise an error.
std::optional<FieldDef> fieldForDeclaredType(const QString& columnName, const char* declaredType)
{
    if (!declaredType)
        return std::nullopt;
    const QString type = QString::fromLatin1(declaredType).trimmed().toUpper();
    const int open = type.indexOf(QLatin1Char('('));
    const QString base = (open < 0 ? type : type.left(open)).trimmed();
    int arg = 0;
    if (open >= 0) {
        const int close = type.indexOf(QLatin1Char(')'), open);
        bool ok = false;
        // An argument that is not a whole number counts as 0, which turns a text type into a memo
        // further down and gives a fixed type no decimals.
        arg = type.mid(open + 1, close - open - 1).trimmed().toInt(&ok);
        if (!ok)
            arg = 0;
    }
    FieldDef def;
    def.name = columnName;
    if (base == QLatin1String("NVARCHAR")) {
        def.type = FieldType::WideString;
        def.size = arg;
    } else if (base == QLatin1String("VARCHAR")) {
        def.type = FieldType::String;
        def.size = arg;
    } else if (base == QLatin1String("NTEXT") || base == QLatin1String("TEXT")) {
        def.type = FieldType::Memo;
    } else if (base == QLatin1String("INTEGER") || base == QLatin1String("INT")) {
        // Taken as a 32-bit field. When a stored value is larger, readResult falls back to its
        // inference, which gives LargeInt.
        def.type = FieldType::Integer;
    } else if (base == QLatin1String("BIGINT")) {
        def.type = FieldType::LargeInt;
    } else if (base == QLatin1String("INT_FIXED")) {
        def.type = FieldType::Fixed;
        // Without an argument the money scale applies; with one, the argument is the number of
        // decimals.
        def.size = open < 0 ? kMoneyScale : arg;
    } else if (base == QLatin1String("TEXT_DATE")) {
        def.type = FieldType::Date;
    } else if (base == QLatin1String("TEXT_DATETIME")) {
        def.type = FieldType::DateTime;
    } else if (base == QLatin1String("INT_BOOL")) {
        def.type = FieldType::Boolean;
    } else if (base == QLatin1String("REAL") || base == QLatin1String("DOUBLE") || base == QLatin1String("FLOAT")) {
        def.type = FieldType::Float;
    } else if (base == QLatin1String("BLOB")) {
        def.type = FieldType::Blob;
    } else {
        return std::nullopt;
    }
    // A text field needs a width, so a VARCHAR without a usable one becomes a memo.
    if ((def.type == FieldType::String || def.type == FieldType::WideString) && def.size <= 0)
        def.type = FieldType::Memo;
    if (def.type == FieldType::Fixed && (def.size < 0 || def.size > Decimal::MaxScale))
        return std::nullopt;
    return def;
}

namespace {

// A date as the company holds it, "yyyy-MM-dd", read from its bytes (a listing reads two
// for every price row); any other text as Qt reads an ISO date.
QDate isoDate(const char* p, int n)
{
    // Returns -1 at the first character that is not a digit, so bad input cannot be mistaken for
    // the number 0.
    auto digits = [p](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            if (p[i] < '0' || p[i] > '9')
                return -1;
            v = v * 10 + (p[i] - '0');
        }
        return v;
    };
    // The length is tested first, so positions 4 and 7 exist when they are read. "2024-03-15"
    // gives 2024, 3 and 15 without building a string.
    if (n == 10 && p[4] == '-' && p[7] == '-') {
        const int y = digits(0, 4);
        const int m = digits(5, 2);
        const int d = digits(8, 2);
        // A month or day of 00 passes this test but makes an invalid QDate. Whatever the quick
        // path does not accept goes on to Qt's parser, which has the last word.
        if (y > 0 && m >= 0 && d >= 0) {
            const QDate date(y, m, d);
            if (date.isValid())
                return date;
        }
    }
    return QDate::fromString(QString::fromUtf8(p, n), Qt::ISODate);
}

} // namespace

// Gives an invalid date, and raises nothing, for null or unreadable text: a null column has length
// 0 and so reaches Qt's parser as an empty string. The caller has to test isValid().
QDate readIsoDate(sqlite3_stmt* stmt, int column)
{
    return isoDate(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                   sqlite3_column_bytes(stmt, column));
}

// Reads a cell as the given field type. Where convertStored reports a misfit so that another type
// can be tried, this raises DatabaseError, because its callers have already fixed the fields.
Value readColumn(sqlite3_stmt* stmt, int column, const FieldDef& def)
{
    // Taken before any value is fetched, because the text() call in bad() may make SQLite convert
    // the value.
    const int storage = sqlite3_column_type(stmt, column);
    if (storage == SQLITE_NULL)
        return Value();
    auto text = [&] {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(stmt, column));
    };
    // Only builds the exception; the throw stays in each case.
    auto bad = [&]() -> DatabaseError {
        return DatabaseError(QStringLiteral("The column %1 holds %2, which is not a valid %3")
                                 .arg(def.name, text(), fieldTypeName(def.type)));
    };
    switch (def.type) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo:
        // No storage test is made: SQLite gives a number stored in a text column as its text.
        return Value(text());
    case FieldType::Integer:
    case FieldType::LargeInt:
        if (storage != SQLITE_INTEGER)
            throw bad();
        return Value(std::int64_t(sqlite3_column_int64(stmt, column)));
    case FieldType::Fixed:
        // Only an integer can be a mantissa. A double is refused, since its scale would be
        // unclear.
        if (storage == SQLITE_INTEGER)
            return Value(Decimal(sqlite3_column_int64(stmt, column), def.size));
        throw bad();
    case FieldType::Float:
        return Value(sqlite3_column_double(stmt, column));
    case FieldType::Boolean:
        if (storage != SQLITE_INTEGER)
            throw bad();
        // Any number but 0 reads as true here, while convertStored accepts 0 and 1 alone.
        return Value(sqlite3_column_int64(stmt, column) != 0);
    case FieldType::Date: {
        const QDate d = readIsoDate(stmt, column);
        if (!d.isValid())
            throw bad();
        return Value(d);
    }
    case FieldType::DateTime: {
        const QDateTime dt = QDateTime::fromString(text(), Qt::ISODate);
        if (!dt.isValid())
            throw bad();
        return Value(dt); // wall-clock time, no zone
    }
    case FieldType::Blob: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        return Value(QByteArray(data, sqlite3_column_bytes(stmt, column)));
    }
    }
    return Value();
}

// The counterpart of readColumn, storing each type in the form that method reads. The index counts
// from 1, as SQLite's parameters do, while the column in readColumn counts from 0.
void bindColumn(sqlite3_stmt* stmt, int index, const FieldDef& def, const Value& value)
{
    // Handled before the type is looked at, so the conversions below never see a null.
    if (value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (def.type) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo: {
        const QString t = value.kind() == Value::Kind::Text ? value.textValue() : value.toString();
        bindSqliteText(stmt, index, t);
        return;
    }
    case FieldType::Integer:
    case FieldType::LargeInt:
        sqlite3_bind_int64(stmt, index, value.toInt64());
        return;
    case FieldType::Fixed:
        // Brings the value to the column's scale and stores its mantissa: 12.5 at scale 8 is bound
        // as 1250000000.
        sqlite3_bind_int64(stmt, index, value.toDecimal(def.size).mantissa());
        return;
    case FieldType::Float:
        sqlite3_bind_double(stmt, index, value.toDouble());
        return;
    case FieldType::Boolean:
        sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
        return;
    case FieldType::Date: {
        const QByteArray t = isoDateText(value.toDate()).toLatin1();
        // SQLITE_TRANSIENT makes SQLite copy the text at once. That is needed here because the
        // byte array is destroyed at the end of this case, before the statement is stepped.
        sqlite3_bind_text(stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        return;
    }
    case FieldType::DateTime: {
        // The same layout that the CHECK of a TEXT_DATETIME column demands; fractions of a second
        // are dropped.
        const QByteArray t = value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
        sqlite3_bind_text(stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        return;
    }
    case FieldType::Blob: {
        const QByteArray b = value.toBytes();
        sqlite3_bind_blob(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

void createSchema(Connection& connection, ProfileTable profile)
{
    for (const TableSpec& table : companyTables(profile))
        connection.exec(createTableSql(table).toUtf8().constData());
    connection.exec(kTriggers);
    connection.exec(kIndexes);
    connection.exec(QStringLiteral("PRAGMA application_id = %1; PRAGMA user_version = %2")
                        .arg(kApplicationId)
                        .arg(kSchemaVersion)
                        .toUtf8()
                        .constData());
}

namespace {

// Lets SQL show a scaled money integer as an amount. An integer goes through Decimal and comes
// back as exact text, with no rounding through a double; null stays null.
void moneyFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    switch (sqlite3_value_type(args[0])) {
    case SQLITE_INTEGER: {
        const QByteArray text = Decimal(sqlite3_value_int64(args[0]), kMoneyScale).toString().toLatin1();
        sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    case SQLITE_FLOAT: {
        // A double arises from an expression such as avg() over a money column. It is still in
        // scaled units, so it is divided by ten to the power of kMoneyScale; here the result is a
        // double and not text.
        double scale = 1;
        for (int i = 0; i < kMoneyScale; ++i)
            scale *= 10;
        sqlite3_result_double(context, sqlite3_value_double(args[0]) / scale);
        return;
    }
    case SQLITE_NULL:
        sqlite3_result_null(context);
        return;
    default:
        // Text and bytes end here and make the statement fail. The -1 tells SQLite to find the end
        // of the message itself.
        sqlite3_result_error(context, "money() takes a money column or a number", -1);
        return;
    }
}

} // namespace

// SQL functions belong to a connection and not to the file, so each connection whose statements
// use money() needs this call. SQLITE_DETERMINISTIC tells SQLite that equal arguments give equal
// results, so it may reuse one.
void registerSqlFunctions(Connection& connection)
{
    sqlite3_create_function_v2(connection.handle(), "money", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                               nullptr, &moneyFunction, nullptr, nullptr, nullptr);
}

void checkCompanyDatabase(Connection& connection)
{
    Statement st(connection.handle(),
                 "SELECT application_id, user_version FROM pragma_application_id, pragma_user_version");
    if (!st.step() || st.int64(0) != kApplicationId)
        throw DatabaseError(QStringLiteral("%1 is not a company database").arg(connection.path()));
    if (st.int64(1) != kSchemaVersion)
        throw DatabaseError(
            QStringLiteral("The company database %1 has schema version %2; this server reads version %3")
                .arg(connection.path())
                .arg(st.int64(1))
                .arg(kSchemaVersion));
}

} // namespace gpc::refserver
