/*
 * Runs the item price engine against a small company built afresh for each test, through its three
 * phases: list() loads items into a workspace of linked datasets, change() computes new values
 * there, and post() writes the ticked fields to the server. The item dataset is the master of the
 * unit, customer price and supplier price datasets, so a check first moves to an item and then
 * looks among its rows. Columns ending in _O keep the listed value beside the current one, which
 * change runs start from and postings are checked against. Results are read from the workspace,
 * through a new listing, or by SQL on the company file. Messages, statuses and progress gather in
 * a recording host across runs, so tests clear it before counting. Further fixtures add a posting
 * journal that can be reverted and a margin guard that holds items back.
 */
#include "journal/posting_journal.h"
#include "platform/dataset/datapacket.h"
#include "platform/services/clock.h"
#include "pricecalc/rules/errors.h"
#include "pricechange/common/journal_link.h"
#include "pricechange/common/run_reverter.h"
#include "pricechange/item/engine/item_engine.h"
#include "refserver/database.h"
#include "server/dispatch.h"
#include "server/ole.h"
#include "support/company_builder.h"
#include "support/company_snapshot.h"
#include "support/dataset_fixture.h"
#include "support/env_guard.h"
#include "support/recording_host.h"

#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <unistd.h>

using namespace gpc;
using gpc::test::columnTexts;
using gpc::test::CompanyBuilder;
using gpc::test::EnvGuard;
using gpc::test::PriceRow;
using gpc::test::queryRows;
using gpc::test::queryValue;
using gpc::test::RecordingHost;
using gpc::test::ScopedBizApp;
using gpc::test::snapshot;
using gpc::test::UnitRow;

namespace {

// Read as plain text this gives two lines, "Old rich note" and "Second line": the bold run loses
// its markup and \par ends a line. Tests compare against those two lines after a change run has
// rewritten the note.
const char* const kRtfNote =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Old \\b rich\\b0  note\\par Second line\\par}";

// Builds a four-item company on a server and one engine connected to it. The helpers that look up
// a value also move the engine's cursors, and several tests rely on where a helper has left them.
class ItemEngineTest : public ::testing::Test {
protected:
    // The order of these members matters, since C++ destroys them from last to first: the engine
    // goes before the server application it was created on, and the server goes before the builder
    // that supplied the company.
    CompanyBuilder company;
    std::unique_ptr<ScopedBizApp> server;
    std::unique_ptr<ItemPriceEngine> engine;
    // Shared by every run in a test and never reset by the fixture. A second run adds to the
    // messages, elapsed texts and steps of the first, so a test that counts them clears the part
    // it needs beforehand.
    RecordingHost host;

    // Order of work: fix the clock, describe the company, build it, start the server on it, then
    // connect the engine. Nothing is listed yet; each test calls list() itself with the selection
    // it wants.
    void SetUp() override
    {
        // History lines carry the time of the run, so a fixed clock makes them comparable as whole
        // strings. Five past five in the afternoon also exercises the 12-hour form: 17:05:09 must
        // read 05:05:09 PM.
        setClock([] { return QDateTime(QDate(2024, 12, 13), QTime(17, 5, 9)); });
        company.profile(QStringLiteral("ACME"), QStringLiteral("HQ"))
            .group(QStringLiteral("FRUIT"))
            .group(QStringLiteral("VEG"))
            .category(QStringLiteral("CAT1"))
            .category(QStringLiteral("CAT2"))
            .priceTag(QStringLiteral("RETAIL"))
            .priceTag(QStringLiteral("WHOLESALE"))
            .tax(QStringLiteral("SR"))
            .tax(QStringLiteral("ZR"))
            .tax(QStringLiteral("TX"))
            .customer(QStringLiteral("C1"), QStringLiteral("Cash Sales"))
            .customer(QStringLiteral("C2"), QStringLiteral("A company name much longer than forty-one characters"))
            .supplier(QStringLiteral("S1"), QStringLiteral("Fruit Farm"));
        // A1 is the item most checks look at. It has two units at rates 1 and 12, and prices at
        // both, so filters by unit or rate have something to leave out. Minimum and maximum
        // amounts are given for PCS alone; for BOX they read back as 0. The explicit keys 11, 12
        // and 21 let tests find price rows by DTLKEY. Row 11 is bound to a price tag and row 12 to
        // a company, which gives the two kinds of customer price row.
        company.item(QStringLiteral("A1"), QStringLiteral("Apple"))
            .group(QStringLiteral("FRUIT"))
            .taxes(QStringLiteral("SR"), QStringLiteral("TX"))
            .created(QDate(2024, 1, 5))
            .categories({QStringLiteral("CAT1")})
            .unit(UnitRow(QStringLiteral("PCS"), "1")
                      .refPrice("2.50")
                      .refCost("1.80")
                      .minPrice("2.00")
                      .maxPrice("3.00")
                      .minCost("1.50")
                      .maxCost("2.10"))
            .unit(UnitRow(QStringLiteral("BOX"), "12").refPrice("27.00").refCost("20.00"))
            .customerPrice(PriceRow(QStringLiteral("PCS"), "2.40")
                               .key(11)
                               .tag(QStringLiteral("RETAIL"))
                               .discount(QStringLiteral("5%")))
            .customerPrice(PriceRow(QStringLiteral("BOX"), "26.00").key(12).company(QStringLiteral("C2")))
            .supplierPrice(PriceRow(QStringLiteral("BOX"), "19.50").key(21).company(QStringLiteral("S1")))
            .note(QStringLiteral("plain note"));
        // B2 carries the rich-text note, and its customer price of 50.00 is far from its reference
        // price of 1.00 and cost of 0.60. A price wrongly derived from either of those would
        // therefore be easy to tell from the listed one.
        company.item(QStringLiteral("B2"), QStringLiteral("Banana"))
            .group(QStringLiteral("VEG"))
            .taxes(QStringLiteral("ZR"), QStringLiteral("ZR"))
            .created(QDate(2023, 6, 1))
            .categories({QStringLiteral("CAT2")})
            .unit(QStringLiteral("PCS"), "1", "1.00", "0.60")
            .customerPrice(PriceRow(QStringLiteral("PCS"), "50.00").key(13).tag(QStringLiteral("WHOLESALE")))
            .note(QString::fromLatin1(kRtfNote));
        // The apostrophe in the code must survive wherever a code is put into a query or a locate.
        // The item is also the one outside stock control, has an empty note, and has the taxes of
        // A1 the other way round, which the tax selection test uses.
        company.item(QStringLiteral("O'NEIL"), QStringLiteral("Quote item"))
            .group(QStringLiteral("FRUIT"))
            .taxes(QStringLiteral("TX"), QStringLiteral("SR"))
            .created(QDate(2022, 2, 2))
            .stockControl(false)
            .unit(QStringLiteral("PCS"), "1", "5.00", "3.00")
            .note(QString());
        // The inactive item. It comes last in code order, so it also shows whether a run that
        // stops at O'NEIL has touched anything after it.
        company.item(QStringLiteral("Z9"), QStringLiteral("Retired"))
            .group(QStringLiteral("VEG"))
            .taxes(QStringLiteral("ZR"), QStringLiteral("ZR"))
            .created(QDate(2020, 1, 1))
            .active(false)
            .unit(QStringLiteral("PCS"), "1", "9.00", "8.00");
        // The company is built once all items are described; the server is started on what build()
        // returns, and the engine gets its own application object from that server.
        server = std::make_unique<ScopedBizApp>(company.build());
        engine = std::make_unique<ItemPriceEngine>(server->create());
    }

    // The clock is set through a free function, not through the fixture, so the fixed time would
    // stay in force for later tests unless it is taken back here.
    void TearDown() override { setClock({}); }

    // No filter is ticked, so all four items come in, inactive ones included. The two price flags
    // decide whether customer and supplier price rows are loaded at all; without them those
    // datasets stay empty.
    static ItemSelection everything()
    {
        ItemSelection s;
        s.hasSellingPrice = true;
        s.hasPurchasePrice = true;
        return s;
    }

    // The field set is left at its default, which ticks the reference price alone. With "10%" and
    // two decimals 2.50 becomes 2.75. hasSellingPrice must be on for the customer price rows to be
    // changed; without it ticked customer fields have no effect.
    ItemChangeSettings settings(const QString& formula = QStringLiteral("10%"), int decimals = 2)
    {
        ItemChangeSettings s;
        s.calc.formula = formula;
        s.calc.decimals = decimals;
        s.hasSellingPrice = true;
        return s;
    }

    QStringList listedCodes() { return columnTexts(engine->MainDataSet, "CODE"); }

    // The value of a field of one unit row of an item.
    QString unitValue(const QString& code, const QString& uom, const char* field)
    {
        // The item must be located first: cdsUOM shows the units of the current item alone, so
        // looking for "PCS" before moving the master could find another item's row. Both cursors
        // stay on the rows found, and some callers use the function just for that. A failed locate
        // is recorded without stopping, so the value returned then belongs to whatever row is
        // current.
        EXPECT_TRUE(engine->MainDataSet.locate(QStringLiteral("CODE"), {Value(code)})) << code.toStdString();
        EXPECT_TRUE(engine->cdsUOM.locate(QStringLiteral("UOM"), {Value(uom)})) << uom.toStdString();
        return engine->cdsUOM.fieldByName(QString::fromLatin1(field))->asString();
    }

    // Pass the engine's customer or supplier price dataset as prices; both follow the current
    // item, hence the locate on the item first. The price cursor stays on the row with this key,
    // so a caller may read more fields of the same row straight afterwards.
    QString priceValue(DataSet& prices, const QString& code, qint64 key, const char* field)
    {
        EXPECT_TRUE(engine->MainDataSet.locate(QStringLiteral("CODE"), {Value(code)}));
        EXPECT_TRUE(prices.locate(QStringLiteral("DTLKEY"), {Value(key)})) << key;
        return prices.fieldByName(QString::fromLatin1(field))->asString();
    }

    // Leaves the item dataset on this code, which callers use to read neighbouring columns such as
    // Note_O or to look at the item's linked rows.
    QString note(const QString& code)
    {
        EXPECT_TRUE(engine->MainDataSet.locate(QStringLiteral("CODE"), {Value(code)}));
        return engine->MainDataSet.fieldByName(QStringLiteral("NOTE"))->asString();
    }
};

} // namespace

// Checks one full listing from the host's messages down to the single rows, then a narrower second
// listing on the same engine to see what is kept and what is replaced.
TEST_F(ItemEngineTest, ListingFillsTheLinkedWorkspace)
{
    engine->list(everything(), host);
    EXPECT_EQ(listedCodes(), (QStringList{"A1", "B2", "O'NEIL", "Z9"}));
    EXPECT_EQ(columnTexts(engine->MainDataSet, "Checked"), (QStringList{"T", "T", "T", "T"}));
    // The empty text at the end clears the status line when the listing is done. Losing it would
    // leave the last stage on display.
    EXPECT_EQ(host.statuses, (QStringList{"Begin Get data...", "Begin Filter Tax...", "Begin Append data...", ""}));
    ASSERT_EQ(host.elapsedTexts.size(), 1);
    EXPECT_TRUE(host.elapsedTexts[0].startsWith(QStringLiteral(" [Elapsed Time: ")));

    // Notes as stored, rich text included, also for the code with a quote.
    EXPECT_EQ(note(QStringLiteral("A1")), QStringLiteral("plain note"));
    EXPECT_EQ(note(QStringLiteral("B2")), QString::fromLatin1(kRtfNote));
    EXPECT_EQ(note(QStringLiteral("O'NEIL")), QString());
    // Still on O'NEIL from the note() call above, so this reads the stored original of the empty
    // note.
    EXPECT_EQ(engine->MainDataSet.fieldByName(QStringLiteral("Note_O"))->asString(), QString());

    // Units and prices follow the current item, with their listed values in the _O columns.
    engine->MainDataSet.locate(QStringLiteral("CODE"), {Value("A1")});
    // The linked datasets now show A1's rows and no others. Amounts read back without trailing
    // zeros, so 2.50 is compared as "2.5" and 27.00 as "27".
    EXPECT_EQ(columnTexts(engine->cdsUOM, "UOM"), (QStringList{"PCS", "BOX"}));
    EXPECT_EQ(columnTexts(engine->cdsUOM, "REFPRICE_O"), (QStringList{"2.5", "27"}));
    // BOX was given no maximum cost, and a missing amount is listed as 0 here, not as blank. A
    // discount that was not given, as for row 12 below, reads as empty text.
    EXPECT_EQ(columnTexts(engine->cdsUOM, "MAXCOST_O"), (QStringList{"2.1", "0"}));
    // The copy of the listed amount must be a decimal column too. A text or floating column could
    // make an unchanged price differ from its own original.
    EXPECT_EQ(engine->cdsUOM.fieldByName(QStringLiteral("REFPRICE_O"))->dataType(), FieldType::Fixed);
    EXPECT_EQ(columnTexts(engine->cdsCustomerPrice, "DTLKEY"), (QStringList{"11", "12"}));
    EXPECT_EQ(columnTexts(engine->cdsCustomerPrice, "StockValue_O"), (QStringList{"2.4", "26"}));
    EXPECT_EQ(columnTexts(engine->cdsCustomerPrice, "Discount_O"), (QStringList{"5%", ""}));
    EXPECT_EQ(columnTexts(engine->cdsSupplierPrice, "DTLKEY"), QStringList{"21"});
    // Moving the master by one row, to B2, has to swap the contents of the three linked datasets
    // with no further call.
    engine->MainDataSet.next();
    EXPECT_EQ(columnTexts(engine->cdsUOM, "UOM"), QStringList{"PCS"});
    EXPECT_EQ(columnTexts(engine->cdsCustomerPrice, "DTLKEY"), QStringList{"13"});
    EXPECT_TRUE(engine->cdsSupplierPrice.isEmpty());

    // A second listing keeps the columns and drops rows, marks and changes.
    engine->MainDataSet.first();
    // Unmarks A1 so that the next listing has a changed mark to discard. The second selection
    // brings in other items, B2 and Z9, whose marks must both start as T.
    engine->MainDataSet.edit();
    engine->MainDataSet.fieldByName(QStringLiteral("Checked"))->setAsString(QStringLiteral("F"));
    engine->MainDataSet.post();
    const QStringList columns = engine->cdsUOM.fieldNames();
    // Built from the defaults instead of everything(), so neither price list is asked for; that is
    // what leaves the customer prices empty below although B2 does have row 13.
    ItemSelection some;
    some.stockGroups = {true, {"VEG"}};
    engine->list(some, host);
    EXPECT_EQ(listedCodes(), (QStringList{"B2", "Z9"}));
    EXPECT_EQ(columnTexts(engine->MainDataSet, "Checked"), (QStringList{"T", "T"}));
    EXPECT_EQ(engine->cdsUOM.fieldNames(), columns);
    EXPECT_TRUE(engine->cdsCustomerPrice.isEmpty()); // price lists not asked for this time
}

