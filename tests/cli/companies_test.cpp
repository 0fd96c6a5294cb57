/*
 * Runs the `companies` command inside the test process against a small company database and checks
 * what it prints, its exit status and what it leaves in the tables. The fixture builds that
 * company anew for each test; tests run the command on its path and then read the tables with SQL,
 * so a posting is judged by the stored rows as well as by the command's report. The tests go from
 * plain listing and refused arguments through preview and posting to margin checks, conflicting
 * saves and a CSV import. Runs within one test share the database, so a later run starts from what
 * an earlier one posted.
 */
#include "cli/cli_run.h"
#include "pricechange/common/margin_guard.h"
#include "refserver/database.h"
#include "support/company_builder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace gpc;
using gpc::test::CliRun;
using gpc::test::CompanyBuilder;
using gpc::test::PriceRow;
using gpc::test::queryValue;
using gpc::test::runInProcess;

namespace {

// The expected lines and counts in the tests depend on this exact data: two items, three customers
// and one supplier. A row or unit added in SetUp shows up in the full listing and may change
// posted counts too, so the expectations have to move with it.
class CompaniesCommandTest : public ::testing::Test {
protected:
    CompanyBuilder company;
    QString path;

    void SetUp() override
    {
        // C9 carries status 'S' where C1 and C2 name no status. It has a price row of its own
        // below, so the tests can show that such a customer is neither listed, picked nor posted
        // to.
        company.profile(QStringLiteral("ACME"))
            .group(QStringLiteral("FRUIT"))
            .group(QStringLiteral("VEG"))
            .customer(QStringLiteral("C1"), QStringLiteral("Cash Sales"))
            .customer(QStringLiteral("C2"), QStringLiteral("Second"))
            .customer(QStringLiteral("C9"), QStringLiteral("Suspended"), QLatin1Char('S'))
            .supplier(QStringLiteral("S1"), QStringLiteral("Farm"));
        // A1 has two units, so filters by unit (uom=PCS) and by rate (rate=24) have something to
        // leave out. The explicit keys 11, 12, 13 and 21 are how price() and the expected dtlkey
        // column find the rows. The note "first" is there so that the history test can see an
        // earlier note kept in front of the new text.
        company.item(QStringLiteral("A1"), QStringLiteral("Apple"))
            .group(QStringLiteral("FRUIT"))
            .unit(QStringLiteral("PCS"), "1", "2.50", "1.80")
            .unit(QStringLiteral("CTN"), "24", "55.00", "40.00")
            .customerPrice(PriceRow(QStringLiteral("PCS"), "2.40").key(11).company(QStringLiteral("C1")))
            .customerPrice(PriceRow(QStringLiteral("CTN"), "50.00").key(12).company(QStringLiteral("C2")))
            .customerPrice(PriceRow(QStringLiteral("PCS"), "2.00").key(13).company(QStringLiteral("C9")))
            .supplierPrice(PriceRow(QStringLiteral("CTN"), "30.00").key(21).company(QStringLiteral("S1")))
            .note(QStringLiteral("first"));
        // Row 14 is the one price row with a discount and dates, so a listing shows filled cells
        // beside the empty ones of A1. B2 has no note, which gives the history test an item whose
        // old note is empty.
        company.item(QStringLiteral("B2"), QStringLiteral("Banana"))
            .group(QStringLiteral("VEG"))
            .unit(QStringLiteral("PCS"), "1", "1.00", "0.60")
            .customerPrice(PriceRow(QStringLiteral("PCS"), "0.90")
                               .key(14)
                               .company(QStringLiteral("C1"))
                               .discount(QStringLiteral("2%"))
                               .dates(QDate(2024, 1, 1), QDate(2024, 6, 30)));
        path = company.build();
    }

    // Takes the arguments by value because it puts the subcommand in front and the company path at
    // the end; a test passes just the options between them.
    CliRun run(QStringList args)
    {
        args.prepend(QStringLiteral("companies"));
        args << QStringLiteral("--company") << path;
        return runInProcess(args);
    }

