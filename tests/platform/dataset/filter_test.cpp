/*
 * Runs filter expressions against a small in-memory dataset and checks the rows that stay visible,
 * the error text for expressions that are refused, and the effect of editing a filtered field. The
 * first three tests are tables: one dataset is built, then each case applies its own filter to it
 * and compares the outcome. A refused filter is reported through FilterSyntaxError, whether the
 * text cannot be parsed or does not suit the dataset's fields. Expected results depend on the
 * order and content of the five fixture rows, which each test builds afresh.
 */
#include "platform/dataset/dataset.h"
#include "platform/dataset/errors.h"
#include "support/dataset_fixture.h"

#include <gtest/gtest.h>

using namespace gpc;
using gpc::test::columnTexts;
using gpc::test::makeDataSet;

namespace {

// Builds five rows whose CODE values are A, A, A'B, B and b, in that order. Near misses are
// deliberate: Rate holds 12 and 12.5, CODE holds B and b, and Description holds both a blank and
// an empty text. A Decimal is given as digits and scale, so Decimal(150, 2) is 1.50 and
// Decimal(-5, 0) is -5. Changing a row shifts the expected lists and counts below.
std::unique_ptr<DataSet> stockRows()
{
    return makeDataSet({{"Checked", FieldType::String, 1},
                        {"CODE", FieldType::WideString, 30},
                        {"UOM", FieldType::String, 10},
                        {"Rate", FieldType::Float},
                        {"Price", FieldType::Fixed, 8},
                        {"Active", FieldType::Boolean},
                        {"Description", FieldType::WideString, 200},
                        {"Created", FieldType::Date}},
                       {
                           {"T", "A", "PCS", 1.0, Decimal(150, 2), true, "RecordChangeHistroy", QDate(2024, 1, 5)},
                           {"F", "A", "CTN", 12.0, Decimal(1500, 2), true, "Box of twelve", QDate(2023, 6, 1)},
                           {"T", "A'B", "PCS", 1.0, Decimal(99, 2), false, Value(), QDate(2022, 2, 2)},
                           {"T", "B", "BOX", 12.5, Decimal(-5, 0), false, "", Value()},
                           {Value(), "b", "CTN", 24.0, Value(), Value(), "recordchangehistroy", QDate(2024, 12, 31)},
                       });
}

} // namespace

TEST(Filter, SelectsTheRowsThePartsAskFor)
{
    struct Case {
        const char* filter;
        QStringList codes; // CODE of the matching rows, in order
    };
    // The precedence case works because the BOX row is checked T: the AND part matches nothing and
    // the two PCS rows remain, whereas grouping the OR first would select no row at all. Blanks
    // fail both a test and its negation, so the last row appears under neither Active=False nor
    // NOT Active.
    const Case cases[] = {
        {"Checked='T'", {"A", "A'B", "B"}},
        {"checked = 't'", {}}, // text compares with case
        {"UOM= 'PCS'", {"A", "A'B"}},
        {"Rate=12", {"A"}},    // 12 and not 12.5
        {"RATE= '12'", {"A"}}, // text literal read as a number
        {"Rate=12.5", {"B"}},
        {"Rate=12 AND Code='A''B'", {}},
        {"Rate=1 AND Code='A''B'", {"A'B"}},
        {"UOM='CTN' and Code='b'", {"b"}},
        {"Upper(Description)='RECORDCHANGEHISTROY'", {"A", "b"}},
        {"Lower(CODE)='b'", {"B", "b"}},
        {"Active=True", {"A", "A"}},
        {"Active=False", {"A'B", "B"}},
        {"Active='T'", {"A", "A"}},
        {"NOT Active", {"A'B", "B"}},
        {"Checked<>'T'", {"A"}}, // a blank mark is not compared
        {"Checked IS NULL", {"b"}},
        {"Description IS NOT NULL AND Description=''", {"B"}},
        {"(UOM='PCS' OR UOM='BOX') AND Checked='T'", {"A", "A'B", "B"}},
        {"UOM='PCS' OR UOM='BOX' AND Checked='F'", {"A", "A'B"}}, // AND binds tighter
        {"Price>=1.5", {"A", "A"}},
        {"Price<0", {"B"}},
        {"Price = -5", {"B"}},
        {"Rate>1 and Rate<=12.5", {"A", "B"}},
        {"Created>='2024-01-01'", {"A", "b"}},
        {"[UOM]='BOX'", {"B"}},
        {"Description='Box of twelve'", {"A"}},
    };
    auto ds = stockRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // Each filter replaces the one before it. The case for code b follows one that leaves just
        // A'B visible, and still finds its row.
        ds->applyFilter(QString::fromLatin1(c.filter));
        EXPECT_EQ(columnTexts(*ds, "CODE"), c.codes);
        EXPECT_EQ(ds->recordCount(), c.codes.size());
    }
    ds->removeFilter();
    EXPECT_EQ(ds->recordCount(), 5);
}

