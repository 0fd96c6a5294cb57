/*
 * Runs the journal command in-process and checks its exit status, its CSV and JSON output and the
 * SQLite company file it leaves behind. The fixture writes two runs straight through
 * PostingJournal and builds the company already holding the values the first one claims, so list,
 * show and revert can be tested without a posting. The last test instead posts with the items
 * command and compares snapshots of the company around the posting and its revert. No command line
 * names the journal file, so each test keeps a TemporaryJournal alive while its commands run.
 */
#include "cli/cli_run.h"
#include "journal/posting_journal.h"
#include "pricechange/common/journal_link.h"
#include "support/company_builder.h"
#include "support/company_snapshot.h"
#include "support/temporary_journal.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace gpc;
using gpc::test::CliRun;
using gpc::test::CompanyBuilder;
using gpc::test::queryValue;
using gpc::test::runInProcess;
using gpc::test::TemporaryJournal;
using gpc::test::UnitRow;

namespace {

CliRun journal(QStringList args)
{
    // The list is a copy, so the caller's own words stay without the command name; the refusal
    // test prints them after the call.
    args.prepend(QStringLiteral("journal"));
    return runInProcess(args);
}

// A company whose A1 already holds what run 1 of the journal says it wrote (a reference
// price 2.5 -> 2.75 and a note), and a second run to list.
class JournalCommandTest : public ::testing::Test {
protected:
    TemporaryJournal journalFile;
    CompanyBuilder company;
    QString path;
    // Run numbers are taken from the journal rather than assumed, because revert, show and the
    // list checks all address runs by number.
    qint64 posted = 0;
    qint64 later = 0;

