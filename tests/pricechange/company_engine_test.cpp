/*
 * Runs a company-wise price engine through listing, changing and posting against a small company
 * database built anew for each test, and compares the outcome with hand-worked numbers. The flow
 * is list, then change, then post: listing fills a workspace of companies, price rows and units, a
 * change rewrites marked rows there only, and posting carries them to the server. Price rows hang
 * on the current company through a master source, so helpers that look up a row by its key detach
 * that source first and attach it again afterwards. Expectations read the workspace, the messages
 * and progress kept by the recording host, and the database file itself.
 */
#include "journal/posting_journal.h"
#include "platform/dataset/datapacket.h"
#include "platform/services/clock.h"
#include "pricecalc/rules/errors.h"
#include "pricechange/common/journal_link.h"
#include "pricechange/common/run_reverter.h"
#include "pricechange/company/engine/company_engine.h"
#include "refserver/database.h"
#include "support/company_builder.h"
#include "support/company_snapshot.h"
#include "support/dataset_fixture.h"
#include "support/locale_guard.h"
#include "support/recording_host.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gpc;
using gpc::test::columnTexts;
using gpc::test::CompanyBuilder;
using gpc::test::PriceRow;
using gpc::test::queryRows;
using gpc::test::queryValue;
using gpc::test::RecordingHost;
using gpc::test::ScopedBizApp;
using gpc::test::snapshot;
using gpc::test::UnitRow;

namespace {

// Holds one company, the server over it, an engine and a host that records what it is told.
// Members are destroyed in reverse order, so the engine goes before the server that created it,
// and the server before the company data. Keep that declaration order when adding members.
class CompanyEngineTest : public ::testing::Test {
protected:
    CompanyBuilder company;
    std::unique_ptr<ScopedBizApp> server;
    std::unique_ptr<CompanyPriceEngine> engine;
    RecordingHost host;

    void SetUp() override
    {
        // The time is pinned because note lines written by a posting carry it: 17:05:09 on this
        // day is expected later as "13/12/2024 05:05:09 PM".
        setClock([] { return QDateTime(QDate(2024, 12, 13), QTime(17, 5, 9)); });
        // Two customers are here for the edges of a listing: 300-C003 is inactive, so it and its
        // row must stay out, and 300-D004 has no price row yet must still appear.
        company.profile(QStringLiteral("ACME"))
            .group(QStringLiteral("FRUIT"))
            .group(QStringLiteral("VEG"))
            .priceTag(QStringLiteral("RETAIL"))
            .customer(QStringLiteral("300-A001"), QStringLiteral("Alpha Trading"))
            .customer(QStringLiteral("300-B002"), QStringLiteral("Beta Stores"))
            .customer(QStringLiteral("300-C003"), QStringLiteral("Closed Account"), QLatin1Char('I'))
            .customer(QStringLiteral("300-D004"), QStringLiteral("Delta, no prices"))
            .supplier(QStringLiteral("400-S001"), QStringLiteral("Farm One"))
            .supplier(QStringLiteral("400-S002"), QStringLiteral("Farm Two"));
        // The keys are fixed so that tests can name rows by number. Of the customer rows here, 14
        // belongs to the inactive customer and 19 to a price tag instead of a company, so neither
        // is listed. Row 11 alone starts with a discount and dates, which is why the discount and
        // date checks look at it.
        company.item(QStringLiteral("A1"), QStringLiteral("  Apple  "))
            .group(QStringLiteral("FRUIT"))
            .unit(QStringLiteral("PCS"), "1", "2.50", "1.80")
            .unit(QStringLiteral("CTN"), "24", "55.00", "40.00")
            .customerPrice(PriceRow(QStringLiteral("PCS"), "2.40")
                               .key(11)
                               .company(QStringLiteral("300-A001"))
                               .discount(QStringLiteral("5%"))
                               .dates(QDate(2024, 1, 1), QDate(2024, 12, 31)))
            .customerPrice(PriceRow(QStringLiteral("PCS"), "2.50").key(12).company(QStringLiteral("300-B002")))
            .customerPrice(PriceRow(QStringLiteral("CTN"), "50.00").key(13).company(QStringLiteral("300-A001")))
            .customerPrice(PriceRow(QStringLiteral("PCS"), "2.00").key(14).company(QStringLiteral("300-C003")))
            .customerPrice(PriceRow(QStringLiteral("PCS"), "2.30").key(19).tag(QStringLiteral("RETAIL")))
            .supplierPrice(PriceRow(QStringLiteral("PCS"), "1.50").key(21).company(QStringLiteral("400-S001")))
            .supplierPrice(PriceRow(QStringLiteral("CTN"), "30.00").key(22).company(QStringLiteral("400-S002")))
            .note(QStringLiteral("plain note"));
        // The CTN row stands before the PCS row on purpose of order checks: 15 comes before 16 in
        // list order. The note is rich text whose plain reading is "Old rich note", the first
        // space after a control word being only its delimiter.
        company.item(QStringLiteral("B2"), QStringLiteral("Banana"))
            .group(QStringLiteral("VEG"))
            .unit(QStringLiteral("PCS"), "1", "1.00", "0.60")
            .unit(QStringLiteral("CTN"), "12", "11.00", "6.00")
            .customerPrice(PriceRow(QStringLiteral("CTN"), "8.00").key(15).company(QStringLiteral("300-A001")))
            .customerPrice(PriceRow(QStringLiteral("PCS"), "0.90").key(16).company(QStringLiteral("300-A001")))
            .note(QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Old \\b rich\\b0  note\\par}"));
        // A quote in the code breaks any lookup or statement that pastes it in unescaped. The code
        // also sorts after A1 and B2, so tests that make this item fail can expect the other two
        // to be handled already.
        company.item(QStringLiteral("O'NEIL"), QStringLiteral("Quote item"))
            .group(QStringLiteral("FRUIT"))
            .unit(QStringLiteral("PCS"), "1", "5.00", "3.00")
            .customerPrice(PriceRow(QStringLiteral("PCS"), "5.00").key(17).company(QStringLiteral("300-B002")))
            .supplierPrice(PriceRow(QStringLiteral("PCS"), "3.00").key(23).company(QStringLiteral("400-S001")))
            .note(QString());
        // The company has to be complete before build() is called, and the server must exist
        // before it can create the engine.
        server = std::make_unique<ScopedBizApp>(company.build());
        engine = std::make_unique<CompanyPriceEngine>(server->create());
    }

