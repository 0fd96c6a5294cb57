// corlex-server: demo companies and the sql command.

#include "refserver/cli.h"
#include "refserver_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace gpc::test {
namespace {

struct CliResult {
    int code;
    QString out;
    QString err;
};

// Runs the command inside the test process, with both streams writing into the result's strings.
// That is quicker than starting the program, and tests that need a real process use QProcess
// instead.
CliResult runCli(const QStringList& args)
{
    CliResult r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    r.code = refserver::runCli(args, out, err);
    out.flush();
    err.flush();
    return r;
}

// Every row of every table of a company, for comparing two of them.
QString dump(const QString& path)
{
    QStringList lines;
    // The tables are listed by hand, so a new one has to be added here or differences in it go
    // unnoticed.
    for (const char* table : {"SY_PROFILE", "SY_USER", "ST_GROUP", "ST_Category", "ST_PriceTag", "TAX", "AR_Customer",
                              "AP_Supplier", "ST_ITEM", "ST_ITEM_UOM", "ST_ITEM_PRICE", "ST_ITEM_CATEGORY"}) {
        // Sorting by the first two columns gives rows a fixed order even where the first column
        // repeats. The table name in front of each line keeps rows of different tables apart.
        for (const QStringList& row :
             queryRows(path, QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QLatin1String(table))))
            lines.append(QLatin1String(table) + QLatin1Char('|') + row.join(QLatin1Char('|')));
    }
    return lines.join(QLatin1Char('\n'));
}

// GoogleTest builds a new fixture for each test, so each gets an empty folder that is deleted with
// it. file() only makes a path and creates nothing.
class CliTest : public ::testing::Test {
protected:
    QString file(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    QTemporaryDir m_dir;
};

// Equal seeds must give equal contents in all listed tables, and another seed must give different
// ones. The counts after that check that the data includes the awkward cases other code has to
// cope with.
TEST_F(CliTest, DemoCompanyIsTheSameForTheSameSeed)
{
    const QStringList common = {"init", "--demo", "--items", "300"};
    ASSERT_EQ(runCli(common + QStringList{"--seed", "7", file("a.db")}).code, 0);
    ASSERT_EQ(runCli(common + QStringList{"--seed", "7", file("b.db")}).code, 0);
    ASSERT_EQ(runCli(common + QStringList{"--seed", "8", file("c.db")}).code, 0);
    const QString a = dump(file("a.db"));
    EXPECT_EQ(a, dump(file("b.db")));
    EXPECT_NE(a, dump(file("c.db")));

    // It holds what the demo promises.
    const QString path = file("a.db");
    auto count = [&](const char* sql) { return queryValue(path, QString::fromUtf8(sql)).toInt(); };
    EXPECT_EQ(count("SELECT COUNT(*) FROM ST_ITEM"), 300);
    EXPECT_GE(count("SELECT COUNT(*) FROM ST_GROUP"), 24);
    EXPECT_GT(count("SELECT COUNT(*) FROM ST_GROUP WHERE IsActive = 'F'"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM TAX WHERE IsActive = 0"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM AR_Customer WHERE Status IN ('I', 'S')"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM AP_Supplier WHERE Status IN ('I', 'S')"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ST_ITEM I WHERE NOT EXISTS (SELECT 1 FROM ST_ITEM_UOM U "
                    "WHERE U.DocKey = I.DocKey)"),
              0);
    // Together with the check above, this says that an item has from one to three units and that
    // at least one item has all three.
    EXPECT_EQ(count("SELECT MAX(N) FROM (SELECT COUNT(*) AS N FROM ST_ITEM_UOM GROUP BY DocKey)"), 3);
    EXPECT_GT(count("SELECT COUNT(*) FROM ST_ITEM_PRICE WHERE PriceType = 'S' AND TagType = 'T'"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM ST_ITEM_PRICE WHERE PriceType = 'S' AND TagType = 'C'"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM ST_ITEM_PRICE WHERE PriceType = 'P'"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM ST_ITEM WHERE Note LIKE '{\\rtf%'"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM ST_ITEM WHERE Note IS NULL OR Note = ''"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM ST_ITEM WHERE Code LIKE '%''%'"), 0);
    // Cast to a blob, length counts bytes instead of characters. An É is one character but two
    // bytes in UTF-8, so a code that contains it is longer as a blob.
    EXPECT_GT(count("SELECT COUNT(*) FROM ST_ITEM WHERE length(CAST(Code AS BLOB)) > length(Code)"), 0); // non-ASCII
    // The first four characters of a date such as 2024-01-15 are its year, so the items must be
    // spread over at least four years.
    EXPECT_GE(count("SELECT COUNT(DISTINCT substr(CreationDate, 1, 4)) FROM ST_ITEM"), 4);
}

TEST_F(CliTest, InitKeepsExistingFilesAndMakesLegacyOrLoggedOutCompanies)
{
    const QString path = file("co.db");
    ASSERT_EQ(runCli({"init", "--company", "ACME", "--remark", "HQ", path}).code, 0);
    // Without --force an existing file is refused with code 1, and the query below shows that the
    // company in it is still the first one.
    const CliResult again = runCli({"init", path});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("already exists")));
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT CompanyName FROM SY_PROFILE")), QStringLiteral("ACME"));

    // The same path is now replaced. A legacy company keeps its profile in a table named PROFILE,
    // so SY_PROFILE must not exist in it.
    ASSERT_EQ(runCli({"init", "--legacy-profile", "--logged-out", "--force", path}).code, 0);
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT COUNT(*) FROM sqlite_schema WHERE name = 'SY_PROFILE'")),
              QStringLiteral("0"));
    EXPECT_EQ(runCli({"sql", path, "SELECT CompanyName FROM PROFILE"}).code, 1); // nobody is logged in
    ASSERT_EQ(runCli({"login", path, "ADMIN"}).code, 0);
    EXPECT_EQ(runCli({"sql", path, "SELECT CompanyName FROM PROFILE"}).out,
              QStringLiteral("CompanyName\r\nDemo Company Sdn Bhd\r\n"));
    ASSERT_EQ(runCli({"logout", path}).code, 0);
    // This query reads no table at all and is still refused, so the login is checked for any query
    // and not just for access to data.
    EXPECT_EQ(runCli({"sql", path, "SELECT 1"}).code, 1);

