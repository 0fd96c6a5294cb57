/*
 * Runs SQL text against in-memory DataSets and checks the rows, column names, field types and
 * error messages that come back. A test registers its datasets under table names with addDataSet,
 * sets the statement with setSql, calls open, and then reads result, which is a DataSet too. The
 * source datasets are held by the test and passed as raw pointers, so they are declared before the
 * query and outlive it. One SqlQuery can take a new statement and be opened again with its tables
 * still registered, after a success or a failure.
 */
#include "platform/sqlquery/sqlquery.h"
#include "support/dataset_fixture.h"

#include <gtest/gtest.h>

using namespace gpc;
using gpc::test::columnTexts;
using gpc::test::makeDataSet;

namespace {

std::unique_ptr<DataSet> items()
{
    // The codes are out of order (C, A, B, O'NEIL), so a sorted result can't come from the source
    // order by chance. B holds nulls in PHTax, RefPrice and Created. The prices are unscaled
    // digits with a scale: Decimal(123456789012, 8) is 1234.56789012.
    return makeDataSet({{"Code", FieldType::WideString, 30},
                        {"Description", FieldType::WideString, 200},
                        {"SLTax", FieldType::String, 10},
                        {"PHTax", FieldType::String, 10},
                        {"RefPrice", FieldType::Fixed, 8},
                        {"Created", FieldType::Date},
                        {"Active", FieldType::Boolean}},
                       {{"C", "Third", "SR", "TX", Decimal(123456789012, 8), QDate(2024, 1, 2), true},
                        {"A", "First", "SR", "SR", Decimal(1, 8), QDate(2023, 5, 6), false},
                        {"B", "Second", "ZR", Value(), Value(), Value(), true},
                        {"O'NEIL", "Quote", "ES", "ZR", Decimal(50, 2), QDate(2020, 1, 1), true}});
}

std::unique_ptr<DataSet> taxCodes(const QStringList& codes)
{
    // An empty list still gives a table with its Code column and no rows, so a subquery on it runs
    // and matches nothing.
    std::vector<std::vector<Value>> rows;
    for (const QString& c : codes)
        rows.push_back({Value(c)});
    return makeDataSet({{"Code", FieldType::String, 20}}, rows);
}

// An item passes when either tax is in the Tax table. The grouping folds rows with the same Code
// into one, and the tests also expect the result in Code order.
const char* const kTaxFilter = "SELECT * FROM Main \r\n"
                               "WHERE SLTax IN (SELECT Code FROM Tax) \r\n"
                               "OR PHTax IN (SELECT Code FROM Tax) \r\n"
                               " Group By Code";

} // namespace

TEST(SqlQuery, TaxFilterListsEachMatchingItemOnce)
{
    struct Case {
        QStringList taxes;
        QStringList codes;
    };
    // With ZR and TX, B passes on SLTax although its PHTax is null, C passes on PHTax TX, and
    // O'NEIL passes on PHTax ZR; A has SR twice and drops out.
    const Case cases[] = {
        {{"SR"}, {"A", "C"}}, // A matches on both taxes and is listed once
        {{"ZR", "TX"}, {"B", "C", "O'NEIL"}},
        {{"sr"}, {}}, // codes compare with case
        {{}, {}},
    };
    auto main = items();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taxes.join(QLatin1Char(',')).toStdString());
        auto tax = taxCodes(c.taxes);
        SqlQuery q;
        q.addDataSet(main.get(), QStringLiteral("Main"));
        q.addDataSet(tax.get(), QStringLiteral("Tax"));
        q.setSql(QString::fromLatin1(kTaxFilter));
        q.open();
        EXPECT_EQ(columnTexts(q.result(), "Code"), c.codes);
    }
}

TEST(SqlQuery, ResultColumnsKeepTheirFieldTypes)
{
    auto main = items();
    SqlQuery q;
    q.addDataSet(main.get(), QStringLiteral("Main"));
    q.setSql(QStringLiteral("SELECT * FROM Main  Group By Code"));
    q.open();
    DataSet& r = q.result();
    ASSERT_EQ(r.fieldNames(), main->fieldNames());
    // Types and sizes are compared with the source field by field, which is why the names and
    // their order are asserted first.
    for (int i = 0; i < r.fieldCount(); ++i) {
        EXPECT_EQ(r.field(i)->dataType(), main->field(i)->dataType()) << i;
        EXPECT_EQ(r.field(i)->size(), main->field(i)->size()) << i;
    }
    EXPECT_EQ(columnTexts(r, "Code"), (QStringList{"A", "B", "C", "O'NEIL"}));
    EXPECT_EQ(columnTexts(r, "RefPrice"), (QStringList{"0.00000001", "", "1234.56789012", "0.5"}));
    // The last of the four rows is O'NEIL, so one step back lands on C, the row with a date, a
    // true flag and PHTax TX.
    r.last();
    r.prior();
    EXPECT_EQ(r.fieldByName("Created")->asDate(), QDate(2024, 1, 2));
    EXPECT_TRUE(r.fieldByName("Active")->asBoolean());
    EXPECT_TRUE(r.fieldByName("PHTax")->value() == Value("TX"));
}