    // The clock is set through a free function rather than a fixture member, so destroying the
    // fixture would not undo it; without this the pinned time would leak into later tests.
    void TearDown() override { setClock({}); }

    // An empty list of codes means no restriction: the listing then holds every active company of
    // the type. The type is left at its default, which the listing tests expect to be customers.
    static CompanySelection customers(const QStringList& codes = {})
    {
        CompanySelection s;
        s.pickedCompanies = codes;
        return s;
    }
    static CompanySelection suppliers(const QStringList& codes = {})
    {
        CompanySelection s = customers(codes);
        s.type = CompanyType::Supplier;
        return s;
    }

    // Only the formula and the rounding are set, so the default fields and direction apply: the
    // price goes up, 2.40 becoming 2.64 with "10%". Tests that need other fields, a reduction or a
    // filter change the returned copy.
    static CompanyChangeSettings settings(const QString& formula = QStringLiteral("10%"))
    {
        CompanyChangeSettings s;
        s.calc.formula = formula;
        s.calc.decimals = 2;
        return s;
    }

    QStringList companies() { return columnTexts(engine->MainDataSet, "CODE"); }

    // The keys of the rows shown for one company, in the order shown.
    QStringList rowsOf(const QString& code)
    {
        // Moving to the company is what narrows the price rows to its own. The move stays in force
        // after the return, and some tests rely on it by reading the price rows again without
        // locating anew.
        EXPECT_TRUE(engine->MainDataSet.locate(QStringLiteral("CODE"), {Value(code)})) << code.toStdString();
        return columnTexts(engine->cdsCustomerPrice, "DTLKEY");
    }

    // A field of the workspace row with this key.
    Value rowValue(qint64 key, const char* field)
    {
        DataSet& prices = engine->cdsCustomerPrice;
        // While the master source is attached only the current company's rows can be found, so a
        // key of another company would be missed. Attaching it again before returning lets the
        // rows follow the company once more.
        prices.setMasterSource(nullptr);
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that returns one.
        EXPECT_TRUE(prices.locate(QStringLiteral("DTLKEY"), {Value(key)})) << key;
        const Value value = prices.fieldByName(QString::fromLatin1(field))->value();
        prices.setMasterSource(&engine->dsMain);
        return value;
    }
    QString row(qint64 key, const char* field)
    {
        // Turns a field into text that can be compared: dates in ISO form, null as an empty
        // string, so a blanked date equals QString(), and other values as their own text, such as
        // "2.4".
        const Value v = rowValue(key, field);
        if (v.kind() == Value::Kind::Date)
            return v.dateValue().toString(Qt::ISODate);
        return v.isNull() ? QString() : v.toString();
    }

    // Sets the mark of one row, "T" or "F", as a user would in the grid. The post() here belongs
    // to the dataset and ends the edit in the workspace; nothing reaches the server until the
    // engine posts.
    void mark(qint64 key, const char* value)
    {
        DataSet& prices = engine->cdsCustomerPrice;
        prices.setMasterSource(nullptr);
        ASSERT_TRUE(prices.locate(QStringLiteral("DTLKEY"), {Value(key)})) << key;
        prices.edit();
        prices.fieldByName(QStringLiteral("Checked"))->setAsString(QString::fromLatin1(value));
        prices.post();
        prices.setMasterSource(&engine->dsMain);
    }

    // A column of a price row on the server; amounts as their shortest number text.
    QString serverPrice(qint64 key, const char* column = "StockValue")
    {
        // Reads the database file directly instead of asking the engine, so a posting is checked
        // by what was really stored.
        const QString text = queryValue(
            company.path(),
            QStringLiteral("SELECT %1 FROM ST_ITEM_PRICE WHERE DtlKey=%2").arg(QLatin1String(column)).arg(key));
        // A trip through a double drops trailing zeros, so 2.50 reads as "2.5" and compares with
        // the same texts as row(). Other columns are returned as they are, since a discount such
        // as "12+3%" is not a number.
        return qstrcmp(column, "StockValue") == 0 ? QString::number(text.toDouble()) : text;
    }
    QString serverNote(const QString& code)
    {
        // Quotes are doubled for the SQL literal: O'NEIL is sent as 'O''NEIL'.
        return queryValue(company.path(), QStringLiteral("SELECT Note FROM ST_ITEM WHERE Code='%1'")
                                              .arg(QString(code).replace(QLatin1Char('\''), QStringLiteral("''"))));
    }
};

} // namespace

TEST_F(CompanyEngineTest, ListingLoadsTheListedCompaniesAndTheirMarkedRows)
{
    // One listing fills the companies, the price rows and the units together; everything below
    // reads the result of this single call.
    engine->list(customers(), host);
    // Every active customer, a customer without price rows included; the inactive one and
    // its rows are left out, as are rows by price tag.
    EXPECT_EQ(companies(), (QStringList{"300-A001", "300-B002", "300-D004"}));
    EXPECT_EQ(columnTexts(engine->MainDataSet, "COMPANYNAME"),
              (QStringList{"Alpha Trading", "Beta Stores", "Delta, no prices"}));
    EXPECT_EQ(engine->listedType(), CompanyType::Customer);
    // The rows follow the current company, in item code and list order.
    EXPECT_EQ(rowsOf(QStringLiteral("300-A001")), (QStringList{"11", "13", "15", "16"}));
    EXPECT_EQ(rowsOf(QStringLiteral("300-B002")), (QStringList{"12", "17"}));
    EXPECT_EQ(rowsOf(QStringLiteral("300-D004")), QStringList{});
    // The last rowsOf() left 300-D004 current, which has no rows, yet six are counted: four of
    // 300-A001 and two of 300-B002. The count covers the whole workspace, not just the rows in
    // view.
    EXPECT_EQ(engine->cdsCustomerPrice.liveRowCount(), 6);
    EXPECT_EQ(row(11, "Checked"), QStringLiteral("T"));
    // Columns ending in _O keep the value as listed, beside the one that a change may overwrite.
    EXPECT_EQ(row(11, "StockValue_O"), QStringLiteral("2.4"));
    EXPECT_EQ(row(11, "Discount_O"), QStringLiteral("5%"));
    EXPECT_EQ(engine->cdsCustomerPrice.fieldByName(QStringLiteral("DateTo_O"))->dataType(), FieldType::Date);
    // Descriptions as the server holds them, trimmed; the quote in a code is no trouble.
    EXPECT_EQ(row(11, "Description"), QStringLiteral("Apple"));
    EXPECT_EQ(row(17, "Description"), QStringLiteral("Quote item"));
    // Units of every listed item, as the report gives them.
    EXPECT_EQ(engine->cdsUOM.liveRowCount(), 5);
    // One listing reports one elapsed time and closes the progress it opened; an end without its
    // begin, or the reverse, would show in these counts.
    ASSERT_EQ(host.elapsedTexts.size(), 1);
    EXPECT_EQ(host.steps.begins, 1);
    EXPECT_EQ(host.steps.ends, 1);
    EXPECT_TRUE(host.steps.captions.contains(QStringLiteral("Appending customer prices : 6 of 6")));
}

