/*
 * Runs the items command of corlex-price against small companies built for the purpose, and checks
 * three things: the exit status, the exact text on both output streams, and what the company
 * database holds afterwards. Most runs happen in this process through the fixture's helper; two
 * tests start the built program instead, one of them as a user without write rights. A run without
 * --post only prints, so tests read the database directly to tell a preview from a posting.
 * Expected rows are literal CSV lines worked out from the prices set in the builders, so changing
 * a builder price, key or unit breaks many of them. Within a test the order of runs matters,
 * because a posting changes what later runs list as the old value.
 */
#include "cli/cli_run.h"
#include "refserver/database.h"
#include "support/company_builder.h"
#include "support/env_guard.h"
#include "support/read_only_company.h"
#include "support/temporary_journal.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gpc;
using gpc::test::CliRun;
using gpc::test::CompanyBuilder;
using gpc::test::EnvGuard;
using gpc::test::PriceRow;
using gpc::test::queryValue;
using gpc::test::ReadOnlyCompany;
using gpc::test::runInProcess;
using gpc::test::TemporaryJournal;
using gpc::test::UnitRow;

namespace {

// GoogleTest makes a fresh fixture object for each TEST_F, so a posting in one test cannot move
// the prices another test expects.
class ItemsCommandTest : public ::testing::Test {
protected:
    // Filled in SetUp and turned into a database there by build(); tests then work on the built
    // company through path and do not add to the builder.
    CompanyBuilder company;
    // Set by the last step of SetUp. Tests use it twice over: run() hands it to the command, and
    // queryValue reads the same database behind the command's back to see what was really saved.
    QString path;
    TemporaryJournal journalFile; // each test's postings are the runs of a journal of its own

    void SetUp() override
    {
        // Some tests depend on what is left out here. The company has no category at all, no tax
        // code ZZ, no price tag NOPE and no group NOSUCH or DRINKS, and the refusal tests need
        // those codes to stay unknown. FRUIT is in capitals so that "fruit" can be refused.
        company.profile(QStringLiteral("ACME"))
            .group(QStringLiteral("FRUIT"))
            .group(QStringLiteral("VEG"))
            .priceTag(QStringLiteral("RETAIL"))
            .tax(QStringLiteral("SR"))
            .customer(QStringLiteral("C1"), QStringLiteral("Cash, Sales \"East\""))
            .supplier(QStringLiteral("S1"));
        // The item with one of everything: two units, a customer price on PCS and a supplier price
        // on BOX. The keys 11 and 21 come out in the dtlkey column, and the note gives --history a
        // text to add to.
        company.item(QStringLiteral("A1"), QStringLiteral("Apple"))
            .group(QStringLiteral("FRUIT"))
            .taxes(QStringLiteral("SR"), QStringLiteral("SR"))
            .unit(UnitRow(QStringLiteral("PCS"), "1").refPrice("2.50").refCost("1.80"))
            .unit(UnitRow(QStringLiteral("BOX"), "12").refPrice("27.00").refCost("20.00"))
            .customerPrice(PriceRow(QStringLiteral("PCS"), "2.40").key(11).company(QStringLiteral("C1")))
            .supplierPrice(PriceRow(QStringLiteral("BOX"), "19.50").key(21).company(QStringLiteral("S1")))
            .note(QStringLiteral("first"));
        // The plain counterpart of A1: a single unit, another stock group, and no customer or
        // supplier row. It contributes one ref-price line to a change, which is how tests notice
        // whether it was selected, marked or skipped.
        company.item(QStringLiteral("B2"), QStringLiteral("Banana"))
            .group(QStringLiteral("VEG"))
            .taxes(QStringLiteral("SR"), QStringLiteral("SR"))
            .unit(QStringLiteral("PCS"), "1", "1.00", "0.60");
        path = company.build();
    }

    // Takes the arguments by value, so it can add to them while the caller's list stays as it was;
    // tests that preview and then post with the same list rely on that. The command word goes in
    // front and the company at the end, so callers pass only the options under test.
    CliRun run(QStringList args)
    {
        args.prepend(QStringLiteral("items"));
        args << QStringLiteral("--company") << path;
        return runInProcess(args);
    }
};

} // namespace