// The progress window follows a listing stage by stage: what it waits for, then how many
// of each stage's rows are in. The previous workspace is let go before the server makes
// the new report, so that a listing never holds two of them.
TEST_F(ItemEngineTest, ListingReportsItsStagesAndLetsGoOfTheOldWorkspaceFirst)
{
    // The expected numbers come from the fixture's company: 4 items with their notes, 5 units (two
    // for A1 and one for each other item), 3 customer prices (11, 12, 13) and 1 supplier price
    // (21).
    engine->list(everything(), host);
    EXPECT_EQ(host.steps.begins, 1);
    EXPECT_EQ(host.steps.ends, 1);
    EXPECT_EQ(
        host.steps.captions,
        (QStringList{"Begin Get data...", "Loading items...", "Begin Filter Tax...", "Begin Append data...",
                     "Reading notes : 0 of 4", "Reading notes : 4 of 4", "Appending items : 0 of 4",
                     "Appending items : 4 of 4", "Loading units...", "Appending units : 0 of 5",
                     "Appending units : 5 of 5", "Loading customer prices...", "Appending customer prices : 0 of 3",
                     "Appending customer prices : 3 of 3", "Loading supplier prices...",
                     "Appending supplier prices : 0 of 1", "Appending supplier prices : 1 of 1"}));
    // Captions, maxima and positions are parallel lists with one entry per step. A stage whose
    // length is not known while it waits, such as "Loading units...", reports position 0 of 1; a
    // counted stage reports 0 of n and then n of n. The small company yields just these two steps
    // per stage.
    EXPECT_EQ(host.steps.maxima, (QList<double>{1, 1, 1, 1, 4, 4, 4, 4, 1, 5, 5, 1, 3, 3, 1, 1, 1}));
    EXPECT_EQ(host.steps.positions, (QList<double>{0, 0, 0, 0, 0, 4, 0, 4, 0, 0, 5, 0, 0, 3, 0, 0, 1}));

    // The rows each workspace dataset holds once the new report is made.
    struct AtTheReport : OperationHost, ProgressSink {
        // Set by the test before list() is called, because step() reads the engine's datasets
        // through it while the listing is still running.
        ItemPriceEngine* engine = nullptr;
        QList<int> rows;
        // The host serves as its own progress sink, so the step callback can look into the engine
        // directly.
        ProgressSink& progress() override { return *this; }
        void begin() override {}
        void end() override {}
        void step(const QString& caption, double, double) override
        {
            // Acts at one moment alone: when the listing announces that it loads the items, before
            // it has appended new rows. Rows counted at that point can only be left over from the
            // listing before.
            if (caption != QLatin1String("Loading items..."))
                return;
            for (DataSet* ds :
                 {&engine->MainDataSet, &engine->cdsUOM, &engine->cdsCustomerPrice, &engine->cdsSupplierPrice})
                rows.append(ds->liveRowCount());
        }
    } watch;
    // The engine still holds the four items and their rows from the listing above. If they were
    // let go later, the counts taken at "Loading items..." would be 4, 5, 3 and 1 instead of
    // zeros.
    watch.engine = engine.get();
    engine->list(everything(), watch);
    EXPECT_EQ(watch.rows, (QList<int>{0, 0, 0, 0}));
    EXPECT_EQ(listedCodes(), (QStringList{"A1", "B2", "O'NEIL", "Z9"}));
    // Counts the units of all items, not just those of the current one: 2 + 1 + 1 + 1.
    EXPECT_EQ(engine->cdsUOM.liveRowCount(), 5);
}

// Runs one selection after another on the same engine. Each listing replaces the one before, so a
// case sees nothing of its predecessor's filter.
TEST_F(ItemEngineTest, SelectionNarrowsTheListing)
{
    // The set function alters a default selection, so a case states just what it filters by. The
    // codes are expected in listing order, which is by code.
    struct Case {
        const char* name;
        std::function<void(ItemSelection&)> set;
        QStringList codes;
    };
    // A filter that is ticked with nothing picked must list nothing; reading an empty pick list as
    // "no filter" would put the whole company into the price change. That is checked for
    // categories and for taxes, while the other filters are checked with real choices.
    const Case cases[] = {
        {"stock group",
         [](ItemSelection& s) {
             s.stockGroups = {true, {"FRUIT"}};
         },
         {"A1", "O'NEIL"}},
        {"two stock groups",
         [](ItemSelection& s) {
             s.stockGroups = {true, {"FRUIT", "VEG"}};
         },
         {"A1", "B2", "O'NEIL", "Z9"}},
        {"category",
         [](ItemSelection& s) {
             s.categories = {true, {"CAT2"}};
         },
         {"B2"}},
        {"category with none picked", [](ItemSelection& s) { s.categories.ticked = true; }, {}},
        {"tax on either side, listed once",
         [](ItemSelection& s) {
             // SR is the first tax of A1 and the second of O'NEIL. Both items match, and an item
             // with a tax on each side must still come in once.
             s.taxes = {true, {"SR"}};
         },
         {"A1", "O'NEIL"}},
        {"tax ticked with nothing picked", [](ItemSelection& s) { s.taxes.ticked = true; }, {}},
        {"date range",
         [](ItemSelection& s) {
             // A null end date leaves the range open, so items created on or after 1 January 2024
             // match. A1 was created on 5 January 2024; the other items are from 2023 and earlier.
             s.selectDate = true;
             s.dateFrom = QDate(2024, 1, 1);
             s.dateTo = QDate();
         },
         {"A1"}},
        {"no stock control items", [](ItemSelection& s) { s.printStockControl = false; }, {"O'NEIL"}},
        {"no in-active items", [](ItemSelection& s) { s.printInActive = false; }, {"A1", "B2", "O'NEIL"}},
        {"only in-active items", [](ItemSelection& s) { s.printActive = false; }, {"Z9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemSelection s;
        c.set(s);
        engine->list(s, host);
        EXPECT_EQ(listedCodes(), c.codes);
    }
}

// Without a tax selection the listing takes the report's items as they come instead of
// grouping them through SQL; with every tax picked it groups them. Both must give the
// same workspace, also for codes whose order differs between UTF-8 and UTF-16 and for
// lower-case codes after upper-case ones.
TEST_F(ItemEngineTest, ListingWithoutATaxSelectionMatchesTheGroupedListing)
{
    // A company of its own with codes chosen for their sort order. It lives in this test's local
    // builder, while the server and engine of the fixture are replaced to work on it.
    CompanyBuilder codes;
    codes.profile(QStringLiteral("ACME")).tax(QStringLiteral("SR")).tax(QStringLiteral("ZR"));
    // Two of the codes sort differently by encoding. In UTF-8 the lead byte EF comes before F0; in
    // UTF-16 the F0 code becomes a surrogate pair starting at D83D, which comes before FFFD. The
    // literal of the accented code is split in two because a \x escape takes every hex digit that
    // follows it, and the C of "CLAIR" is one.
    const QStringList itemCodes{QStringLiteral("b1"),
                                QStringLiteral("B1"),
                                QString::fromUtf8("\xEF\xBF\xBDX"),
                                QString::fromUtf8("\xF0\x9F\x98\x80"),
                                QString::fromUtf8("\xC3\x89"
                                                  "CLAIR"),
                                QStringLiteral("A 1"),
                                QStringLiteral("A1")};
    for (const QString& code : itemCodes) {
        // Codes starting with A get one tax, the others two. When both taxes are picked, an item
        // with two matches on both sides, so the grouped listing has to fold it back to a single
        // row. A1 also has an empty note, so both ways must treat a missing note alike.
        codes.item(code, QStringLiteral("Item ") + code)
            .taxes(QStringLiteral("SR"), code.startsWith(QLatin1Char('A')) ? QString() : QStringLiteral("ZR"))
            .unit(QStringLiteral("PCS"), "1", "2.00", "1.00")
            .note(code == QLatin1String("A1") ? QString() : QStringLiteral("note of ") + code);
    }
    // The engine is dropped before the server it was connected to, and both before their
    // replacements are made.
    engine.reset();
    server.reset();
    server = std::make_unique<ScopedBizApp>(codes.build());
    engine = std::make_unique<ItemPriceEngine>(server->create());

    // Saves the item and unit datasets as indented XML and joins them into one text, so one
    // comparison takes in row order, columns and values together. The indented form keeps the
    // difference readable when the comparison fails.
    auto workspace = [&] {
        QByteArray all;
        for (DataSet* ds : {&engine->MainDataSet, &engine->cdsUOM})
            all += saveToPacket(*ds, PacketFormat::XmlIndented);
        return all.toStdString();
    };
    ItemSelection asReported = everything();
    engine->list(asReported, host);
    const std::string fast = workspace();
    // Equality of the two workspaces alone would also hold if both had lost the same item, so the
    // number of codes is checked against the company as well.
    EXPECT_EQ(listedCodes().size(), itemCodes.size());
    // Each item has SR, so picking both taxes filters nothing out. The selection changes the way
    // the listing is made but not its expected result.
    ItemSelection grouped = everything();
    grouped.taxes = {true, {"SR", "ZR"}};
    engine->list(grouped, host);
    EXPECT_EQ(workspace(), fast);
}

// A price tag filters price rows, not items. Of A1's two rows, 11 carries RETAIL and stays, while
// 12 belongs to a company and has no tag, so it is left out.
TEST_F(ItemEngineTest, PriceTagSelectionLimitsThePriceRows)
{
    ItemSelection s = everything();
    s.customerPriceTags = {true, {"RETAIL"}};
    engine->list(s, host);
    engine->MainDataSet.first();
    EXPECT_EQ(columnTexts(engine->cdsCustomerPrice, "DTLKEY"), QStringList{"11"});
}

// Takes A1's PCS row and its price rows 11 and 21 through each combination of ticked fields at
// +10%, and compares the six unit amounts and both prices, so a field that changes without being
// ticked shows up too.
TEST_F(ItemEngineTest, EveryFieldRuleWithAndWithoutTheReferenceCost)
{
    // The set function starts from settings(), which has the reference price ticked; cases about
    // other fields first untick it.
    struct Case {
        const char* name;
        std::function<void(ItemChangeSettings&)> set;
        // Expected A1 PCS: RefPrice, RefCost, MinPrice, MaxPrice, MinCost, MaxCost; customer 11; supplier 21
        QStringList unit;
        QString customer;
        QString supplier;
    };
    // Worked amounts for +10%: 2.50 gives 2.75, cost 1.80 gives 1.98, customer price 2.40 gives
    // 2.64, supplier price 19.50 gives 21.45. Where a case does not tick a field, the listed
    // amount is repeated.
    const Case cases[] = {
        {"reference price only", [](ItemChangeSettings&) {}, {"2.75", "1.8", "2", "3", "1.5", "2.1"}, "2.4", "19.5"},
        {"every unit field",
         [](ItemChangeSettings& s) {
             s.fields.set(PriceFieldId::RefCost);
             s.fields.set(PriceFieldId::MinPrice);
             s.fields.set(PriceFieldId::MaxPrice);
             s.fields.set(PriceFieldId::MinCost);
             s.fields.set(PriceFieldId::MaxCost);
         },
         {"2.75", "1.98", "2.2", "3.3", "1.65", "2.31"},
         "2.4",
         "19.5"},
        {"prices based on the reference cost",
         [](ItemChangeSettings& s) {
             // With baseRefCost the ticked prices start from the unit's cost instead of from their
             // own old amounts, so reference, minimum and maximum price all land on 1.80 + 10% =
             // 1.98. The costs are not ticked and stay.
             s.fields.set(PriceFieldId::MinPrice);
             s.fields.set(PriceFieldId::MaxPrice);
             s.baseRefCost = true;
         },
         {"1.98", "1.8", "1.98", "1.98", "1.5", "2.1"},
         "2.4",
         "19.5"},
        {"customer price on the new reference cost",
         [](ItemChangeSettings& s) {
             // The unit's cost has to be changed before the customer price that is based on it.
             // The price is then raised from 1.98, not from the listed 1.80, which would have
             // given 1.98 again.
             s.fields.set(PriceFieldId::RefPrice, false);
             s.fields.set(PriceFieldId::RefCost);
             s.fields.set(PriceFieldId::CustPrice);
             s.baseRefCost = true;
         },
         {"2.5", "1.98", "2", "3", "1.5", "2.1"},
         "2.18",
         "19.5"}, // 1.98 + 10% = 2.178
        {"customer price on its own",
         [](ItemChangeSettings& s) {
             s.fields.set(PriceFieldId::RefPrice, false);
             s.fields.set(PriceFieldId::CustPrice);
         },
         {"2.5", "1.8", "2", "3", "1.5", "2.1"},
         "2.64",
         "19.5"},
        {"supplier price",
         [](ItemChangeSettings& s) {
             // The supplier price moves although settings() does not set hasPurchasePrice. The
             // field's own tick decides here; the supplier rows are present because the listing
             // asked for them.
             s.fields.set(PriceFieldId::RefPrice, false);
             s.fields.set(PriceFieldId::SuppPrice);
         },
         {"2.5", "1.8", "2", "3", "1.5", "2.1"},
         "2.4",
         "21.45"},
        {"supplier discount without supplier price changes nothing",
         [](ItemChangeSettings& s) {
             s.fields.set(PriceFieldId::RefPrice, false);
             s.fields.set(PriceFieldId::SuppDisc);
             s.disc = QStringLiteral("9%");
         },
         {"2.5", "1.8", "2", "3", "1.5", "2.1"},
         "2.4",
         "19.5"},
    };
    const char* unitFields[] = {"RefPrice", "RefCost", "MinPrice", "MaxPrice", "MinCost", "MaxCost"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new listing for each case brings back the listed amounts and untick-free rows, so that
        // a case's result cannot depend on the one before.
        engine->list(everything(), host);
        ItemChangeSettings s = settings();
        c.set(s);
        engine->change(s, host);
        QStringList unit;
        for (const char* f : unitFields)
            unit.append(unitValue(QStringLiteral("A1"), QStringLiteral("PCS"), f));
        EXPECT_EQ(unit, c.unit);
        EXPECT_EQ(priceValue(engine->cdsCustomerPrice, QStringLiteral("A1"), 11, "StockValue"), c.customer);
        EXPECT_EQ(priceValue(engine->cdsSupplierPrice, QStringLiteral("A1"), 21, "StockValue"), c.supplier);
        // The original stays at the listed amount whatever the run did. Later runs and the
        // posting's check for changes depend on it.
        EXPECT_EQ(unitValue(QStringLiteral("A1"), QStringLiteral("PCS"), "RefPrice_O"), QStringLiteral("2.5"));
    }
}

// Discounts and dates are written as given, with no formula applied, and price, discount and dates
// of a row are ticked independently of one another.
TEST_F(ItemEngineTest, DiscountsAndDatesGoToThePriceRows)
{
    engine->list(everything(), host);
    ItemChangeSettings s = settings();
    s.fields.set(PriceFieldId::RefPrice, false);
    s.fields.set(PriceFieldId::CustDisc);
    s.fields.set(PriceFieldId::CustDateFrom);
    s.fields.set(PriceFieldId::CustDateTo);
    s.fields.set(PriceFieldId::SuppPrice);
    s.fields.set(PriceFieldId::SuppDisc);
    s.fields.set(PriceFieldId::SuppDateTo);
    s.disc = QStringLiteral("3%+2%");
    // With "Date To" ticked and no date given, the run writes a blank end date. That differs from
    // an unticked box, which leaves the column alone.
    s.dateFrom = QDate(2025, 1, 1); // the end date editor stays empty
    engine->change(s, host);
    EXPECT_EQ(priceValue(engine->cdsCustomerPrice, QStringLiteral("A1"), 12, "Discount"), QStringLiteral("3%+2%"));
    EXPECT_EQ(priceValue(engine->cdsCustomerPrice, QStringLiteral("A1"), 12, "DateFrom"), QStringLiteral("01/01/2025"));
    // Reads the customer row that the priceValue call just before left current, here row 12.
    EXPECT_TRUE(engine->cdsCustomerPrice.fieldByName(QStringLiteral("DateTo"))->isNull());
    // The customer price itself was not ticked, so a run that changes the row's discount and dates
    // must leave its amount at 26.
    EXPECT_EQ(priceValue(engine->cdsCustomerPrice, QStringLiteral("A1"), 12, "StockValue"), QStringLiteral("26"));
    EXPECT_EQ(priceValue(engine->cdsSupplierPrice, QStringLiteral("A1"), 21, "Discount"), QStringLiteral("3%+2%"));
    EXPECT_EQ(priceValue(engine->cdsSupplierPrice, QStringLiteral("A1"), 21, "StockValue"), QStringLiteral("21.45"));
    EXPECT_TRUE(engine->cdsSupplierPrice.fieldByName(QStringLiteral("DateFrom"))->isNull()); // box not ticked
    EXPECT_EQ(unitValue(QStringLiteral("A1"), QStringLiteral("PCS"), "RefPrice"), QStringLiteral("2.5"));

    // The Step 1 box "Customer Price" unticked: the customer rows are left alone.
    engine->list(everything(), host);
    // The settings are otherwise those of the run above and the listing still loads the customer
    // rows, so the empty discount of row 12 is due to this flag alone.
    s.hasSellingPrice = false;
    engine->change(s, host);
    EXPECT_EQ(priceValue(engine->cdsCustomerPrice, QStringLiteral("A1"), 12, "Discount"), QString());
}

// Limits a run to the units with a given name or rate and, for prices, to the rows in such a unit.
// With +10%, BOX goes from 27 to 29.7 and customer row 12 from 26 to 28.6, while the PCS amounts
// stay, or the other way round.
TEST_F(ItemEngineTest, UpdateOnlyWithAUnitOrARate)
{
    struct Case {
        const char* type;
        const char* value;
        QStringList a1Units;  // RefPrice of PCS, BOX
        QStringList a1Prices; // customer 11 (PCS), 12 (BOX)
    };
    // "12" and "12.000" must select the same unit, since the rate is compared as a number and not
    // as text. A rate that no unit has changes nothing and raises no error.
    const Case cases[] = {
        {"UOM", "PCS", {"2.75", "27"}, {"2.64", "26"}},   {"UOM", "BOX", {"2.5", "29.7"}, {"2.4", "28.6"}},
        {"RATE", "12", {"2.5", "29.7"}, {"2.4", "28.6"}}, {"RATE", "12.000", {"2.5", "29.7"}, {"2.4", "28.6"}},
        {"RATE", "7", {"2.5", "27"}, {"2.4", "26"}}, // no unit of that rate: nothing passes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value);
        engine->list(everything(), host);
        ItemChangeSettings s = settings();
        s.fields.set(PriceFieldId::CustPrice);
        s.updateBy = true;
        s.upType = QString::fromLatin1(c.type);
        s.upValue = QString::fromLatin1(c.value);
        engine->change(s, host);
        EXPECT_EQ((QStringList{unitValue(QStringLiteral("A1"), QStringLiteral("PCS"), "RefPrice"),
                               unitValue(QStringLiteral("A1"), QStringLiteral("BOX"), "RefPrice")}),
                  c.a1Units);
        EXPECT_EQ((QStringList{priceValue(engine->cdsCustomerPrice, QStringLiteral("A1"), 11, "StockValue"),
                               priceValue(engine->cdsCustomerPrice, QStringLiteral("A1"), 12, "StockValue")}),
                  c.a1Prices);
        // The run narrows the datasets by filters while it works. Left in place they would hide
        // rows from the user and from the next run.
        EXPECT_FALSE(engine->cdsUOM.filtered());
        EXPECT_FALSE(engine->cdsCustomerPrice.filtered());
    }
}

// The rate is typed by the user, so it must be read as a number before it takes part in any
// filter. The listed prices are checked after each attempt to show that the run stopped before its
// first change.
TEST_F(ItemEngineTest, ARateThatIsNoNumberStopsTheRunBeforeAnythingChanges)
{
    engine->list(everything(), host);
    ItemChangeSettings s = settings();
    s.updateBy = true;
    s.upType = QStringLiteral("RATE");
    // The first text begins with a digit and would form a valid condition matching far more than
    // one rate if it were put into a filter as it is. The second is no number at all, and the
    // empty one must not be taken as zero or as "any rate".
    for (const char* bad : {"1 OR Code<>''", "abc", ""}) {
        s.upValue = QString::fromLatin1(bad);
        try {
            engine->change(s, host);
            // FAIL leaves the test function here, so a value wrongly accepted ends the test and
            // does not reach the checks below with changed data.
            FAIL() << bad;
        } catch (const ChangeRunError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("is not a valid rate"))) << e.what();
        }
        EXPECT_EQ(unitValue(QStringLiteral("A1"), QStringLiteral("PCS"), "RefPrice"), QStringLiteral("2.5"));
        EXPECT_EQ(unitValue(QStringLiteral("B2"), QStringLiteral("PCS"), "RefPrice"), QStringLiteral("1"));
    }
    // With updateBy on, a missing type is an error as well. Treating it as "no limit" would change
    // every unit when the user meant to change some.
    s.upType.clear();
    EXPECT_THROW(engine->change(s, host), ChangeRunError); // no type chosen
}