TEST_F(CompanyEngineTest, TheSelectionNarrowsCompaniesAndItems)
{
    struct Case {
        const char* name;
        CompanySelection selection;
        QStringList companies;
        QStringList keys; // every listed row
    };
    // VEG holds only B2, whose rows are 15 and 16. All three active customers still appear,
    // because the group filters items and not companies.
    CompanySelection veg = customers();
    veg.stockGroups = {true, {QStringLiteral("VEG")}};
    // With active items switched off no item qualifies, since the three in the company count as
    // active; the companies stay listed without rows.
    CompanySelection noneActive = customers();
    noneActive.printActive = false;
    const Case cases[] = {
        {"picked customers", customers({"300-B002", "300-D004"}), {"300-B002", "300-D004"}, {"12", "17"}},
        {"an inactive customer cannot be picked", customers({"300-C003"}), {}, {}},
        {"picked suppliers", suppliers({"400-S002"}), {"400-S002"}, {"22"}},
        {"every supplier", suppliers(), {"400-S001", "400-S002"}, {"21", "22", "23"}},
        {"a stock group narrows the items, not the companies", veg, {"300-A001", "300-B002", "300-D004"}, {"15", "16"}},
        {"no item", noneActive, {"300-A001", "300-B002", "300-D004"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same engine serves all cases, so rows left over from the case before would show up
        // as surplus companies or keys.
        engine->list(c.selection, host);
        EXPECT_EQ(companies(), c.companies);
        // The keys of all companies are wanted at once, so the master source is detached for the
        // read and attached again for the next case.
        engine->cdsCustomerPrice.setMasterSource(nullptr);
        QStringList keys = columnTexts(engine->cdsCustomerPrice, "DTLKEY");
        engine->cdsCustomerPrice.setMasterSource(&engine->dsMain);
        // Sorted because the workspace orders rows by item and list, not by key. The keys all have
        // two digits, so sorting them as text gives number order.
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.keys);
    }
}

// A second listing replaces rows, marks and changes, also under the other company type,
// and carries every column of its own rows.
TEST_F(CompanyEngineTest, ASecondListingUnderTheOtherTypeReplacesTheWorkspace)
{
    engine->list(customers(), host);
    // An unmarked row and changed prices are left behind on purpose: the supplier listing below
    // must show neither.
    mark(11, "F");
    engine->change(settings(), host);
    engine->list(suppliers(), host);
    EXPECT_EQ(engine->listedType(), CompanyType::Supplier);
    EXPECT_EQ(rowsOf(QStringLiteral("400-S001")), (QStringList{"21", "23"}));
    EXPECT_EQ(row(21, "Checked"), QStringLiteral("T"));
    EXPECT_EQ(row(21, "StockValue"), QStringLiteral("1.5"));
    EXPECT_EQ(row(21, "StockValue_O"), QStringLiteral("1.5"));

    // A table kept from before that lacks columns of the new rows gets them.
    CompanyPriceEngine other(server->create());
    // The table is created with three columns before the first listing, so the engine meets an
    // existing structure instead of building its own and has to add what is lacking.
    other.cdsCustomerPrice.addFieldDef(QStringLiteral("CODE"), FieldType::WideString, 30);
    other.cdsCustomerPrice.addFieldDef(QStringLiteral("COMPANY"), FieldType::WideString, 20);
    other.cdsCustomerPrice.addFieldDef(QStringLiteral("SEQ"), FieldType::Integer);
    other.cdsCustomerPrice.createDataSet();
    other.list(suppliers(), host);
    for (const char* column : {"DTLKEY", "UOM", "QTY", "StockValue", "Discount", "DateFrom", "DateTo", "NOTE",
                               "PRICETAG", "TAGTYPE", "Checked", "StockValue_O", "Description"})
        EXPECT_NE(other.cdsCustomerPrice.findField(QString::fromLatin1(column)), nullptr) << column;
    // The three supplier rows are 21, 22 and 23; adding columns must not cost or double any row.
    EXPECT_EQ(other.cdsCustomerPrice.liveRowCount(), 3);
}

TEST_F(CompanyEngineTest, ChangeRules)
{
    // Each case starts from the 10% settings, adjusts them through set and lists the resulting
    // prices. The last two members default to what row 11 was listed with, so a case that leaves
    // them out also checks that its discount and date stay put.
    struct Case {
        const char* name;
        std::function<void(CompanyChangeSettings&)> set;
        // StockValue of the rows 11 (A1 PCS), 13 (A1 CTN), 15 (B2 CTN), 16 (B2 PCS), 17 (O'NEIL PCS).
        QStringList prices;
        QString discount11 = QStringLiteral("5%");
        QString dateFrom11 = QStringLiteral("2024-01-01");
    };
    // Ordinary cases raise the listed price: 8.00 for row 15 gives 8.8. Based on cost, the same
    // row takes the 6.00 of B2's CTN and gives 6.6, and row 11 takes 1.80 and gives 1.98. Rows
    // outside an "update only" filter show their listed price.
    const Case cases[] = {
        {"unit price from the listed price", [](CompanyChangeSettings&) {}, {"2.64", "55", "8.8", "0.99", "5.5"}},
        {"base on ref cost: each row's own item and unit",
         [](CompanyChangeSettings& s) { s.baseRefCost = true; },
         {"1.98", "44", "6.6", "0.66", "3.3"}},
        {"update only UOM CTN",
         [](CompanyChangeSettings& s) {
             s.updateBy = true;
             s.upType = QStringLiteral("UOM");
             s.upValue = QStringLiteral("CTN");
         },
         {"2.4", "55", "8.8", "0.9", "5"}},
        {"update only with no type: a unit name",
         [](CompanyChangeSettings& s) {
             s.updateBy = true;
             s.upValue = QStringLiteral("PCS");
         },
         {"2.64", "50", "8", "0.99", "5.5"}},
        {"update only RATE 12: the unit of rate 12 in each row's own item",
         [](CompanyChangeSettings& s) {
             // Rate 12 is the CTN of B2 but not the CTN of A1, whose rate is 24. So row 15 rises
             // to 8.8 while row 13, with the same unit name, stays at 50.
             s.updateBy = true;
             s.upType = QStringLiteral("RATE");
             s.upValue = QStringLiteral("12");
         },
         {"2.4", "50", "8.8", "0.9", "5"}},
        {"update only RATE 24.0",
         [](CompanyChangeSettings& s) {
             // The text is compared as a number: spaces around it and the ".0" must not keep it
             // from matching a rate stored as 24.
             s.updateBy = true;
             s.upType = QStringLiteral("RATE");
             s.upValue = QStringLiteral(" 24.0 ");
         },
         {"2.4", "55", "8", "0.9", "5"}},
        {"discount and dates only",
         [](CompanyChangeSettings& s) {
             // Assigning fields replaces the default choice, so the price is no longer ticked and
             // the formula has no effect on it.
             s.fields = {PriceFieldId::CustDisc, PriceFieldId::CustDateFrom};
             s.disc = QStringLiteral("12+3%");
             s.dateFrom = QDate(2025, 2, 1);
         },
         {"2.4", "50", "8", "0.9", "5"},
         QStringLiteral("12+3%"),
         QStringLiteral("2025-02-01")},
        {"an empty date editor blanks the date",
         [](CompanyChangeSettings& s) { s.fields = {PriceFieldId::CustDateFrom}; },
         {"2.4", "50", "8", "0.9", "5"},
         QStringLiteral("5%"),
         QString()},
        {"supplier boxes mean the same fields",
         [](CompanyChangeSettings& s) {
             // The supplier fields act on customer rows just as the customer ones do. The discount
             // is ticked while disc is left empty, so row 11 loses its "5%".
             s.fields = {PriceFieldId::SuppPrice, PriceFieldId::SuppDisc};
         },
         {"2.64", "55", "8.8", "0.99", "5.5"},
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Listing again puts back prices and marks, so no case builds on the one before.
        engine->list(customers(), host);
        mark(12, "F"); // unmarked: keeps its values whatever is ticked
        CompanyChangeSettings s = settings();
        c.set(s);
        // Twice: the second run gives what the first gave.
        for (int run = 0; run < 2; ++run) {
            // A change starts from the listed price and not from its own result. Otherwise the
            // second run would take row 11 from 2.64 to 2.90.
            host.messages.clear();
            engine->change(s, host);
            EXPECT_EQ((QStringList{row(11, "StockValue"), row(13, "StockValue"), row(15, "StockValue"),
                                   row(16, "StockValue"), row(17, "StockValue")}),
                      c.prices);
            EXPECT_EQ(row(12, "StockValue"), QStringLiteral("2.5"));
            EXPECT_EQ(row(11, "Discount"), c.discount11);
            EXPECT_EQ(row(11, "DateFrom"), c.dateFrom11);
            EXPECT_EQ(row(11, "StockValue_O"), QStringLiteral("2.4"));
            EXPECT_EQ(row(11, "Description"), QStringLiteral("Apple"));
            EXPECT_TRUE(host.messages.isEmpty());
        }
    }
}

TEST_F(CompanyEngineTest, TheRunVisitsEveryCompanyWithItsProgress)
{
    engine->list(customers(), host);
    // Drops the progress recorded by the listing, so that only the steps of the change are
    // compared.
    host.steps.clear();
    // With no row marked the run still steps through all three companies, 300-D004 without rows
    // among them. Progress therefore counts companies, not changed rows.
    engine->markAll(false);
    engine->change(settings(), host);
    EXPECT_EQ(host.steps.captions, (QStringList{"Updating ItemCode : 300-A001", "Updating ItemCode : 300-B002",
                                                "Updating ItemCode : 300-D004"}));
    EXPECT_EQ(host.steps.maxima, (QList<double>{3, 3, 3}));
    EXPECT_EQ(host.steps.positions, (QList<double>{1, 2, 3}));
    EXPECT_EQ(row(11, "StockValue"), QStringLiteral("2.4")); // nothing marked, nothing changed
    // One elapsed time comes from the listing and one from the change.
    EXPECT_EQ(host.elapsedTexts.size(), 2);
}

TEST_F(CompanyEngineTest, ARateIsANumberOrTheRunStopsBeforeAnythingChanges)
{
    engine->list(customers(), host);
    CompanyChangeSettings s = settings();
    s.updateBy = true;
    s.upType = QStringLiteral("RATE");
    // Words, an empty text and numbers with anything behind them are refused alike. Row 15 is
    // watched because its rate is 12, so a value wrongly read as 12 would move it from 8 to 8.8.
    for (const char* bad : {"twelve", "", "12 OR 1=1", "1'2"}) {
        SCOPED_TRACE(bad);
        s.upValue = QString::fromLatin1(bad);
        EXPECT_THROW(engine->change(s, host), ChangeRunError);
        EXPECT_EQ(row(15, "StockValue"), QStringLiteral("8"));
    }
    // The user's locale first, then a point.
    const gpc::test::DefaultLocale german{QLocale(QLocale::German, QLocale::Germany)};
    // The comma is the German decimal sign, so this reads as 12 and picks the CTN of B2.
    s.upValue = QStringLiteral("12,0");
    engine->change(s, host);
    EXPECT_EQ(row(15, "StockValue"), QStringLiteral("8.8"));
    // In German the point groups thousands, so the text must fall through to the plain reading and
    // give 24. Read as 240 it would match no unit, and row 13 would stay at 50.
    s.upValue = QStringLiteral("24.0");
    engine->change(s, host);
    EXPECT_EQ(row(13, "StockValue"), QStringLiteral("55"));

    // Settings a row cannot keep stop the run as well.
    CompanyChangeSettings longDisc = settings();
    longDisc.fields = {PriceFieldId::CustDisc};
    // The discount has 21 characters. It is refused before the run rather than cut to fit.
    longDisc.disc = QStringLiteral("123456789012345678901");
    EXPECT_THROW(engine->change(longDisc, host), ChangeRunError);
    CompanyChangeSettings backwards = settings();
    backwards.fields = {PriceFieldId::CustDateFrom, PriceFieldId::CustDateTo};
    // The start lies after the end. Both dates have to be ticked for the pair to be written, and
    // the run stops instead of leaving such a range in the rows.
    backwards.dateFrom = QDate(2025, 2, 1);
    backwards.dateTo = QDate(2025, 1, 1);
    EXPECT_THROW(engine->change(backwards, host), ChangeRunError);
}

TEST_F(CompanyEngineTest, BaseOnRefCostKeepsAPriceWithoutItsUnitAndSaysHowMany)
{
    engine->list(customers(), host);
    // The unit row of B2 CTN is gone from the units (nothing in the server's data lets a
    // price row lack its unit, the workspace can).
    ASSERT_TRUE(engine->cdsUOM.locate(QStringLiteral("CODE;UOM"), {Value("B2"), Value("CTN")}));
    // Deletes the unit in the workspace only; the server keeps it. The later change looks costs up
    // in this table and so finds none for row 15.
    engine->cdsUOM.deleteRecord();
    CompanyChangeSettings s = settings();
    s.baseRefCost = true;
    // The result is the same number that the message gives: one row kept its price. The
    // neighbouring PCS row has its unit and moves to 0.66, which is 0.60 plus 10%.
    EXPECT_EQ(engine->change(s, host), 1);
    EXPECT_EQ(row(15, "StockValue"), QStringLiteral("8"));
    EXPECT_EQ(row(16, "StockValue"), QStringLiteral("0.66"));
    EXPECT_EQ(host.messages, QStringList{"1 customer price row(s) kept their price: \"Base On Ref Cost\" found no "
                                         "unit of their item with the same UOM."});
    // A formula error stops the run: no message about rows it never reached.
    host.messages.clear();
    // The unit is still missing, so row 15 would call for the message again if the run got to its
    // end; the unreadable formula must stop it first.
    s.calc.formula = QStringLiteral("10%%");
    EXPECT_THROW(engine->change(s, host), std::exception);
    EXPECT_TRUE(host.messages.isEmpty());
}

// The margin guard: a changed customer price below its unit's cost plus the margin is
// flagged and its row unmarked; a price on the line, a row without its unit and a unit
// without a cost are not. The next run marks the held rows again and judges them anew;
// supplier prices are never judged.
TEST_F(CompanyEngineTest, TheMarginGuardFlagsAndHoldsRowsBelowCostPlusMargin)
{
    engine->list(customers(), host);
    // B2 CTN loses its unit, O'NEIL's unit its cost (the workspace can hold both).
    ASSERT_TRUE(engine->cdsUOM.locate(QStringLiteral("CODE;UOM"), {Value("B2"), Value("CTN")}));
    engine->cdsUOM.deleteRecord();
    ASSERT_TRUE(engine->cdsUOM.locate(QStringLiteral("CODE;UOM"), {Value("O'NEIL"), Value("PCS")}));
    engine->cdsUOM.edit();
    // A cost of zero counts as no cost. Taken as a real cost it would set a limit of 0, so row 17
    // goes unflagged either way and its 4.5 stands.
    engine->cdsUOM.fieldByName(QStringLiteral("REFCOST"))->setAsFloat(0);
    engine->cdsUOM.post();
    mark(16, "F"); // unmarked by hand: not changed, not judged

    CompanyChangeSettings s = settings();
    // Reduce turns the same "10%" into a cut: 2.40 becomes 2.16 and 50.00 becomes 45.
    s.calc.output = OutputMode::Reduce;
    // 25 is a percentage on top of cost, which puts the limit at 1.80 x 1.25 = 2.25 for A1 PCS and
    // 40.00 x 1.25 = 50 for its CTN. Row 12 lands exactly on 2.25 and passes, so only a price
    // strictly below the limit is flagged.
    s.minMargin = MarginRule::parse(QStringLiteral("25"));
    engine->change(s, host);
    // 10% down against cost x 1.25.
    struct Case {
        qint64 key;
        const char* price;
        const char* checked;
        bool flagged;
    };
    const Case cases[] = {
        {11, "2.16", "F", true},  // A1 PCS: below 2.25
        {12, "2.25", "T", false}, // A1 PCS: on the line
        {13, "45", "F", true},    // A1 CTN: below 50
        {15, "7.2", "T", false},  // B2 CTN: no unit of its UOM
        {16, "0.9", "F", false},  // not marked
        {17, "4.5", "T", false},  // O'NEIL PCS: no cost
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A held row keeps its new price in the workspace; the guard takes away its mark, not the
        // change.
        EXPECT_EQ(row(c.key, "StockValue"), QLatin1String(c.price));
        EXPECT_EQ(row(c.key, "Checked"), QLatin1String(c.checked));
        // Flags are looked up by level, row key as text, and field, so a flag belongs to one price
        // and not to the whole row.
        EXPECT_EQ(
            engine->marginFlags().isFlagged(PriceLevel::Customer, QString::number(c.key), PriceFieldId::CustPrice),
            c.flagged);
    }
    // Row 16 is unmarked too but is missing here, because it was unmarked by hand. The difference
    // matters: the next run marks only the held rows again.
    EXPECT_EQ(engine->heldRows(), (QStringList{"11", "13"}));
    // Rows 11, 12, 13, 15 and 17 went down. The two held ones are counted in this figure as well
    // as in flagged.
    EXPECT_EQ(engine->changeSummary().down, 5);
    EXPECT_EQ(engine->changeSummary().flagged, 2);
    EXPECT_EQ(host.messages, QStringList{marginGuardMessage(2, 2, *s.minMargin, MarkedUnit::PriceRows)});

    // Without the guard the held rows are marked again and changed like the others; the
    // row unmarked by hand stays so.
    host.messages.clear();
    // An empty minMargin switches the guard off.
    s.minMargin.reset();
    engine->change(s, host);
    EXPECT_EQ(row(11, "Checked"), QStringLiteral("T"));
    EXPECT_EQ(row(13, "Checked"), QStringLiteral("T"));
    EXPECT_EQ(row(16, "Checked"), QStringLiteral("F"));
    EXPECT_TRUE(engine->heldRows().isEmpty());
    EXPECT_EQ(engine->marginFlags().count(), 0);
    EXPECT_TRUE(host.messages.isEmpty());

    // Supplier prices are no selling prices: nothing is judged.
    engine->list(suppliers(), host);
    // At 1000% the limit for row 21 would be 1.80 x 11 = 19.80, far above its price, so the row
    // stays marked only because supplier prices are not judged.
    s.minMargin = MarginRule::parse(QStringLiteral("1000"));
    engine->change(s, host);
    EXPECT_EQ(engine->marginFlags().count(), 0);
    EXPECT_EQ(row(21, "Checked"), QStringLiteral("T"));
    EXPECT_TRUE(host.messages.isEmpty());
}

// The guard judges what is posted: a price typed into the grid after the change run, below
// its unit's cost plus the margin, is held back at posting and named; the item's other rows
// are posted.
TEST_F(CompanyEngineTest, TheMarginGuardJudgesWhatIsPosted)
{
    engine->list(customers(), host);
    CompanyChangeSettings s = settings(); // 10% up
    s.minMargin = MarginRule::parse(QStringLiteral("25"));
    // Ten percent up keeps all rows above their limits, row 11 at 2.64 against 2.25. Nothing is
    // held yet, so the block seen later can come only from the posting.
    engine->change(s, host);
    ASSERT_TRUE(engine->heldRows().isEmpty());
    DataSet& prices = engine->cdsCustomerPrice;
    prices.setMasterSource(nullptr);
    ASSERT_TRUE(prices.locate(QStringLiteral("DTLKEY"), {Value(qint64(11))}));
    prices.edit();
    prices.fieldByName(QStringLiteral("StockValue"))->setAsString(QStringLiteral("2.20")); // A1 PCS: below 2.25
    // Ends the edit in the workspace. The row is still marked, and no change run follows to judge
    // the typed price.
    prices.post();
    prices.setMasterSource(&engine->dsMain);
    const QString before = serverPrice(11);
    host.messages.clear();
    engine->post(s, host);
    // The server must still hold the listed price, neither the typed 2.20 nor the calculated 2.64.
    // Row 12 belongs to the same item and is posted as 2.50 plus 10%.
    EXPECT_EQ(serverPrice(11), before) << "held back";
    EXPECT_EQ(serverPrice(12), QStringLiteral("2.75")) << "the item's other row is posted";
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].contains(QStringLiteral("Held back and not saved (1): A1 300-A001 PCS: Customer "
                                                         "Price 2.2 is below the margin of 25% over Ref. Cost.")))
        << host.messages[0].toStdString();
}

