/*
 * Runs one SQL query over datasets by copying their rows into a temporary in-memory SQLite
 * database. Tables are registered and the SQL text is set first; open() then loads the tables,
 * checks and steps the statement, and hands the rows to the result dataset. Field types make a
 * round trip: they are written into the declared column types on loading and parsed back from the
 * result columns, while expression columns get a type from their values. Failures surface as
 * SqlQueryError and leave the result closed.
 */
#include "platform/sqlquery/sqlquery.h"

#include "platform/sqlite_setup.h"

#include <QRegularExpression>
#include <QSet>
#include <sqlite3.h>

namespace gpc {

namespace {

// Declared column types in the engine's tables. Each keeps the affinity SQLite needs for
// comparisons (text stays text, numbers compare as numbers) and carries enough to map a
// result column back to the field it came from.
QString declaredType(const FieldDef& def)
{
    // SQLite derives affinity from parts of the type name: INT gives integer, TEXT gives text,
    // REAL gives real. A new name must contain the right part, and fieldFromDeclared() must know
    // it too, or its columns are treated as expressions.
    switch (def.type) {
    case FieldType::String:
        return QStringLiteral("TEXT_STRING(%1)").arg(def.size);
    case FieldType::WideString:
        return QStringLiteral("TEXT_WIDESTRING(%1)").arg(def.size);
    case FieldType::Memo:
        return QStringLiteral("TEXT_MEMO");
    case FieldType::Integer:
        return QStringLiteral("INTEGER");
    case FieldType::LargeInt:
        return QStringLiteral("BIGINT");
    case FieldType::Float:
        return QStringLiteral("REAL_FLOAT");
    case FieldType::Fixed:
        return QStringLiteral("REAL_FIXED(%1)").arg(def.size);
    case FieldType::Boolean:
        return QStringLiteral("INT_BOOLEAN");
    case FieldType::Date:
        return QStringLiteral("TEXT_DATE");
    case FieldType::DateTime:
        return QStringLiteral("TEXT_DATETIME");
    case FieldType::Blob:
        return QStringLiteral("BLOB");
    }
    return QStringLiteral("BLOB");
}

// The field type of a result column from its declared type; nullopt for expressions.
std::optional<FieldDef> fieldFromDeclared(const char* decl)
{
    if (!decl)
        return std::nullopt;
    // The size is optional: "REAL_FIXED(2)" gives the kind REAL_FIXED and size 2, while "BIGINT"
    // leaves the second capture empty, which toInt() turns into 0.
    static const QRegularExpression re(QStringLiteral("^([A-Z_]+)(?:\\((\\d+)\\))?$"));
    const auto m = re.match(QString::fromLatin1(decl));
    if (!m.hasMatch())
        return std::nullopt;
    const QString kind = m.captured(1);
    const int size = m.captured(2).toInt();
    FieldDef def;
    def.size = size;
    if (kind == QLatin1String("TEXT_STRING"))
        def.type = FieldType::String;
    else if (kind == QLatin1String("TEXT_WIDESTRING"))
        def.type = FieldType::WideString;
    else if (kind == QLatin1String("TEXT_MEMO"))
        def.type = FieldType::Memo;
    else if (kind == QLatin1String("INTEGER"))
        def.type = FieldType::Integer;
    else if (kind == QLatin1String("BIGINT"))
        def.type = FieldType::LargeInt;
    else if (kind == QLatin1String("REAL_FLOAT"))
        def.type = FieldType::Float;
    else if (kind == QLatin1String("REAL_FIXED"))
        def.type = FieldType::Fixed;
    else if (kind == QLatin1String("INT_BOOLEAN"))
        def.type = FieldType::Boolean;
    else if (kind == QLatin1String("TEXT_DATE"))
        def.type = FieldType::Date;
    else if (kind == QLatin1String("TEXT_DATETIME"))
        def.type = FieldType::DateTime;
    else if (kind == QLatin1String("BLOB"))
        def.type = FieldType::Blob;
    else
        return std::nullopt;
    return def;
}

// Makes a name usable as an SQL identifier even with spaces or reserved words. Quotes inside are
// doubled, so a"b becomes "a""b".
QString quotedName(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Owns a private in-memory database whose content vanishes when it is closed. Statements on it
// must be finalized before that, since sqlite3_close() refuses to close a connection that still
// has them.
class Database {
public:
    Database()
    {
        // Has to come before the open, because SQLite accepts this configuration only until it is
        // initialized.
        setUpSqlite();
        if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw SqlQueryError(QStringLiteral("Cannot start the SQL engine"));
    }
    ~Database() { sqlite3_close(m_db); }
    sqlite3* handle() const { return m_db; }

    // Describes the latest failure on this connection, so read it before making another SQLite
    // call.
    QString lastError() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    void exec(const QString& sql)
    {
        char* err = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            // The message belongs to SQLite: it is copied into a QString before being freed, and
            // may be null.
            const QString msg = QString::fromUtf8(err ? err : "unknown error");
            sqlite3_free(err);
            throw SqlQueryError(QStringLiteral("SQL error: %1").arg(msg));
        }
    }

private:
    sqlite3* m_db = nullptr;
};

// Owns one prepared statement. A tail pointer, when asked for, points into the bytes of sql, so
// those must outlive its use. SQL holding only blanks or comments prepares without error but
// leaves get() null.
class Statement {
public:
    Statement(sqlite3* db, const QByteArray& sql, const char** tail = nullptr)
    {
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, tail) != SQLITE_OK)
            throw SqlQueryError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Binds one value in the storage form its declared column expects. Parameter indexes start at 1.
void bindValue(sqlite3_stmt* stmt, int index, FieldType type, const Value& v)
{
    if (v.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (type) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo: {
        const QString& text = v.kind() == Value::Kind::Text ? v.textValue() : v.toString();
        // The length is in bytes, two for each UTF-16 unit: "abc" passes 6. SQLITE_TRANSIENT makes
        // SQLite copy the data, as text may be a temporary that ends with this block.
        sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
        return;
    }
    case FieldType::Integer:
    case FieldType::LargeInt:
        sqlite3_bind_int64(stmt, index, v.toInt64());
        return;
    case FieldType::Float:
    case FieldType::Fixed:
        sqlite3_bind_double(stmt, index, v.toDouble());
        return;
    case FieldType::Boolean:
        sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
        return;
    case FieldType::Date: {
        // Year-first text with padded parts sorts in date order, so SQL comparisons work on it:
        // "2024-03-09" comes before "2024-11-01".
        const QByteArray text = v.toDate().toString(Qt::ISODate).toLatin1();
        sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    case FieldType::DateTime: {
        // Milliseconds are written even when zero, which keeps the texts equally long and
        // comparable character by character.
        const QByteArray text = v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1();
        sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    case FieldType::Blob: {
        const QByteArray bytes = v.toBytes();
        sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

// Creates a table with the dataset's fields in their order and inserts the rows that
// visitVisibleRows() hands over. A dataset without fields makes an empty column list, which SQLite
// rejects, so exec() throws.
void loadTable(Database& db, const QString& name, DataSet& dataSet)
{
    const std::vector<FieldDef>& defs = dataSet.fieldDefs();
    QStringList columns;
    QStringList params;
    for (const FieldDef& d : defs) {
        columns.append(quotedName(d.name) + QLatin1Char(' ') + declaredType(d));
        params.append(QStringLiteral("?"));
    }
    // Both arguments go in with one arg() call, so a "%1" or "%2" inside a name is not taken for a
    // placeholder.
    db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedName(name), columns.join(QStringLiteral(", "))));
    Statement insert(
        db.handle(),
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quotedName(name), params.join(QLatin1Char(','))).toUtf8());
    sqlite3_stmt* stmt = insert.get();
    dataSet.visitVisibleRows([&](const Value* row) {
        // Row cells run parallel to defs. Each parameter is bound again for every row, nulls
        // included, so nothing carries over from the row before.
        for (std::size_t i = 0; i < defs.size(); ++i)
            bindValue(stmt, int(i) + 1, defs[i].type, row[i]);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            throw SqlQueryError(QStringLiteral("Cannot load table %1: %2").arg(name, db.lastError()));
        // A stepped statement must be reset before its parameters can be bound again.
        sqlite3_reset(stmt);
    });
}

// Goes by the storage class of this one value, not the column's type, since SQLite lets these
// differ from row to row. NULL becomes an empty Value.
Value readColumn(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return Value(std::int64_t(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
        // The text is fetched before its length: this call may convert it to UTF-16, and the byte
        // count must be that of the converted form.
        const void* p = sqlite3_column_text16(stmt, i);
        const int bytes = sqlite3_column_bytes16(stmt, i);
        return Value(QString(reinterpret_cast<const QChar*>(p), bytes / 2));
    }
    case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(stmt, i);
        const int bytes = sqlite3_column_bytes(stmt, i);
        return Value(QByteArray(static_cast<const char*>(p), bytes));
    }
    default:
        return Value();
    }
}

// A field for an expression column, from the values it produced.
FieldDef inferField(const std::vector<Value>& cells, std::size_t width, std::size_t column)
{
    FieldDef def;
    def.type = FieldType::WideString;
    // Starts at 1 so that a column of empty strings still gets a size of 1.
    int maxLength = 1;
    bool sawInt = false, sawFloat = false, sawText = false, sawBytes = false;
    // Cells lie row after row, so one column is every width-th cell: with width 3, column 1 is at
    // 1, 4, 7.
    for (std::size_t r = column; r < cells.size(); r += width) {
        const Value& v = cells[r];
        switch (v.kind()) {
        case Value::Kind::Int:
            sawInt = true;
            break;
        case Value::Kind::Float:
            sawFloat = true;
            break;
        case Value::Kind::Text:
            sawText = true;
            maxLength = std::max<int>(maxLength, int(v.textValue().size()));
            break;
        case Value::Kind::Bytes:
            sawBytes = true;
            break;
        default:
            break;
        }
    }
    // The most general kind seen wins: 5 and "abc" give a WideString of size 3, and open() then
    // turns the 5 into text. With no rows or only nulls the field is a WideString of size 1.
    if (sawBytes)
        def.type = FieldType::Blob;
    else if (sawText)
        def.type = FieldType::WideString, def.size = maxLength;
    else if (sawFloat)
        def.type = FieldType::Float;
    else if (sawInt)
        def.type = FieldType::LargeInt;
    else
        def.size = 1;
    return def;
}

} // namespace

SqlQuery::SqlQuery() = default;
SqlQuery::~SqlQuery() = default;

// Registers a dataset under a table name, compared without case because SQLite does not
// distinguish it either. Rows are read only in open(), so the dataset must still exist and be
// active then.
void SqlQuery::addDataSet(DataSet* dataSet, const QString& tableName)
{
    for (const Table& t : m_tables) {
        if (t.name.compare(tableName, Qt::CaseInsensitive) == 0)
            throw SqlQueryError(
                QStringLiteral("Duplicate table name '%1': a table of that name is already given").arg(tableName));
    }
    if (!dataSet)
        throw SqlQueryError(QStringLiteral("No dataset given for table '%1'").arg(tableName));
    m_tables.push_back({dataSet, tableName});
}

// Drops the old result at once, so it is not mistaken for that of the new text. The SQL itself is
// first checked in open().
void SqlQuery::setSql(const QString& sql)
{
    close();
    m_sql = sql;
}

void SqlQuery::close()
{
    m_result.close();
}

// Each call loads the tables afresh, so the result reflects the datasets as they are now. The old
// result is closed first and stays closed if anything below throws.
void SqlQuery::open()
{
    close();
    if (m_sql.trimmed().isEmpty())
        throw SqlQueryError(QStringLiteral("No SQL statement to run"));
    Database db;
    // One transaction spans all the inserts, sparing a commit for each row. After an error no
    // rollback is needed, as the database goes away with db.
    db.exec(QStringLiteral("BEGIN"));
    for (const Table& t : m_tables) {
        if (!t.dataSet->active())
            throw SqlQueryError(QStringLiteral("The dataset of table '%1' is not open").arg(t.name));
        loadTable(db, t.name, *t.dataSet);
    }
    db.exec(QStringLiteral("COMMIT"));

    // Named rather than temporary because tail points into these bytes.
    const QByteArray sql = m_sql.toUtf8();
    const char* tail = nullptr;
    // Declared after db so that it is destroyed first, as closing the database requires.
    std::unique_ptr<Statement> stmt;
    try {
        stmt = std::make_unique<Statement>(db.handle(), sql, &tail);
    } catch (const SqlQueryError& e) {
        throw SqlQueryError(QStringLiteral("SQL error: %1 in \"%2\"").arg(e.message(), m_sql.simplified()));
    }
    // Catches text made only of comments, which passes the blank check above.
    if (!stmt->get())
        throw SqlQueryError(QStringLiteral("No SQL statement to run"));
    // The tail is what follows the first statement. "SELECT 1; ;" leaves a lone semicolon and
    // passes; "SELECT 1; SELECT 2" is refused, as is a comment after the semicolon.
    if (tail && !QByteArray(tail).trimmed().isEmpty() && QByteArray(tail).trimmed() != ";")
        throw SqlQueryError(QStringLiteral("Only one SQL statement can run at a time: \"%1\"").arg(m_sql.simplified()));
    if (!sqlite3_stmt_readonly(stmt->get()))
        throw SqlQueryError(QStringLiteral("Only queries can run here: \"%1\"").arg(m_sql.simplified()));

    sqlite3_stmt* s = stmt->get();
    const int width = sqlite3_column_count(s);
    // Also stops statements such as BEGIN, which SQLite counts as read-only but which yield no
    // columns.
    if (width == 0)
        throw SqlQueryError(QStringLiteral("The statement returns no columns: \"%1\"").arg(m_sql.simplified()));
    // The rows are collected before the fields are defined, because an expression column's type
    // depends on all its values.
    std::vector<Value> cells;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        for (int i = 0; i < width; ++i)
            cells.push_back(readColumn(s, i));
    }
    if (rc != SQLITE_DONE)
        throw SqlQueryError(QStringLiteral("SQL error: %1 in \"%2\"").arg(db.lastError(), m_sql.simplified()));