    void SetUp() override
    {
        company.profile(QStringLiteral("ACME"));
        // The price and the note must equal the new values recorded below, character for
        // character. A revert compares them with the company and would otherwise report a conflict
        // instead of writing back.
        company.item(QStringLiteral("A1"), QStringLiteral("Apple"))
            .unit(UnitRow(QStringLiteral("PCS"), "1").refPrice("2.75"))
            .note(QStringLiteral("a, \"quoted\" note\r\nline\r\n"));
        path = company.build();
        // One item with one unit means these queries need no WHERE clause. The real keys go into
        // the journal so that a revert can find the rows.
        const qint64 unitKey = queryValue(path, QStringLiteral("SELECT DtlKey FROM ST_ITEM_UOM")).toLongLong();
        const qint64 docKey = queryValue(path, QStringLiteral("SELECT DocKey FROM ST_ITEM")).toLongLong();

        JournalStore store(journalFile.path);
        // The identity is derived from the same path that the tests later pass to --company, which
        // ties the run to that company.
        const QString companyId = companyIdentity(QStringLiteral("sqlite:") + path);
        PostingJournal run(store, {QStringLiteral("item"), companyId, QStringLiteral("ACME"), QStringLiteral("anna")});
        // The unit value carries a key and a row name; the note belongs to the item itself, so it
        // has neither, and its old value is a blank rather than empty text.
        const int item = run.add(QStringLiteral("A1"), docKey,
                                 {{unitKey, QStringLiteral("PCS"), QStringLiteral("ref-price"), QStringLiteral("2.5"),
                                   QStringLiteral("2.75")},
                                  {std::nullopt, QString(), QStringLiteral("note"), std::nullopt,
                                   QStringLiteral("a, \"quoted\" note\r\nline\r\n")}});
        // The values are committed before the item is marked as saved. The mark itself reaches the
        // disk with finish(), as no further commit follows.
        run.commit();
        run.saved(item);
        run.finish();
        posted = run.runId();
        PostingJournal second(store, {QStringLiteral("company"), companyId, QStringLiteral("ACME"), QString()});
        // Nothing was added to this run, so there is no item place to give: 0 is passed and the
        // code names the item. The run therefore lists no fields, 0 items and 0 values.
        second.stop(QStringLiteral("refused"), 0, QStringLiteral("B2"), 2);
        later = second.runId();
    }
};

TEST_F(JournalCommandTest, ListShowsTheRunsNewestFirst)
{
    const CliRun csv = journal({QStringLiteral("list")});
    ASSERT_EQ(csv.status, 0) << csv.err.toStdString();
    const QStringList lines = csv.lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("run,time,company,window,fields,items,values,state"));
    // The comma after the number keeps run 2 from matching a run 20. The time that follows varies,
    // so the rest of the line is checked from its end.
    EXPECT_TRUE(lines[1].startsWith(QString::number(later) + QLatin1Char(','))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",ACME,company,,0,0,stopped at item B2"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(",ACME,item,ref-price note,1,2,complete"))) << lines[2].toStdString();

    const CliRun json = journal({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(json.status, 0);
    const QJsonArray runs = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(runs.size(), 2);
    // The run number is a JSON string; toString() on a JSON number would give an empty text. There
    // is no header element here, so the older run is at index 1, not 2.
    EXPECT_EQ(runs[1].toObject().value(QStringLiteral("run")).toString(), QString::number(posted));
    EXPECT_EQ(runs[1].toObject().value(QStringLiteral("state")).toString(), QStringLiteral("complete"));
}

TEST_F(JournalCommandTest, ShowGivesEachValueOldAndNewWithABlankAsEmptyOrNull)
{
    const CliRun csv = journal({QStringLiteral("show"), QString::number(posted)});
    ASSERT_EQ(csv.status, 0) << csv.err.toStdString();
    EXPECT_EQ(csv.lines().value(0), QStringLiteral("item,code,dockey,dtlkey,row,field,old,new,state"));
    EXPECT_TRUE(csv.lines().value(1).endsWith(QStringLiteral(",PCS,ref-price,2.5,2.75,saved")));
    // The note written is kept by its length and digest (over a blank note: not appended).
    EXPECT_TRUE(csv.out.contains(QStringLiteral(",,note,,(a note of 24 character(s)),saved\r\n")))
        << csv.out.toStdString();

    const CliRun json = journal({QStringLiteral("show"), QString::number(posted), QStringLiteral("--format=json")});
    const QJsonArray values = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(values.size(), 2);
    // isNull() is false for a key that is absent, so this also proves that the key is written out
    // with an explicit null.
    EXPECT_TRUE(values[1].toObject().value(QStringLiteral("old")).isNull());
    EXPECT_TRUE(values[1].toObject().value(QStringLiteral("dtlkey")).isNull());
}

TEST_F(JournalCommandTest, RevertWritesTheOldValuesBackOnceAndSaysSo)
{
    const CliRun first =
        journal({QStringLiteral("revert"), QString::number(posted), QStringLiteral("--company"), path});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_TRUE(first.err.contains(QStringLiteral("2 value(s) written back"))) << first.err.toStdString();
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT RefPrice FROM ST_ITEM_UOM")), QStringLiteral("2.5"));
    // The note was blank before the run, so it has to return to NULL and not to empty text.
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT Note IS NULL FROM ST_ITEM")), QStringLiteral("1"));
    const QStringList runs = journal({QStringLiteral("list")}).lines();
    EXPECT_TRUE(runs.value(1).contains(QStringLiteral(",revert of %1,ref-price note,1,2,complete").arg(posted)))
        << runs.value(1).toStdString();
    EXPECT_TRUE(runs.value(3).endsWith(QStringLiteral(",reverted"))) << runs.value(3).toStdString();

    const CliRun again =
        journal({QStringLiteral("revert"), QString::number(posted), QStringLiteral("--company"), path});
    // Reverting again is no error: the old values are already there, so nothing is written and the
    // status stays 0.
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(again.err.contains(QStringLiteral("0 item(s) and 0 value(s) written back"))) << again.err.toStdString();
}

TEST_F(JournalCommandTest, RevertListsTheValuesItLeftAloneAndFails)
{
    // Someone sets the reference price again after the run.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // The column holds prices scaled by 100,000,000, so 300000000 reads back as 3. That is neither
    // the old 2.5 nor the written 2.75, which makes it a conflict.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE ST_ITEM_UOM SET RefPrice = 300000000", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    const CliRun r = journal({QStringLiteral("revert"), QString::number(posted), QStringLiteral("--company"), path});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("1 value(s) were changed on the server since the run")))
        << r.err.toStdString();
    const QStringList lines = r.lines();
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("code,dtlkey,row,field,written,server,reason"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("A1,")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",PCS,ref-price,2.75,3,changed on the server since the run")))
        << lines[1].toStdString();
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT RefPrice FROM ST_ITEM_UOM")), QStringLiteral("3"));
    // One conflict does not hold back the rest of the item: the price stays at 3 while the note is
    // still reverted.
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT Note IS NULL FROM ST_ITEM")), QStringLiteral("1"));
}