// With no change asked for, the run is a listing: each value stands in both the old and the new
// column.
TEST_F(ItemsCommandTest, ListingShowsEveryListedValueOnce)
{
    const CliRun r =
        run({QStringLiteral("--stock-group"), QStringLiteral("FRUIT"), QStringLiteral("--customer-prices")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.lines();
    EXPECT_EQ(lines.value(0), QStringLiteral("kind,code,uom,rate,company,dtlkey,field,old,new"));
    ASSERT_EQ(lines.size(), 1 + 2 * 6 + 4); // two units, one customer row; supplier rows not asked for
    // Prices print without trailing zeros: the builder's "2.50" is listed as 2.5 and "27.00" as
    // 27.
    EXPECT_EQ(lines[1], QStringLiteral("uom,A1,PCS,1,,,ref-price,2.5,2.5"));
    EXPECT_EQ(lines[2], QStringLiteral("uom,A1,PCS,1,,,ref-cost,1.8,1.8"));
    EXPECT_EQ(lines[7], QStringLiteral("uom,A1,BOX,12,,,ref-price,27,27"));
    EXPECT_EQ(lines[13], QStringLiteral("cust,A1,PCS,,C1,11,cust-price,2.4,2.4"));
    // An unset date still has its line, with old and new both empty, so the last of the customer
    // row's four fields is visible even though nothing is in it.
    EXPECT_EQ(lines[16], QStringLiteral("cust,A1,PCS,,C1,11,cust-date-to,,"));
}

TEST_F(ItemsCommandTest, PreviewThenPostAndReadBack)
{
    // Kept as one list so that the preview and the posting below ask for exactly the same change.
    // --fields limits it to four values, so ref-cost is not printed although the units have one.
    const QStringList change = {QStringLiteral("--customer-prices"),
                                QStringLiteral("--supplier-prices"),
                                QStringLiteral("--formula"),
                                QStringLiteral("10%"),
                                QStringLiteral("--decimals"),
                                QStringLiteral("2"),
                                QStringLiteral("--fields"),
                                QStringLiteral("ref-price,cust-price,cust-disc,supp-price"),
                                QStringLiteral("--disc"),
                                QStringLiteral("5%"),
                                QStringLiteral("--history")};
    const CliRun preview = run(change);
    ASSERT_EQ(preview.status, 0) << preview.err.toStdString();
    const QStringList lines = preview.out.split(QStringLiteral("\r\n"));
    // The 10% is added to each price and kept to 2 decimals: 2.50 becomes 2.75, 27.00 becomes
    // 29.70, 2.40 becomes 2.64 and 19.50 becomes 21.45. Unit rows come first, then customer,
    // supplier and note rows of the same item.
    EXPECT_EQ(lines.value(1), QStringLiteral("uom,A1,PCS,1,,,ref-price,2.5,2.75"));
    EXPECT_EQ(lines.value(2), QStringLiteral("uom,A1,BOX,12,,,ref-price,27,29.7"));
    EXPECT_EQ(lines.value(3), QStringLiteral("cust,A1,PCS,,C1,11,cust-price,2.4,2.64"));
    // The discount is a text set by --disc, not a number run through the formula: the old value is
    // empty and the new one is the text as given.
    EXPECT_EQ(lines.value(4), QStringLiteral("cust,A1,PCS,,C1,11,cust-disc,,5%"));
    EXPECT_EQ(lines.value(5), QStringLiteral("supp,A1,BOX,,S1,21,supp-price,19.5,21.45"));
    EXPECT_TRUE(lines.value(6).startsWith(QStringLiteral("note,A1,,,,,note,first,\"first")));
    // Nothing was posted by the preview.
    EXPECT_TRUE(queryValue(path, QStringLiteral("SELECT Note FROM ST_ITEM WHERE Code='A1'")) ==
                QStringLiteral("first"));

    const CliRun posted =
        run(QStringList(change) << QStringLiteral("--post") << QStringLiteral("--mark") << QStringLiteral("A1"));
    ASSERT_EQ(posted.status, 0) << posted.err.toStdString();
    // A fresh listing without a change reads the values back through the program, so its "new"
    // column is what the company holds after the posting.
    const CliRun after = run({QStringLiteral("--customer-prices"), QStringLiteral("--supplier-prices"),
                              QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(after.status, 0);
    const QJsonArray rows = QJsonDocument::fromJson(after.out.toUtf8()).array();
    // Keyed by code, unit and field. The kind can be left out of the key because the field name
    // already tells a unit price from a customer or supplier price; A1/PCS/ref-price and
    // A1/PCS/cust-price do not collide.
    QMap<QString, QString> values;
    for (const QJsonValue& v : rows) {
        const QJsonObject o = v.toObject();
        values.insert(o[QStringLiteral("code")].toString() + QLatin1Char('/') + o[QStringLiteral("uom")].toString() +
                          QLatin1Char('/') + o[QStringLiteral("field")].toString(),
                      o[QStringLiteral("new")].toString());
        // The JSON object carries the same nine columns as the CSV header, also for rows where
        // some of them are empty.
        EXPECT_EQ(o.keys().size(), 9);
    }
    EXPECT_EQ(values.value(QStringLiteral("A1/PCS/ref-price")), QStringLiteral("2.75"));
    EXPECT_EQ(values.value(QStringLiteral("A1/PCS/cust-price")), QStringLiteral("2.64"));
    EXPECT_EQ(values.value(QStringLiteral("A1/PCS/cust-disc")), QStringLiteral("5%"));
    EXPECT_EQ(values.value(QStringLiteral("A1/BOX/supp-price")), QStringLiteral("21.45"));
    // The preview would have raised B2 as well, since no group was given. --mark A1 narrows the
    // posting to that item, so B2 keeps its 1.
    EXPECT_EQ(values.value(QStringLiteral("B2/PCS/ref-price")), QStringLiteral("1")); // not marked
    // --history adds to the note and does not replace it: the old text stays first, and the new
    // entry starts on a line of its own.
    EXPECT_TRUE(queryValue(path, QStringLiteral("SELECT Note FROM ST_ITEM WHERE Code='A1'"))
                    .startsWith(QStringLiteral("first\r\nDate: ")));
}

// The discount text has both a comma and quotes. In CSV the field is wrapped in quotes and each
// inner quote is doubled, so a,"b" is printed as "a,""b""".
TEST_F(ItemsCommandTest, CsvQuotingAndTiming)
{
    const CliRun r = run({QStringLiteral("--customer-prices"), QStringLiteral("--fields"), QStringLiteral("cust-disc"),
                          QStringLiteral("--disc"), QStringLiteral("a,\"b\""), QStringLiteral("--timing")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines().value(1), QStringLiteral("cust,A1,PCS,,C1,11,cust-disc,,\"a,\"\"b\"\"\""));
    // The timings go to the error stream, so the CSV on standard output can still be read by a
    // program. There is one line for reading the items and one for working out the change, in that
    // order.
    const QStringList timing = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(timing.size(), 2);
    EXPECT_TRUE(timing[0].startsWith(QStringLiteral("listing ")));
    EXPECT_TRUE(timing[1].startsWith(QStringLiteral("change ")));
}

TEST_F(ItemsCommandTest, BadArgumentsAndFailures)
{
    // One bad command line: the status and a piece of the message it must give. Status 2 stands
    // for arguments that are refused; status 1 is for a run that fails, such as the formula "10
    // %", whose inner space is found only when the formula is read.
    struct Case {
        QStringList args;
        int status;
        // Matched as a part of the error text, so a case may give only the words that tell it
        // apart from the other refusals.
        const char* message;
    };
    const Case cases[] = {
        {{QStringLiteral("--fields"), QStringLiteral("cust-disc")}, 2, "cust-disc needs --customer-prices"},
        {{QStringLiteral("--fields"), QStringLiteral("price")}, 2, "unknown field 'price'"},
        {{QStringLiteral("--post")}, 2, "--post needs a change"},
        {{QStringLiteral("--created"), QStringLiteral("2024-01-01")}, 2, "--created must be FROM..TO"},
        {{QStringLiteral("--date-from"), QStringLiteral("13/12/2024")}, 2, "must be a date written YYYY-MM-DD"},
        {{QStringLiteral("--only"), QStringLiteral("size=2")}, 2, "--only must be uom=NAME or rate=NUMBER"},
        {{QStringLiteral("--format"), QStringLiteral("xml")}, 2, "--format must be csv or json"},
        {{QStringLiteral("--formula"), QStringLiteral("5"), QStringLiteral("--min-margin"), QStringLiteral("-5")},
         2,
         "--min-margin must be a percent from 0 to 1000 with at most 4 decimals, not '-5'"},
        {{QStringLiteral("--min-margin"), QStringLiteral("ten")}, 2, "--min-margin must be a percent"},
        {{QStringLiteral("--formula"), QStringLiteral("5"), QStringLiteral("--ending"), QStringLiteral(".99"),
          QStringLiteral("--decimals"), QStringLiteral("0")},
         2,
         "--ending .99 needs --decimals 2 or more, not 0"},
        {{QStringLiteral("--ending"), QStringLiteral("0.99")}, 2, "--ending must be one of"},
        {{QStringLiteral("--customer-price-tag"), QStringLiteral("RETAIL")}, 2, "needs --customer-prices"},
        {{QStringLiteral("--formula"), QStringLiteral("10 %")}, 1, "Formula formatting error"},
        {{QStringLiteral("--formula"), QStringLiteral("5"), QStringLiteral("--only"),
          QStringLiteral("rate=1 OR Code<>''")},
         2,
         "is not a valid rate"},
        // Input that would be cut, or would select or change nothing while the posting
        // saves every item again.
        {{QStringLiteral("--customer-prices"), QStringLiteral("--fields"), QStringLiteral("cust-disc"),
          QStringLiteral("--disc"), QStringLiteral("10% off until the 31st!!!")},
         2,
         "--disc '10% off until the 31st!!!' is 25 characters long; a price row keeps at most 20"},
        {{QStringLiteral("--created"), QStringLiteral("2024-12-31..2024-01-01")},
         2,
         "--created 2024-12-31..2024-01-01: the range starts after it ends"},
        {{QStringLiteral("--formula"), QStringLiteral("5"), QStringLiteral("--only"), QStringLiteral("uom=")},
         2,
         "--only uom= needs the name of a unit"},
        {{QStringLiteral("--formula"), QStringLiteral("5"), QStringLiteral("--only"), QStringLiteral("rate=0")},
         2,
         "--only rate=0: a rate is a number above 0"},
        {{QStringLiteral("--formula"), QStringLiteral("5"), QStringLiteral("--only"), QStringLiteral("rate=-12")},
         2,
         "--only rate=-12: a rate is a number above 0"},
        {{QStringLiteral("--supplier-prices"), QStringLiteral("--fields"),
          QStringLiteral("supp-price,supp-date-from,supp-date-to"), QStringLiteral("--date-from"),
          QStringLiteral("2025-02-01"), QStringLiteral("--date-to"), QStringLiteral("2025-01-31")},
         2,
         "\"Date From\" (2025-02-01) is after \"Date To\" (2025-01-31)"},
    };
    for (const Case& c : cases) {
        // Puts the arguments into the failure message; without it a failing case in the table
        // could not be told from the others.
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const CliRun r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.message))) << r.err.toStdString();
    }
    // A failed change posts nothing, nor do refused arguments.
    const CliRun failed = run({QStringLiteral("--formula"), QStringLiteral("10 %"), QStringLiteral("--post")});
    EXPECT_EQ(failed.status, 1);
    const CliRun refused = run({QStringLiteral("--formula"), QStringLiteral("5"), QStringLiteral("--only"),
                                QStringLiteral("rate=0"), QStringLiteral("--post")});
    EXPECT_EQ(refused.status, 2);
    // UpdateCount moves when an item is saved, so no item above 0 means that neither the failed
    // formula nor the refused rate saved anything, although both runs asked for --post.
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT COUNT(*) FROM ST_ITEM WHERE UpdateCount > 0")),
              QStringLiteral("0"));

    EnvGuard none("CORLEX_BIZAPP", QByteArray());
    // Calls runInProcess directly, because run() would add --company and the command would then
    // know its company.
    const CliRun unconfigured = runInProcess({QStringLiteral("items")});
    EXPECT_EQ(unconfigured.status, 1);
    EXPECT_TRUE(unconfigured.err.contains(QStringLiteral("is not configured"))) << unconfigured.err.toStdString();
}

// A value the server already holds is not written, and an item with none is not saved:
// a change that changes nothing posts nothing, says so and leaves no journal run.
TEST_F(ItemsCommandTest, AChangeThatChangesNothingPostsNothing)
{
    // Two ways to end up with nothing to write: a formula that gives back the old price, and a
    // unit name no item has, so that no row is selected. Both must end with status 0 and the same
    // message.
    for (const QStringList& args : {QStringList{QStringLiteral("--formula"), QStringLiteral("0%")},
                                    QStringList{QStringLiteral("--formula"), QStringLiteral("10%"),
                                                QStringLiteral("--only"), QStringLiteral("uom=NOSUCH")}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        // args is a reference to a const list, so the option is appended to a copy.
        const CliRun r = run(QStringList{args} << QStringLiteral("--post"));
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.err, QStringLiteral("corlex-price items: Nothing to post: the server already holds every "
                                        "marked value.\n"));
    }
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT COUNT(*) FROM ST_ITEM WHERE UpdateCount > 0")),
              QStringLiteral("0"));
    // The file not being there at all shows that no journal run was begun, not merely that an
    // empty one was left behind.
    EXPECT_FALSE(QFile::exists(journalFile.path));

    // A posting writes only what differs: B2's price of 1.00 at 0 decimals stays 1.
    const CliRun some = run({QStringLiteral("--formula"), QStringLiteral("10%"), QStringLiteral("--decimals"),
                             QStringLiteral("0"), QStringLiteral("--post")});
    EXPECT_EQ(some.status, 0) << some.err.toStdString();
    // A1's prices move: 2.50 plus 10% is 2.75, rounded to 3, and 27.00 gives 29.7, rounded to 30.
    // B2's 1.00 gives 1.1, which rounds back to 1. That leaves one item with two values to write.
    EXPECT_TRUE(some.err.contains(QStringLiteral("1 item(s) and 2 value(s) written; 0 item(s)")))
        << some.err.toStdString();
    // B2 was selected by the run but not saved, so even its update counter is untouched.
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT UpdateCount FROM ST_ITEM WHERE Code = 'B2'")),
              QStringLiteral("0"));
}