TEST_F(ItemEngineTest, AFailingRunRemovesEveryFilterItSet)
{
    engine->list(everything(), host);
    host.steps = {}; // the listing's own progress is another test's
    // The space before the percent sign makes the formula invalid. The limits by unit and the
    // ticked customer price are there so that the run has item, unit and price filters to clean up
    // when the error passes through it.
    ItemChangeSettings s = settings(QStringLiteral("10 %"));
    s.updateBy = true;
    s.upType = QStringLiteral("UOM");
    s.upValue = QStringLiteral("PCS");
    s.fields.set(PriceFieldId::CustPrice);
    EXPECT_THROW(engine->change(s, host), FormulaError);
    EXPECT_FALSE(engine->MainDataSet.filtered());
    EXPECT_FALSE(engine->cdsUOM.filtered());
    EXPECT_FALSE(engine->cdsCustomerPrice.filtered());
    EXPECT_EQ(host.steps.ends, 1); // the progress window is hidden again
    // One elapsed text comes from the listing and one from the failed run: the time is reported on
    // the way out of a run even when it ends in an error.
    EXPECT_EQ(host.elapsedTexts.size(), 2);
    engine->MainDataSet.first();
    // Both of A1's units are back in view. With the unit filter for PCS still on, there would be
    // one.
    EXPECT_EQ(engine->cdsUOM.recordCount(), 2);
}

TEST_F(ItemEngineTest, BaseOnRefCostKeepsAPriceWithoutItsUnitAndSaysHowMany)
{
    engine->list(everything(), host);
    // The server keeps price rows to the item's units; in the workspace a unit row can go.
    unitValue(QStringLiteral("B2"), QStringLiteral("PCS"), "UOM");
    // Removes B2's single unit row, on which the unitValue call just before left the cursor. Price
    // row 13 then refers to a unit that the workspace no longer has, so there is no cost to base
    // it on.
    engine->cdsUOM.deleteRecord();
    ItemChangeSettings s = settings();
    s.fields.set(PriceFieldId::CustPrice);
    s.baseRefCost = true;
    s.updateNote = true;
    // The return value counts the customer price rows that kept their price for want of a unit;
    // here that is row 13. The run goes on with the other rows and does not fail.
    EXPECT_EQ(engine->change(s, host), 1);
    EXPECT_EQ(priceValue(engine->cdsCustomerPrice, QStringLiteral("B2"), 13, "StockValue"), QStringLiteral("50"));
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].startsWith(QStringLiteral("1 customer price row(s) kept their price")))
        << host.messages[0].toStdString();
    // A price that was kept must not be recorded as a change, so no customer price line may turn
    // up in B2's note even with history on.
    EXPECT_FALSE(note(QStringLiteral("B2")).contains(QStringLiteral("Cust. Price")));
    EXPECT_EQ(priceValue(engine->cdsCustomerPrice, QStringLiteral("A1"), 12, "StockValue"),
              QStringLiteral("22")); // BOX cost 20
}

// Compares whole history lines, then runs the same change twice more. Since each run starts from
// the listed values, repeating it neither raises prices further nor adds to the note.
TEST_F(ItemEngineTest, HistoryLinesAreFixedWidthAndRepeatRunsConverge)
{
    engine->list(everything(), host);
    ItemChangeSettings s = settings();
    s.fields.set(PriceFieldId::RefCost);
    s.fields.set(PriceFieldId::CustPrice);
    s.fields.set(PriceFieldId::CustDateTo);
    s.updateNote = true;
    engine->change(s, host);
    const QString a1 = note(QStringLiteral("A1"));
    const QStringList lines = a1.split(QStringLiteral("\r\n"));
    ASSERT_TRUE(a1.endsWith(QStringLiteral("\r\n")));
    // Splitting text that ends in CRLF leaves an empty last part, hence the final 1: the count is
    // 1 + 4 + 4 + 1 = 10.
    ASSERT_EQ(lines.size(), 1 + 4 + 4 + 1); // old note, 2 units x 2 fields, 2 prices x 2 fields, trailing
    EXPECT_EQ(lines[0], QStringLiteral("plain note"));
    // The second space at the end belongs to the layout: the date part takes 30 columns, and the
    // segments after it take 50 each.
    const QString date = QStringLiteral("Date: 13/12/2024 05:05:09 PM  ");
    // Cuts as well as pads, since the last argument lets leftJustified truncate text that is
    // longer than the width.
    auto pad = [](const QString& t, int w) { return t.leftJustified(w, QLatin1Char(' '), true); };
    EXPECT_EQ(lines[1], date + pad(QStringLiteral("Old Ref. Price: 2.5"), 50) +
                            pad(QStringLiteral("New Ref. Price: 2.75"), 50) + pad(QStringLiteral("UOM: PCS"), 50));
    EXPECT_EQ(lines[2], date + pad(QStringLiteral("Old Ref. Cost: 1.8"), 50) +
                            pad(QStringLiteral("New Ref. Cost: 1.98"), 50) + pad(QStringLiteral("UOM: PCS"), 50));
    // 30 for the date and three segments of 50 for old value, new value and unit. Price rows have
    // a fourth segment for the company, which makes 230.
    EXPECT_EQ(lines[1].size(), 180);
    EXPECT_EQ(lines[5], date + pad(QStringLiteral("Old Cust. Price: 2.4"), 50) +
                            pad(QStringLiteral("New Cust. Price: 2.64"), 50) + pad(QStringLiteral("UOM: PCS"), 50) +
                            pad(QStringLiteral("Company: "), 50));
    // "Date To" is ticked without a date, and the row had none before. The line is still written,
    // with both sides blank, because lines follow the ticked fields and not whether a value moved.
    EXPECT_EQ(lines[6], date + pad(QStringLiteral("Old Cust. Date To: "), 50) +
                            pad(QStringLiteral("New Cust. Date To: "), 50) + pad(QStringLiteral("UOM: PCS"), 50) +
                            pad(QStringLiteral("Company: "), 50));
    EXPECT_EQ(lines[7].size(), 230);
    EXPECT_EQ(lines[7].right(50), pad(QStringLiteral("Company: C2"), 50));

    // The rich-text note turns into plain text followed by the new lines.
    const QStringList b2 = note(QStringLiteral("B2")).split(QStringLiteral("\r\n"));
    // The rich note must be made plain before text lines can follow it; lines added after the
    // closing brace would lie outside the document.
    EXPECT_EQ(b2.mid(0, 2), (QStringList{"Old rich note", "Second line"}));
    // An item with an empty note gets the lines alone.
    EXPECT_TRUE(note(QStringLiteral("O'NEIL")).startsWith(QStringLiteral("Date: ")));

    // Running again gives the same values and the same number of lines.
    engine->change(s, host);
    // Had the second run started from the result of the first, the cost would be 1.98 + 10% = 2.18
    // and the note would have eight more lines. Both stay as they were.
    EXPECT_EQ(note(QStringLiteral("A1")), a1);
    EXPECT_EQ(unitValue(QStringLiteral("A1"), QStringLiteral("PCS"), "RefCost"), QStringLiteral("1.98"));

    // Without "Record Change History" the note keeps what the last run left.
    s.updateNote = false;
    // Starts again from the listed cost: 1.80 + 20% = 2.16. With history off the note is not
    // touched, so it still tells of the 10% run although the prices have moved on.
    s.calc.formula = QStringLiteral("20%");
    engine->change(s, host);
    EXPECT_EQ(note(QStringLiteral("A1")), a1);
    EXPECT_EQ(unitValue(QStringLiteral("A1"), QStringLiteral("PCS"), "RefCost"), QStringLiteral("2.16"));
}

