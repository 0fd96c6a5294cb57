/*
 * Turns the rows of a prepared SQLite statement into a dataset table, and a table into a data
 * packet. The general reader keeps all raw values first and then settles each column's type, from
 * the declared type if every value fits it and otherwise from the values. The typed reader needs a
 * declared type for each column and converts while it steps. Cells lie row after row in one flat
 * vector, so row r, column c is at r * width + c. Both readers step the statement to its end and
 * leave resetting or finalizing it to the caller.
 */
#include "refserver/queryresult.h"

#include "refserver/database.h"
#include "refserver/schema.h"

#include <limits>
#include <sqlite3.h>

namespace gpc::refserver {

namespace {

// Texts longer than this become memo fields rather than strings with a width.
constexpr int kMaxStringWidth = 4000;

// SQLite can return a null name when memory runs out; the substitute counts from 1, so column 0
// becomes "Column1".
QString columnName(sqlite3_stmt* stmt, int column)
{
    const auto* name = static_cast<const char16_t*>(sqlite3_column_name16(stmt, column));
    return name ? QString::fromUtf16(name) : QStringLiteral("Column%1").arg(column + 1);
}

// A value as SQLite stores it: integer, double, text, bytes or null.
Value rawValue(sqlite3_stmt* stmt, int column)
{
    // The storage type is asked before a value is fetched, because SQLite's column functions may
    // convert the value, and the type is undefined after that.
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return Value(std::int64_t(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
        // The text is fetched before its length, so that the byte count belongs to the UTF-8 form.
        // Passing the length keeps text with embedded zero characters whole.
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return Value(QString::fromUtf8(data, sqlite3_column_bytes(stmt, column)));
    }
    case SQLITE_BLOB: {
        // The bytes are copied, since SQLite's pointer does not outlive the next step.
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        return Value(QByteArray(data, sqlite3_column_bytes(stmt, column)));
    }
    default:
        return Value();
    }
}

// The stored value as a value of the declared field, in out; false when it does not fit.
bool convertStored(const Value& raw, const FieldDef& def, Value& out)
{
    // Null fits a field of any type.
    if (raw.isNull()) {
        out = Value();
        return true;
    }
    const Value::Kind kind = raw.kind();
    switch (def.type) {
    case FieldType::String:
    case FieldType::WideString:
        // One text that is too long is enough to reject the column: 12 characters in an
        // NVARCHAR(10) column make readResult infer the type instead.
        if (kind != Value::Kind::Text || raw.textValue().size() > def.size)
            return false;
        out = raw;
        return true;
    case FieldType::Memo:
        if (kind != Value::Kind::Text)
            return false;
        out = raw;
        return true;
    case FieldType::Integer:
        // An Integer field holds 32 bits, while SQLite stores up to 64.
        if (kind != Value::Kind::Int || raw.intValue() < std::numeric_limits<std::int32_t>::min() ||
            raw.intValue() > std::numeric_limits<std::int32_t>::max())
            return false;
        out = raw;
        return true;
    case FieldType::LargeInt:
        if (kind != Value::Kind::Int)
            return false;
        out = raw;
        return true;
    case FieldType::Fixed:
        if (kind != Value::Kind::Int)
            return false;
        // The stored integer is the mantissa and the field's size the number of decimals:
        // 150000000 at scale 8 is 1.5.
        out = Value(Decimal(raw.intValue(), def.size));
        return true;
    case FieldType::Float:
        if (kind != Value::Kind::Int && kind != Value::Kind::Float)
            return false;
        out = Value(raw.toDouble());
        return true;
    case FieldType::Boolean:
        // Only 0 and 1 count as booleans here; a 2 sends the column to inference.
        if (kind != Value::Kind::Int || (raw.intValue() != 0 && raw.intValue() != 1))
            return false;
        out = Value(raw.intValue() == 1);
        return true;
    case FieldType::Date: {
        if (kind != Value::Kind::Text)
            return false;
        const QDate d = QDate::fromString(raw.textValue(), Qt::ISODate);
        if (!d.isValid())
            return false;
        out = Value(d);
        return true;
    }
    case FieldType::DateTime: {
        if (kind != Value::Kind::Text)
            return false;
        const QDateTime dt = QDateTime::fromString(raw.textValue(), Qt::ISODate);
        if (!dt.isValid())
            return false;
        out = Value(dt);
        return true;
    }
    case FieldType::Blob:
        if (kind != Value::Kind::Bytes)
            return false;
        out = raw;
        return true;
    }
    return false;
}

// The field for a column of raw values that no declared type describes.
FieldDef inferField(const QString& name, const std::vector<Value>& cells, std::size_t column, std::size_t width)
{
    // One pass over the column notes which kinds of value occur and how long the longest text form
    // is. Numbers are measured too, because a column that mixes them with text becomes text.
    bool anyInt = false, anyFloat = false, anyText = false, anyBytes = false;
    // Starts at 1 so that a column of empty texts still gets a width above zero.
    qsizetype longest = 1;
    // Steps from row to row: in a result of 3 columns, column 1 is at cells 1, 4, 7 and so on.
    for (std::size_t i = column; i < cells.size(); i += width) {
        const Value& v = cells[i];
        switch (v.kind()) {
        case Value::Kind::Int:
            anyInt = true;
            longest = std::max(longest, QString::number(v.intValue()).size());
            break;
        case Value::Kind::Float:
            anyFloat = true;
            longest = std::max(longest, formatDouble(v.floatValue()).size());
            break;
        case Value::Kind::Text:
            anyText = true;
            longest = std::max(longest, v.textValue().size());
            break;
        case Value::Kind::Bytes:
            anyBytes = true;
            break;
        default:
            break;
        }
    }
    FieldDef def;
    def.name = name;
    // Bytes alone make a blob. Any text, or bytes mixed with numbers, makes a text column, and
    // whole numbers mixed with doubles make a double column.
    if (anyBytes && !anyText && !anyInt && !anyFloat) {
        def.type = FieldType::Blob;
    } else if (anyText || anyBytes) {
        def.type = longest > kMaxStringWidth ? FieldType::Memo : FieldType::WideString;
        def.size = def.type == FieldType::Memo ? 0 : int(longest);
    } else if (anyFloat) {
        def.type = FieldType::Float;
    } else if (anyInt) {
        def.type = FieldType::LargeInt;
    } else {
        def.type = FieldType::WideString; // nothing but nulls
        def.size = 1;
    }
    return def;
}

// Brings a raw cell to the type inferField chose: in a column of 1, 2.5 and null, the 1 becomes
// the double 1.0 and the null stays null.
Value asInferred(const Value& raw, const FieldDef& def)
{
    if (raw.isNull())
        return raw;
    switch (def.type) {
    case FieldType::Float:
        return Value(raw.toDouble());
    case FieldType::WideString:
    case FieldType::Memo:
        return raw.kind() == Value::Kind::Text ? raw : Value(raw.toString());
    default:
        return raw;
    }
}

} // namespace

DataSet::Table readResult(sqlite3_stmt* stmt)
{
    const int width = sqlite3_column_count(stmt);
    DataSet::Table table;
    std::vector<std::optional<FieldDef>> declared;
    // An entry stays empty for an expression, or for a type that fieldForDeclaredType does not
    // know; such a column goes straight to inference.
    for (int c = 0; c < width; ++c)
        declared.push_back(fieldForDeclaredType(columnName(stmt, c), sqlite3_column_decltype(stmt, c)));

    std::vector<Value> raw;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        // Anything but a row or the end is an error, and the rows read so far are given up.
        if (rc != SQLITE_ROW)
            throw lastError(sqlite3_db_handle(stmt));
        for (int c = 0; c < width; ++c)
            raw.push_back(rawValue(stmt, c));
    }