// A code that names nothing of its kind is a typo, not "nothing to change": refused before
// anything is listed, whatever the selector, and named. Codes are matched as the company
// spells them.
TEST_F(ItemsCommandTest, CodesThatNameNothingAreRefusedAndNamed)
{
    // Each case gives a selector with at least one unknown code. The message names only the
    // unknown ones: FRUIT is not mentioned beside NOSUCH. X1 is given twice but named once, and
    // two missing codes turn the wording to the plural.
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--stock-group", "FRUIT,NOSUCH"}, "--stock-group: NOSUCH is no active stock group"},
        {{"--stock-group", "fruit"}, "--stock-group: fruit is no active stock group"},
        {{"--category", "X1,X2,X1"}, "--category: X1, X2 are no category"},
        {{"--tax", "ZZ"}, "--tax: ZZ is no active tax code"},
        {{"--customer-prices", "--customer-price-tag", "RETAIL,NOPE"}, "--customer-price-tag: NOPE is no price tag"},
        {{"--supplier-prices", "--supplier-price-tag", "NOPE"}, "--supplier-price-tag: NOPE is no price tag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The formula and --post are added to every case, so a code that slipped through would
        // show as a saved item or a begun journal run in the checks after the loop.
        const CliRun r =
            run(QStringList{c.args} << QStringLiteral("--formula") << QStringLiteral("5%") << QStringLiteral("--post"));
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.message))) << r.err.toStdString();
        // No header either: the refusal comes before the first line of output.
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT COUNT(*) FROM ST_ITEM WHERE UpdateCount > 0")),
              QStringLiteral("0"));
    EXPECT_FALSE(QFile::exists(journalFile.path)) << "no run was begun";
    // The codes as the company spells them pass.
    EXPECT_EQ(
        run({QStringLiteral("--stock-group"), QStringLiteral("FRUIT"), QStringLiteral("--tax"), QStringLiteral("SR")})
            .status,
        0);
}