// Unmarks B2 and checks that the run passes over it in both the prices and the progress count.
// Being inactive does not keep Z9 out: its mark decides, and 9.00 becomes 9.9.
TEST_F(ItemEngineTest, OnlyMarkedItemsChangeAndTheProgressFollowsThem)
{
    engine->list(everything(), host);
    engine->MainDataSet.locate(QStringLiteral("CODE"), {Value("B2")});
    engine->MainDataSet.edit();
    engine->MainDataSet.fieldByName(QStringLiteral("Checked"))->setAsString(QStringLiteral("F"));
    engine->MainDataSet.post();
    host.steps = {}; // the listing's own progress is another test's
    engine->change(settings(), host);
    EXPECT_EQ(unitValue(QStringLiteral("B2"), QStringLiteral("PCS"), "RefPrice"), QStringLiteral("1"));
    EXPECT_EQ(unitValue(QStringLiteral("Z9"), QStringLiteral("PCS"), "RefPrice"), QStringLiteral("9.9"));
    EXPECT_EQ(host.steps.captions,
              (QStringList{"Updating ItemCode : A1", "Updating ItemCode : O'NEIL", "Updating ItemCode : Z9"}));
    // The maximum is the number of marked items, 3 and not 4, and positions count up to it.
    // Counting all listed items would leave the progress short of its end.
    EXPECT_EQ(host.steps.maxima, (QList<double>{3, 3, 3}));
    EXPECT_EQ(host.steps.positions, (QList<double>{1, 2, 3}));
    // The run filters the items down to the marked ones; afterwards all four must be visible
    // again, B2 included.
    EXPECT_FALSE(engine->MainDataSet.filtered());
    EXPECT_EQ(engine->MainDataSet.recordCount(), 4);
}

// Follows a change into the server and back: change, an edit by hand, posting, a look at the
// stored price by SQL, and a new listing.
TEST_F(ItemEngineTest, PostingWritesTheTickedFieldsAndNotes)
{
    engine->list(everything(), host);
    ItemChangeSettings s = settings();
    s.fields.set(PriceFieldId::RefCost);
    s.fields.set(PriceFieldId::CustPrice);
    s.fields.set(PriceFieldId::CustDisc);
    s.fields.set(PriceFieldId::SuppPrice);
    s.disc = QStringLiteral("7%");
    s.updateNote = true;
    engine->change(s, host);
    // By hand in the grid: a minimum price typed for A1 PCS, posted only when its box is ticked.
    unitValue(QStringLiteral("A1"), QStringLiteral("PCS"), "MinPrice");
    // Edits the PCS row of A1, where the unitValue call above left the cursor. This run does not
    // tick the minimum price, so 2.22 must stay in the workspace and never reach the server.
    engine->cdsUOM.edit();
    engine->cdsUOM.fieldByName(QStringLiteral("MinPrice"))->setAsString(QStringLiteral("2.22"));
    engine->cdsUOM.post();
    // The 21 values are 10 for A1 (two prices, two costs, two customer prices, two discounts, one
    // supplier price, the note), 5 for B2 (price, cost, customer price, discount, note), and 3
    // each for O'NEIL and Z9 (price, cost, note).
    engine->post(s, host);
    // Per item: two reference prices and costs, two customer prices and discounts, a
    // supplier price and the note for A1; the units and notes of the others.
    EXPECT_EQ(host.messages, QStringList{"Record Successfully Updated\n\n4 item(s) and 21 value(s) written; 0 "
                                         "item(s) and 0 value(s) skipped."});

    const QString path = company.path();
    // The stored decimal may come back with or without trailing zeros. The expected text is cut to
    // the length of what the query returned, so both "2.75" and "2.75000000" pass.
    EXPECT_EQ(
        queryValue(path, QStringLiteral("SELECT U.RefPrice FROM ST_ITEM_UOM U JOIN ST_ITEM I ON I.DocKey=U.DocKey "
                                        "WHERE I.Code='A1' AND U.UOM='PCS'")),
        QStringLiteral("2.75000000")
            .left(queryValue(path, QStringLiteral("SELECT U.RefPrice FROM ST_ITEM_UOM U JOIN ST_ITEM I "
                                                  "ON I.DocKey=U.DocKey WHERE I.Code='A1' AND U.UOM='PCS'"))
                      .size()));
    // A second listing reads back what was posted.
    engine->list(everything(), host);
    // A new listing drops the workspace, including the minimum price typed by hand, so these
    // values can have come from nowhere but the server.
    EXPECT_EQ(unitValue(QStringLiteral("A1"), QStringLiteral("PCS"), "RefPrice"), QStringLiteral("2.75"));
    EXPECT_EQ(unitValue(QStringLiteral("A1"), QStringLiteral("BOX"), "RefCost"), QStringLiteral("22"));
    EXPECT_EQ(unitValue(QStringLiteral("A1"), QStringLiteral("PCS"), "MinPrice"),
              QStringLiteral("2")); // box not ticked
    EXPECT_EQ(priceValue(engine->cdsCustomerPrice, QStringLiteral("A1"), 12, "StockValue"), QStringLiteral("28.6"));
    EXPECT_EQ(priceValue(engine->cdsCustomerPrice, QStringLiteral("A1"), 12, "Discount"), QStringLiteral("7%"));
    EXPECT_EQ(priceValue(engine->cdsSupplierPrice, QStringLiteral("A1"), 21, "StockValue"), QStringLiteral("21.45"));
    EXPECT_EQ(unitValue(QStringLiteral("O'NEIL"), QStringLiteral("PCS"), "RefPrice"), QStringLiteral("5.5"));
    const QString a1 = note(QStringLiteral("A1"));
    EXPECT_TRUE(a1.startsWith(QStringLiteral("plain note\r\nDate: 13/12/2024 05:05:09 PM"))) << a1.toStdString();
    EXPECT_TRUE(note(QStringLiteral("B2")).startsWith(QStringLiteral("Old rich note\r\nSecond line\r\nDate:")));
}

// Two separate troubles in one test. Items and rows deleted since the listing are skipped and
// counted, and the run goes on; a save that the server refuses ends the run, with the items saved
// before it left as they are.
TEST_F(ItemEngineTest, PostingSkipsVanishedItemsAndRowsAndStopsAtAFailedSave)
{
    engine->list(everything(), host);
    ItemChangeSettings s = settings();
    s.fields.set(PriceFieldId::CustPrice);
    engine->change(s, host);
    {
        // Works on the company file behind the engine's back. The inner scope closes this
        // connection before the posting starts, so it cannot stand in the way of the saves.
        refserver::Connection admin(company.path(), refserver::Connection::Mode::ReadWrite);
        admin.exec("DELETE FROM ST_ITEM WHERE Code = 'B2'");
        admin.exec("DELETE FROM ST_ITEM_PRICE WHERE DtlKey = 11");
    }
    // Written: A1's two reference prices and customer row 12, and one reference price each for
    // O'NEIL and Z9, which makes 5. Skipped: B2's reference price and customer price, 2. Row 11 is
    // in neither count, since its item was still saved.
    engine->post(s, host);
    // B2's unit and customer prices are skipped; A1's row 11 is passed over.
    EXPECT_EQ(host.messages, QStringList{"Record Successfully Updated\n\n3 item(s) and 5 value(s) written; 1 "
                                         "item(s) and 2 value(s) skipped."});
    EXPECT_EQ(queryValue(company.path(), QStringLiteral("SELECT COUNT(*) FROM ST_ITEM WHERE Code='B2'")),
              QStringLiteral("0"));
    EXPECT_EQ(
        queryValue(company.path(), QStringLiteral("SELECT StockValue FROM ST_ITEM_PRICE WHERE DtlKey=12")).left(5),
        QStringLiteral("28.6"));

    // A save the server refuses stops the run; the items before it stay saved.
    {
        refserver::Connection admin(company.path(), refserver::Connection::Mode::ReadWrite);
        // Makes any update of O'NEIL's units abort. Items are saved in code order with B2 gone, so
        // A1 is saved before the refusal and Z9 would have come after it.
        admin.exec(
            "CREATE TRIGGER NO_QUOTES BEFORE UPDATE ON ST_ITEM_UOM WHEN NEW.DocKey = "
            "(SELECT DocKey FROM ST_ITEM WHERE Code = 'O''NEIL') BEGIN SELECT RAISE(ABORT, 'item is locked'); END");
    }
    host.messages.clear();
    engine->list(everything(), host); // the first posting changed the listed values
    s.calc.formula = QStringLiteral("50%");
    engine->change(s, host);
    // The server's own message must reach the caller inside the error, so that the user learns why
    // the run stopped.
    try {
        engine->post(s, host);
        FAIL() << "saved";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("item is locked"))) << e.what();
    }
    // No success message may appear after a stopped run, and the filter on marked items has to be
    // gone even though the posting left through an exception.
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_FALSE(engine->MainDataSet.filtered());
    engine->list(everything(), host);
    // 2.75 x 1.5 = 4.125, rounded to two decimals as 4.13. The save before the refusal has held.
    EXPECT_EQ(unitValue(QStringLiteral("A1"), QStringLiteral("PCS"), "RefPrice"),
              QStringLiteral("4.13")); // 2.75 listed, +50%
    // The locked item and the one after it keep what the first posting gave them.
    EXPECT_EQ(unitValue(QStringLiteral("O'NEIL"), QStringLiteral("PCS"), "RefPrice"), QStringLiteral("5.5"));
    EXPECT_EQ(unitValue(QStringLiteral("Z9"), QStringLiteral("PCS"), "RefPrice"), QStringLiteral("9.9"));
}

namespace {

// Marks exactly these items of an engine's workspace.
void markOnly(ItemPriceEngine& engine, const QStringList& codes)
{
    DataSet& main = engine.MainDataSet;
    // Walks the whole item dataset, so it expects no filter to be on, and leaves the cursor past
    // the last row. Callers that need a certain item must locate it afterwards. Each row is edited
    // and posted on its own, and rows not named are actively unmarked.
    for (main.first(); !main.eof(); main.next()) {
        main.edit();
        main.fieldByName(QStringLiteral("Checked"))
            ->setAsString(codes.contains(main.fieldByName(QStringLiteral("CODE"))->asString()) ? QStringLiteral("T")
                                                                                               : QStringLiteral("F"));
        main.post();
    }
}

} // namespace

// Two runs on one company, the second started before the first posted: the second must
// not overwrite what the first saved in between.
TEST_F(ItemEngineTest, PostingLeavesItemsChangedOnTheServerSinceTheListing)
{
    // A second engine with its own application object stands for the second program. Both must
    // list before either posts, so that both hold the same originals.
    ItemPriceEngine other(server->create());
    RecordingHost otherHost;
    engine->list(everything(), host);
    other.list(everything(), otherHost);

    ItemChangeSettings five = settings(QStringLiteral("5%"));
    five.updateNote = true;
    // The other run posts just two of the four items; the two left over show that a conflict on
    // some items does not stop the rest.
    markOnly(other, {QStringLiteral("A1"), QStringLiteral("O'NEIL")});
    other.change(five, otherHost);
    EXPECT_TRUE(other.post(five, otherHost).isEmpty());

    ItemChangeSettings ten = settings();
    ten.updateNote = true;
    engine->change(ten, host);
    const QStringList changed{QStringLiteral("A1"), QStringLiteral("O'NEIL")};
    // post() returns the codes of the items it left because the server no longer holds what was
    // listed. An empty list, as for the other run, means that there was no such item.
    EXPECT_EQ(engine->post(ten, host), changed);
    // Written are price and note of B2 and of Z9, 4 values. Skipped are A1's two prices and note
    // and O'NEIL's price and note, 5 values.
    EXPECT_EQ(host.messages, QStringList{"2 item(s) were not saved: they were changed on the server since they were "
                                         "listed: A1, O'NEIL; list them again.\n\n2 item(s) and 4 value(s) written; "
                                         "2 item(s) and 5 value(s) skipped."});
    // Posting the same workspace again saves what is already saved and still leaves the two.
    host.messages.clear();
    // B2 and Z9 now differ from their listed values too, but they hold exactly what this run
    // writes, so they do not count as changed. A1 and O'NEIL hold the other run's values and are
    // still refused.
    EXPECT_EQ(engine->post(ten, host), changed);
    EXPECT_EQ(host.messages.size(), 1);

    engine->list(everything(), host);
    // The other run's prices and history lines stand; the items it left have this run's.
    EXPECT_EQ(unitValue(QStringLiteral("A1"), QStringLiteral("PCS"), "RefPrice"), QStringLiteral("2.63"));
    EXPECT_TRUE(note(QStringLiteral("A1")).contains(QStringLiteral("New Ref. Price: 2.63")))
        << note(QStringLiteral("A1")).toStdString();
    EXPECT_FALSE(note(QStringLiteral("A1")).contains(QStringLiteral("New Ref. Price: 2.75")));
    EXPECT_EQ(unitValue(QStringLiteral("O'NEIL"), QStringLiteral("PCS"), "RefPrice"), QStringLiteral("5.25"));
    EXPECT_EQ(unitValue(QStringLiteral("B2"), QStringLiteral("PCS"), "RefPrice"), QStringLiteral("1.1"));
    EXPECT_TRUE(note(QStringLiteral("B2")).contains(QStringLiteral("New Ref. Price: 1.1")));
    EXPECT_EQ(unitValue(QStringLiteral("Z9"), QStringLiteral("PCS"), "RefPrice"), QStringLiteral("9.9"));
}

namespace {

// The real server, with a moment to act before each call: another user working at
// exactly that point of a posting run. Objects it hands out are interposed the same way.
class Interposer : public Dispatch {
public:
    using Before = std::function<void(const QString& name, Kind kind)>;
    // The callback is passed on to each wrapper made for a returned object, so one counter held by
    // the caller sees the calls on all of them.
    Interposer(DispatchPtr real, Before before) : m_real(std::move(real)), m_before(std::move(before)) {}
    QString className() const override { return m_real->className(); }
    Variant invoke(const QString& name, Kind kind, const VariantList& args) override
    {
        // Runs before the real call, so whatever the callback does on the server is already in
        // place when the call itself arrives there.
        m_before(name, kind);
        const Variant result = m_real->invoke(name, kind, args);
        // Objects such as the item or its datasets come back from calls on the application.
        // Without wrapping them too, a Save on an item would go to the real object and the
        // callback would miss it. Results that are no objects pass through as they are.
        return result.isObject() ? Variant(DispatchPtr(std::make_shared<Interposer>(result.toObject(), m_before)))
                                 : result;
    }

private:
    DispatchPtr m_real;
    Before m_before;
};

// Another user saves a new reference price for an item's first unit.
void saveRefPrice(const Variant& app, const QString& code, double price)
{
    // Takes the same route as a user's program: find the business object, look up the item's key
    // by code, open the item with that key, edit, change the unit row, save.
    const Variant item =
        app.get(QStringLiteral("BizObjects")).call(QStringLiteral("Find"), {QStringLiteral("ST_ITEM")});
    const Variant key = item.call(QStringLiteral("FindKeyByRef"), {QStringLiteral("Code"), code});
    // The key has to be in the DocKey parameter before Open, which decides from it which item is
    // loaded.
    item.get(QStringLiteral("Params"))
        .call(QStringLiteral("Find"), {QStringLiteral("DocKey")})
        .put(QStringLiteral("Value"), key);
    // Nothing moves the unit cursor after Open, which is why it is the first unit that gets the
    // price.
    item.call(QStringLiteral("Open"));
    item.call(QStringLiteral("Edit"));
    const Variant units = item.get(QStringLiteral("DataSets")).call(QStringLiteral("Find"), {QStringLiteral("cdsUOM")});
    units.call(QStringLiteral("Edit"));
    units.call(QStringLiteral("FindField"), {QStringLiteral("RefPrice")}).put(QStringLiteral("Value"), price);
    // The unit row must be posted to its dataset before Save is called on the item; the two steps
    // are separate, and Save is the one that sends the item to the server.
    units.call(QStringLiteral("Post"));
    item.call(QStringLiteral("Save"));
}

} // namespace