TEST_F(CompanyEngineTest, MarkingByCompany)
{
    engine->list(customers(), host);
    engine->markCompanies({QStringLiteral("300-A001")}, false);
    EXPECT_EQ(rowsOf(QStringLiteral("300-A001")).size(), 4);
    // Reads the rows of 300-A001, since the rowsOf() call just above made that company current.
    EXPECT_EQ(columnTexts(engine->cdsCustomerPrice, "Checked"), (QStringList{"F", "F", "F", "F"}));
    EXPECT_EQ(rowsOf(QStringLiteral("300-B002")), (QStringList{"12", "17"}));
    EXPECT_EQ(columnTexts(engine->cdsCustomerPrice, "Checked"), (QStringList{"T", "T"}));
    engine->markAll(false);
    // 300-B002 is still current from the last rowsOf(), hence two values; both were "T" a moment
    // ago.
    EXPECT_EQ(columnTexts(engine->cdsCustomerPrice, "Checked"), (QStringList{"F", "F"}));
    // 300-D004 has no rows to mark and must not disturb the others. Row 11 belongs to a company
    // not named here and stays unmarked.
    engine->markCompanies({QStringLiteral("300-B002"), QStringLiteral("300-D004")}, true);
    EXPECT_EQ(columnTexts(engine->cdsCustomerPrice, "Checked"), (QStringList{"T", "T"}));
    EXPECT_EQ(row(11, "Checked"), QStringLiteral("F"));
    engine->markAll(true);
    EXPECT_EQ(row(16, "Checked"), QStringLiteral("T"));
}