// A run lists first and saves afterwards; this test changes an item between the two. The item that
// moved is left alone and named, while the others are still saved.
TEST_F(ItemsCommandTest, PostingNamesTheItemsChangedMeanwhileAndSavesTheOthers)
{
    {
        // Someone else saves B2 while this run saves A1: its price changes and its update
        // counter moves, as a save through the business object makes it.
        refserver::Connection admin(path, refserver::Connection::Mode::ReadWrite);
        // The trigger is stored in the database file, so it fires for the program's own save of A1
        // after this connection's block has ended. Its WHEN clause keeps the update of B2 inside
        // it from counting as a save of A1. This needs A1 to be saved before B2. The raw column
        // holds the price scaled by 100000000: 123400000000 is read back as 1234.
        admin.exec("CREATE TRIGGER MEANWHILE AFTER UPDATE ON ST_ITEM WHEN NEW.Code = 'A1' BEGIN "
                   "UPDATE ST_ITEM_UOM SET RefPrice = 123400000000 "
                   "WHERE DocKey = (SELECT DocKey FROM ST_ITEM WHERE Code = 'B2'); "
                   "UPDATE ST_ITEM SET UpdateCount = UpdateCount + 1 WHERE Code = 'B2'; END");
    }
    const CliRun r = run({QStringLiteral("--formula"), QStringLiteral("10%"), QStringLiteral("--decimals"),
                          QStringLiteral("2"), QStringLiteral("--post")});
    // One skipped item is enough for status 1, even though A1 was saved.
    EXPECT_EQ(r.status, 1);
    // A1 counts two values, the ref-price of PCS and of BOX; B2's single ref-price is the one
    // skipped. It is journal run 1 because the fixture's journal is new.
    EXPECT_EQ(r.err.toStdString(),
              QStringLiteral("corlex-price items: journal run 1: 1 item(s) and 2 value(s) written; 1 item(s) "
                             "and 1 value(s) skipped\n"
                             "corlex-price items: 1 item(s) were not saved: they were changed on the server "
                             "since they were listed: B2; list them again\n")
                  .toStdString());
    // Asks for the PCS unit by name, since A1 has two units and the query must give one price.
    auto refPrice = [&](const char* code) {
        return queryValue(path,
                          QStringLiteral("SELECT U.RefPrice FROM ST_ITEM_UOM U JOIN ST_ITEM I ON I.DocKey = U.DocKey "
                                         "WHERE I.Code = '%1' AND U.UOM = 'PCS'")
                              .arg(QLatin1String(code)))
            .toDouble();
    };
    EXPECT_EQ(refPrice("A1"), 2.75);
    // The price the other user set stands; the run's own 1.10 for B2 must not overwrite it.
    EXPECT_EQ(refPrice("B2"), 1234.0);
}