    // Reads the stored price of one row straight from the table rather than from the command's
    // output, so it tells a posted value from one that was merely previewed.
    double price(int key)
    {
        return queryValue(path, QStringLiteral("SELECT StockValue FROM ST_ITEM_PRICE WHERE DtlKey=%1").arg(key))
            .toDouble();
    }
};

} // namespace

TEST_F(CompaniesCommandTest, ListingShowsEveryListedValueOfTheChosenType)
{
    // With no change given, old and new are the same in each line. A price row gives four lines,
    // one per field, so rows 11, 14 and 12 make 12 lines under the header. They come by company
    // first and then by item, which is why B2 of C1 stands before the CTN row of A1 for C2. Row 13
    // of C9 is absent.
    const CliRun customers = run({});
    ASSERT_EQ(customers.status, 0) << customers.err.toStdString();
    EXPECT_EQ(customers.lines(), (QStringList{
                                     "kind,code,uom,rate,company,dtlkey,field,old,new",
                                     "cust,A1,PCS,1,C1,11,price,2.4,2.4",
                                     "cust,A1,PCS,1,C1,11,disc,,",
                                     "cust,A1,PCS,1,C1,11,date-from,,",
                                     "cust,A1,PCS,1,C1,11,date-to,,",
                                     "cust,B2,PCS,1,C1,14,price,0.9,0.9",
                                     "cust,B2,PCS,1,C1,14,disc,2%,2%",
                                     "cust,B2,PCS,1,C1,14,date-from,2024-01-01,2024-01-01",
                                     "cust,B2,PCS,1,C1,14,date-to,2024-06-30,2024-06-30",
                                     "cust,A1,CTN,24,C2,12,price,50,50",
                                     "cust,A1,CTN,24,C2,12,disc,,",
                                     "cust,A1,CTN,24,C2,12,date-from,,",
                                     "cust,A1,CTN,24,C2,12,date-to,,",
                                 }));
    const CliRun suppliers = run({QStringLiteral("--suppliers"), QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(suppliers.status, 0) << suppliers.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(suppliers.out.toUtf8()).array();
    // The supplier has one price row, and its four fields become four objects.
    ASSERT_EQ(rows.size(), 4);
    const QJsonObject first = rows[0].toObject();
    EXPECT_EQ(first[QStringLiteral("kind")].toString(), QStringLiteral("supp"));
    EXPECT_EQ(first[QStringLiteral("company")].toString(), QStringLiteral("S1"));
    EXPECT_EQ(first[QStringLiteral("rate")].toString(), QStringLiteral("24"));
    EXPECT_EQ(first[QStringLiteral("field")].toString(), QStringLiteral("price"));
    // One key for each column of the CSV header; the flag column is not among them, as no minimum
    // margin was asked for.
    EXPECT_EQ(first.keys().size(), 9);

    // Picking C2 leaves row 12, and --fields cuts its four lines to the price. The formula 10%
    // adds a tenth: 50 becomes 55.
    const CliRun picked = run({QStringLiteral("--pick"), QStringLiteral("C2"), QStringLiteral("--fields"),
                               QStringLiteral("price"), QStringLiteral("--formula"), QStringLiteral("10%")});
    ASSERT_EQ(picked.status, 0) << picked.err.toStdString();
    EXPECT_EQ(picked.lines(),
              (QStringList{"kind,code,uom,rate,company,dtlkey,field,old,new", "cust,A1,CTN,24,C2,12,price,50,55"}));
}

// --pick names companies of the chosen type that are active; any other code is refused and
// named, and nothing is posted (the one known company neither).
TEST_F(CompaniesCommandTest, PickedCodesThatNameNoActiveCompanyAreRefused)
{
    // "C1,NOSUCH" shows that one known code does not save the list, "c1" that case counts, and C1
    // with --suppliers that a code is looked up among the chosen type. The stock group is refused
    // in the same way.
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--pick", "NOSUCH"}, "--pick: NOSUCH is no active customer"},
        {{"--pick", "C1,NOSUCH"}, "--pick: NOSUCH is no active customer"},
        {{"--pick", "C9"}, "--pick: C9 is no active customer"},
        {{"--pick", "c1"}, "--pick: c1 is no active customer"},
        {{"--suppliers", "--pick", "C1"}, "--pick: C1 is no active supplier"},
        {{"--stock-group", "NOPE"}, "--stock-group: NOPE is no active stock group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The formula and --post make each case a complete posting apart from the bad code, so the
        // count after the loop would show a run that wrote before it refused.
        const CliRun r =
            run(QStringList{c.args} << QStringLiteral("--formula") << QStringLiteral("5%") << QStringLiteral("--post"));
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.message))) << r.err.toStdString();
    }
    // A posting raises UpdateCount of the items it saves, so zero such items after the loop means
    // that none of the refused runs saved one.
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT COUNT(*) FROM ST_ITEM WHERE UpdateCount > 0")),
              QStringLiteral("0"));
}