TEST_F(JournalCommandTest, BadArgumentsAndUnknownRunsAreRefused)
{
    struct Case {
        QStringList args;
        int status;
        const char* says;
    };
    // Status 2 marks a command line that cannot be accepted; status 1 marks a well-formed request
    // that fails, here for a run the journal does not hold.
    const Case cases[] = {
        {{}, 2, "no action given"},
        {{QStringLiteral("erase")}, 2, "unknown action 'erase'"},
        {{QStringLiteral("show")}, 2, "show needs one run number"},
        {{QStringLiteral("show"), QStringLiteral("x1")}, 2, "'x1' is no run number"},
        {{QStringLiteral("list"), QStringLiteral("1")}, 2, "list takes no run"},
        {{QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("xml")},
         2,
         "--format must be csv or json"},
        {{QStringLiteral("list"), QStringLiteral("--timing")}, 2, "--timing applies to revert"},
        {{QStringLiteral("show"), QStringLiteral("42")}, 1, "The posting journal has no run 42"},
        {{QStringLiteral("revert"), QStringLiteral("42"), QStringLiteral("--company"), QString()},
         1,
         "The posting journal has no run 42"},
    };
    for (const Case& c : cases) {
        QStringList args = c.args;
        // The size is tested first so that args[3] is not read on shorter lists. Just the revert
        // case has four words, and it gets the company's path here.
        if (args.size() == 4 && args[3].isEmpty())
            args[3] = path;
        const CliRun r = journal(args);
        EXPECT_EQ(r.status, c.status) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
}

} // namespace

// The whole road on the command line: a posting, then its revert, give the company back.
TEST(JournalCommandRoad, ItemsPostThenJournalRevertGiveTheCompanyBack)
{
    // The journal starts out empty, so the posting below is run 1, the number the revert is given
    // literally.
    const TemporaryJournal journalFile;
    CompanyBuilder company;
    company.demoData(30, 3);
    const QString path = company.build();
    const auto before = gpc::test::snapshot(path);

    const CliRun posted = runInProcess(
        {QStringLiteral("items"), QStringLiteral("--company"), path, QStringLiteral("--customer-prices"),
         QStringLiteral("--supplier-prices"), QStringLiteral("--fields"),
         QStringLiteral("ref-price,min-cost,cust-price,cust-disc,supp-date-to"), QStringLiteral("--disc"),
         QStringLiteral("2%"), QStringLiteral("--date-to"), QStringLiteral("2027-06-30"), QStringLiteral("--formula"),
         QStringLiteral("3%"), QStringLiteral("--history"), QStringLiteral("--post")});
    ASSERT_EQ(posted.status, 0) << posted.err.toStdString();
    EXPECT_TRUE(posted.err.startsWith(QStringLiteral("corlex-price items: journal run 1: 30 item(s) and ")))
        << posted.err.toStdString();
    // Without a visible change the final comparison would pass even if the revert did nothing.
    ASSERT_NE(gpc::test::snapshot(path), before);

    const CliRun reverted = journal({QStringLiteral("revert"), QStringLiteral("1"), QStringLiteral("--company"), path});
    EXPECT_EQ(reverted.status, 0) << reverted.err.toStdString() << reverted.out.toStdString();
    EXPECT_EQ(gpc::test::snapshot(path), before);
}