TEST_F(CompanyEngineTest, PostingWritesTheMarkedRowsOncePerItemWithHistory)
{
    engine->list(customers(), host);
    // Unmarks a row of A1, an item that is still posted through rows 11 and 13. The mark therefore
    // has to be honoured per row, not per item.
    mark(12, "F");
    CompanyChangeSettings s = settings();
    s.fields = {PriceFieldId::CustPrice, PriceFieldId::CustDisc};
    s.disc = QStringLiteral("7%");
    s.updateNote = true;
    engine->change(s, host);
    // Typed by hand on an unmarked row: not written.
    engine->cdsCustomerPrice.setMasterSource(nullptr);
    engine->cdsCustomerPrice.locate(QStringLiteral("DTLKEY"), {Value(12)});
    engine->cdsCustomerPrice.edit();
    engine->cdsCustomerPrice.fieldByName(QStringLiteral("StockValue"))->setAsFloat(99);
    engine->cdsCustomerPrice.post();
    engine->cdsCustomerPrice.setMasterSource(&engine->dsMain);
    host.steps.clear();
    QStringList notes;
    // The callback is told of each item whose note is written; collecting the codes shows that it
    // comes once per item and in code order.
    const QStringList unsaved =
        engine->post(s, host, [&](const QString& code, const QString&, const QString&) { notes.append(code); });
    EXPECT_TRUE(unsaved.isEmpty());
    // Thirteen values: five marked rows (11, 13, 15, 16 and 17) with a price and a discount each
    // make ten, and the notes of three items make up the rest.
    EXPECT_EQ(
        host.messages,
        QStringList{
            "Record Successfully Updated\n\n3 item(s) and 13 value(s) written; 0 item(s) and 0 value(s) skipped."});
    EXPECT_EQ(notes, (QStringList{"A1", "B2", "O'NEIL"}));
    // Per item, in code order.
    EXPECT_EQ(host.steps.captions,
              (QStringList{"Updating ItemCode : A1", "Updating ItemCode : B2", "Updating ItemCode : O'NEIL"}));
    EXPECT_EQ(host.steps.positions, (QList<double>{1, 2, 3}));
    EXPECT_EQ(host.steps.maxima, (QList<double>{3, 3, 3}));

    EXPECT_EQ(serverPrice(11), QStringLiteral("2.64"));
    EXPECT_EQ(serverPrice(11, "Discount"), QStringLiteral("7%"));
    // Neither the typed 99 nor the new discount may arrive here, because the row was unmarked.
    EXPECT_EQ(serverPrice(12), QStringLiteral("2.5"));
    EXPECT_EQ(serverPrice(12, "Discount"), QString());
    EXPECT_EQ(serverPrice(13), QStringLiteral("55"));
    EXPECT_EQ(serverPrice(14), QStringLiteral("2"));   // not listed
    EXPECT_EQ(serverPrice(21), QStringLiteral("1.5")); // the other list

    // One document per item: A1's rows of two companies, each field a line naming its company.
    const QStringList a1 = serverNote(QStringLiteral("A1")).split(QStringLiteral("\r\n"));
    // Six pieces: the old note, four lines for two fields of rows 11 and 13, and an empty piece
    // after the final line break.
    ASSERT_EQ(a1.size(), 6) << serverNote(QStringLiteral("A1")).toStdString();
    EXPECT_EQ(a1[0], QStringLiteral("plain note"));
    const QString date = QStringLiteral("Date: 13/12/2024 05:05:09 PM ").leftJustified(30);
    // Note lines are laid out in fixed columns, 30 characters for the date and 50 for each part
    // after it. The padding is part of the stored text, so a changed width fails the comparison.
    auto line = [&](const QString& oldText, const QString& newText, const char* uom, const char* company) {
        return date + oldText.leftJustified(50) + newText.leftJustified(50) +
               (QStringLiteral("UOM: ") + QLatin1String(uom)).leftJustified(50) +
               (QStringLiteral("Company: ") + QLatin1String(company)).leftJustified(50);
    };
    EXPECT_EQ(a1[1],
              line(QStringLiteral("Old Cust. Price: 2.4"), QStringLiteral("New Cust. Price: 2.64"), "PCS", "300-A001"));
    EXPECT_EQ(a1[2],
              line(QStringLiteral("Old Cust. Disc: 5%"), QStringLiteral("New Cust. Disc: 7%"), "PCS", "300-A001"));
    EXPECT_EQ(a1[3],
              line(QStringLiteral("Old Cust. Price: 50"), QStringLiteral("New Cust. Price: 55"), "CTN", "300-A001"));
    EXPECT_EQ(a1[5], QString());
    // A rich-text note becomes its plain text.
    EXPECT_TRUE(serverNote(QStringLiteral("B2")).startsWith(QStringLiteral("Old rich note\r\nDate: ")));
}

