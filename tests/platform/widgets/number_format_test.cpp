#include "platform/widgets/number_format.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace gpc;

namespace {

const QLocale us(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);

struct FormatCase {
    const char* pattern;
    double value;
    const char* expected;
};

} // namespace

TEST(FormatFloat, WritesValuesByTheirSection)
{
    const FormatCase cases[] = {
        // The calculator's patterns: parentheses for negatives, group separators on request.
        {",0.0000;(,0.0000)", 12345.1234, "12,345.1234"},
        {",0.0000;(,0.0000)", -5, "(5.0000)"},
        {",0.0000;(,0.0000)", 0, "0.0000"},
        {",0.0000;(,0.0000)", 1234567.5, "1,234,567.5000"},
        {",0.0000;(,0.0000)", 999.99995, "1,000.0000"},     // the carry opens a new group
        {",0.0000;(,0.0000)", -1234.56785, "(1,234.5679)"}, // half away from zero on 15 digits
        {",0.0000;(,0.0000)", 0.00005, "0.0001"},
        {",0.0000;(,0.0000)", -0.00004, "0.0000"}, // rounds to zero: no parentheses
        {",0.0000;(,0.0000)", 0.1 + 0.2, "0.3000"},
        {"0.0000;(0.0000)", 12345.1234, "12345.1234"},
        {"0.0000;(0.0000)", -12345.1234, "(12345.1234)"},
        // One section: negatives get the minus sign.
        {"0.0000", -5, "-5.0000"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0.00;;'nil'", -3, "-3.00"}, // an empty negative section falls back to the first
        {"0.00;(0.00);'nil'", 0, "nil"},
        {"0.00;(0.00);'nil'", -0.001, "nil"},
        // Optional digits and literals.
        {"#,##0.##", 1234.5, "1,234.5"},
        {"#,##0.##", 1234, "1,234"},
        {"#.##", 0.5, ".5"},
        {"'$'0.00", 3.1, "$3.10"},
        {"000", 7, "007"},
        {",0", 1e20, "100,000,000,000,000,000,000"},
        // No pattern: plain general form.
        {"", 1234.5, "1234.5"},
        {"", -0.001, "-0.001"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(formatFloat(QString::fromLatin1(c.pattern), c.value, us), QString::fromLatin1(c.expected))
            << c.pattern << " " << c.value;
}

TEST(FormatFloat, UsesTheLocaleSeparatorsAndNamesNonFiniteValues)
{
    EXPECT_EQ(formatFloat(u",0.0000;(,0.0000)", 12345.1234, german), QStringLiteral("12.345,1234"));
    EXPECT_EQ(formatFloat(u",0.0000;(,0.0000)", -0.5, german), QStringLiteral("(0,5000)"));
    EXPECT_EQ(formatFloat(u"0.0000", std::numeric_limits<double>::quiet_NaN(), us), QStringLiteral("NAN"));
    EXPECT_EQ(formatFloat(u"0.0000", -std::numeric_limits<double>::infinity(), us), QStringLiteral("-INF"));
}

TEST(ParseTypedNumber, AcceptsOnlyPlainNumbersInTheLocaleNotation)
{
    struct Case {
        const QLocale& locale;
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {us, "12345.1234", 12345.1234},
        {us, "-5", -5.0},
        {us, ".5", 0.5},
        {us, "12.", 12.0},
        {us, " 7 ", 7.0},
        {us, "1.23456", std::nullopt}, // more decimals than the editor keeps
        {us, "1,000", std::nullopt},   // no group separators
        {us, "1e3", std::nullopt},
        {us, "", std::nullopt},
        {us, "-", std::nullopt},
        {us, "1.2.3", std::nullopt},
        {us, "abc", std::nullopt},
        {german, "1,5", 1.5},
        {german, "1.5", std::nullopt}, // the point groups digits there, it is no separator
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseTypedNumber(QString::fromLatin1(c.text), 4, c.locale), c.expected) << c.text;
}

TEST(RoundToDecimals, RoundsOnceAndDropsTheSignOfZero)
{
    EXPECT_EQ(roundToDecimals(1.23456, 4), 1.2346);
    EXPECT_EQ(roundToDecimals(12345.1234, 4), 12345.1234);
    EXPECT_EQ(roundToDecimals(-2.5, 0), -2.0); // an exact tie goes to even
    const double zero = roundToDecimals(-0.00001, 4);
    EXPECT_EQ(zero, 0.0);
    EXPECT_FALSE(std::signbit(zero));
}