    // Code 2 means the command line itself is wrong, here an option without its value and an
    // unknown command. Code 1 is for a proper command that failed.
    EXPECT_EQ(runCli({"init", "--items"}).code, 2);
    EXPECT_EQ(runCli({"frobnicate"}).code, 2);
}

// The first count is one above the limit. The second does not fit in 64 bits, yet must be reported
// as too large with its digits as typed, not as something that is no number. No file may appear,
// so the check comes before any writing.
TEST_F(CliTest, InitRefusesMoreItemsThanTheDemoMakes)
{
    struct Case {
        QString items;
        const char* error;
    };
    const Case cases[] = {
        {QStringLiteral("10000001"), "--items can be at most 10000000, not 10000001"},
        {QStringLiteral("99999999999999999999"), "--items can be at most 10000000, not 99999999999999999999"},
        {QStringLiteral("-5"), "--items needs a whole number of at least 0, not '-5'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items.toStdString());
        const CliResult r = runCli({"init", "--demo", "--items", c.items, file("many.db")});
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("corlex-server: ") + QLatin1String(c.error)))
            << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file("many.db")));
    }
}

// An init stopped half-way leaves the folder as it was: no new file, and a company it was
// to replace as it stood.
TEST_F(CliTest, AnInterruptedInitLeavesNoHalfWrittenFile)
{
    const QString path = file("co.db");
    // The new company has to come first: that round expects an empty folder afterwards, while the
    // other one leaves co.db in place.
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing a company" : "a new company");
        if (replacing) {
            ASSERT_EQ(runCli({"init", "--company", "OLD", path}).code, 0);
        }
        // Asks for the largest number of items that init accepts, so that it is still writing when
        // it is stopped.
        QStringList args = {"init", "--demo", "--items", "10000000", path};
        if (replacing)
            args.insert(1, QStringLiteral("--force"));
        QProcess process;
        process.start(QStringLiteral(CORLEX_SERVER_EXE), args);
        ASSERT_TRUE(process.waitForStarted(-1));
        // Stopped once the demo data is being written.
        auto written = [&] {
            // Takes the largest file in the folder, hidden ones included, so the test need not
            // know under which name init writes its data.
            qint64 largest = 0;
            for (const QFileInfo& f : QDir(m_dir.path()).entryInfoList(QDir::Files | QDir::Hidden))
                largest = std::max(largest, f.size());
            return largest;
        };
        // Waits until 4194304 bytes are written. The loop also ends if the process stops by
        // itself, and the assertion below then fails and shows its error output.
        while (written() < 4 * 1024 * 1024 && process.state() == QProcess::Running)
            QThread::msleep(20);
        ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(-1));
        // The process must have died from the signal and not ended normally, and even so it may
        // leave nothing behind.
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit); // ended by the signal

        const QStringList left = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        if (replacing) {
            // The old company must be the only file left and still carry its own name, so the
            // replacement cannot have been written into it directly.
            EXPECT_EQ(left, QStringList{"co.db"});
            EXPECT_EQ(queryValue(path, QStringLiteral("SELECT CompanyName FROM SY_PROFILE")), QStringLiteral("OLD"));
        } else {
            EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
        }
    }
}