// A company in a folder the user cannot write lists as any other; posting says why it
// cannot save. The real program, run as a user whom the permissions stop.
TEST_F(ItemsCommandTest, ACompanyThatCannotBeWrittenListsButDoesNotPost)
{
    QTemporaryDir dir;
    // QTemporaryDir makes a folder only its owner can enter. The program runs as another user
    // here, who needs to read and pass through it to reach the company inside.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ReadOther | QFile::ExeOther));
    // The company gets a subfolder of its own, so that its folder can be closed to writing
    // separately from the outer one.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("company")));
    const QString copy = dir.filePath(QStringLiteral("company/co.db"));
    ASSERT_TRUE(QFile::copy(path, copy));
    const ReadOnlyCompany readOnly(copy, false);
    const QString program = ReadOnlyCompany::reachableProgram(QStringLiteral(CORLEX_PRICE_EXE), dir.path());
    // The user's own journal, in a folder that user can write.
    QTemporaryDir journalDir;
    // In Qt each hexadecimal digit is one class of users: owner, current user, group and others. A
    // 7 is read, write and execute, so the other user can create the journal file in this folder.
    ASSERT_TRUE(QFile::setPermissions(journalDir.path(), QFile::Permissions(0x7777)));
    // Fills a CliRun from the finished process, so the checks below read like those of the runs in
    // this process. It uses EXPECT_TRUE because the ASSERT macros return without a value and
    // cannot be used in a lambda that returns one.
    auto runAsUser = [&](const QStringList& args) {
        QProcess process;
        // Starts from the inherited environment, because setProcessEnvironment replaces all of it;
        // only the journal's place is set anew.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CORLEX_JOURNAL"), journalDir.filePath(QStringLiteral("journal.db")));
        process.setProcessEnvironment(environment);
        ReadOnlyCompany::withoutRootRights(process);
        process.start(program, QStringList{QStringLiteral("items"), QStringLiteral("--company"), copy} + args);
        // Waits without a time limit. The exit code and the two streams are read only after the
        // process has ended, so they are complete.
        EXPECT_TRUE(process.waitForFinished(-1));
        CliRun r;
        r.status = process.exitCode();
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    };
    const CliRun listing = runAsUser({});
    EXPECT_EQ(listing.status, 0) << listing.err.toStdString();
    // B2 is listed with its price as both old and new: reading needs no write access to the
    // company or its folder.
    EXPECT_TRUE(listing.out.contains(QStringLiteral("uom,B2,PCS,1,,,ref-price,1,1\r\n"))) << listing.out.toStdString();

    const CliRun posting = runAsUser({QStringLiteral("--formula"), QStringLiteral("5"), QStringLiteral("--post")});
    EXPECT_EQ(posting.status, 1);
    // The journal is writable, so run 1 is begun before the first item is tried. The first attempt
    // to edit an item then stops the whole run, hence zero written and zero skipped.
    EXPECT_TRUE(posting.err.startsWith(QStringLiteral("corlex-price items: journal run 1: 0 item(s) and 0 value(s) "
                                                      "written; 0 item(s) and 0 value(s) skipped before the run "
                                                      "stopped\n")))
        << posting.err.toStdString();
    EXPECT_TRUE(posting.err.contains(QStringLiteral("ST_ITEM.Edit: the company database %1 is open for reading only, "
                                                    "so nothing can be saved: the file is read-only")
                                         .arg(copy)))
        << posting.err.toStdString();
    EXPECT_EQ(queryValue(copy, QStringLiteral("SELECT COUNT(*) FROM ST_ITEM WHERE UpdateCount > 0")),
              QStringLiteral("0"));
}

// Starts the built executable and reads its output through a pipe, so the check covers the bytes
// that leave the process, including the CR LF at the end of a row.
TEST_F(ItemsCommandTest, TheRealProgramPreviewsToAFile)
{
    QProcess process;
    process.start(QStringLiteral(CORLEX_PRICE_EXE),
                  {QStringLiteral("items"), QStringLiteral("--company"), path, QStringLiteral("--formula"),
                   QStringLiteral("5"), QStringLiteral("--decimals"), QStringLiteral("2")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // A formula without a percent sign is an amount to add: 1.00 plus 5 is 6.
    EXPECT_TRUE(out.contains(QStringLiteral("uom,B2,PCS,1,,,ref-price,1,6\r\n"))) << out.toStdString();
}

// The margin guard through the command line: one item falls below cost plus margin, one
// keeps it, one has no cost. The flagged rows are named, flagged and left out of --post.
TEST(ItemsCommandMargin, FlagsRowsBelowTheMarginAndPostsTheOthers)
{
    // Each item stands for one outcome of a 10% reduction with a 20% margin over cost. HIGH falls
    // from 20 to 18 and needs 10 x 1.2 = 12, so it passes. LOW falls from 10 to 9 but needs 9.50 x
    // 1.2 = 11.40, so it is flagged. NOCOST has cost 0, and there is nothing to measure against.
    CompanyBuilder company;
    company.profile(QStringLiteral("ACME")).customer(QStringLiteral("C1"));
    company.item(QStringLiteral("HIGH"))
        .unit(QStringLiteral("PCS"), "1", "20.00", "10.00")
        .customerPrice(PriceRow(QStringLiteral("PCS"), "20.00").key(32).company(QStringLiteral("C1")));
    company.item(QStringLiteral("LOW"))
        .unit(QStringLiteral("PCS"), "1", "10.00", "9.50")
        .customerPrice(PriceRow(QStringLiteral("PCS"), "10.00").key(31).company(QStringLiteral("C1")));
    company.item(QStringLiteral("NOCOST"))
        .unit(QStringLiteral("PCS"), "1", "5.00", "0")
        .customerPrice(PriceRow(QStringLiteral("PCS"), "5.00").key(33).company(QStringLiteral("C1")));
    const QString path = company.build();
    // All runs of this test share the same reduction and differ only in the options appended, so
    // their outputs can be compared row by row.
    auto run = [&](QStringList args) {
        args = QStringList{QStringLiteral("items"),
                           QStringLiteral("--company"),
                           path,
                           QStringLiteral("--customer-prices"),
                           QStringLiteral("--mode"),
                           QStringLiteral("reduce"),
                           QStringLiteral("--formula"),
                           QStringLiteral("10%"),
                           QStringLiteral("--decimals"),
                           QStringLiteral("2")} +
               args;
        return runInProcess(args);
    };

    const CliRun preview = run({QStringLiteral("--min-margin"), QStringLiteral("20")});
    ASSERT_EQ(preview.status, 0) << preview.err.toStdString();
    // The flag is a tenth column, left empty on rows that pass, so these end in a comma. LOW's
    // customer price is measured against the cost of the same unit and flagged like its ref-price.
    EXPECT_EQ(preview.lines(),
              (QStringList{"kind,code,uom,rate,company,dtlkey,field,old,new,flag", "uom,HIGH,PCS,1,,,ref-price,20,18,",
                           "cust,HIGH,PCS,,C1,32,cust-price,20,18,", "uom,LOW,PCS,1,,,ref-price,10,9,below-margin",
                           "cust,LOW,PCS,,C1,31,cust-price,10,9,below-margin", "uom,NOCOST,PCS,1,,,ref-price,5,4.5,",
                           "cust,NOCOST,PCS,,C1,33,cust-price,5,4.5,"}));
    // Two prices but one item: both the unit row and the customer row of LOW are counted, while
    // the closing "Held:" names the item once.
    EXPECT_TRUE(preview.err.startsWith(QStringLiteral("corlex-price items: 2 prices below a margin of 20% over Ref. "
                                                      "Cost were flagged.")))
        << preview.err.toStdString();
    EXPECT_TRUE(preview.err.endsWith(QStringLiteral(" Held: LOW\n"))) << preview.err.toStdString();

    // JSON carries the flag too; without --min-margin there is no flag column at all.
    const CliRun json =
        run({QStringLiteral("--min-margin"), QStringLiteral("20"), QStringLiteral("--format"), QStringLiteral("json")});
    const QJsonArray rows = QJsonDocument::fromJson(json.out.toUtf8()).array();
    // Two rows for each of three items, in the order of the CSV above: index 0 is HIGH's unit row
    // and index 2 is LOW's.
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[2].toObject().value(QStringLiteral("flag")).toString(), QStringLiteral("below-margin"));
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("flag")).toString(), QString());
    const CliRun plain = run({});
    EXPECT_EQ(plain.lines().value(0), QStringLiteral("kind,code,uom,rate,company,dtlkey,field,old,new"));
    // The same price of 9 for LOW, this time without any remark: the guard works only when a
    // margin is asked for.
    EXPECT_EQ(plain.lines().value(3), QStringLiteral("uom,LOW,PCS,1,,,ref-price,10,9"));
    EXPECT_EQ(plain.err, QString());

    const CliRun posted = run({QStringLiteral("--min-margin"), QStringLiteral("20"), QStringLiteral("--post")});
    // Holding an item back is not a failure; the run ends with status 0 and saves the rest.
    ASSERT_EQ(posted.status, 0) << posted.err.toStdString();
    // Needs no unit in its query because every item of this company has just one.
    auto serverPrice = [&](const char* code) {
        return queryValue(path, QStringLiteral("SELECT U.RefPrice FROM ST_ITEM_UOM U JOIN ST_ITEM I ON "
                                               "I.DocKey=U.DocKey WHERE I.Code='%1'")
                                    .arg(QLatin1String(code)))
            .toDouble();
    };
    // Looks a customer price up by its row key alone, which works because the builder gave each of
    // the three rows a different key.
    auto serverCustomerPrice = [&](int key) {
        return queryValue(path, QStringLiteral("SELECT StockValue FROM ST_ITEM_PRICE WHERE DtlKey=%1").arg(key))
            .toDouble();
    };
    // Both of LOW's prices stay at 10, not just one of them, while HIGH moves to 18 and NOCOST to
    // 4.50.
    EXPECT_EQ(serverPrice("LOW"), 10.0);
    EXPECT_EQ(serverCustomerPrice(31), 10.0);
    EXPECT_EQ(serverPrice("HIGH"), 18.0);
    EXPECT_EQ(serverCustomerPrice(32), 18.0);
    EXPECT_EQ(serverPrice("NOCOST"), 4.5);
}

