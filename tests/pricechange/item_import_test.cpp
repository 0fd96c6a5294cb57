/*
 * Exercises the import of a supplier's or shop's price list into the item price engine, from file
 * text to the values a change run works on. Each test gets a fresh company with four items,
 * already listed in the engine. The list is read into rows, its header is mapped to price columns,
 * and the import then changes the engine's data sets and returns a report. Tests compare that
 * report as text and read single values back through the data sets. The helpers that read values
 * move the shared cursors, so a value is looked up anew each time.
 */
#include "pricechange/item/engine/item_engine.h"
#include "pricechange/item/engine/item_import.h"
#include "server/ole.h"
#include "support/company_builder.h"
#include "support/recording_host.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace gpc;
using gpc::test::CompanyBuilder;
using gpc::test::PriceRow;
using gpc::test::RecordingHost;
using gpc::test::ScopedBizApp;
using gpc::test::UnitRow;

namespace {

// A1 has two units and two customer rows, B2 one unit, D4 two units of rate 1 (no base
// unit to choose), C3 is in no file.
class ItemImportTest : public ::testing::Test {
protected:
    // The order of these members matters: they are destroyed from the last to the first, so the
    // engine goes before the server that created its connection, and the server before the
    // company.
    CompanyBuilder company;
    std::unique_ptr<ScopedBizApp> server;
    std::unique_ptr<ItemPriceEngine> engine;
    RecordingHost host;

    // Runs before each test. The company must be fully described before build(), the server must
    // exist before the engine, and the engine must have listed its items before an import has
    // anything to match.
    void SetUp() override
    {
        company.profile(QStringLiteral("ACME"))
            .customer(QStringLiteral("C1"), QStringLiteral("Cash Sales"))
            .customer(QStringLiteral("C2"), QStringLiteral("Corner Shop"))
            .supplier(QStringLiteral("S1"), QStringLiteral("Fruit Farm"));
        // Both customer prices are for PCS and differ only by company, which is what makes a row
        // without a company ambiguous. The keys 11, 12 and 21 are fixed here so that a test can
        // ask for one exact row.
        company.item(QStringLiteral("A1"), QStringLiteral("Apple"))
            .unit(UnitRow(QStringLiteral("PCS"), "1")
                      .refPrice("2.50")
                      .refCost("1.80")
                      .barcode(QStringLiteral("2000000000011")))
            .unit(UnitRow(QStringLiteral("BOX"), "12")
                      .refPrice("27.00")
                      .refCost("20.00")
                      .barcode(QStringLiteral("2000000000028")))
            .customerPrice(PriceRow(QStringLiteral("PCS"), "2.40").key(11).company(QStringLiteral("C1")))
            .customerPrice(PriceRow(QStringLiteral("PCS"), "2.30").key(12).company(QStringLiteral("C2")))
            .supplierPrice(PriceRow(QStringLiteral("BOX"), "19.50")
                               .key(21)
                               .company(QStringLiteral("S1"))
                               .supplierCode(QStringLiteral("FF-100")));
        // A barcode a shop gave to two items.
        company.item(QStringLiteral("B2"), QStringLiteral("Banana"))
            .unit(UnitRow(QStringLiteral("PCS"), "1")
                      .refPrice("1.00")
                      .refCost("0.60")
                      .barcode(QStringLiteral("2000000000035")));
        // The short form takes rate, selling price and cost in that order: C3 sells at 4.00 and
        // costs 3.00. It has no barcode and no customer row.
        company.item(QStringLiteral("C3"), QStringLiteral("Cherry")).unit(QStringLiteral("PCS"), "1", "4.00", "3.00");
        company.item(QStringLiteral("D4"), QStringLiteral("Date"))
            .unit(UnitRow(QStringLiteral("PCS"), "1")
                      .refPrice("5.00")
                      .refCost("3.00")
                      .barcode(QStringLiteral("2000000000035")))
            .unit(QStringLiteral("EA"), "1", "5.00", "3.00");
        server = std::make_unique<ScopedBizApp>(company.build());
        engine = std::make_unique<ItemPriceEngine>(server->create());
        ItemSelection all;
        // Only selling prices are asked for. A test that works with supplier rows has to list
        // again with hasPurchasePrice set.
        all.hasSellingPrice = true;
        engine->list(all, host);
    }

    // Takes CSV text through all three steps: read, map, import. With an empty map the columns are
    // found from the header alone. The changes stay in the engine after the call, so a test may
    // ignore the report and look at the data instead.
    ImportReport import(const QByteArray& csv, const QString& map = QString())
    {
        const PriceList list = readPriceListCsv(csv, QStringLiteral("prices.csv"));
        return importItemPriceList(*engine, list,
                                   mapPriceListColumns(list.header, map, {}, QStringLiteral("prices.csv")),
                                   QStringLiteral("prices.csv"));
    }