// Someone saves an item between this run's Open and Save of it: the server refuses the
// second save, and the item counts as changed since the listing; the run goes on.
TEST_F(ItemEngineTest, ASaveRefusedForSomeoneElsesSaveCountsAsAChange)
{
    // Counts the attempts to save made through the interposed engine, whether or not the server
    // accepts them.
    int saves = 0;
    // The counter stands last in the condition, so it goes up for calls of Save and nothing else.
    // The other user's save goes to an application taken straight from the server, not through the
    // wrapper, so it neither counts nor calls this function again.
    const Interposer::Before meanwhile = [&](const QString& name, Dispatch::Kind kind) {
        if (kind == Dispatch::Kind::Method && name.compare(QLatin1String("Save"), Qt::CaseInsensitive) == 0 &&
            ++saves == 2) // B2, the second marked item
            saveRefPrice(server->create(), QStringLiteral("B2"), 7);
    };
    ItemPriceEngine interposed(
        Variant(DispatchPtr(std::make_shared<Interposer>(server->create().toObject(), meanwhile))));
    interposed.list(everything(), host);
    const ItemChangeSettings s = settings();
    interposed.change(s, host);
    EXPECT_EQ(interposed.post(s, host), QStringList{"B2"});
    // One attempt for each of the four marked items. B2's refused attempt is among them, and it is
    // not tried a second time, since its price of 7 is no longer the listed one.
    EXPECT_EQ(saves, 4);

    engine->list(everything(), host);
    // The other user's 7 stands. The items before and after B2 got their 10%, which shows that a
    // refused save is handled for that one item.
    EXPECT_EQ(unitValue(QStringLiteral("B2"), QStringLiteral("PCS"), "RefPrice"), QStringLiteral("7"));
    EXPECT_EQ(unitValue(QStringLiteral("A1"), QStringLiteral("PCS"), "RefPrice"), QStringLiteral("2.75"));
    EXPECT_EQ(unitValue(QStringLiteral("O'NEIL"), QStringLiteral("PCS"), "RefPrice"), QStringLiteral("5.5"));
}

// Only the values a posting would write are compared, and one that already holds what
// the posting writes is no change.
TEST_F(ItemEngineTest, OnlyTheValuesAPostingWritesAreChecked)
{
    using Set = std::function<void(ItemChangeSettings&)>;
    // Leaves settings() as it is, which means the reference price alone.
    const Set nothingElse = [](ItemChangeSettings&) {};
    const Set costOnly = [](ItemChangeSettings& s) {
        s.fields.set(PriceFieldId::RefPrice, false);
        s.fields.set(PriceFieldId::RefCost);
    };
    const Set costWithHistory = [](ItemChangeSettings& s) {
        s.fields.set(PriceFieldId::RefPrice, false);
        s.fields.set(PriceFieldId::RefCost);
        s.updateNote = true;
    };
    // Makes a settings function for a given discount text. The text is captured as a pointer,
    // which is fine for the string literals passed in, as they live as long as the program.
    auto discount = [](const char* text) {
        return [text](ItemChangeSettings& s) {
            s.fields.set(PriceFieldId::RefPrice, false);
            s.fields.set(PriceFieldId::CustDisc);
            s.disc = QString::fromLatin1(text);
        };
    };
    // Each case pairs what another run writes to A1 with what this run writes afterwards. A
    // conflict is expected where both write the same field with different results.
    struct Case {
        const char* name;
        Set other; // what another run posts for A1 after both listed, with +5%
        Set mine;  // what this run then posts for every item, with +10%
        QStringList unsaved;
        const char* otherFormula = "5%";
    };
    // The discount cases show how fine the check is: a customer row whose discount was changed
    // elsewhere can still take a new price, because the posting compares the fields it writes and
    // not whole rows. In the same way a changed note matters just to a run that keeps history.
    const Case cases[] = {
        {"a cost, where this run writes prices", costOnly, nothingElse, {}},
        {"a cost, where this run writes it too",
         costOnly,
         [](ItemChangeSettings& s) { s.fields.set(PriceFieldId::RefCost); },
         {"A1"}},
        {"a cost and a note, where this run writes prices", costWithHistory, nothingElse, {}},
        {"a cost and a note, where this run writes prices with history",
         costWithHistory,
         [](ItemChangeSettings& s) { s.updateNote = true; },
         {"A1"}},
        {"a discount, where this run writes customer prices",
         discount("9%"),
         [](ItemChangeSettings& s) { s.fields.set(PriceFieldId::CustPrice); },
         {}},
        {"a discount, where this run writes discounts",
         discount("8%"),
         [](ItemChangeSettings& s) {
             s.fields.set(PriceFieldId::CustDisc);
             s.disc = QStringLiteral("7%");
         },
         {"A1"}},
        {"an end date, where this run writes end dates",
         [](ItemChangeSettings& s) {
             s.fields.set(PriceFieldId::RefPrice, false);
             s.fields.set(PriceFieldId::CustDateTo);
             s.dateTo = QDate(2025, 6, 30);
         },
         [](ItemChangeSettings& s) {
             // A different end date from the one the other run posts. With the same date the
             // server would already hold what this run writes, and no conflict would be reported.
             s.fields.set(PriceFieldId::CustDateTo);
             s.dateTo = QDate(2025, 12, 31);
         },
         {"A1"}},
        {"a supplier price, where this run writes supplier prices",
         [](ItemChangeSettings& s) {
             s.fields.set(PriceFieldId::RefPrice, false);
             s.fields.set(PriceFieldId::SuppPrice);
         },
         [](ItemChangeSettings& s) { s.fields.set(PriceFieldId::SuppPrice); },
         {"A1"}},
        {"the very value this run writes", nothingElse, nothingElse, {}, "10%"},
    };
    // The company is not rebuilt between cases, so each starts from what the earlier ones posted.
    // That is why one discount case posts 9% and the next 8%: a second 9% would leave the listed
    // value as it was, and there would be no change to find.
    ItemPriceEngine other(server->create());
    RecordingHost otherHost;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both engines list again in each round so that their originals agree with the server
        // before the other one posts.
        engine->list(everything(), host);
        other.list(everything(), otherHost);
        // The other run touches A1 alone, so A1 is the one item that can turn up among those not
        // saved.
        markOnly(other, {QStringLiteral("A1")});
        ItemChangeSettings theirs = settings(QString::fromLatin1(c.otherFormula));
        c.other(theirs);
        other.change(theirs, otherHost);
        // A fatal check, since the rest of the case means nothing if the other run's values did
        // not get to the server.
        ASSERT_TRUE(other.post(theirs, otherHost).isEmpty());
        const QString theirNote =
            queryValue(company.path(), QStringLiteral("SELECT Note FROM ST_ITEM WHERE Code='A1'"));

        ItemChangeSettings mine = settings();
        c.mine(mine);
        engine->change(mine, host);
        EXPECT_EQ(engine->post(mine, host), c.unsaved);
        // When A1 is refused it must be left alone as a whole. Its note is compared with the text
        // read right after the other run's posting, so a history line written without its price
        // would be noticed.
        if (!c.unsaved.isEmpty()) {
            EXPECT_EQ(queryValue(company.path(), QStringLiteral("SELECT Note FROM ST_ITEM WHERE Code='A1'")),
                      theirNote);
        }
    }
}

// Settings are judged before the first row is touched: a discount too long for its column, or a
// date range that ends before it starts. The same entries pass when no ticked box would write
// them.
TEST_F(ItemEngineTest, SettingsThatWouldWriteNonsenseStopTheRunBeforeAnythingChanges)
{
    // This length is still allowed, as the case of 20 characters shows. The failing cases add one
    // more character to make 21.
    const QString tooLong = QStringLiteral("10% until 31 Dec 24!"); // 20 characters
    struct Case {
        const char* name;
        std::function<void(ItemChangeSettings&)> set;
        // Part of the expected message, so a case can name the figures that matter without
        // repeating the whole sentence.
        const char* error; // nullptr: the run goes ahead
    };
    const Case cases[] = {
        {"a discount longer than a price row keeps",
         [&](ItemChangeSettings& s) {
             s.fields.set(PriceFieldId::CustDisc);
             s.disc = tooLong + QLatin1Char('!');
         },
         "is 21 characters long; a price row keeps at most 20"},
        {"the same for supplier rows",
         [&](ItemChangeSettings& s) {
             // The supplier price is ticked along with the discount because a supplier discount is
             // written just when the supplier price is; with the discount alone there would be
             // nothing to refuse.
             s.fields.set(PriceFieldId::SuppPrice);
             s.fields.set(PriceFieldId::SuppDisc);
             s.disc = tooLong + QLatin1Char('!');
         },
         "is 21 characters long"},
        {"a discount of 20 characters",
         [&](ItemChangeSettings& s) {
             s.fields.set(PriceFieldId::CustDisc);
             s.disc = tooLong;
         },
         nullptr},
        {"a long discount that no box writes", [&](ItemChangeSettings& s) { s.disc = tooLong + tooLong; }, nullptr},
        {"Date From after Date To, both ticked",
         [](ItemChangeSettings& s) {
             s.fields.set(PriceFieldId::CustDateFrom);
             s.fields.set(PriceFieldId::CustDateTo);
             s.dateFrom = QDate(2025, 2, 1);
             s.dateTo = QDate(2025, 1, 31);
         },
         "\"Date From\" (2025-02-01) is after \"Date To\" (2025-01-31)"},
        {"the same for supplier rows",
         [](ItemChangeSettings& s) {
             s.fields.set(PriceFieldId::SuppPrice);
             s.fields.set(PriceFieldId::SuppDateFrom);
             s.fields.set(PriceFieldId::SuppDateTo);
             s.dateFrom = QDate(2025, 2, 1);
             s.dateTo = QDate(2025, 1, 31);
         },
         "is after \"Date To\""},
        {"only Date From ticked",
         [](ItemChangeSettings& s) {
             // Date To is set to an earlier day but its box is not ticked, so no row would get the
             // reversed range and the run may go ahead.
             s.fields.set(PriceFieldId::CustDateFrom);
             s.dateFrom = QDate(2025, 2, 1);
             s.dateTo = QDate(2025, 1, 31);
         },
         nullptr},
        {"Date To empty",
         [](ItemChangeSettings& s) {
             // Here both boxes are ticked and the end date is blank. A blank end has no order with
             // the start date, so it is no error.
             s.fields.set(PriceFieldId::CustDateFrom);
             s.fields.set(PriceFieldId::CustDateTo);
             s.dateFrom = QDate(2025, 2, 1);
         },
         nullptr},
        {"one day",
         [](ItemChangeSettings& s) {
             s.fields.set(PriceFieldId::CustDateFrom);
             s.fields.set(PriceFieldId::CustDateTo);
             // Equal dates make a range of one day; just a start later than the end is refused.
             s.dateFrom = s.dateTo = QDate(2025, 2, 1);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->list(everything(), host);
        ItemChangeSettings s = settings();
        c.set(s);
        if (!c.error) {
            EXPECT_NO_THROW(engine->change(s, host));
            continue;
        }
        try {
            engine->change(s, host);
            // ADD_FAILURE records the failure and goes on, so one wrongly accepted setting does
            // not keep the remaining cases from being tried.
            ADD_FAILURE() << "changed";
        } catch (const ChangeRunError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.error))) << e.what();
        }
        // The reference price is ticked in each of these cases, so it would have become 2.75 if
        // the run had begun its work before finding the bad setting.
        EXPECT_EQ(unitValue(QStringLiteral("A1"), QStringLiteral("PCS"), "RefPrice"), QStringLiteral("2.5"));
        EXPECT_EQ(priceValue(engine->cdsCustomerPrice, QStringLiteral("A1"), 11, "Discount"), QStringLiteral("5%"));
    }
}

TEST_F(ItemEngineTest, NoMarkedItem)
{
    engine->list(everything(), host);
    DataSource source(&engine->MainDataSet);
    // There is no post() in this loop: a mark is still being edited when next() leaves the row,
    // and the checks below hold only if that move stores it.
    for (engine->MainDataSet.first(); !engine->MainDataSet.eof(); engine->MainDataSet.next()) {
        engine->MainDataSet.edit();
        engine->MainDataSet.fieldByName(QStringLiteral("Checked"))->setAsString(QStringLiteral("F"));
    }
    host.steps = {}; // the listing's own progress is another test's
    engine->change(settings(), host);
    // Even with nothing to do the progress window is opened once and closed once, without a step
    // in between. An opening that had no matching end would leave it on screen.
    EXPECT_EQ(host.steps.begins, 1);
    EXPECT_EQ(host.steps.ends, 1);
    EXPECT_TRUE(host.steps.captions.isEmpty());
    // Posting with no item marked gives the same message as a posting whose values are all on the
    // server already, and no error.
    engine->post(settings(), host);
    EXPECT_EQ(host.messages, QStringList{"Nothing to post: the server already holds every marked value."});
}