TEST_F(CompaniesCommandTest, PreviewThenPostWithHistory)
{
    // Preview and posting share this list and differ by --post alone, so their outputs can be
    // compared. The filter uom=PCS leaves rows 11 and 14: 2.4 becomes 2.64, 0.9 becomes 0.99, and
    // both get the discount 5%.
    const QStringList change = {QStringLiteral("--formula"), QStringLiteral("10%"),       QStringLiteral("--decimals"),
                                QStringLiteral("2"),         QStringLiteral("--fields"),  QStringLiteral("price,disc"),
                                QStringLiteral("--disc"),    QStringLiteral("5%"),        QStringLiteral("--only"),
                                QStringLiteral("uom=PCS"),   QStringLiteral("--history"), QStringLiteral("--timing")};
    const CliRun preview = run(change);
    ASSERT_EQ(preview.status, 0) << preview.err.toStdString();
    EXPECT_EQ(preview.lines(), (QStringList{"kind,code,uom,rate,company,dtlkey,field,old,new",
                                            "cust,A1,PCS,1,C1,11,price,2.4,2.64", "cust,A1,PCS,1,C1,11,disc,,5%",
                                            "cust,B2,PCS,1,C1,14,price,0.9,0.99", "cust,B2,PCS,1,C1,14,disc,2%,5%"}));
    // The preview has shown 2.64, yet the table still holds the old price.
    EXPECT_EQ(price(11), 2.4);
    // Two lines of timing, for the listing and the change. A posting adds two more, its own timing
    // and the journal line.
    EXPECT_EQ(preview.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2);

    const CliRun posted = run(QStringList(change) << QStringLiteral("--post"));
    ASSERT_EQ(posted.status, 0) << posted.err.toStdString();
    // The changed values, then a note row per posted item.
    EXPECT_TRUE(posted.out.startsWith(preview.out.left(preview.out.indexOf(QStringLiteral("cust,B2")))))
        << posted.out.toStdString();
    // The note cell is quoted because it holds a line break. Its old value is "first", and the new
    // one begins with the same text before the dated entry, so history is appended and does not
    // replace the note. For B2 the old cell is empty and the new one starts at the date.
    EXPECT_TRUE(posted.out.contains(QStringLiteral("\r\nnote,A1,,,,,note,first,\"first\r\nDate: ")))
        << posted.out.toStdString();
    EXPECT_TRUE(posted.out.contains(QStringLiteral("\r\nnote,B2,,,,,note,,\"Date: ")));
    // The output ends in a newline; skipping empty parts keeps that from counting as a further
    // line.
    const QStringList timing = posted.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(timing.size(), 4);
    EXPECT_TRUE(timing[0].startsWith(QStringLiteral("listing ")));
    EXPECT_TRUE(timing[1].startsWith(QStringLiteral("change ")));
    EXPECT_TRUE(timing[2].startsWith(QStringLiteral("posting ")));
    // The posting is journaled: its run and what it wrote.
    EXPECT_TRUE(timing[3].contains(QRegularExpression(QStringLiteral(
        "^corlex-price companies: journal run \\d+: 2 item\\(s\\) and \\d+ value\\(s\\) written; 0 item\\(s\\)"))))
        << timing[3].toStdString();
    EXPECT_EQ(price(11), 2.64);
    EXPECT_EQ(price(14), 0.99);
    // Rows 12, 13 and 21 have to keep their prices: one is outside the unit filter, one belongs to
    // C9 and one is a supplier's.
    EXPECT_EQ(price(12), 50.0); // CTN
    EXPECT_EQ(price(13), 2.0);  // a suspended customer is not listed
    EXPECT_EQ(price(21), 30.0);
    const QString note = queryValue(path, QStringLiteral("SELECT Note FROM ST_ITEM WHERE Code='A1'"));
    // The note records the values before and after the change, for the price and for the discount.
    EXPECT_TRUE(note.contains(QStringLiteral("Old Cust. Price: 2.4"))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("New Cust. Disc: 5%")));

    // Supplier rows, by the unit of a rate in each item.
    const CliRun suppliers =
        run({QStringLiteral("--suppliers"), QStringLiteral("--formula"), QStringLiteral("-1"), QStringLiteral("--only"),
             QStringLiteral("rate=24"), QStringLiteral("--post"), QStringLiteral("--history")});
    // This is a second posting on the same database. The formula -1 takes off a fixed amount, so
    // 30 becomes 29, and rate=24 reaches the CTN row through the rate that unit has in A1.
    ASSERT_EQ(suppliers.status, 0) << suppliers.err.toStdString();
    EXPECT_EQ(price(21), 29.0);
    EXPECT_TRUE(queryValue(path, QStringLiteral("SELECT Note FROM ST_ITEM WHERE Code='A1'"))
                    .contains(QStringLiteral("Old Supp. Price: 30")));
}