    DataSet::Table table;
    QSet<QString> usedNames;
    for (int i = 0; i < width; ++i) {
        FieldDef def = fieldFromDeclared(sqlite3_column_decltype(s, i))
                           .value_or(inferField(cells, std::size_t(width), std::size_t(i)));
        QString name = QString::fromUtf8(sqlite3_column_name(s, i));
        const QString base = name;
        // Makes names unique without regard to case: id, ID, id become id, ID_1, id_2.
        for (int n = 1; usedNames.contains(name.toLower()); ++n)
            name = QStringLiteral("%1_%2").arg(base).arg(n);
        usedNames.insert(name.toLower());
        def.name = name;
        table.defs.push_back(def);
    }
    // Values come back in the engine's storage kinds; give them their fields' types.
    for (std::size_t r = 0; r < cells.size(); r += std::size_t(width)) {
        for (int i = 0; i < width; ++i) {
            Value& v = cells[r + std::size_t(i)];
            // Nulls stay null whatever the field's type.
            if (v.isNull())
                continue;
            const FieldDef& def = table.defs[std::size_t(i)];
            try {
                switch (def.type) {
                case FieldType::String:
                case FieldType::WideString:
                case FieldType::Memo:
                    // Text is already in its final form; other kinds, such as a number in a mixed
                    // expression column, are converted.
                    if (v.kind() != Value::Kind::Text)
                        v = Value(v.toString());
                    break;
                case FieldType::Integer:
                case FieldType::LargeInt:
                    v = Value(v.toInt64());
                    break;
                case FieldType::Float:
                    v = Value(v.toDouble());
                    break;
                case FieldType::Fixed:
                    // The size parsed from the declared type, such as 2 from REAL_FIXED(2), is
                    // passed on to the decimal conversion.
                    v = Value(v.toDecimal(def.size));
                    break;
                case FieldType::Boolean:
                    v = Value(v.toBool());
                    break;
                case FieldType::Date:
                    v = Value(v.toDate());
                    break;
                case FieldType::DateTime:
                    v = Value(v.toDateTime());
                    break;
                case FieldType::Blob:
                    v = Value(v.toBytes());
                    break;
                }
            } catch (const AppError& e) {
                // Adds the column's name, which the conversion's own message cannot know.
                throw SqlQueryError(QStringLiteral("Column '%1': %2").arg(def.name, e.message()));
            }
        }
    }
    // Moved only now, after the type inference and conversions that work on cells.
    table.cells = std::move(cells);
    m_result.loadTable(std::move(table));
}

} // namespace gpc