// The rows were listed as supplier rows; the switch now says customers. They go back into
// the supplier list with the supplier labels.
TEST_F(CompanyEngineTest, PostingFollowsTheTypeOfTheListing)
{
    engine->list(suppliers({QStringLiteral("400-S001")}), host);
    CompanyChangeSettings s = settings();
    // The customer price is ticked although the rows are suppliers'. The listing decides which
    // list the values belong to, not the box.
    s.fields = {PriceFieldId::CustPrice};
    s.baseRefCost = true; // not for supplier rows
    s.updateNote = true;
    engine->change(s, host);
    // 1.50 plus 10% gives 1.65. Had the reference cost of 1.80 been used, the price would be 1.98.
    EXPECT_EQ(row(21, "StockValue"), QStringLiteral("1.65"));
    engine->post(s, host);
    EXPECT_EQ(serverPrice(21), QStringLiteral("1.65"));
    EXPECT_EQ(serverPrice(23), QStringLiteral("3.3"));
    // Row 11 is the customer row of the same item and must not move when a supplier price is
    // posted.
    EXPECT_EQ(serverPrice(11), QStringLiteral("2.4"));
    EXPECT_TRUE(serverNote(QStringLiteral("A1")).contains(QStringLiteral("Old Supp. Price: 1.5")));
    EXPECT_FALSE(serverNote(QStringLiteral("A1")).contains(QStringLiteral("Cust.")));
}