// A history line states the value written, at the time it is written: a price typed into
// the grid after the change run is what the note says, with the posting's time. The margin
// guard judges what is written too: a typed price below the margin holds its item back,
// named, and the others are posted.
TEST_F(ItemEngineTest, TheNoteAndTheMarginGuardJudgeWhatIsPosted)
{
    const QDateTime changedAt(QDate(2024, 12, 13), QTime(17, 5, 9));
    const QDateTime postedAt(QDate(2024, 12, 14), QTime(8, 0, 1));
    // Types a price into the grid the way a user would, past the engine's formula. The ASSERT
    // macros leave just this function when they fail, not the test.
    auto type = [&](const QString& code, const QString& uom, const char* price) {
        ASSERT_TRUE(engine->MainDataSet.locate(QStringLiteral("CODE"), {Value(code)}));
        ASSERT_TRUE(engine->cdsUOM.locate(QStringLiteral("UOM"), {Value(uom)}));
        engine->cdsUOM.edit();
        engine->cdsUOM.fieldByName(QStringLiteral("REFPRICE"))->setAsString(QString::fromLatin1(price));
        engine->cdsUOM.post();
    };
    // Reads the stored note by SQL and not through the engine, whose workspace may hold other text
    // than the server.
    auto serverNote = [&](const char* code) {
        return queryValue(company.path(), QStringLiteral("SELECT Note FROM ST_ITEM WHERE Code = '%1'").arg(code));
    };
    auto serverPrice = [&](const char* code) {
        return queryValue(company.path(), QStringLiteral("SELECT U.RefPrice FROM ST_ITEM_UOM U JOIN ST_ITEM I ON "
                                                         "I.DocKey = U.DocKey WHERE I.Code = '%1' AND U.UOM = 'PCS'")
                                              .arg(code));
    };
    engine->list(everything(), host);
    ItemChangeSettings s = settings();
    s.updateNote = true;
    // The other items keep this margin after +10% as well: B2 has 1.10 against 0.72, O'NEIL 5.50
    // against 3.60, and Z9 9.90 against 9.60. So nothing is held until prices are typed in.
    s.minMargin = MarginRule::parse(QStringLiteral("20")); // A1 PCS: cost 1.80, so 2.16 at least
    engine->change(s, host);
    EXPECT_TRUE(engine->heldItems().isEmpty());
    type(QStringLiteral("A1"), QStringLiteral("PCS"), "3.33");
    type(QStringLiteral("B2"), QStringLiteral("PCS"), "0.65"); // cost 0.60: below 0.72
    // The question before the posting names the item the guard holds back.
    const ItemPriceEngine::PostingPreview preview = engine->preview(s);
    EXPECT_EQ(preview.held, QStringList{QStringLiteral("B2")});
    EXPECT_EQ(preview.items, 3) << "all but B2";
    // Moves the clock between change and posting, so the date in the stored note tells which of
    // the two wrote the line.
    setClock([&] { return postedAt; });
    host.messages.clear();
    engine->post(s, host);

    const QString a1 = serverNote("A1");
    // The space after the number matters: it shows that the value ends there and is not the start
    // of a longer one.
    EXPECT_TRUE(a1.contains(QStringLiteral("New Ref. Price: 3.33 "))) << a1.toStdString();
    EXPECT_FALSE(a1.contains(QStringLiteral("New Ref. Price: 2.75"))) << a1.toStdString();
    EXPECT_TRUE(a1.contains(HistoryLineBuilder::dateSegment(postedAt))) << a1.toStdString();
    EXPECT_FALSE(a1.contains(HistoryLineBuilder::dateSegment(changedAt))) << a1.toStdString();
    EXPECT_EQ(serverPrice("A1"), QStringLiteral("3.33"));

    // The server still has the listed price, neither the typed 0.65 nor the 1.10 of the change
    // run. An item held back is not saved in part.
    EXPECT_EQ(serverPrice("B2"), QStringLiteral("1")) << "held back";
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].contains(
        QStringLiteral("Held back and not saved (1): B2: Reference Price 0.65 is below the margin of 20% over Ref. "
                       "Cost.")))
        << host.messages[0].toStdString();
}

// Checks the fixed layout on the builder itself, without an engine or a company.
TEST(HistoryLine, SegmentsAreCutOrPaddedToTheirWidths)
{
    HistoryLineBuilder builder;
    const QDateTime when(QDate(2024, 12, 13), QTime(17, 5, 9));
    // This text is 29 characters long, but in a full line the next segment starts at 30, so the
    // line pads the date by one more space.
    EXPECT_EQ(HistoryLineBuilder::dateSegment(when), QStringLiteral("Date: 13/12/2024 05:05:09 PM "));
    // Half past midnight is 12:30 AM on the 12-hour clock, and day and month keep their leading
    // zeros.
    EXPECT_EQ(HistoryLineBuilder::dateSegment(QDateTime(QDate(2025, 1, 2), QTime(0, 30, 0))),
              QStringLiteral("Date: 02/01/2025 12:30:00 AM "));
    const QString company = QStringLiteral("A company name much longer than forty-one characters");
    const QString longValue = QString(60, QLatin1Char('9'));
    const QString line =
        builder.line(when, QStringLiteral("Old Cust. Price: "), longValue, QStringLiteral("New Cust. Price: "),
                     QStringLiteral("1"), QStringLiteral("PCS"), &company);
    ASSERT_EQ(line.size(), 230);
    // The label takes 17 of the 50 columns, which leaves room for 33 of the 60 digits. The value
    // is cut and the segments behind it keep their places.
    EXPECT_EQ(line.mid(30, 50), QStringLiteral("Old Cust. Price: ") + QString(33, QLatin1Char('9')));
    // "Company: " has 9 characters, so 41 of the company name fit.
    EXPECT_EQ(line.right(50), QStringLiteral("Company: A company name much longer than forty-one"));
    // Without a company pointer the fourth segment is missing altogether, unlike an empty company,
    // which still takes its 50 columns.
    EXPECT_EQ(builder
                  .line(when, QStringLiteral("Old Ref. Price: "), QStringLiteral("1"),
                        QStringLiteral("New Ref. Price: "), QStringLiteral("2"), QStringLiteral("BOX"))
                  .size(),
              180);
}

// Lines written as a note's bytes are the UTF-8 of the lines in text form, whether their
// texts are ASCII (written in place, prices from their digits) or not (written through the
// text form).
TEST(HistoryLine, BytesOfALineAreTheUtf8OfItsText)
{
    const QDateTime when(QDate(2024, 12, 13), QTime(17, 5, 9));
    const QString refPrice = QStringLiteral("Old Ref. Price: ");
    // No company and an empty company are different things here: the first gives a line of three
    // segments, the second one of four. Hence the optional.
    struct Case {
        const char* name;
        QString label;
        Value value;
        QString uom;
        std::optional<QString> company;
    };
    // The cut cases matter most. Widths count characters, not bytes: a label of 16 and 45 accented
    // letters make 61 characters, cut to 50, though each accented letter takes two bytes. The
    // decimal at the lowest 64-bit value with 18 decimals is 21 characters long, so behind a label
    // of 40 it must be cut in the middle of its digits.
    const Case cases[] = {
        {"unit line", refPrice, Decimal(1250, 2), QStringLiteral("PCS"), std::nullopt},
        {"price line", refPrice, Decimal(-7, 0), QStringLiteral("PCS"), QStringLiteral("300-A001")},
        {"discount text", QStringLiteral("Old Cust. Disc: "), QStringLiteral("5%+2"), QStringLiteral("PCS"),
         QStringLiteral("300-A001")},
        {"blank value", refPrice, Value(), QStringLiteral("PCS"), std::nullopt},
        {"date", QStringLiteral("Old Cust. Date From: "), QDate(2025, 3, 4), QStringLiteral("PCS"),
         QStringLiteral("300-A001")},
        {"date of a three-digit year", QStringLiteral("Old Cust. Date To: "), QDate(999, 12, 31), QStringLiteral("PCS"),
         std::nullopt},
        {"company beyond ASCII", refPrice, Decimal(7, 0), QStringLiteral("BOX"), QStringLiteral("Müller & Söhne")},
        {"unit beyond ASCII", refPrice, Decimal(7, 0), QStringLiteral("Stück"), std::nullopt},
        {"cut text value", refPrice, QString(60, QLatin1Char('9')), QStringLiteral("PCS"),
         QStringLiteral("A company name much longer than forty-one")},
        {"cut decimal", QString(40, QLatin1Char('L')), Decimal(std::numeric_limits<std::int64_t>::min(), 18),
         QStringLiteral("PCS"), std::nullopt},
        {"cut text beyond ASCII", refPrice, QString(45, QChar(0x00E9)), QStringLiteral("PCS"),
         QString(60, QChar(0x4E2D))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two builders, so that nothing one of them might keep from its line can help the other to
        // the right result.
        HistoryLineBuilder text;
        HistoryLineBuilder bytes;
        const QString* company = c.company ? &*c.company : nullptr;
        const QString newLabel = QStringLiteral("New Ref. Price: ");
        const QString line =
            text.line(when, c.label, c.value.toString(), newLabel, QStringLiteral("1.5"), c.uom, company);
        // Starts with text already in the note, to show that the line is added behind it and does
        // not replace it.
        QByteArray note("kept ");
        // The new value is given as a decimal here and as the text "1.5" above, so writing from
        // the digits has to produce the same characters. The bytes include the line end, which the
        // text form does not; the comparison adds it there.
        bytes.appendLine(note, when, c.label, c.value, newLabel, Decimal(15, 1), c.uom, company);
        EXPECT_EQ(note, QByteArray("kept ") + (line + QStringLiteral("\r\n")).toUtf8());
    }
}

TEST_F(ItemEngineTest, ANoteThatCannotBeReadToItsEndIsNotCut)
{
    // Text after the document's closing brace would be lost by a rewrite.
    const QString broken = QStringLiteral("{\\rtf1 kept\\par} and this tail");
    {
        // Writes the note into the file directly, before the listing, so that the engine loads it
        // like any stored note. The inner scope closes the connection first.
        refserver::Connection admin(company.path(), refserver::Connection::Mode::ReadWrite);
        admin.exec("UPDATE ST_ITEM SET Note = '{\\rtf1 kept\\par} and this tail' WHERE Code = 'O''NEIL'");
    }
    engine->list(everything(), host);
    ItemChangeSettings s = settings();
    // The note is rewritten just when history is kept, so without this flag the run would have no
    // reason to read it.
    s.updateNote = true;
    try {
        engine->change(s, host);
        FAIL() << "changed";
    } catch (const ChangeRunError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The note of item O'NEIL cannot be read to its end: rewriting it would "
                                              "lose \"and this tail\". It is left as it is and the change run stops "
                                              "here."));
    }
    EXPECT_EQ(note(QStringLiteral("O'NEIL")), broken);
    // A stopped change run takes nothing back in the workspace: A1 comes before O'NEIL and has its
    // new price and history line. Nothing has been posted, so the server is unaffected.
    EXPECT_TRUE(note(QStringLiteral("A1"))
                    .contains(QStringLiteral("New Ref. Price: 2.75"))); // items before it keep their change
}

// Every row of the price-field table, on its own: listed into its _O column, changed by a
// run that ticks it, written by the posting into the server, and listed back from there.
TEST_F(ItemEngineTest, EveryPriceFieldSurvivesListingChangeAndPosting)
{
    // Goes through the engine's own field table, so a field added there is tested without a change
    // here, as long as its level and kind of value are among those handled below.
    for (const PriceField& f : priceFields()) {
        SCOPED_TRACE(f.cliName);
        // Each field on a fresh listing of the company as the fields before left it.
        engine = std::make_unique<ItemPriceEngine>(server->create());
        engine->list(everything(), host);
        ItemChangeSettings s = settings();
        // Replaces the default set, so the reference price is ticked only when it is the field
        // being tested.
        s.fields = PriceFieldSet{f.id};
        if (f.level == PriceLevel::Supplier)
            s.fields.set(PriceFieldId::SuppPrice); // supplier rows are open with their price ticked
        // Each setting gets a value, whichever field is tested. They differ from A1's listed
        // values, as the test needs a visible change.
        s.disc = QStringLiteral("7%");
        s.dateFrom = QDate(2025, 1, 1);
        s.dateTo = QDate(2025, 12, 31);
        s.updateNote = true;
        // One row of the field's level of item A1.
        DataSet* rows = nullptr;
        // Points rows at the dataset of the field's level in the given engine and stands it on
        // A1's row there. It must be called again after a change run, which moves the cursors, and
        // for each new engine, since rows would otherwise still point into the old one.
        auto standOnRow = [&](ItemPriceEngine& e) {
            ASSERT_TRUE(e.MainDataSet.locate(QStringLiteral("CODE"), {Value("A1")}));
            switch (f.level) {
            case PriceLevel::Unit:
                rows = &e.cdsUOM;
                ASSERT_TRUE(rows->locate(QStringLiteral("UOM"), {Value("PCS")}));
                break;
            case PriceLevel::Customer:
                rows = &e.cdsCustomerPrice;
                ASSERT_TRUE(rows->locate(QStringLiteral("DTLKEY"), {Value(qint64(11))}));
                break;
            case PriceLevel::Supplier:
                rows = &e.cdsSupplierPrice;
                ASSERT_TRUE(rows->locate(QStringLiteral("DTLKEY"), {Value(qint64(21))}));
                break;
            }
        };
        // Reads from wherever rows points at the moment of the call, so the same helper serves the
        // first engine and the one that reads back.
        auto text = [&](const char* column) { return rows->fieldByName(QLatin1String(column))->asString(); };

        // A failed ASSERT inside the lambda leaves the lambda alone. This wrapper stops the test
        // in that case, before text() would use a null or misplaced row.
        ASSERT_NO_FATAL_FAILURE(standOnRow(*engine));
        const QString listed = text(f.column);
        EXPECT_EQ(text(f.original), listed);

        engine->change(s, host);
        ASSERT_NO_FATAL_FAILURE(standOnRow(*engine));
        const QString changed = text(f.column);
        QString expected;
        // Amounts are expected as GetNewPrice computes them from the original column. This checks
        // that the result lands in the right column; whether the arithmetic is right is covered by
        // the cases with written-out amounts. Discounts and dates are taken over as they were set.
        switch (f.value) {
        case PriceValue::Amount:
            expected =
                Value(ItemPriceEngine::GetNewPrice(s, rows->fieldByName(f.originalName())->asFloat())).toString();
            break;
        case PriceValue::Discount:
            expected = s.disc;
            break;
        case PriceValue::DateFrom:
            expected = Value(s.dateFrom).toString();
            break;
        case PriceValue::DateTo:
            expected = Value(s.dateTo).toString();
            break;
        }
        EXPECT_EQ(changed, expected);
        // Without this a field that nothing ever writes would pass whenever the expected value
        // happened to equal the listed one.
        EXPECT_NE(changed, listed);
        EXPECT_EQ(text(f.original), listed);
        EXPECT_TRUE(note(QStringLiteral("A1")).contains(QLatin1String(f.oldLabel) + listed))
            << note("A1").toStdString();
        EXPECT_TRUE(note(QStringLiteral("A1")).contains(QLatin1String(f.newLabel) + changed));

        EXPECT_TRUE(engine->post(s, host).isEmpty());
        // A new engine has no workspace from before, so what it lists must come from the server.
        // Both the column and its original then hold the posted value.
        ItemPriceEngine reread(server->create());
        reread.list(everything(), host);
        ASSERT_NO_FATAL_FAILURE(standOnRow(reread));
        EXPECT_EQ(text(f.column), changed);
        EXPECT_EQ(text(f.original), changed);
    }
}

// The journal of a posting: each value an item got, old and new, in the order written;
// a revert of the run gives the company back as it was.
class ItemEngineJournalTest : public ItemEngineTest {
protected:
    // The store's file lies in this directory, so the directory is declared first: it is created
    // before the store opens the file and removed after the store is gone.
    QTemporaryDir dir;
    JournalStore store{dir.filePath(QStringLiteral("journal.db"))};
    QString companyId;