    // Reads one price of one unit as text, without trailing zeros: 1.80 comes back as "1.8". The
    // item has to be located first, because cdsUOM holds the units of the current item and PCS
    // exists in all four. Both cursors are left on the row found, which a caller may build on.
    QString unitValue(const QString& code, const QString& uom, PriceFieldId id)
    {
        // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void.
        // After a failed locate the read still runs, so the value compared later may belong to
        // another row.
        EXPECT_TRUE(engine->MainDataSet.locate(QStringLiteral("CODE"), {Value(code)}));
        EXPECT_TRUE(engine->cdsUOM.locate(QStringLiteral("UOM"), {Value(uom)}));
        return engine->cdsUOM.fieldByName(priceField(id).columnName())->asString();
    }

    // Finds a customer row by its key, since unit and code do not tell A1's rows 11 and 12 apart.
    // The item is located first, as in unitValue.
    QString customerPrice(const QString& code, qint64 key)
    {
        EXPECT_TRUE(engine->MainDataSet.locate(QStringLiteral("CODE"), {Value(code)}));
        EXPECT_TRUE(engine->cdsCustomerPrice.locate(QStringLiteral("DTLKEY"), {Value(key)}));
        return engine->cdsCustomerPrice.fieldByName(priceField(PriceFieldId::CustPrice).columnName())->asString();
    }

    // Collects the codes of the marked items in listing order. The walk leaves MainDataSet at its
    // end, so code that needs a current item must locate it again.
    QStringList marked()
    {
        QStringList out;
        DataSet& m = engine->MainDataSet;
        for (m.first(); !m.eof(); m.next())
            if (m.fieldByName(QStringLiteral("Checked"))->asString() == u"T")
                out.append(m.fieldByName(QStringLiteral("CODE"))->asString());
        return out;
    }
};

// Writes one line per report row: file line, key, unit, company, field, old>new, status. An empty
// part still leaves its space, so "5 NOPE   ref-cost >1" has three spaces for a missing unit and
// company, and nothing before ">" means there is no old value to show.
std::string reportText(const ImportReport& report)
{
    QStringList out;
    // The texts go into one arg() call, which fills their places in a single pass. Chained calls
    // would search the inserted text again, and a value holding something like "%7" would be taken
    // for a place to fill.
    for (const ImportReportRow& r : report.rows)
        out.append(QStringLiteral("%1 %2 %3 %4 %5 %6>%7 %8")
                       .arg(r.line)
                       .arg(r.key, r.unit, r.company, r.field, r.oldValue, r.newValue, importStatusText(r.status)));
    return out.join(u'\n').toStdString();
}

} // namespace

TEST_F(ItemImportTest, EveryRowGetsOneStatusAndTheNamedItemsStayMarked)
{
    const ImportReport report = import("Code,UOM,Ref Cost,Company,Cust Price\n"
                                       "A1,,2.00,,\n"      // the base unit (rate 1)
                                       "A1,BOX,20,,\n"     // the value listed already
                                       "A1,CTN,5,,\n"      // no such unit
                                       "NOPE,,1,,\n"       // no such item
                                       "D4,,1,,\n"         // two units of rate 1
                                       "B2,,abc,,\n"       // no number
                                       "B2,,-1,,\n"        // below zero
                                       "C3,,,,\n"          // empty cells change nothing
                                       "A1,PCS,,C1,2.45\n" // a customer row by unit and company
                                       "A1,PCS,,,2.45\n"   // two rows fit without the company
                                       "A1,PCS,2.10,,\n"); // the same value again: this one wins
    EXPECT_EQ(reportText(report), "2 A1 PCS  ref-cost 1.8>2 duplicate row in the file\n"
                                  "3 A1 BOX  ref-cost 20>20 unchanged\n"
                                  "4 A1 CTN  ref-cost >5 not found\n"
                                  "5 NOPE   ref-cost >1 not found\n"
                                  "6 D4   ref-cost >1 more than one match\n"
                                  "7 B2 PCS  ref-cost 0.6>abc not a number\n"
                                  "8 B2 PCS  ref-cost 0.6>-1 negative\n"
                                  "10 A1 PCS C1 cust-price 2.4>2.45 matched\n"
                                  "11 A1 PCS  cust-price >2.45 more than one match\n"
                                  "12 A1 PCS  ref-cost 1.8>2.1 matched");
    EXPECT_TRUE(report.hasUnmatched());
    // B2's rows could not be read and C3's cells were empty: neither names its item.
    EXPECT_EQ(marked(), QStringList{QStringLiteral("A1")});
    EXPECT_EQ(engine->importedValues().size(), 2);
}

