// DBManager.Execute runs read-only statements only: everything else is refused by the
// engine and leaves the company exactly as it was.

#include "refserver_fixture.h"

#include <QDir>
#include <QFileInfo>

namespace gpc::test {
namespace {

// Adds a text picture of the company's contents to the standard company, taken before and after
// the refused statements and compared.
class ReadOnlyTest : public StandardCompanyTest {
protected:
    // Everything a refused statement could have changed: schema, settings, rows.
    QString fingerprint() const
    {
        // Reads by the file's path through queryRows and queryValue, not through m_app, so the
        // object under test is not asked to vouch for itself. The order by type and name keeps the
        // schema lines comparable.
        QStringList parts;
        for (const QStringList& row :
             queryRows(m_path, QStringLiteral("SELECT type, name, sql FROM sqlite_schema ORDER BY type, name")))
            parts.append(row.join(QLatin1Char('|')));
        // group_concat folds a table into a single value, so each statement here adds one line.
        // The ifnull matters: joining text with NULL gives NULL, which group_concat skips, so N1,
        // which has no note, would drop out of the picture.
        for (const char* sql :
             {"PRAGMA user_version", "PRAGMA application_id", "PRAGMA journal_mode",
              "SELECT group_concat(Code || Description || IsActive, ',') FROM ST_GROUP",
              "SELECT group_concat(DocKey || Code || ifnull(Note, '-'), ',') FROM ST_ITEM",
              "SELECT group_concat(DtlKey || RefPrice, ',') FROM ST_ITEM_UOM",
              "SELECT group_concat(DtlKey || StockValue, ',') FROM ST_ITEM_PRICE", "SELECT LoginUser FROM SY_SESSION"})
            parts.append(queryValue(m_path, QString::fromLatin1(sql)));
        return parts.join(QLatin1Char('\n'));
    }