// The price ending through the by-item run, after the formula and the rounding.
TEST(ItemsCommandEnding, EndsEveryNewPrice)
{
    // The two prices are chosen for the edges: 12.34 lies between two endings in every case, and
    // 0.40 lies below the lowest .99 and the lowest half.
    CompanyBuilder company;
    company.profile(QStringLiteral("ACME"));
    company.item(QStringLiteral("A1")).unit(QStringLiteral("PCS"), "1", "12.34", "1.00");
    company.item(QStringLiteral("B2")).unit(QStringLiteral("PCS"), "1", "0.40", "0.10");
    const QString path = company.build();
    struct Case {
        const char* method;
        const char* ending;
        const char* a1;
        const char* b2;
    };
    // For 12.34, "normal" takes the nearer ending: 11.99 is 0.35 away and 12.99 is 0.65. "up" and
    // "down" pick the side. Going down from 0.40 would leave no price above zero, so the lowest
    // ending is used instead: 0.99 for .99 and 0.5 for x0.50. With x0.05 the 0.40 already ends
    // right and stays.
    const Case cases[] = {
        {"normal", ".99", "11.99", "0.99"},  {"up", ".99", "12.99", "0.99"}, {"down", ".99", "11.99", "0.99"},
        {"normal", "x0.05", "12.35", "0.4"}, {"down", "x0.50", "12", "0.5"}, {"up", "x1", "13", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.ending);
        const CliRun r = runInProcess(
            {QStringLiteral("items"), QStringLiteral("--company"), path, QStringLiteral("--fields"),
             QStringLiteral("ref-price"), QStringLiteral("--decimals"), QStringLiteral("2"), QStringLiteral("--method"),
             QString::fromLatin1(c.method), QStringLiteral("--ending"), QString::fromLatin1(c.ending)});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QStringList lines = r.lines();
        const QString a1 = QStringLiteral("uom,A1,PCS,1,,,ref-price,12.34,%1").arg(QLatin1String(c.a1));
        const QString b2 = QStringLiteral("uom,B2,PCS,1,,,ref-price,0.4,%1").arg(QLatin1String(c.b2));
        EXPECT_TRUE(lines.contains(a1)) << r.out.toStdString();
        // A change run prints only rows whose value differs, so the B2 row must be missing in
        // exactly the case where the ending leaves 0.4 as it was.
        EXPECT_EQ(lines.contains(b2), QString::fromLatin1(c.b2) != u"0.4") << r.out.toStdString();
    }
}