TEST_F(CompanyEngineTest, PostingSkipsVanishedItemsAndRowsAndLeavesChangedOnes)
{
    engine->list(customers(), host);
    CompanyChangeSettings s = settings();
    engine->change(s, host);
    {
        // A second connection plays another user who edits between the change and the posting. It
        // goes out of scope before the engine writes.
        refserver::Connection admin(company.path(), refserver::Connection::Mode::ReadWrite);
        admin.exec("DELETE FROM ST_ITEM WHERE Code = 'B2'");
        admin.exec("DELETE FROM ST_ITEM_PRICE WHERE DtlKey = 13");
        admin.exec("UPDATE ST_ITEM_PRICE SET StockValue = 600000000 WHERE DtlKey = 17"); // 6.00 by someone else
    }
    const QStringList unsaved = engine->post(s, host);
    // Only O'NEIL is reported: its price was 5.00 when listed and is 6 now, so writing 5.5 would
    // overwrite someone else's edit. The deleted item B2 and the deleted row 13 are skipped
    // without being named here, and the rest of A1 is still saved.
    EXPECT_EQ(unsaved, QStringList{"O'NEIL"});
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].contains(QStringLiteral("O'NEIL"))) << host.messages[0].toStdString();
    EXPECT_EQ(serverPrice(11), QStringLiteral("2.64"));
    EXPECT_EQ(serverPrice(17), QStringLiteral("6"));
    // After the run the rows follow the companies again.
    EXPECT_EQ(rowsOf(QStringLiteral("300-B002")), (QStringList{"12", "17"}));
    // A filter left on after the posting would hide rows from whoever uses the workspace next.
    EXPECT_FALSE(engine->cdsCustomerPrice.filtered());
}