    const std::size_t w = std::size_t(width);
    // A statement without result columns has a width of 0, which must not become a divisor.
    const std::size_t rows = w == 0 ? 0 : raw.size() / w;
    table.cells.resize(raw.size());
    for (std::size_t c = 0; c < w; ++c) {
        bool fits = declared[c].has_value();
        if (fits) {
            // Stops at the first cell that does not fit. The cells converted before it do no harm,
            // since the inference below writes the whole column again. With no rows, the declared
            // type stands.
            for (std::size_t r = 0; r < rows && fits; ++r)
                fits = convertStored(raw[r * w + c], *declared[c], table.cells[r * w + c]);
        }
        if (fits) {
            table.defs.push_back(*declared[c]);
            continue;
        }
        // Computed, or holding values its declared type does not describe (a union, a
        // view): the values decide.
        const FieldDef def = inferField(columnName(stmt, int(c)), raw, c, w);
        for (std::size_t r = 0; r < rows; ++r)
            table.cells[r * w + c] = asInferred(raw[r * w + c], def);
        table.defs.push_back(def);
    }
    // Two columns of one name (a join of tables with the same column) would not load
    // into a dataset: later ones get a suffix.
    for (std::size_t c = 1; c < w; ++c) {
        // The new name must differ from later columns too, so taken() looks at all the others. The
        // columns Code, Code, Code_1 become Code, Code_2, Code_1: the second cannot take Code_1,
        // because the third already has it.
        const QString base = table.defs[c].name;
        auto taken = [&](const QString& name) {
            for (std::size_t k = 0; k < w; ++k) {
                if (k != c && table.defs[k].name.compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            }
            return false;
        };
        bool clash = false;
        for (std::size_t k = 0; k < c; ++k)
            clash = clash || table.defs[k].name.compare(base, Qt::CaseInsensitive) == 0;
        for (int n = 1; clash; ++n) {
            table.defs[c].name = QStringLiteral("%1_%2").arg(base).arg(n);
            clash = taken(table.defs[c].name);
        }
    }
    return table;
}

// Stops at the first column without a usable declared type, such as a count or another expression.
std::vector<FieldDef> typedColumns(sqlite3_stmt* stmt)
{
    const int width = sqlite3_column_count(stmt);
    std::vector<FieldDef> defs;
    for (int c = 0; c < width; ++c) {
        const QString name = columnName(stmt, c);
        const std::optional<FieldDef> def = fieldForDeclaredType(name, sqlite3_column_decltype(stmt, c));
        if (!def)
            throw DatabaseError(QStringLiteral("The result column %1 has no declared type").arg(name));
        defs.push_back(*def);
    }
    return defs;
}

// The fields must match the statement's columns in number and order, because cells are read by
// position and the width comes from the fields. A stored value that does not suit its field raises
// DatabaseError in readColumn and ends the read.
DataSet::Table readTypedRows(sqlite3_stmt* stmt, std::vector<FieldDef> defs, std::size_t rowsExpected)
{
    const int width = int(defs.size());
    DataSet::Table table;
    table.defs = std::move(defs);
    table.cells.reserve(std::size_t(width) * rowsExpected);
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw lastError(sqlite3_db_handle(stmt));
        for (int c = 0; c < width; ++c)
            table.cells.push_back(readColumn(stmt, c, table.defs[std::size_t(c)]));
    }
    return table;
}

DataSet::Table readTypedResult(sqlite3_stmt* stmt)
{
    // The 4096 is a first guess at the number of rows; a larger result just makes the vector grow.
    return readTypedRows(stmt, typedColumns(stmt), 4096);
}

// Gives the packet writer a function that visits the rows, each as a pointer to the first of its
// width consecutive cells, so no row is copied here.
QByteArray tableToPacket(const DataSet::Table& table, PacketFormat format)
{
    const std::size_t width = table.defs.size();
    return writePacket(
        table.defs,
        [&](const std::function<void(const Value*)>& visit) {
            // Without columns the loop below would have a step of zero.
            if (width == 0)
                return;
            for (std::size_t i = 0; i < table.cells.size(); i += width)
                visit(&table.cells[i]);
        },
        format);
}

} // namespace gpc::refserver