// The Price Ending of the calculator ends the new prices, as in the by-item command.
TEST_F(CompaniesCommandTest, PriceEndingEndsTheNewPrices)
{
    // The formula comes first and the ending is applied to its result: 2.4 becomes 2.64 and then
    // 2.99. No --fields is given, and with a formula the output holds price lines alone, unlike
    // the four lines per row of a plain listing.
    const CliRun r =
        run({QStringLiteral("--formula"), QStringLiteral("10%"), QStringLiteral("--decimals"), QStringLiteral("2"),
             QStringLiteral("--ending"), QStringLiteral(".99"), QStringLiteral("--only"), QStringLiteral("uom=PCS")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // 2.64 is nearer 2.99 than 1.99; 0.99 is already on the ending.
    EXPECT_EQ(r.lines(), (QStringList{"kind,code,uom,rate,company,dtlkey,field,old,new",
                                      "cust,A1,PCS,1,C1,11,price,2.4,2.99", "cust,B2,PCS,1,C1,14,price,0.9,0.99"}));
}

// --min-margin: the flag column, the count on standard error, and the flagged rows left
// out of the posting.
TEST_F(CompaniesCommandTest, MinMarginFlagsRowsAndLeavesThemOutOfThePosting)
{
    // Mode "reduce" takes the 10% off: 2.4 becomes 2.16, 50 becomes 45 and 0.9 becomes 0.81. The
    // limits come from the cost of the row's own unit, 1.80 for PCS and 40.00 for CTN of A1; for
    // B2 it is 0.60 x 1.25 = 0.75.
    const CliRun r = run({QStringLiteral("--formula"), QStringLiteral("10%"), QStringLiteral("--mode"),
                          QStringLiteral("reduce"), QStringLiteral("--decimals"), QStringLiteral("2"),
                          QStringLiteral("--min-margin"), QStringLiteral("25"), QStringLiteral("--post")});
    // Flagged rows do not make the run fail: it posts the rest and still ends with status 0.
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Against cost x 1.25: A1 PCS 2.16 < 2.25 and A1 CTN 45 < 50 fall below, B2 0.81 keeps it.
    EXPECT_EQ(r.lines(),
              (QStringList{"kind,code,uom,rate,company,dtlkey,field,old,new,flag",
                           "cust,A1,PCS,1,C1,11,price,2.4,2.16,below-margin", "cust,B2,PCS,1,C1,14,price,0.9,0.81,",
                           "cust,A1,CTN,24,C2,12,price,50,45,below-margin"}));
    // The expected text is built by marginGuardMessage itself, so a change to its wording does not
    // break this test; what is checked is that the command reports these counts, this rule and
    // this kind of row.
    EXPECT_TRUE(
        r.err.contains(marginGuardMessage(2, 2, *MarginRule::parse(QStringLiteral("25")), MarkedUnit::PriceRows)))
        << r.err.toStdString();
    // The two flagged rows keep their old prices although --post was given, while row 14 is
    // written.
    EXPECT_EQ(price(11), 2.4);
    EXPECT_EQ(price(12), 50.0);
    EXPECT_EQ(price(14), 0.81);
}

TEST_F(CompaniesCommandTest, BadArgumentsAndFailures)
{
    struct Case {
        QStringList args;
        int status;
        const char* message;
    };
    // Status 2 stands for arguments that are refused, status 1 for the formula that fails with a
    // formatting error. Some cases sit right at a limit: the discount has 21 characters where 20
    // fit, and Date From is one day after Date To. The ending .99 is refused with one decimal,
    // though the same ending works with two in the test above. Each message is a part of the error
    // text, not the whole.
    const Case cases[] = {
        {{QStringLiteral("--suppliers"), QStringLiteral("--base-ref-cost"), QStringLiteral("--formula"),
          QStringLiteral("5")},
         2,
         "--base-ref-cost is for customer prices"},
        {{QStringLiteral("--fields"), QStringLiteral("cust-price")}, 2, "unknown field 'cust-price'"},
        {{QStringLiteral("--post")}, 2, "--post needs a change"},
        {{QStringLiteral("--pick"), QStringLiteral(",")}, 2, "--pick needs at least one code"},
        {{QStringLiteral("--formula"), QStringLiteral("5"), QStringLiteral("--only"), QStringLiteral("rate=twelve")},
         2,
         "is not a valid rate"},
        {{QStringLiteral("--formula"), QStringLiteral("5"), QStringLiteral("--only"), QStringLiteral("rate=0")},
         2,
         "a rate is a number above 0"},
        {{QStringLiteral("--fields"), QStringLiteral("disc"), QStringLiteral("--disc"),
          QStringLiteral("123456789012345678901")},
         2,
         "a price row keeps at most 20"},
        {{QStringLiteral("--fields"), QStringLiteral("date-from,date-to"), QStringLiteral("--date-from"),
          QStringLiteral("2025-02-01"), QStringLiteral("--date-to"), QStringLiteral("2025-01-31")},
         2,
         "is after \"Date To\""},
        {{QStringLiteral("--tax"), QStringLiteral("SR")}, 2, "unknown option '--tax'"},
        {{QStringLiteral("--formula"), QStringLiteral("5"), QStringLiteral("--min-margin"), QStringLiteral("ten")},
         2,
         "--min-margin must be a percent"},
        {{QStringLiteral("--suppliers"), QStringLiteral("--formula"), QStringLiteral("5"),
          QStringLiteral("--min-margin"), QStringLiteral("10")},
         2,
         "--min-margin is for customer prices"},
        {{QStringLiteral("--formula"), QStringLiteral("5"), QStringLiteral("--ending"), QStringLiteral(".98")},
         2,
         "--ending"},
        {{QStringLiteral("--formula"), QStringLiteral("5"), QStringLiteral("--decimals"), QStringLiteral("1"),
          QStringLiteral("--ending"), QStringLiteral(".99")},
         2,
         "--ending"},
        {{QStringLiteral("--formula"), QStringLiteral("10 %"), QStringLiteral("--post")},
         1,
         "Formula formatting error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const CliRun r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.message))) << r.err.toStdString();
    }
    // Two of the cases carry --post, the one without a change and the one with the bad formula;
    // neither may have saved an item.
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT COUNT(*) FROM ST_ITEM WHERE UpdateCount > 0")),
              QStringLiteral("0"));
}

TEST_F(CompaniesCommandTest, PostingNamesTheItemsChangedMeanwhileAndSavesTheOthers)
{
    {
        // Someone else saves B2's row while this run saves A1 (its update counter moves, as
        // a save through the business object makes it).
        refserver::Connection admin(path, refserver::Connection::Mode::ReadWrite);
        // The trigger stands in for a second user. It fires when A1's item row is updated, so B2
        // changes after this run has listed it but before B2's turn to be saved; the test thus
        // relies on A1 being saved first. The inner update touches Code 'B2', which the WHEN
        // clause leaves out, so it does not set off the trigger again.
        admin.exec("CREATE TRIGGER MEANWHILE AFTER UPDATE ON ST_ITEM WHEN NEW.Code = 'A1' BEGIN "
                   "UPDATE ST_ITEM_PRICE SET StockValue = 123400000000 WHERE DtlKey = 14; "
                   "UPDATE ST_ITEM SET UpdateCount = UpdateCount + 1 WHERE Code = 'B2'; END");
    }
    const CliRun r = run({QStringLiteral("--formula"), QStringLiteral("10%"), QStringLiteral("--decimals"),
                          QStringLiteral("2"), QStringLiteral("--post")});
    // The run reports failure although A1 was saved, since one item it was asked to post was not.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.endsWith(QStringLiteral("corlex-price companies: 1 item(s) were not saved: they were changed on "
                                              "the server since they were listed: B2; list them again\n")))
        << r.err.toStdString();
    // The journal line counts the skipped item as well, next to the values that were written.
    EXPECT_TRUE(r.err.contains(QStringLiteral("value(s) written; 1 item(s) and ")));
    EXPECT_EQ(price(11), 2.64);
    // The other user's price stands: neither the listed 0.90 nor the computed 0.99 has overwritten
    // it. The raw 123400000000 reads back as 1234, so the column keeps eight decimal places in a
    // whole number.
    EXPECT_EQ(price(14), 1234.0);
}