TEST(SqlQuery, RunsTheStatementsAsWrittenWithoutRegardToCase)
{
    // Of these rows the first statement keeps X/C1, B/C2 and X/C2: A/C3 fails on the company and
    // A/C1 on Checked. Distinct then folds the two X rows, leaving B and X.
    auto prices = makeDataSet(
        {{"CODE", FieldType::WideString, 30}, {"Company", FieldType::String, 10}, {"Checked", FieldType::String, 1}},
        {{"X", "C1", "T"}, {"B", "C2", "T"}, {"X", "C2", "T"}, {"A", "C3", "T"}, {"A", "C1", "F"}});
    auto companies = taxCodes({"C1", "C2"});
    SqlQuery q;
    q.addDataSet(prices.get(), QStringLiteral("Main"));
    q.addDataSet(companies.get(), QStringLiteral("DTL"));
    q.setSql(QStringLiteral(
        "SELECT Distinct Code FROM Main \nWHERE Checked='T' \nAND Company IN (SELECT Code FROM DTL) \nORDER BY Code"));
    q.open();
    // A plain column keeps the table's spelling; names match without case anyway.
    EXPECT_EQ(q.result().fieldNames(), QStringList{"CODE"});
    EXPECT_EQ(columnTexts(q.result(), "code"), (QStringList{"B", "X"}));

    // C1 and C2 have two rows each and C3 has one, so the descending count leaves a tie that the
    // second sort key settles by company. An expression without an alias is named by its own text,
    // here max(code).
    q.setSql(QStringLiteral("select company, COUNT(*) AS N, max(code) from main group by COMPANY order by 2 desc, 1"));
    q.open();
    DataSet& r = q.result();
    EXPECT_EQ(r.fieldNames(), (QStringList{"Company", "N", "max(code)"}));
    EXPECT_EQ(r.fieldByName("N")->dataType(), FieldType::LargeInt);
    EXPECT_EQ(columnTexts(r, "Company"), (QStringList{"C1", "C2", "C3"}));
    EXPECT_EQ(columnTexts(r, "N"), (QStringList{"2", "2", "1"}));

    // Both columns are called Code apart from case, and field names match without case, so the
    // second gets a suffix to stay reachable by name.
    q.setSql(QStringLiteral("SELECT a.Code, b.Code FROM Main a, DTL b WHERE a.Company = b.Code AND a.Code='B'"));
    q.open();
    EXPECT_EQ(q.result().fieldNames(), (QStringList{"CODE", "Code_1"}));
}

TEST(SqlQuery, ReadsWhatTheDatasetLetsThroughWithoutMovingIt)
{
    auto main = items();
    // The filter hides A, the one inactive item, and the query must not see it either. The record
    // number is set beforehand to show that reading the rows for the query leaves the dataset's
    // position as it was.
    main->applyFilter(QStringLiteral("Active=True"));
    main->setRecNo(2);
    SqlQuery q;
    q.addDataSet(main.get(), QStringLiteral("Main"));
    q.setSql(QStringLiteral("SELECT Code FROM Main ORDER BY Code"));
    q.open();
    EXPECT_EQ(columnTexts(q.result(), "Code"), (QStringList{"B", "C", "O'NEIL"}));
    EXPECT_EQ(main->recNo(), 2);
}

TEST(SqlQuery, ErrorsAreClear)
{
    auto main = items();
    auto other = taxCodes({"X"});
    SqlQuery q;
    q.addDataSet(main.get(), QStringLiteral("Company"));
    try {
        q.addDataSet(other.get(), QStringLiteral("COMPANY"));
        // FAIL returns from the test instead of throwing, so the handler below sees only what
        // addDataSet throws.
        FAIL() << "two tables under one name";
    } catch (const SqlQueryError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Duplicate table name 'COMPANY': a table of that name is already given"));
    }
    struct Case {
        const char* sql;
        const char* fragment;
    };
    const Case cases[] = {
        {"SELEC * FROM Company", "SQL error: near \"SELEC\": syntax error"},
        {"SELECT * FROM Nowhere", "no such table: Nowhere"},
        {"SELECT Missing FROM Company", "no such column: Missing"},
        {"SELECT 1; SELECT 2", "Only one SQL statement"},
        {"DELETE FROM Company", "Only queries can run here"},
        {"   ", "No SQL statement to run"},
    };
    // The same query object goes through all the cases, so each also shows that an earlier failure
    // doesn't block the next statement. A failed open must leave the query inactive.
    for (const Case& c : cases) {
        q.setSql(QString::fromLatin1(c.sql));
        try {
            q.open();
            FAIL() << c.sql;
        } catch (const SqlQueryError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.fragment))) << e.what();
        }
        EXPECT_FALSE(q.active());
    }
    // The refused DELETE has not touched the source: all four items are still there.
    EXPECT_EQ(main->recordCount(), 4);
}
