// What the server does at its limits: files that are no company, statements that do not
// end, settings with wrong values, companies the user cannot write.

#include "refserver/backend.h"
#include "refserver_fixture.h"
#include "support/env_guard.h"
#include "support/read_only_company.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace gpc::test {
namespace {

// Every error names the file and says what is wrong with it.
TEST(CompanyFiles, AFileThatIsNoCompanyIsNamedWithItsFault)
{
    QTemporaryDir dir;
    CompanyBuilder company;
    addStandardCompany(company);
    // The cut cases below are prefixes of this valid file, so nothing but the missing tail is
    // wrong with them.
    QFile whole(company.build());
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // Returns the path of the new file. The local QFile closes, and so flushes, at the return,
    // before a server opens that path.
    auto write = [&](const char* name, const QByteArray& content) {
        QFile file(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    };
    QByteArray noise(8192, '\0');
    // The fixed seed gives the same 8192 bytes on each run, so the expected message cannot change
    // by chance. The upper bound 256 is exclusive, which yields byte values 0 to 255.
    QRandomGenerator seeded(12);
    for (char& c : noise)
        c = char(seeded.bounded(256));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.db")));

    struct Case {
        const char* name;
        QString path;
        const char* fault;
    };
    // SQLite's header is 100 bytes long. A third of the file keeps that header and loses later
    // pages, while 50 bytes end inside it, so the two cuts fail at different points and share just
    // the start of the message.
    const Case cases[] = {
        {"a folder", dir.filePath(QStringLiteral("folder.db")), "is a folder, not a database file"},
        {"a missing file", dir.filePath(QStringLiteral("missing.db")), "does not exist"},
        {"random bytes", write("noise.db", noise), "is not a company database: file is not a database"},
        {"a file cut short", write("cut.db", bytes.left(bytes.size() / 3)),
         "is damaged (cut short or overwritten): database disk image is malformed"},
        {"a file cut inside its header", write("header.db", bytes.left(50)), "is damaged (cut short or overwritten)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening and the first read are both inside the call, because a fault may show up at
        // either step.
        const QString error = errorOf([&] {
            const Variant app(refserver::createBizApp(c.path));
            execute(app, QStringLiteral("SELECT COUNT(*) FROM ST_ITEM"));
        });
        EXPECT_TRUE(error.contains(c.path)) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.fault))) << error.toStdString();
    }
}

TEST_F(StandardCompanyTest, AStatementThatRunsTooLongIsStopped)
{
    // The limit must be in place before createBizApp. For that reason the test makes its own
    // object instead of using m_app, which SetUp created earlier.
    EnvGuard limit("CORLEX_SQL_TIMEOUT", "0.2");
    const Variant app(refserver::createBizApp(m_path));
    // The recursion has no end condition, so count(*) never gets its result and the time limit is
    // what ends the statement.
    const QString endless =
        QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c");
    EXPECT_EQ(errorOf([&] { execute(app, endless); }),
              QStringLiteral("DBManager.Execute: the statement was stopped after 0.2 s, the longest a statement may "
                             "run (CORLEX_SQL_TIMEOUT)"));
    // The next statement has its own time, and the report reads on.
    EXPECT_EQ(execute(app, QStringLiteral("SELECT Code FROM ST_GROUP"))->recordCount(), 3);
    // This runs under the same 0.2 s setting. There is no expectation here: an exception that
    // escapes fails the test.
    const Variant report =
        app.get(QStringLiteral("RptObjects")).call(QStringLiteral("Find"), {QStringLiteral("Stock.Item.RO")});
    report.call(QStringLiteral("CalculateReport"));
}

TEST_F(StandardCompanyTest, ServerSettingsWithWrongValuesAreNamed)
{
    struct Case {
        const char* name;
        const char* value;
        const char* error; // nullptr: accepted
    };
    // The expected texts are parts of the message. "5 min" shows that a number followed by other
    // text is refused, not read as 5.
    const Case cases[] = {
        {"CORLEX_SQL_TIMEOUT", "abc", "CORLEX_SQL_TIMEOUT is \"abc\"; give the seconds a statement may run"},
        {"CORLEX_SQL_TIMEOUT", "-1", "CORLEX_SQL_TIMEOUT is \"-1\""},
        {"CORLEX_SQL_TIMEOUT", "5 min", "CORLEX_SQL_TIMEOUT is \"5 min\""},
        {"CORLEX_SQL_TIMEOUT", "0", nullptr}, // no limit
        {"CORLEX_SQL_TIMEOUT", "2.5", nullptr},
        {"CORLEX_SQLITE_SYNCHRONOUS", "OFF", "CORLEX_SQLITE_SYNCHRONOUS is \"OFF\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + '=' + c.value);
        // The guard lives for one pass of the loop, so each case has its own setting.
        EnvGuard setting(c.name, c.value);
        if (c.error) {
            // The wrong value has to be reported by the creation itself, since no statement is run
            // here.
            EXPECT_TRUE(errorOf([&] { refserver::createBizApp(m_path); }).contains(QLatin1String(c.error)));
        } else {
            // An accepted value must also leave statements working. The count of 3 includes the
            // inactive group OLD.
            const Variant app(refserver::createBizApp(m_path));
            EXPECT_EQ(execute(app, QStringLiteral("SELECT Code FROM ST_GROUP"))->recordCount(), 3);
        }
    }
}

// A company where the user cannot write is still read, by the real program.
TEST(CompanyFiles, ACompanyThatCannotBeWrittenIsStillRead)
{
    QTemporaryDir dir;
    // QTemporaryDir makes a folder that is open to its owner alone. A process running as another
    // user needs these rights to list and enter it.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ReadOther | QFile::ExeOther));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("company")));
    CompanyBuilder company;
    addStandardCompany(company);
    const QString path = company.buildAt(dir.filePath(QStringLiteral("company/standard.db")));
    const QString program = ReadOnlyCompany::reachableProgram(QStringLiteral(CORLEX_SERVER_EXE), dir.path());
    // With false the folder is closed to writing, with true just the file is, so the server has to
    // cope with both.
    for (const bool folderWritable : {false, true}) {
        SCOPED_TRACE(folderWritable ? "a read-only file" : "a folder that cannot be written");
        // Declared before the process, so it is destroyed after it and the restriction outlasts
        // the run.
        const ReadOnlyCompany readOnly(path, folderWritable);
        QProcess process;
        ReadOnlyCompany::withoutRootRights(process);
        process.start(program, {QStringLiteral("sql"), path, QStringLiteral("SELECT COUNT(*) AS N FROM ST_ITEM")});
        // The -1 waits without a time limit. The exit code and the complete output can be read
        // once the program has ended.
        ASSERT_TRUE(process.waitForFinished(-1));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // The output is a header line with the column name and one line for the row, each ended by
        // CR LF. The 5 counts the items of the standard company.
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), QStringLiteral("N\r\n5\r\n"));
    }
}

} // namespace
} // namespace gpc::test