TEST_F(CompaniesCommandTest, ImportAPriceListOfCompaniesRows)
{
    QTemporaryDir dir;
    QFile csv(dir.filePath(QStringLiteral("terms.csv")));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    // Fields are separated by semicolons, which leaves the comma free as the decimal sign: 2,45 is
    // read as 2.45.
    csv.write("Code;Company;UOM;Cust Price;Cust Disc\n"
              "A1;C1;;2,45;\n"   // the one row of A1 for C1
              "B2;C1;PCS;;3%\n"  // an empty price changes nothing
              "A1;C2;PCS;1;\n"); // C2 has no PCS row of A1
    // Closing writes out what QFile still buffers; the command opens the file by name and would
    // otherwise miss rows.
    csv.close();

    // Not matched: --post stops before anything is written.
    CliRun r = run({QStringLiteral("--import"), csv.fileName(), QStringLiteral("--post")});
    // The unmatched third row stops the whole posting, so the two matched rows are not written
    // either and row 11 stays at 2.40 for the next run.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("2 matched, 0 unchanged, 1 not found"))) << r.err.toStdString();
    EXPECT_DOUBLE_EQ(price(11), 2.40);

    // The matched rows, and only they, with a change run on top of a field the file does
    // not bring; a price list of supplier fields does not fit customer rows.
    r = run({QStringLiteral("--import"), csv.fileName(), QStringLiteral("--allow-unmatched"),
             QStringLiteral("--formula"), QStringLiteral("10%"), QStringLiteral("--fields"),
             QStringLiteral("price,date-from"), QStringLiteral("--date-from"), QStringLiteral("2025-01-01"),
             QStringLiteral("--post")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // The file's price wins over the formula: 2.45 is stored, not 2.64 (10% on the old price) nor
    // a tenth on top of 2.45.
    EXPECT_DOUBLE_EQ(price(11), 2.45);
    EXPECT_DOUBLE_EQ(price(14), 0.90) << "B2's price: the file brings prices, B2's cell is empty";
    // Row 14 takes its discount from the file, 2% becoming 3%, and its start date from
    // --date-from, because the file has no such column.
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT Discount || ' ' || DateFrom FROM ST_ITEM_PRICE WHERE DtlKey=14")),
              QStringLiteral("3% 2025-01-01"));
    EXPECT_DOUBLE_EQ(price(12), 50.00) << "C2's row is not named";

    // This file uses commas and the field name supp-price as its header. It is refused with status
    // 2 for holding a supplier field while customer rows are listed, even though A1 and C1 exist.
    QFile supplier(dir.filePath(QStringLiteral("supplier.csv")));
    ASSERT_TRUE(supplier.open(QIODevice::WriteOnly));
    supplier.write("Code,Company,supp-price\nA1,C1,1\n");
    supplier.close();
    r = run({QStringLiteral("--import"), supplier.fileName()});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("which the customer price rows listed do not hold")))
        << r.err.toStdString();
}