    // The base has to run first, since the identity is taken from the path of the company it
    // builds.
    void SetUp() override
    {
        ItemEngineTest::SetUp();
        companyId = companyIdentity(QStringLiteral("sqlite:") + company.path());
    }
    // Lists anew and runs a change of reference price, customer price and its start date, supplier
    // price and notes. The workspace is then ready to be posted; the settings are returned because
    // post() needs the same ones.
    ItemChangeSettings changed()
    {
        engine->list(everything(), host);
        ItemChangeSettings s = settings();
        s.fields.set(PriceFieldId::CustPrice);
        s.fields.set(PriceFieldId::CustDateFrom);
        s.fields.set(PriceFieldId::SuppPrice);
        s.dateFrom = QDate(2025, 1, 1);
        s.updateNote = true;
        engine->change(s, host);
        return s;
    }
    // The row text names the unit, followed by the company or the price tag for price rows, as in
    // "BOX C2" or "PCS RETAIL"; for a note it is empty. The pointer goes into the caller's vector
    // and is valid as long as that is unchanged. When nothing matches the test is marked as failed
    // and null comes back, so callers test it before use.
    const JournalValue* find(const std::vector<JournalValue>& values, const QString& code, const QString& field,
                             const QString& row)
    {
        for (const JournalValue& v : values) {
            if (v.code == code && v.field == field && v.row == row)
                return &v;
        }
        ADD_FAILURE() << "no " << code.toStdString() << " " << field.toStdString() << " " << row.toStdString();
        return nullptr;
    }
};

TEST_F(ItemEngineJournalTest, APostingJournalsEveryValueItWritesAndItsRevertGivesTheCompanyBack)
{
    const QString path = company.path();
    // Taken before the change and compared after the revert, so the whole company is covered and
    // not just the fields this test looks at.
    const auto before = snapshot(path);
    const ItemChangeSettings s = changed();
    // The journal belongs to one posting and gets its run from it; the id is read back afterwards
    // to find that run in the store.
    PostingJournal journal(store, postingRunInfo(QStringLiteral("item"), engine->comServer(), companyId));
    engine->post(s, host, &journal);

    const JournalRun run = store.run(journal.runId());
    EXPECT_EQ(run.stateText(), QStringLiteral("complete"));
    EXPECT_EQ(run.companyName, QStringLiteral("ACME"));
    EXPECT_EQ(run.itemsWritten, 4);
    EXPECT_EQ(run.valuesWritten, engine->lastPosting().valuesWritten);
    EXPECT_EQ(run.fields, (QStringList{"ref-price", "cust-price", "cust-date-from", "supp-price", "note"}));
    const std::vector<JournalValue> values = store.values(run.id);
    // One entry per value written. An entry too many or too few would make the revert restore
    // something else than what was posted.
    EXPECT_EQ(int(values.size()), run.valuesWritten);
    if (const JournalValue* v =
            find(values, QStringLiteral("A1"), QStringLiteral("ref-price"), QStringLiteral("PCS"))) {
        EXPECT_EQ(v->oldValue, QStringLiteral("2.5"));
        EXPECT_EQ(v->newValue, QStringLiteral("2.75"));
        // The journal keeps the key of the row, which must be the one the database uses, because
        // unit names alone repeat from item to item.
        EXPECT_EQ(QString::number(v->dtlKey.value_or(0)),
                  queryValue(path, QStringLiteral("SELECT DtlKey FROM ST_ITEM_UOM WHERE UOM = 'PCS' AND DocKey = "
                                                  "(SELECT DocKey FROM ST_ITEM WHERE Code = 'A1')")));
    }
    if (const JournalValue* v =
            find(values, QStringLiteral("A1"), QStringLiteral("cust-price"), QStringLiteral("BOX C2"))) {
        EXPECT_EQ(v->dtlKey, 12);
        EXPECT_EQ(v->oldValue, QStringLiteral("26"));
        EXPECT_EQ(v->newValue, QStringLiteral("28.6"));
    }
    if (const JournalValue* v =
            find(values, QStringLiteral("A1"), QStringLiteral("cust-date-from"), QStringLiteral("PCS RETAIL"))) {
        // A date that was blank before has no old value at all, which is not the same as empty
        // text. Dates are journaled in ISO form, whatever form the grid shows.
        EXPECT_FALSE(v->oldValue.has_value());
        EXPECT_EQ(v->newValue, QStringLiteral("2025-01-01"));
    }
    if (const JournalValue* v = find(values, QStringLiteral("B2"), QStringLiteral("note"), QString())) {
        // Rich text made plain: the note before in full, the note written by its digest.
        EXPECT_EQ(v->oldValue, QString::fromLatin1(kRtfNote));
        // The old note is needed in full for a revert, while for the new one a digest will do:
        // noteAsWritten can tell from it whether the server still holds the text that was posted.
        EXPECT_EQ(v->note.form, NoteForm::Digest);
        const QString written = queryValue(path, QStringLiteral("SELECT Note FROM ST_ITEM WHERE Code = 'B2'"));
        EXPECT_TRUE(written.startsWith(QStringLiteral("Old rich note\r\nSecond line\r\nDate:")));
        EXPECT_TRUE(noteAsWritten(written, v->newValue, v->note));
    }
    // Called for its check alone: it fails the test if the note of the item with the apostrophe
    // was not journaled.
    find(values, QStringLiteral("O'NEIL"), QStringLiteral("note"), QString());

    // The reverter works from the store and the server, without the engine's workspace. No
    // conflicts are expected, as nobody has touched the company since the posting.
    const RevertResult result = RunReverter(engine->comServer(), companyId, store).revert(run.id, host);
    EXPECT_TRUE(result.conflicts.empty());
    EXPECT_EQ(snapshot(path), before);
}

// Posting the same change again writes nothing (the server holds every value), says so and
// keeps no journal run for it.
TEST_F(ItemEngineJournalTest, PostingAgainWritesNothing)
{
    const ItemChangeSettings s = changed();
    {
        // The inner scope ends the first journal before the runs are counted and before the next
        // one is made on the same store.
        PostingJournal first(store, postingRunInfo(QStringLiteral("item"), engine->comServer(), companyId));
        engine->post(s, host, &first);
    }
    // Makes sure that there was a first posting to repeat; if nothing had been written, the zeros
    // below would prove nothing.
    ASSERT_GT(engine->lastPosting().itemsWritten, 0);
    const std::size_t runs = store.runs().size();
    host.messages.clear();
    PostingJournal again(store, postingRunInfo(QStringLiteral("item"), engine->comServer(), companyId));
    engine->post(s, host, &again);
    EXPECT_EQ(engine->lastPosting().itemsWritten, 0);
    // Items whose values are already there count as neither written nor skipped, which sets them
    // apart from items that could not be saved.
    EXPECT_EQ(engine->lastPosting().itemsSkipped, 0);
    EXPECT_EQ(host.messages,
              QStringList{QStringLiteral("Nothing to post: the server already holds every marked value.")});
    // A journal object was made for the second posting too, but the store has no more runs than
    // before: a run without a write is not kept.
    EXPECT_EQ(store.runs().size(), runs);
}

// The trap of POSIX locks: something in this process opens and closes the company file
// (as a file dialog that reads the files it lists did), another program opens and closes
// the company, takes itself for its last user and deletes the write-ahead log. A posting
// then must not report values the file does not hold: it stops before its first commit,
// saying why, and a new listing and posting reach the file.
TEST_F(ItemEngineJournalTest, APostingAfterTheLogWasLostStopsAndTheNextReachesTheFile)
{
    const QString path = company.path();
    const ItemChangeSettings s = changed();
    const QByteArray file = QFile::encodeName(path);
    // The engine's open connection keeps the log beside the company file. If it were missing here,
    // there would be nothing to lose and the test would pass without testing anything.
    ASSERT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
    ::close(::open(file.constData(), O_RDONLY)); // this process's locks on the file are gone
    // It has to be a separate program, because POSIX locks belong to a process: a second
    // connection in this one would not see the file as unused.
    QProcess other;
    other.start(QStringLiteral(CORLEX_SERVER_EXE),
                {QStringLiteral("sql"), path, QStringLiteral("SELECT count(*) FROM ST_ITEM")});
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    // Checks that the trap has been sprung: as the last user the other program folded the log into
    // the company file and deleted it on closing.
    ASSERT_FALSE(QFile::exists(path + QStringLiteral("-wal"))) << "the other program took the log with it";

    // The sum over all reference prices stands for the state of the file, read through a
    // connection of its own. Any posted change of +10% would move it.
    const QString listed = queryValue(path, QStringLiteral("SELECT sum(RefPrice) FROM ST_ITEM_UOM"));
    {
        PostingJournal journal(store, postingRunInfo(QStringLiteral("item"), engine->comServer(), companyId));
        try {
            engine->post(s, host, &journal);
            ADD_FAILURE() << "the posting reported success";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("the company file was opened and closed elsewhere in this "
                                                            "program; nothing more was written; list again")))
                << e.what();
        }
        // The count must be zero too, as a posting that stops before its first commit may not
        // claim items it had prepared.
        EXPECT_EQ(engine->lastPosting().itemsWritten, 0);
    }
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT sum(RefPrice) FROM ST_ITEM_UOM")), listed);
    EXPECT_EQ(store.runs().front().itemsWritten, 0);

    // List again and post: it reaches the file.
    const ItemChangeSettings again = changed();
    // A new journal for the new posting, since the stopped one has its own run in the store.
    PostingJournal journal(store, postingRunInfo(QStringLiteral("item"), engine->comServer(), companyId));
    engine->post(again, host, &journal);
    EXPECT_GT(engine->lastPosting().itemsWritten, 0);
    EXPECT_NE(queryValue(path, QStringLiteral("SELECT sum(RefPrice) FROM ST_ITEM_UOM")), listed);
}

// Two engines on one company, each changing a field of its own: the second posts all its
// items while the first holds its stretch's documents open, between their look-ahead and
// their saves. The first's saves are refused (someone saved the items since it opened
// them), it opens them again, finds what it writes still as listed, and saves: no update
// is lost, and its journal counts every item saved.
TEST_F(ItemEngineJournalTest, TwoEnginesOnOneCompanyLoseNoUpdate)
{
    const QString path = company.path();
    engine->list(everything(), host);
    // This engine changes the reference prices and the other one the costs. The fields do not
    // overlap, so both sets of changes can and must survive.
    ItemChangeSettings prices = settings(QStringLiteral("10%"));
    engine->change(prices, host);

    ItemPriceEngine other(server->create());
    RecordingHost otherHost;
    other.list(everything(), otherHost);
    // With the Fixed output the formula gives the amount itself, so each unit's cost becomes 20
    // whatever it was. That makes the other engine's work easy to recognise in the database.
    ItemChangeSettings costs = settings(QStringLiteral("20"), 2);
    costs.calc.output = OutputMode::Fixed;
    costs.fields = PriceFieldSet{PriceFieldId::RefCost};
    other.change(costs, otherHost);

    // The other engine posts as this one begins saving.
    struct Meanwhile : RecordingHost {
        // Holds the other engine's posting until the first progress step, and is empty from then
        // on.
        std::function<void()> once;
        struct Steps : NullProgress {
            Meanwhile* host = nullptr;
            void step(const QString&, double, double) override
            {
                // The function is taken out of the host before it is run, so later steps find
                // nothing to do and the other posting happens exactly once.
                if (auto run = std::exchange(host->once, {}))
                    run();
            }
        } hook;
        // Replaces the recording sink with the hook; messages still go to the recording host.
        ProgressSink& progress() override { return hook; }
    } meanwhile;
    // The hook is a member of the host and reaches back to it through this pointer, so it must be
    // set before the posting takes its first step.
    meanwhile.hook.host = &meanwhile;
    meanwhile.once = [&] { other.post(costs, otherHost); };

    PostingJournal journal(store, postingRunInfo(QStringLiteral("item"), engine->comServer(), companyId));
    const QStringList unsaved = engine->post(prices, meanwhile, &journal);
    EXPECT_TRUE(unsaved.isEmpty()) << unsaved.join(u',').toStdString();
    // Without a successful posting by the other engine there would have been no clash, and the
    // checks below would hold trivially.
    ASSERT_GT(other.lastPosting().itemsWritten, 0);
    EXPECT_EQ(engine->lastPosting().itemsWritten, other.lastPosting().itemsWritten);
    for (const QStringList& unit :
         queryRows(path, QStringLiteral("SELECT I.Code, U.UOM, U.RefPrice, U.RefCost FROM ST_ITEM_UOM U JOIN "
                                        "ST_ITEM I ON I.DocKey = U.DocKey WHERE I.Code IN ('A1', 'B2')"))) {
        SCOPED_TRACE((unit[0] + u' ' + unit[1]).toStdString());
        // If a save had been made from the documents opened before the clash, the old cost would
        // have come back with it. Seeing 20 together with the new price shows that the items were
        // opened again.
        EXPECT_EQ(unit[3], QStringLiteral("20")) << "the other engine's cost stays";
    }
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT U.RefPrice FROM ST_ITEM_UOM U JOIN ST_ITEM I ON I.DocKey = "
                                              "U.DocKey WHERE I.Code = 'A1' AND U.UOM = 'PCS'")),
              QStringLiteral("2.75"));
    const JournalRun run = store.run(journal.runId());
    EXPECT_EQ(run.stateText(), QStringLiteral("complete"));
    EXPECT_EQ(run.itemsWritten, engine->lastPosting().itemsWritten);
}

TEST_F(ItemEngineJournalTest, APostingStoppedByAServerFaultNamesTheSavedItemsAndItsRevertRestoresThem)
{
    const QString path = company.path();
    const auto before = snapshot(path);
    const ItemChangeSettings s = changed();
    PostingJournal journal(store, postingRunInfo(QStringLiteral("item"), engine->comServer(), companyId));
    {
        // The server reads this variable and refuses the third save. The guard sets it for this
        // scope alone, so the revert further down is not affected.
        EnvGuard fault("CORLEX_REFSERVER_FAIL_SAVE", "3");
        EXPECT_THROW(engine->post(s, host, &journal), AppError);
    }
    const JournalRun run = store.run(journal.runId());
    // Items are saved in code order, so the third save is O'NEIL's, and A1 and B2 were saved
    // before it.
    EXPECT_EQ(run.stateText(), QStringLiteral("stopped at item O'NEIL"));
    EXPECT_EQ(run.itemsWritten, 2);
    QStringList saved;
    // The state of each entry tells whether its item was really saved. Filtering by it matters, as
    // a value noted for an item whose save failed must not pass for one on the server.
    for (const JournalValue& v : store.values(run.id)) {
        if (v.itemState == QLatin1String("saved") && !saved.contains(v.code))
            saved.append(v.code);
    }
    EXPECT_EQ(saved, (QStringList{"A1", "B2"}));
    EXPECT_NE(queryValue(path, QStringLiteral("SELECT Note FROM ST_ITEM WHERE Code = 'B2'")),
              QString::fromLatin1(kRtfNote));

    // The reverter has to restore the two saved items and leave the others alone, since they still
    // have their old values. The comparison with the first snapshot covers both.
    const RevertResult result = RunReverter(engine->comServer(), companyId, store).revert(run.id, host);
    EXPECT_EQ(result.itemsWritten, 2);
    EXPECT_TRUE(result.conflicts.empty());
    EXPECT_EQ(snapshot(path), before);
}