// A file without a company column: the company chosen once for every row finds the row
// of the unit that, without it, two companies' rows fit.
TEST_F(ItemImportTest, TheCompanyChosenOnceNamesTheRowOfEveryLine)
{
    const PriceList list = readPriceListCsv("Code,UOM,Cust Price\nA1,PCS,2.45\n", QStringLiteral("c.csv"));
    PriceListMapping mapping = mapPriceListColumns(list.header, QString(), {}, QStringLiteral("c.csv"));
    EXPECT_EQ(reportText(matchItemPriceList(*engine, list, mapping, QStringLiteral("c.csv")).report),
              "2 A1 PCS  cust-price >2.45 more than one match");
    // Stands in for the missing company column, so the line now fits row 12 alone, whose old price
    // is 2.30.
    mapping.fixedCompany = QStringLiteral("C2");
    EXPECT_EQ(reportText(importItemPriceList(*engine, list, mapping, QStringLiteral("c.csv"))),
              "2 A1 PCS C2 cust-price 2.3>2.45 matched");
    // A1 has no row for C9. The result is "not found" and no longer "more than one match", as the
    // company is part of the search.
    mapping.fixedCompany = QStringLiteral("C9");
    EXPECT_EQ(reportText(matchItemPriceList(*engine, list, mapping, QStringLiteral("c.csv")).report),
              "2 A1 PCS C9 cust-price >2.45 not found");
}

// Checks how imported values and the formula share one run: an imported value is kept as it is,
// and selling prices are computed from the costs as they stand after the import.
TEST_F(ItemImportTest, TheChangeRunWorksOnTopOfTheImportedValues)
{
    // The supplier's new costs; the selling prices follow them at +50%.
    import("Code,UOM,Ref Cost,Cust Price,Company\n"
           "A1,PCS,2.10,2.45,C1\n"
           "B2,,0.80,,\n");
    ItemChangeSettings s;
    s.calc.formula = QStringLiteral("50%");
    s.calc.decimals = 2;
    s.hasSellingPrice = true;
    s.baseRefCost = true;
    // RefCost is among the fields to change, yet the imported costs must come out untouched: 2.10
    // stays 2.1 and does not become 3.15.
    s.fields = PriceFieldSet{PriceFieldId::RefPrice, PriceFieldId::RefCost, PriceFieldId::CustPrice};
    engine->change(s, host);

    struct Case {
        const char* code;
        const char* uom;
        PriceFieldId field;
        const char* expected;
    };
    // At +50% the costs give 2.10 x 1.5 = 3.15, 20 x 1.5 = 30 and 0.80 x 1.5 = 1.2. C3 would reach
    // 4.5 from its cost of 3.00 if it were still marked, so its 4 shows that the run passed it by.
    const Case cases[] = {
        {"A1", "PCS", PriceFieldId::RefCost, "2.1"},   // imported: no formula on it
        {"A1", "PCS", PriceFieldId::RefPrice, "3.15"}, // from the imported cost
        {"A1", "BOX", PriceFieldId::RefCost, "20"},    // a cost the file does not name stays
        {"A1", "BOX", PriceFieldId::RefPrice, "30"},   // from the listed cost
        {"B2", "PCS", PriceFieldId::RefCost, "0.8"},   {"B2", "PCS", PriceFieldId::RefPrice, "1.2"},
        {"C3", "PCS", PriceFieldId::RefPrice, "4"}, // not in the file: unmarked, unchanged
    };
    for (const Case& c : cases) {
        // Names the item, unit and field in a failure message, which would otherwise point to the
        // same line for every case.
        SCOPED_TRACE(std::string(c.code) + " " + c.uom + " " + priceField(c.field).cliName);
        EXPECT_EQ(unitValue(QString::fromLatin1(c.code), QString::fromLatin1(c.uom), c.field).toStdString(),
                  c.expected);
    }
    EXPECT_EQ(customerPrice(QStringLiteral("A1"), 11), QStringLiteral("2.45")); // imported
    // The file brings customer prices: a customer row it does not name keeps its price.
    EXPECT_EQ(customerPrice(QStringLiteral("A1"), 12), QStringLiteral("2.3"));

    // A new listing forgets the file: the cost is computed again.
    ItemSelection all;
    all.hasSellingPrice = true;
    engine->list(all, host);
    EXPECT_TRUE(engine->importedValues().empty());
    engine->change(s, host);
    // Listing read the stored cost of 1.80 again, and with no imported value to protect it the
    // formula applies: 1.80 x 1.5 = 2.7.
    EXPECT_EQ(unitValue(QStringLiteral("A1"), QStringLiteral("PCS"), PriceFieldId::RefCost), QStringLiteral("2.7"));
}