// Each customer name tests one quoting rule: a comma or line break puts the value in quotes, and a
// quote inside is doubled. NULL prints as nothing and an empty text as "", so the two can be told
// apart.
TEST_F(CliTest, SqlPrintsRfc4180Csv)
{
    CompanyBuilder company;
    company.customer(QStringLiteral("C1"), QStringLiteral("Plain"))
        .customer(QStringLiteral("C2"), QStringLiteral("Comma, Inc"))
        .customer(QStringLiteral("C3"), QStringLiteral("Say \"hi\""))
        .customer(QStringLiteral("C4"), QStringLiteral("Two\r\nlines"))
        .customer(QStringLiteral("C5"), QStringLiteral("Café"))
        .group(QStringLiteral("G"));
    company.item(QStringLiteral("I1")).group(QStringLiteral("G")).unit(QStringLiteral("PCS"), "1", "1234.5678");
    const QString path = company.buildAt(file("csv.db"));

    const CliResult r =
        runCli({"sql", path, "SELECT Code, CompanyName, NULL AS NoValue, '' AS Blank FROM AR_Customer ORDER BY Code"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QStringLiteral("Code,CompanyName,NoValue,Blank\r\n"
                                    "C1,Plain,,\"\"\r\n"
                                    "C2,\"Comma, Inc\",,\"\"\r\n"
                                    "C3,\"Say \"\"hi\"\"\",,\"\"\r\n"
                                    "C4,\"Two\r\nlines\",,\"\"\r\n"
                                    "C5,Café,,\"\"\r\n"));
    // Numbers print without padding zeros, so a rate of 1 is "1", and dates as year, month and
    // day.
    EXPECT_EQ(
        runCli({"sql", path, "SELECT RefPrice, Rate, CreationDate FROM ST_ITEM_UOM JOIN ST_ITEM USING (DocKey)"}).out,
        QStringLiteral("RefPrice,Rate,CreationDate\r\n1234.5678,1,2024-01-15\r\n"));
}

TEST_F(CliTest, RefusedOrFailingStatementsExitNonZeroWithTheErrorOnStderr)
{
    CompanyBuilder company;
    const QString path = company.buildAt(file("err.db"));
    QProcess process;
    // Starts the real program, to check that the refusal reaches the process's exit code and
    // standard error and that standard output stays empty.
    process.start(QStringLiteral(CORLEX_SERVER_EXE), {"sql", path, "DELETE FROM ST_ITEM"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("DELETE is refused")));

    const CliResult failing = runCli({"sql", path, "SELECT Nope FROM ST_ITEM"});
    EXPECT_EQ(failing.code, 1);
    EXPECT_TRUE(failing.out.isEmpty());
    EXPECT_TRUE(failing.err.contains(QStringLiteral("no such column: Nope")));
    // A missing company file is an error too, even for a query that needs no table.
    EXPECT_EQ(runCli({"sql", file("missing.db"), "SELECT 1"}).code, 1);
}

} // namespace
} // namespace gpc::test