TEST_F(ItemEngineJournalTest, ItemsLeftUnwrittenAreJournaledAsSkipped)
{
    const ItemChangeSettings s = changed();
    {
        refserver::Connection admin(company.path(), refserver::Connection::Mode::ReadWrite);
        // Two reasons to leave an item: Z9 no longer exists, and B2's note has changed since the
        // listing. The note counts because this run keeps history and would rewrite it.
        admin.exec("DELETE FROM ST_ITEM WHERE Code = 'Z9'");
        admin.exec("UPDATE ST_ITEM SET Note = 'typed meanwhile' WHERE Code = 'B2'");
    }
    PostingJournal journal(store, postingRunInfo(QStringLiteral("item"), engine->comServer(), companyId));
    // The returned list names items that were changed by someone else. Z9 is not among them
    // although it counts as skipped, since there is nothing left to list again.
    EXPECT_EQ(engine->post(s, host, &journal), QStringList{"B2"});
    const JournalRun run = store.run(journal.runId());
    EXPECT_EQ(run.stateText(), QStringLiteral("complete"));
    EXPECT_EQ(run.itemsWritten, 2);
    EXPECT_EQ(run.itemsSkipped, 2);
    EXPECT_EQ(run.itemsSkipped, engine->lastPosting().itemsSkipped);
    EXPECT_EQ(run.valuesSkipped, engine->lastPosting().valuesSkipped);
    // Skipped items appear in the run's counts but have no values in the journal. A revert
    // therefore has nothing to undo for them.
    for (const JournalValue& v : store.values(run.id))
        EXPECT_TRUE(v.code == QLatin1String("A1") || v.code == QLatin1String("O'NEIL")) << v.code.toStdString();
}

// The margin guard on three items: one whose new prices fall below cost plus margin, one
// that keeps its margin, one without a cost.
class MarginGuardTest : public ::testing::Test {
protected:
    // The same order of members as in ItemEngineTest, and for the same reason. This fixture does
    // not fix the clock, as its runs keep no history.
    CompanyBuilder company;
    std::unique_ptr<ScopedBizApp> server;
    std::unique_ptr<ItemPriceEngine> engine;
    RecordingHost host;

    void SetUp() override
    {
        company.profile(QStringLiteral("ACME")).customer(QStringLiteral("C1"), QStringLiteral("Cash Sales"));
        // The amounts are round so that the margin can be followed by hand: HIGH sells at twice
        // its cost, LOW's PCS unit at just over its cost, and NOCOST has a cost of 0, which the
        // guard takes as no cost known.
        company.item(QStringLiteral("HIGH"), QStringLiteral("Keeps its margin"))
            .unit(QStringLiteral("PCS"), "1", "20.00", "10.00")
            .customerPrice(PriceRow(QStringLiteral("PCS"), "20.00").key(32).company(QStringLiteral("C1")));
        // LOW has one unit that fails and one that passes, with a customer price for each. It
        // shows that flags go to single values while the hold applies to the whole item.
        company.item(QStringLiteral("LOW"), QStringLiteral("Falls below"))
            .unit(QStringLiteral("PCS"), "1", "10.00", "9.50")
            .unit(QStringLiteral("BOX"), "12", "200.00", "100.00")
            .customerPrice(PriceRow(QStringLiteral("PCS"), "10.00").key(31).company(QStringLiteral("C1")))
            .customerPrice(PriceRow(QStringLiteral("BOX"), "200.00").key(34).company(QStringLiteral("C1")));
        company.item(QStringLiteral("NOCOST"), QStringLiteral("Without a cost"))
            .unit(QStringLiteral("PCS"), "1", "5.00", "0")
            .customerPrice(PriceRow(QStringLiteral("PCS"), "5.00").key(33).company(QStringLiteral("C1")));
        server = std::make_unique<ScopedBizApp>(company.build());
        engine = std::make_unique<ItemPriceEngine>(server->create());
        // Customer prices are loaded and supplier prices are not, as the guard's tests deal with
        // selling prices. The listing is made here, so each test starts with a change run.
        ItemSelection selection;
        selection.hasSellingPrice = true;
        engine->list(selection, host);
    }

    // Reference and customer prices down by a rate, with a minimum margin.
    ItemChangeSettings lower(const char* rate, const char* margin)
    {
        // A null margin means that no rule is set at all. That is not the same as "0", which still
        // demands that prices do not fall below the cost.
        ItemChangeSettings s;
        s.calc.formula = QString::fromLatin1(rate);
        // The rate is taken off the price: "10%" turns 10.00 into 9.00. One test switches this to
        // Increase on the returned settings.
        s.calc.output = OutputMode::Reduce;
        s.calc.decimals = 2;
        s.hasSellingPrice = true;
        s.fields = {PriceFieldId::RefPrice, PriceFieldId::CustPrice};
        if (margin)
            s.minMargin = MarginRule::parse(QString::fromLatin1(margin));
        return s;
    }

    QString mark(const char* code)
    {
        EXPECT_TRUE(engine->MainDataSet.locate(QStringLiteral("CODE"), {Value(code)}));
        return engine->MainDataSet.fieldByName(QStringLiteral("Checked"))->asString();
    }
    // Whether the value of the unit (or, with a key, the customer row) is flagged.
    bool flagged(const char* code, const char* uom, PriceFieldId id, qint64 key = 0)
    {
        // With a key the customer row is looked up and uom is not used, so callers pass null for
        // it; without one the unit row is meant. recNo() counts from 1 and isFlagged takes the row
        // from 0, hence the subtraction. The item is located first because both datasets follow
        // it.
        EXPECT_TRUE(engine->MainDataSet.locate(QStringLiteral("CODE"), {Value(code)}));
        if (key != 0) {
            EXPECT_TRUE(engine->cdsCustomerPrice.locate(QStringLiteral("DTLKEY"), {Value(key)}));
            return engine->isFlagged(PriceLevel::Customer, engine->cdsCustomerPrice,
                                     engine->cdsCustomerPrice.recNo() - 1, id);
        }
        EXPECT_TRUE(engine->cdsUOM.locate(QStringLiteral("UOM"), {Value(uom)}));
        return engine->isFlagged(PriceLevel::Unit, engine->cdsUOM, engine->cdsUOM.recNo() - 1, id);
    }
    // The price as the server has it. Tests compare its beginning, so trailing zeros in the stored
    // decimal do not matter.
    QString serverRefPrice(const char* code)
    {
        return queryValue(company.path(),
                          QStringLiteral("SELECT U.RefPrice FROM ST_ITEM_UOM U JOIN ST_ITEM I ON I.DocKey=U.DocKey "
                                         "WHERE I.Code='%1' AND U.UOM='PCS'")
                              .arg(QLatin1String(code)));
    }
};

TEST_F(MarginGuardTest, FlagsPricesBelowCostPlusMarginAndHoldsTheirItemFromPosting)
{
    // 10% down with a 20% margin: LOW's PCS prices (9.00 < 9.50 x 1.2) fall below; its
    // BOX (180 over 100) and HIGH (18 over 10) keep it; NOCOST has no cost to keep it over.
    const ItemChangeSettings s = lower("10%", "20");
    engine->change(s, host);
    // Two values, the PCS reference price and the PCS customer price, on one item.
    EXPECT_EQ(host.messages, QStringList{marginGuardMessage(2, 1, *s.minMargin)});
    EXPECT_EQ(engine->heldItems(), QStringList{"LOW"});
    // The hold works through the mark: the item is unmarked, so a posting passes over it like one
    // the user has unmarked.
    EXPECT_EQ(mark("LOW"), QStringLiteral("F"));
    EXPECT_EQ(mark("HIGH"), QStringLiteral("T"));
    EXPECT_EQ(mark("NOCOST"), QStringLiteral("T"));
    EXPECT_TRUE(flagged("LOW", "PCS", PriceFieldId::RefPrice));
    EXPECT_TRUE(flagged("LOW", nullptr, PriceFieldId::CustPrice, 31));
    EXPECT_FALSE(flagged("LOW", "BOX", PriceFieldId::RefPrice));
    EXPECT_FALSE(flagged("LOW", nullptr, PriceFieldId::CustPrice, 34));
    EXPECT_FALSE(flagged("HIGH", "PCS", PriceFieldId::RefPrice));
    EXPECT_FALSE(flagged("NOCOST", "PCS", PriceFieldId::RefPrice));
    EXPECT_FALSE(flagged("NOCOST", nullptr, PriceFieldId::CustPrice, 33));
    EXPECT_FALSE(flagged("LOW", "PCS", PriceFieldId::MinPrice)); // not written by this run
    // The flagged values keep their new amounts in the workspace, for the user to see.
    engine->MainDataSet.locate(QStringLiteral("CODE"), {Value("LOW")});
    // The new price stays in the grid although it may not be posted: 10.00 less 10% is 9.
    engine->cdsUOM.locate(QStringLiteral("UOM"), {Value("PCS")});
    EXPECT_EQ(engine->cdsUOM.fieldByName(QStringLiteral("RefPrice"))->asString(), QStringLiteral("9"));

    const ChangeSummary& summary = engine->changeSummary();
    // Eight values went down: four unit prices and four customer prices. Flagged ones are counted
    // among them, as the summary describes the change and not what will be posted.
    EXPECT_EQ(summary.down, 8);
    EXPECT_EQ(summary.up, 0);
    EXPECT_EQ(summary.unchanged, 0);
    EXPECT_EQ(summary.flagged, 2);
    ASSERT_EQ(summary.percents.size(), 8u);
    // The percentages are floating-point numbers, hence the tolerance; each is measured against
    // the listed price.
    for (double p : summary.percents)
        EXPECT_NEAR(p, -10.0, 1e-9);

    // The held item is not posted; the others are.
    host.messages.clear();
    // HIGH and NOCOST have one reference price and one customer price each, which makes the 4
    // values.
    engine->post(s, host);
    // The held item is not in the posting at all: two items written, none skipped.
    EXPECT_EQ(host.messages, QStringList{"Record Successfully Updated\n\n2 item(s) and 4 value(s) written; 0 "
                                         "item(s) and 0 value(s) skipped."});
    EXPECT_TRUE(serverRefPrice("LOW").startsWith(QStringLiteral("10"))) << serverRefPrice("LOW").toStdString();
    EXPECT_TRUE(serverRefPrice("HIGH").startsWith(QStringLiteral("18"))) << serverRefPrice("HIGH").toStdString();
    EXPECT_TRUE(serverRefPrice("NOCOST").startsWith(QStringLiteral("4.5"))) << serverRefPrice("NOCOST").toStdString();
}

// A chain of runs on one listing, each starting from the listed prices. It follows what becomes of
// a hold from one run to the next.
TEST_F(MarginGuardTest, TheNextRunJudgesHeldItemsAnewAndAMarginExactlyKeptIsNoFlag)
{
    engine->change(lower("10%", "20"), host);
    ASSERT_EQ(mark("LOW"), QStringLiteral("F"));
    // 5% down with no margin over cost: LOW's PCS price lands on its cost exactly (9.50).
    host.messages.clear();
    // 10.00 less 5% is 9.50, equal to the cost. A price on the limit keeps the margin; it has to
    // be below it to be flagged.
    engine->change(lower("5%", "0"), host);
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join(u'|').toStdString();
    // The guard itself had taken this mark away, so the new run gives it back and judges LOW
    // again. Otherwise an item once held would be left out of every later run.
    EXPECT_EQ(mark("LOW"), QStringLiteral("T"));
    EXPECT_TRUE(engine->heldItems().isEmpty());
    EXPECT_EQ(engine->marginFlags().count(), 0);
    EXPECT_EQ(engine->changeSummary().flagged, 0);

    // The unit's new reference cost counts: 10% up on costs and customer prices with a 15%
    // margin puts LOW's PCS customer price (11.00) below 10.45 x 1.15, though it kept the
    // margin over the listed cost (9.50 x 1.15 = 10.925).
    ItemChangeSettings up = lower("10%", "15");
    // The other prices pass against their new costs: LOW's BOX row has 220 against 110 x 1.15 =
    // 126.50, and HIGH has 22 against 11 x 1.15 = 12.65.
    up.calc.output = OutputMode::Increase;
    up.fields = {PriceFieldId::RefCost, PriceFieldId::CustPrice};
    engine->change(up, host);
    EXPECT_TRUE(flagged("LOW", nullptr, PriceFieldId::CustPrice, 31));
    EXPECT_FALSE(flagged("LOW", nullptr, PriceFieldId::CustPrice, 34));
    EXPECT_FALSE(flagged("HIGH", nullptr, PriceFieldId::CustPrice, 32));
    EXPECT_EQ(engine->heldItems(), QStringList{"LOW"});
    // A user's own unmark is left alone: only the guard's holds come back.
    engine->MainDataSet.locate(QStringLiteral("CODE"), {Value("HIGH")});
    engine->MainDataSet.edit();
    engine->MainDataSet.fieldByName(QStringLiteral("Checked"))->setAsString(QStringLiteral("F"));
    engine->MainDataSet.post();
    engine->change(lower("10%", "20"), host);
    EXPECT_EQ(mark("HIGH"), QStringLiteral("F"));
    EXPECT_EQ(mark("LOW"), QStringLiteral("F"));
    // With no margin set the run gives LOW its mark back, since the hold came from the guard. HIGH
    // was unmarked by the user and stays out.
    engine->change(lower("10%", nullptr), host);
    EXPECT_EQ(mark("LOW"), QStringLiteral("T"));
    EXPECT_EQ(mark("HIGH"), QStringLiteral("F"));
}

// Half off takes LOW's PCS price to 5.00, far below its cost of 9.50. Without a rule there is no
// judgement even then: no message, no flag, and the marks stay.
TEST_F(MarginGuardTest, WithoutAMarginNothingIsFlaggedOrUnmarked)
{
    engine->change(lower("50%", nullptr), host);
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(columnTexts(engine->MainDataSet, "Checked"), (QStringList{"T", "T", "T"}));
    EXPECT_EQ(engine->marginFlags().count(), 0);
}