// With no code column the barcode alone names both item and unit, and the report shows it as the
// key. 2000000000028 belongs to A1's BOX only, while 2000000000035 is on the PCS of both B2 and
// D4.
TEST_F(ItemImportTest, ABarcodeFindsItsUnitUnlessTwoItemsShareIt)
{
    const PriceList list = readPriceListCsv("Barcode,Ref Price\n2000000000028,29.5\n2000000000035,1.1\n9999,1\n",
                                            QStringLiteral("scan.csv"));
    const ImportReport report =
        importItemPriceList(*engine, list, mapPriceListColumns(list.header, {}, {}, QStringLiteral("scan.csv")),
                            QStringLiteral("scan.csv"));
    EXPECT_EQ(reportText(report), "2 2000000000028 BOX  ref-price 27>29.5 matched\n"
                                  "3 2000000000035   ref-price >1.1 more than one match\n"
                                  "4 9999   ref-price >1 not found");
    EXPECT_EQ(marked(), QStringList{QStringLiteral("A1")});
}

TEST_F(ItemImportTest, ACompanyWrittenBeforeBarcodesListsWithThemEmpty)
{
    // The columns a company file of an older server lacks.
    for (const char* sql :
         {"ALTER TABLE ST_ITEM_UOM DROP COLUMN Barcode", "ALTER TABLE ST_ITEM_PRICE DROP COLUMN SupplierItemCode"}) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(company.path().toUtf8().constData(), &db), SQLITE_OK);
        // The error text is read from the open connection, so this check has to come before
        // sqlite3_close.
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    ItemSelection all;
    all.hasSellingPrice = true;
    all.hasPurchasePrice = true;
    engine->list(all, host);
    EXPECT_EQ(engine->MainDataSet.recordCount(), 4);
    EXPECT_EQ(unitValue(QStringLiteral("A1"), QStringLiteral("PCS"), PriceFieldId::RefCost), QStringLiteral("1.8"));
    // Relies on the cursor unitValue left on A1's PCS, which had a barcode until the column was
    // dropped. The field is still there, only null.
    EXPECT_TRUE(engine->cdsUOM.fieldByName(QStringLiteral("BARCODE"))->isNull());
    const ImportReport report = import("Barcode,Ref Price\n2000000000028,29.5\n");
    // With every barcode empty the lookup ends as an ordinary "not found" row and the import does
    // not fail.
    EXPECT_EQ(report.count(ImportStatus::NotFound), 1);
}

TEST_F(ItemImportTest, ASpreadsheetsBareNumberIsNoDiscount)
{
    // "10%" as a spreadsheet program may have turned it: 0.1 in a plain number cell.
    PriceList list;
    // Built by hand, because CSV text cannot say which cells held numbers.
    list.header = {QStringLiteral("Code"), QStringLiteral("UOM"), QStringLiteral("Company"),
                   QStringLiteral("Cust Disc")};
    // The last list holds the positions, counted from 0, of cells that were numbers in the sheet:
    // 3 is Cust Disc. The next row has none, so its "10%" counts as text and is accepted.
    list.rows.push_back(
        {2, {QStringLiteral("A1"), QStringLiteral("PCS"), QStringLiteral("C1"), QStringLiteral("0.1")}, {3}});
    list.rows.push_back(
        {3, {QStringLiteral("A1"), QStringLiteral("PCS"), QStringLiteral("C2"), QStringLiteral("10%")}, {}});
    const ImportReport report =
        importItemPriceList(*engine, list, mapPriceListColumns(list.header, {}, {}, QStringLiteral("terms.ods")),
                            QStringLiteral("terms.ods"));
    EXPECT_EQ(reportText(report), "2 A1 PCS C1 cust-disc >0.1 a number, not a discount\n"
                                  "3 A1 PCS C2 cust-disc >10% matched");
}

// The code FF-100 stands on supplier row 21, which is for BOX. One line therefore changes two
// places: the supplier price in that row, 19.50 to 18.75, and the cost of the BOX unit, 20 to 21.
TEST_F(ItemImportTest, ASuppliersOwnItemCodeFindsItsRowAndUnit)
{
    ItemSelection all;
    all.hasSellingPrice = true;
    all.hasPurchasePrice = true;
    engine->list(all, host);
    // The last line leaves ref-cost empty, so the unknown FF-404 is reported once, for its
    // supplier price only.
    const ImportReport report = import("Supplier code,supp-price,ref-cost\nFF-100,18.75,21\nFF-404,1,\n");
    EXPECT_EQ(reportText(report), "2 FF-100 BOX  supp-price 19.5>18.75 matched\n"
                                  "2 FF-100 BOX  ref-cost 20>21 matched\n"
                                  "3 FF-404   supp-price >1 not found");
    EXPECT_EQ(marked(), QStringList{QStringLiteral("A1")});
}