    // A path in the folder of the company file. Nothing is created by asking for it.
    QString sideFile(const char* name) const { return QFileInfo(m_path).dir().filePath(QLatin1String(name)); }
};

TEST_F(ReadOnlyTest, StatementsThatWouldChangeAnythingAreRefused)
{
    const QString before = fingerprint();
    // ATTACH and VACUUM INTO would create these files, which the fingerprint of the company could
    // not show. They are therefore looked for separately at the end.
    const QString attached = sideFile("attached.db");
    const QString copy = sideFile("copy.db");
    struct Case {
        QString sql;
        const char* mentions;
    };
    // The mentioned text tells which rule refused the statement. With several statements the first
    // one decides: an UPDATE in front is reported as UPDATE, while a SELECT in front leads to the
    // "one statement" message, even when the second is a harmless SELECT. RETURNING gives rows
    // like a query, but the INSERT is still refused.
    const Case cases[] = {
        {QStringLiteral("INSERT INTO ST_GROUP (Code, Description) VALUES ('NEW', 'New')"), "INSERT"},
        {QStringLiteral("UPDATE ST_ITEM SET Note = 'x'"), "UPDATE"},
        {QStringLiteral("DELETE FROM ST_ITEM_PRICE"), "DELETE"},
        {QStringLiteral("DROP TABLE ST_ITEM_CATEGORY"), "DROP"},
        {QStringLiteral("CREATE TABLE T (X)"), "CREATE"},
        {QStringLiteral("CREATE TEMP TABLE T (X)"), "CREATE"},
        {QStringLiteral("ALTER TABLE ST_GROUP ADD COLUMN X"), "ALTER"},
        {QStringLiteral("ATTACH '%1' AS other").arg(attached), "ATTACH"},
        {QStringLiteral("PRAGMA user_version = 7"), "PRAGMA user_version"},
        {QStringLiteral("PRAGMA journal_mode = DELETE"), "PRAGMA journal_mode"},
        {QStringLiteral("PRAGMA foreign_keys = OFF"), "PRAGMA foreign_keys"},
        {QStringLiteral("PRAGMA wal_checkpoint"), "PRAGMA wal_checkpoint"},
        {QStringLiteral("VACUUM"), "writes"},
        {QStringLiteral("VACUUM INTO '%1'").arg(copy), "writes"},
        {QStringLiteral("REINDEX"), "REINDEX"},
        {QStringLiteral("ANALYZE"), "refused"},
        {QStringLiteral("BEGIN"), "transaction"},
        {QStringLiteral("SAVEPOINT s"), "SAVEPOINT"},
        {QStringLiteral("INSERT INTO ST_GROUP (Code) VALUES ('R') RETURNING Code"), "INSERT"},
        {QStringLiteral("SELECT 1; DELETE FROM ST_ITEM"), "one statement"},
        {QStringLiteral("SELECT Code FROM ST_GROUP; SELECT Code FROM TAX"), "one statement"},
        {QStringLiteral("UPDATE ST_ITEM SET Note = 'x'; SELECT 1"), "UPDATE"},
        // Refused only once the statement runs: the refusal is still what is reported.
        {QStringLiteral("SELECT * FROM pragma_journal_mode"), "PRAGMA journal_mode is refused"},
        // It answers with an address in the server's memory.
        {QStringLiteral("SELECT fts3_tokenizer('simple')"), "the function fts3_tokenizer is refused"},
        {QStringLiteral("SELECT FTS3_Tokenizer('porter') AS p"), "the function fts3_tokenizer is refused"},
    };
    // The cases share one m_app, so each also shows that the refusals before it left the
    // connection able to answer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        const QString error = errorOf([&] { execute(m_app, c.sql); });
        EXPECT_TRUE(error.contains(QLatin1String(c.mentions))) << error.toStdString();
    }
    // Taken once after the loop: a difference shows that something was changed, but not by which
    // statement.
    EXPECT_EQ(fingerprint(), before);
    EXPECT_FALSE(QFileInfo::exists(attached));
    EXPECT_FALSE(QFileInfo::exists(copy));
    // The connection is still usable and not left inside a transaction.
    EXPECT_EQ(execute(m_app, QStringLiteral("SELECT Code FROM ST_GROUP"))->recordCount(), 3);
}

TEST_F(ReadOnlyTest, QueriesInTheirUsualFormsRun)
{
    struct Case {
        const char* sql;
        int rows;
    };
    const Case cases[] = {
        {"SELECT Code FROM ST_GROUP;", 3},
        {"SELECT Code FROM ST_GROUP -- all groups", 3},
        {"  SELECT Code FROM ST_GROUP ; /* done */ ", 3},
        {"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 4) SELECT x FROM n", 4},
        {"PRAGMA table_info(ST_ITEM_UOM)", 11},
        {"SELECT name FROM pragma_table_info('ST_GROUP')", 3},
        {"PRAGMA user_version", 1},
        {"SELECT * FROM ST_ITEM I JOIN ST_ITEM_UOM U ON U.DocKey = I.DocKey", 6},
        {"EXPLAIN QUERY PLAN SELECT Code FROM ST_ITEM WHERE Code = 'A1'", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(execute(m_app, QString::fromUtf8(c.sql))->recordCount(), c.rows);
    }
    // A join of two tables with a column of the same name still loads.
    const auto joined = execute(m_app, QStringLiteral("SELECT I.DocKey, U.DocKey FROM ST_ITEM I JOIN ST_ITEM_UOM U "
                                                      "ON U.DocKey = I.DocKey"));
    // Field names have to be unique for lookup by name, so the second DocKey gets the suffix _1
    // and the first keeps its name.
    EXPECT_EQ(joined->fieldNames(), (QStringList{"DocKey", "DocKey_1"}));
}

TEST_F(ReadOnlyTest, FailingQueriesReportTheEnginesMessage)
{
    struct Case {
        const char* sql;
        const char* mentions;
    };
    // The first three texts come from SQLite. Empty text and a lone comment compile to no
    // statement at all, which must be an error and not a dataset without rows.
    const Case cases[] = {
        {"SELECT Missing FROM ST_ITEM", "no such column: Missing"},
        {"SELECT * FROM NO_TABLE", "no such table: NO_TABLE"},
        {"SELEKT 1", "syntax error"},
        {"", "no statement"},
        {"-- only a comment", "no statement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const QString error = errorOf([&] { execute(m_app, QString::fromUtf8(c.sql)); });
        EXPECT_TRUE(error.contains(QLatin1String(c.mentions))) << error.toStdString();
    }
}

} // namespace
} // namespace gpc::test