TEST_F(ItemsCommandTest, ImportAPriceListThenChangeAndPost)
{
    QTemporaryDir dir;
    // Writes one input file and gives back its full path for the command line. The QFile closes
    // when the lambda returns, so the text is on disk before a run opens it.
    auto write = [&](const char* name, const QByteArray& text) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    // A list with semicolons between the fields and a comma as decimal sign: 2,10 must be read as
    // 2.10 and not as two fields.
    const QString costs = write("costs.csv", "Code;UOM;Ref. Cost\nA1;PCS;2,10\n");
    // The other style, with commas and a decimal point, and a heading without the dot. It has no
    // unit column, and ZZ is an item the company lacks.
    const QString partly = write("partly.csv", "Code,Ref Cost\nA1,2.10\nZZ,1\n");
    const QString report = dir.filePath(QStringLiteral("report.csv"));

    // Files that cannot be read or mapped: status 2, the file named, nothing written.
    struct Failure {
        QStringList args;
        const char* message;
    };
    // The files are written while this table is built, before the first run; none.csv is left out
    // on purpose. An ending alone does not make a spreadsheet: sheet.ods holds two letters and is
    // refused. In both.csv the rows name their company already, which clashes with
    // --price-company.
    const Failure failures[] = {
        {{QStringLiteral("--import"), dir.filePath(QStringLiteral("none.csv"))}, "none.csv: "},
        {{QStringLiteral("--import"), write("sheet.ods", "PK")}, "sheet.ods: not a spreadsheet file"},
        {{QStringLiteral("--import"), write("list.pdf", "%PDF")}, "list.pdf: not a price list this program reads"},
        {{QStringLiteral("--import"), write("nokey.csv", "Name,Ref Cost\nx,1\n")},
         "nokey.csv: no column holds the key"},
        {{QStringLiteral("--import"), write("cust.csv", "Code,Cust Price\nA1,1\n")},
         "brings cust-price: give --customer-prices"},
        {{QStringLiteral("--report"), report}, "need --import"},
        {{QStringLiteral("--sheet"), QStringLiteral("Prices")}, "need --import"},
        {{QStringLiteral("--price-company"), QStringLiteral("C1")}, "need --import"},
        {{QStringLiteral("--customer-prices"), QStringLiteral("--import"),
          write("both.csv", "Code,Company,Cust Price\nA1,C1,1\n"), QStringLiteral("--price-company"),
          QStringLiteral("C1")},
         "--price-company: "},
    };
    for (const Failure& f : failures) {
        const CliRun r = run(f.args);
        EXPECT_EQ(r.status, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(f.message))) << r.err.toStdString();
    }

    // A row not matched stops --post; the report says which.
    CliRun r = run({QStringLiteral("--import"), partly, QStringLiteral("--post"), QStringLiteral("--report"), report});
    // One unknown row stops the posting of the matched one too, so a list is posted whole or not
    // at all unless it matches.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("1 matched, 0 unchanged, 1 not found"))) << r.err.toStdString();
    QFile reportFile(report);
    ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(reportFile.readAll()), QStringLiteral("line,key,unit,company,field,old,new,status\n"
                                                                      "2,A1,PCS,,ref-cost,1.8,2.1,matched\n"
                                                                      "3,ZZ,,,ref-cost,,1,not found\n"));
    // Still the cost from the builder: the matched row was reported but not written.
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT RefCost FROM ST_ITEM_UOM WHERE UOM='PCS' AND DocKey="
                                              "(SELECT DocKey FROM ST_ITEM WHERE Code='A1')")),
              QStringLiteral("1.8"));

    // The supplier's cost, and the prices 50% above it: only the item the file names.
    r = run({QStringLiteral("--import"), costs, QStringLiteral("--base-ref-cost"), QStringLiteral("--formula"),
             QStringLiteral("50%"), QStringLiteral("--decimals"), QStringLiteral("2"), QStringLiteral("--post")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // The formula starts from the cost after the import: PCS gives 2.10 x 1.5 = 3.15, where the
    // old cost of 1.80 would give 2.70. BOX is not in the file, so its cost of 20 stays and gives
    // 30. B2 is not named by the file and does not appear.
    EXPECT_EQ(r.lines(), (QStringList{QStringLiteral("kind,code,uom,rate,company,dtlkey,field,old,new"),
                                      QStringLiteral("uom,A1,PCS,1,,,ref-price,2.5,3.15"),
                                      QStringLiteral("uom,A1,PCS,1,,,ref-cost,1.8,2.1"),
                                      QStringLiteral("uom,A1,BOX,12,,,ref-price,27,30")}));
    // Read back: what the server holds now.
    const QStringList listed = run({}).lines();
    for (const char* line :
         {"uom,A1,PCS,1,,,ref-price,3.15,3.15", "uom,A1,PCS,1,,,ref-cost,2.1,2.1", "uom,A1,BOX,12,,,ref-price,30,30",
          "uom,A1,BOX,12,,,ref-cost,20,20", "uom,B2,PCS,1,,,ref-price,1,1"})
        EXPECT_TRUE(listed.contains(QString::fromLatin1(line))) << line;

    // A file of one customer's prices without a company column: --price-company names it.
    const QString agreed = write("agreed.csv", "Code;UOM;Cust Price\nA1;PCS;2,35\n");
    r = run({QStringLiteral("--customer-prices"), QStringLiteral("--import"), agreed, QStringLiteral("--price-company"),
             QStringLiteral("C1")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // The old price is still 2.4, because the posting above was not given --customer-prices and so
    // left A1's customer row alone.
    EXPECT_TRUE(r.lines().contains(QStringLiteral("cust,A1,PCS,,C1,11,cust-price,2.4,2.35"))) << r.out.toStdString();
    r = run({QStringLiteral("--customer-prices"), QStringLiteral("--import"), agreed, QStringLiteral("--price-company"),
             QStringLiteral("C7")});
    // For a customer without a price row the line counts as not found; it is not put on another
    // customer's row and creates none.
    EXPECT_TRUE(r.err.contains(QStringLiteral("0 matched, 0 unchanged, 1 not found"))) << r.err.toStdString();
}

// A saved run: the file's choices, the options beside it winning; what the file names that
// the company lacks is named and selects nothing; unknown keys are named; a file of the
// other command or of a newer format is refused with its name.
TEST_F(ItemsCommandTest, ASavedRunRunsWithTheOptionsBesideItWinning)
{
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("fruit.json"));
    CliRun r = run({"--stock-group", "FRUIT", "--formula", "10%", "--decimals", "2", "--ending", ".99",
                    "--customer-prices", "--save-settings", saved});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // With --save-settings the options are written to the file and nothing else happens: no
    // listing, not even the header.
    EXPECT_TRUE(r.out.isEmpty()) << "saving runs nothing";
    // The same options given directly are the yardstick. The saved file has to produce these lines
    // exactly, so the test does not depend on how the file spells each choice.
    const QStringList direct =
        run({"--stock-group", "FRUIT", "--formula", "10%", "--decimals", "2", "--ending", ".99", "--customer-prices"})
            .lines();
    ASSERT_EQ(direct.size(), 1 + 3) << direct.join(u'\n').toStdString(); // A1's two units and its customer row
    r = run({"--settings", saved});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines(), direct);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // An option beside the file overrides it.
    EXPECT_EQ(
        run({"--settings", saved, "--formula", "20%"}).lines(),
        run({"--stock-group", "FRUIT", "--formula", "20%", "--decimals", "2", "--ending", ".99", "--customer-prices"})
            .lines());
    // An option replaces the file's value and is not added to it. If FRUIT and VEG were joined, A1
    // would come first; section() takes the second comma-separated field, the code, and finds B2.
    // This also covers the form with an equals sign.
    EXPECT_EQ(run({"--settings=" + saved, "--stock-group", "VEG"}).lines().value(1).section(u',', 1, 1),
              QStringLiteral("B2"));

    // Written for another company: its codes are named and select nothing; keys the program
    // does not know are named.
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    // insert() replaces the saved FRUIT, so the only group left in the file is one the company
    // lacks.
    o.insert(QStringLiteral("stock-group"), QJsonArray{QStringLiteral("DRINKS")});
    o.insert(QStringLiteral("colour"), QStringLiteral("red"));
    const QString other = dir.filePath(QStringLiteral("other.json"));
    QFile g(other);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(QJsonDocument(o).toJson());
    g.close();
    r = run({"--settings", other, "--post"});
    // Only the header. A run without a group takes every item, so dropping the unknown code must
    // not turn into "no group given"; with --post that would change the whole company.
    EXPECT_EQ(r.lines().size(), 1) << "nothing selected: " << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("other.json: unknown keys, not read: colour"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("other.json: stock-group: DRINKS is no active stock group of the "
                                              "company; left out")))
        << r.err.toStdString();
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT COUNT(*) FROM ST_ITEM WHERE UpdateCount > 0")),
              QStringLiteral("0"));
    // Beside a code the company has, the missing one is left out.
    o.insert(QStringLiteral("stock-group"), QJsonArray{QStringLiteral("DRINKS"), QStringLiteral("VEG")});
    ASSERT_TRUE(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
    g.write(QJsonDocument(o).toJson());
    g.close();
    // VEG alone is left, and B2 gives the header and one row: it has no customer price, although
    // the file asks for them.
    r = run({"--settings", other});
    EXPECT_EQ(r.lines().value(1).section(u',', 1, 1), QStringLiteral("B2")) << r.out.toStdString();
    EXPECT_EQ(r.lines().size(), 2) << r.out.toStdString();
    // The same code on the command line is a typo.
    EXPECT_EQ(run({"--settings", other, "--stock-group", "DRINKS"}).status, 2);

    // Settings files that must be refused, each with the words that follow the file's name in the
    // message. A missing version is refused just like a newer one, and a wrong value is named by
    // its key, with a dot for a nested one: created.from.
    const struct {
        QByteArray text;
        const char* message;
    } bad[] = {
        {"not json", "not a run settings file ("},
        {"[1]", "not a run settings file (no JSON object)"},
        {R"({"kind":"companies","version":1})", "holds a run of corlex-price companies, not items"},
        {R"({"kind":"items","version":2})", "written in format version 2, newer than this program reads (1)"},
        {R"({"kind":"items"})", "not a run settings file (no \"version\")"},
        {R"({"kind":"items","version":1,"mode":"double"})",
         "\"mode\" must be one of increase, reduce, fixed, inclusive"},
        {R"({"kind":"items","version":1,"fields":["ref-prise"]})", "\"fields\" names no field 'ref-prise'"},
        {R"({"kind":"items","version":1,"created":{"from":"2025-13-01"}})", "\"created.from\" must be a date"},
    };
    const QString broken = dir.filePath(QStringLiteral("broken.json"));
    for (const auto& c : bad) {
        SCOPED_TRACE(c.message);
        QFile b(broken);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly | QIODevice::Truncate));
        b.write(c.text);
        // Closed before the run, so the program reads the complete text and not what is still in
        // the buffer.
        b.close();
        r = run({"--settings", broken, "--post"});
        EXPECT_EQ(r.status, 2);
        // Some messages follow the name after a colon, others go on as a sentence, such as
        // "broken.json holds a run of ...", so both forms are accepted. Either way the full path
        // has to be in the message.
        EXPECT_TRUE(r.err.contains(broken + QStringLiteral(": ") + QString::fromUtf8(c.message)) ||
                    r.err.contains(broken + QStringLiteral(" ") + QString::fromUtf8(c.message)))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// What a change run prints imports back as it is: the same values, row for row.