// Positions in the messages count from 1. In Rate=12abc the digits take 6 and 7, so the error is
// at 8. When the text ends too early the position is one past its end: Rate=1 AND has ten
// characters and reports 11.
TEST(Filter, RefusesWhatItCannotReadAndSaysWhere)
{
    struct Case {
        const char* filter;
        const char* fragment; // part of the message
    };
    const Case cases[] = {
        {"Checked='T", "unterminated text literal at position 9"},
        {"Checked=", "a value is missing after '=' at position 9"},
        {"=1", "a value is expected before '=' at position 1"},
        {"Rate=1 AND", "the expression ends too early at position 11"},
        {"(Rate=1", "')' expected at position 8"},
        {"Rate=1)", "unexpected ')' at position 7"},
        {"Rate=12 OR Code<>''x", "unexpected 'x' at position 20"},
        {"Rate # 1", "unexpected character '#' at position 6"},
        {"Rate=1 OR Code<>''", nullptr}, // parses: an injection shows in the text, not in the parser
        {"Rate=12abc", "malformed number at position 8"},
        {"Code IS 5", "NULL expected after IS at position 9"},
        {"", "the expression is empty"},
    };
    auto ds = stockRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // A null fragment marks an expression that has to be accepted.
        if (!c.fragment) {
            EXPECT_NO_THROW(ds->applyFilter(QString::fromLatin1(c.filter)));
            continue;
        }
        // Empty text goes straight to the parser, so this case says nothing about what applyFilter
        // does with it.
        if (*c.filter == '\0') {
            EXPECT_THROW(FilterExpression::parse(QString()), FilterSyntaxError);
            continue;
        }
        try {
            ds->applyFilter(QString::fromLatin1(c.filter));
            // FAIL returns from the test body, so the cases after an accepted one do not run.
            FAIL() << "accepted";
        } catch (const FilterSyntaxError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.fragment))) << e.what();
            // The message has to quote the whole expression as well as name the problem.
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.filter))) << e.what();
        }
    }
}

// These expressions are well formed but do not fit the fields. A quoted literal is converted to
// the type of the field it meets, which is why 'abc' fails against Rate while '12' works in the
// first test. A bare number is not turned into text for Code.
TEST(Filter, BindingErrorsNeverMatchSilently)
{
    struct Case {
        const char* filter;
        const char* fragment;
    };
    const Case cases[] = {
        {"Missing='x'", "field 'Missing' not found at position 1"},
        {"RATE= 'abc'", "'abc' is not a valid number at position 7"},
        {"Rate=Code", "type mismatch: number compared with text"},
        {"Code=12", "type mismatch: text compared with number"},
        {"Active='perhaps'", "'perhaps' is not a valid boolean"},
        {"Created='soon'", "'soon' is not a valid date"},
        {"Upper(Rate)='1'", "Upper needs a text argument"},
        {"Code", "a condition is expected, not a text value"},
    };
    auto ds = stockRows();
    // Starting from an active filter shows that a failed one also drops its predecessor, leaving
    // all five rows visible.
    ds->applyFilter(QStringLiteral("Checked='T'"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        try {
            ds->applyFilter(QString::fromLatin1(c.filter));
            FAIL() << "accepted";
        } catch (const FilterSyntaxError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.fragment))) << e.what();
        }
        // A filter that failed is not left half applied.
        EXPECT_FALSE(ds->filtered());
        EXPECT_EQ(ds->recordCount(), 5);
        // Puts the filter back so that the next case again starts from a filtered dataset.
        ds->applyFilter(QStringLiteral("Checked='T'"));
    }
}

TEST(Filter, ChangingAFilteredFieldMovesTheRowInOrOut)
{
    auto ds = stockRows();
    ds->applyFilter(QStringLiteral("Checked='T'"));
    ASSERT_EQ(ds->recordCount(), 3);
    ds->first();
    // The current row is the first A. Once posted with F it leaves the view, and the cursor passes
    // over the second A, which is F already, to reach A'B.
    ds->edit();
    ds->fieldByName("Checked")->setAsString(QStringLiteral("F"));
    ds->post();
    EXPECT_EQ(ds->recordCount(), 2);
    EXPECT_EQ(ds->fieldByName("CODE")->asString(), QStringLiteral("A'B")); // the next row is current

    ds->removeFilter();
    // The filter has to be off here, since this row has a blank Checked and would be hidden. The
    // two values pair with CODE and UOM in the order listed.
    ds->locate(QStringLiteral("CODE;UOM"), {Value("b"), Value("CTN")});
    ds->edit();
    ds->fieldByName("Checked")->setAsString(QStringLiteral("T"));
    ds->post();
    // The first A was changed to F above, so it is absent, and b now joins at the end in row
    // order.
    ds->applyFilter(QStringLiteral("Checked='T'"));
    EXPECT_EQ(columnTexts(*ds, "CODE"), (QStringList{"A'B", "B", "b"}));
}