TEST_F(CompanyEngineTest, NotesKeepEveryCharacterOrStopThePosting)
{
    {
        refserver::Connection admin(company.path(), refserver::Connection::Mode::ReadWrite);
        // The text mixes UTF-8 sequences of two, three and four bytes. The last takes two units in
        // a QString, so code that handles single units could split it.
        admin.exec("UPDATE ST_ITEM SET Note = 'Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC \xE2\x9C\x93 \xF0\x9F\x8D\x8E' "
                   "WHERE Code = 'A1'");
        admin.exec("UPDATE ST_ITEM SET Note = '{\\rtf1\\ansi K\\u246?ln \\u26481?\\u20140?\\par}' WHERE Code = 'B2'");
        // The rich text ends at its closing brace, and more text follows. A reader that stops at
        // the brace would lose the tail when the note is rewritten.
        admin.exec("UPDATE ST_ITEM SET Note = '{\\rtf1 kept\\par} and this tail' WHERE Code = 'O''NEIL'");
    }
    engine->list(customers(), host);
    CompanyChangeSettings s = settings();
    s.updateNote = true;
    engine->change(s, host);
    // The error is caught by hand because its full message is compared; FAIL is reached only when
    // the posting does not throw.
    try {
        engine->post(s, host);
        FAIL() << "posted";
    } catch (const ChangeRunError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The note of item O'NEIL cannot be read to its end: rewriting it would "
                                              "lose \"and this tail\". It is left as it is and the posting stops "
                                              "here; the items before it are saved."));
    }
    // A1 and B2 come before O'NEIL in code order, so their notes and prices are saved by the time
    // the posting stops.
    EXPECT_TRUE(serverNote(QStringLiteral("A1"))
                    .startsWith(QString::fromUtf8("Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC \xE2\x9C\x93 "
                                                  "\xF0\x9F\x8D\x8E\r\nDate: ")));
    EXPECT_TRUE(
        serverNote(QStringLiteral("B2")).startsWith(QString::fromUtf8("K\xC3\xB6ln \xE6\x9D\xB1\xE4\xBA\xAC\r\n")))
        << serverNote(QStringLiteral("B2")).toStdString();
    EXPECT_EQ(serverNote(QStringLiteral("O'NEIL")), QStringLiteral("{\\rtf1 kept\\par} and this tail"));
    EXPECT_EQ(serverPrice(17), QStringLiteral("5")); // not written
    EXPECT_EQ(serverPrice(15), QStringLiteral("8.8"));
    // The filter must be off after an error as well, not just after a posting that ran to its end.
    EXPECT_FALSE(engine->cdsCustomerPrice.filtered());
}

// With a journal the posting records items ahead of their saves; a note that stops the
// posting still stops it on its own item, with the items before it saved and journaled.
TEST_F(CompanyEngineTest, ANoteThatStopsAJournaledPostingStopsItOnItsItem)
{
    QTemporaryDir dir;
    // The journal file lives in the temporary directory. The store is declared after it, so it is
    // destroyed before the directory is removed.
    JournalStore store(dir.filePath(QStringLiteral("journal.db")));
    {
        refserver::Connection admin(company.path(), refserver::Connection::Mode::ReadWrite);
        admin.exec("UPDATE ST_ITEM SET Note = '{\\rtf1 kept\\par} and this tail' WHERE Code = 'O''NEIL'");
    }
    engine->list(customers(), host);
    CompanyChangeSettings s = settings();
    s.updateNote = true;
    engine->change(s, host);
    // Ties the run to this window, server and company. The identity is derived from the database
    // path, so a journal entry can be matched to the company it was written for.
    PostingJournal journal(store, postingRunInfo(QStringLiteral("company"), engine->comServer(),
                                                 companyIdentity(QStringLiteral("sqlite:") + company.path())));
    // The empty argument stands for the note callback, which is not needed here; the journal comes
    // after it.
    EXPECT_THROW(engine->post(s, host, {}, &journal), ChangeRunError);

    const JournalRun run = store.run(journal.runId());
    EXPECT_EQ(run.stateText(), QStringLiteral("stopped at item O'NEIL"));
    QStringList saved;
    // Only saved items may remain with values. O'NEIL can be recorded ahead of its save, so an
    // entry for it that was not taken back would show up here.
    for (const JournalValue& v : store.values(run.id)) {
        EXPECT_EQ(v.itemState, QStringLiteral("saved")) << v.code.toStdString();
        if (!saved.contains(v.code))
            saved.append(v.code);
    }
    EXPECT_EQ(saved, (QStringList{"A1", "B2"}));
    EXPECT_EQ(run.itemsWritten, 2);
    EXPECT_TRUE(serverNote(QStringLiteral("B2")).contains(QStringLiteral("Date: ")));
    EXPECT_EQ(serverPrice(17), QStringLiteral("5")); // not written
}

TEST_F(CompanyEngineTest, NothingMarkedPostsNothingAndStillSaysSo)
{
    engine->list(customers(), host);
    engine->markAll(false);
    // Taken before the posting, so the last check can tell that updateNote alone writes nothing:
    // without a value to write, the item gets no new note line.
    const QString before = serverNote(QStringLiteral("A1"));
    CompanyChangeSettings s = settings();
    s.updateNote = true;
    engine->post(s, host);
    EXPECT_EQ(host.messages, QStringList{"Nothing to post: the server already holds every marked value."});
    EXPECT_EQ(serverNote(QStringLiteral("A1")), before);
}

// A by-company posting journals what it writes as the by-item one does, and its revert
// gives the company back exactly as it was.
TEST_F(CompanyEngineTest, APostingIsJournaledAndItsRevertGivesTheCompanyBack)
{
    QTemporaryDir dir;
    JournalStore store(dir.filePath(QStringLiteral("journal.db")));
    // The journal and the reverter must be given the same identity, so it is worked out once and
    // shared.
    const QString companyId = companyIdentity(QStringLiteral("sqlite:") + company.path());
    // The snapshot has to come before the posting, as it is the state the revert is measured
    // against.
    const auto before = snapshot(company.path());
    engine->list(customers(), host);
    CompanyChangeSettings s = settings();
    s.fields = {PriceFieldId::CustPrice, PriceFieldId::CustDisc};
    s.disc = QStringLiteral("7%");
    s.updateNote = true;
    engine->change(s, host);
    PostingJournal journal(store, postingRunInfo(QStringLiteral("company"), engine->comServer(), companyId));
    EXPECT_TRUE(engine->post(s, host, {}, &journal).isEmpty());

    const JournalRun run = store.run(journal.runId());
    EXPECT_EQ(run.stateText(), QStringLiteral("complete"));
    EXPECT_EQ(run.window, QStringLiteral("company"));
    // The journal's totals must agree with the engine's own count, and the store must hold one
    // entry for each written value. All six rows are marked here, so two fields each plus three
    // notes make 15 values for 3 items.
    EXPECT_EQ(run.itemsWritten, engine->lastPosting().itemsWritten);
    EXPECT_EQ(run.valuesWritten, engine->lastPosting().valuesWritten);
    EXPECT_GT(run.valuesWritten, run.itemsWritten);
    EXPECT_EQ(int(store.values(run.id).size()), run.valuesWritten);
    // Makes sure that the posting altered the company; otherwise the comparison after the revert
    // would hold even if the revert did nothing.
    EXPECT_NE(snapshot(company.path()), before);

    // Nothing touches the company between the posting and this call, so each value is still what
    // the run wrote and no conflict may be reported.
    const RevertResult result = RunReverter(engine->comServer(), companyId, store).revert(run.id, host);
    EXPECT_TRUE(result.conflicts.empty());
    EXPECT_EQ(snapshot(company.path()), before);
}