TEST_F(ItemsCommandTest, ThePrintedPreviewImportsBack)
{
    const CliRun change = run({"--customer-prices", "--supplier-prices", "--formula", "10%", "--decimals", "2",
                               "--fields", "ref-price,cust-price,supp-price"});
    ASSERT_EQ(change.status, 0) << change.err.toStdString();
    // Three unit prices, A1's PCS and BOX and B2's PCS, then one customer and one supplier price.
    ASSERT_EQ(change.lines().size(), 1 + 5) << change.out.toStdString();
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("preview.csv")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written as the raw bytes of the output, without text mode, so the CR LF line ends reach the
    // import unchanged.
    f.write(change.out.toUtf8());
    f.close();
    // No formula this time: the new values can come only from the file. Nothing was posted in
    // between, so the old values are the same too and the two outputs can be compared whole.
    const CliRun back = run({"--customer-prices", "--supplier-prices", "--import", f.fileName()});
    EXPECT_EQ(back.status, 0) << back.err.toStdString();
    EXPECT_EQ(back.lines(), change.lines());
    // Zero unchanged shows that the import took the "new" column of the preview; the "old" one
    // would have matched what the company already holds.
    EXPECT_TRUE(back.err.contains(QStringLiteral("5 matched, 0 unchanged, 0 not found"))) << back.err.toStdString();
}
