/*
 * Pins down the arithmetic of Money, an amount held as a whole number of ten-thousandths in a
 * signed 64-bit integer. Text, doubles and the results of operations are brought to four decimals
 * with ties going to the even digit, and a result outside the range throws. The tests write
 * amounts as text and compare the printed form, so expected values are exact decimals and not
 * binary approximations.
 */
#include "pricecalc/rules/errors.h"
#include "pricecalc/rules/money.h"

#include <gtest/gtest.h>

#include <limits>

using namespace gpc;

namespace {

// Throws on text that Money refuses, so a mistyped amount in a table fails the test loudly and
// cannot slip through as zero.
Money m(const char* text)
{
    const std::optional<Money> value = Money::parse(text);
    if (!value)
        throw std::invalid_argument(std::string("bad test amount ") + text);
    return *value;
}

std::string str(Money value)
{
    return value.toString().toStdString();
}

} // namespace

TEST(Money, ParsesWithTiesToEven)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // 1.23455 is a tie and goes up to the even 6, 1.23445 stays at the even 4, and 1.234451 is
    // past the tie and goes up. The last amounts sit at the limit of 9223372036854775807 ticks: a
    // trailing 4 rounds down and still fits.
    const Case cases[] = {
        {"0", "0.0000"},
        {"-12.34", "-12.3400"},
        {".5", "0.5000"},
        {"+3.", "3.0000"},
        {"1.23455", "1.2346"},
        {"1.23445", "1.2344"},
        {"1.234451", "1.2345"},
        {"-1.23455", "-1.2346"},
        {"0.00005", "0.0000"},
        {"0.00015", "0.0002"},
        {"0.000049999", "0.0000"},
        {"1e3", "1000.0000"},
        {"12.5e-2", "0.1250"},
        {"125E-6", "0.0001"},
        {"0.00000000000000000001e20", "1.0000"},
        {"000012.50000", "12.5000"},
        {"922337203685477.5807", "922337203685477.5807"},
        {"-922337203685477.5807", "-922337203685477.5807"},
        {"922337203685477.58074", "922337203685477.5807"},
    };
    for (const Case& c : cases) {
        const std::optional<Money> value = Money::parse(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(str(*value), c.expected) << c.text;
    }
    // 922337203685477.58075 is a tie whose last kept digit, 7, is odd. It rounds up to .5808, one
    // tick beyond the range, so the range has to be checked after rounding.
    for (const char* bad : {"", "-", ".", "1.2.3", "e5", "1e", "1e+", "1,5", " 1", "1 ", "0x10", "inf", "nan",
                            "922337203685477.5808", "922337203685477.58075", "1e15", "99999999999999999999"})
        EXPECT_FALSE(Money::parse(bad).has_value()) << bad;
}

TEST(Money, ArithmeticRoundsEveryResultWithTiesToEven)
{
    struct Case {
        const char* a;
        char op;
        const char* b;
        const char* expected;
    };
    // 0.0001 x 0.5 is 0.00005, a tie that falls to 0.0000, while 0.0003 x 0.5 is 0.00015 and rises
    // to 0.0002. Negative results mirror the positive ones, and sums and differences of two
    // amounts need no rounding.
    const Case cases[] = {
        {"0.0001", '*', "0.5", "0.0000"}, {"0.0003", '*', "0.5", "0.0002"},    {"-0.0003", '*', "0.5", "-0.0002"},
        {"0.0007", '*', "0.5", "0.0004"}, {"1.2345", '*', "1.0001", "1.2346"}, {"100", '*', "1.1", "110.0000"},
        {"1", '/', "3", "0.3333"},        {"2", '/', "3", "0.6667"},           {"-1", '/', "3", "-0.3333"},
        {"0.0001", '/', "2", "0.0000"},   {"0.0003", '/', "2", "0.0002"},      {"-0.0003", '/', "-2", "0.0002"},
        {"10000", '/', "110", "90.9091"}, {"1.5", '+', "-2.25", "-0.7500"},    {"1.5", '-', "2.25", "-0.7500"},
    };
    for (const Case& c : cases) {
        Money result;
        switch (c.op) {
        case '*':
            result = m(c.a) * m(c.b);
            break;
        case '/':
            result = m(c.a) / m(c.b);
            break;
        case '+':
            result = m(c.a) + m(c.b);
            break;
        case '-':
            result = m(c.a) - m(c.b);
            break;
        }
        EXPECT_EQ(str(result), c.expected) << c.a << ' ' << c.op << ' ' << c.b;
    }
}

TEST(Money, OverflowAndDivisionByZeroThrow)
{
    const Money max = m("922337203685477.5807");
    const Money tick = m("0.0001");
    EXPECT_THROW(max + tick, ArithmeticError);
    // This gives -9223372036854775808 ticks, which a 64-bit integer could hold. It is refused so
    // that the range stays symmetric and negating an amount cannot overflow; fromUnits refuses the
    // same value below.
    EXPECT_THROW(-max - tick, ArithmeticError);
    EXPECT_THROW(max * m("1.0001"), ArithmeticError);
    EXPECT_THROW(max / m("0.5"), ArithmeticError);
    EXPECT_THROW(m("1") / Money(), ArithmeticError);
    EXPECT_THROW(Money::fromInt(922337203685478), ArithmeticError);
    EXPECT_THROW(Money::fromUnits(std::numeric_limits<std::int64_t>::min()), ArithmeticError);
    EXPECT_THROW(Money::fromDouble(1e15), ArithmeticError);
    EXPECT_THROW(Money::fromDouble(std::numeric_limits<double>::infinity()), ArithmeticError);
    EXPECT_THROW(Money::fromDouble(std::numeric_limits<double>::quiet_NaN()), ArithmeticError);
    EXPECT_THROW(Money::product(1e300, m("1")), ArithmeticError);
    // Subtracting first keeps the intermediate amount in range, so the limit comes back exactly;
    // adding the tick first would throw.
    EXPECT_EQ(str(max - tick + tick), "922337203685477.5807");
}

TEST(Money, BinaryValuesEnterExactlyAndAreRoundedOnce)
{
    struct Case {
        double value;
        const char* fromDouble;
        const char* timesOneAndAHalf;
        const char* plusOneTick;
    };
    // Rounding the double before using it would show here. 1.03125 x 1.5 is 1.546875, giving
    // 1.5469, but 1.0312 x 1.5 would give 1.5468. Likewise 1.03125 + 0.0001 is the tie 1.03135,
    // which goes to 1.0314, where the rounded start would give 1.0313.
    const Case cases[] = {
        // 1.03125 and 1.09375 are exact binary ties at the fifth decimal.
        {1.03125, "1.0312", "1.5469", "1.0314"},
        {1.09375, "1.0938", "1.6406", "1.0938"},
        {-1.03125, "-1.0312", "-1.5469", "-1.0312"},
        // 0.0003 is held as 0.000299999999999999973...; its product with 150 below.
        {0.0003, "0.0003", "0.0004", "0.0004"},
        {2.675, "2.6750", "4.0125", "2.6751"},
        {1e-300, "0.0000", "0.0000", "0.0001"},
        {123456789.98765, "123456789.9877", "185185184.9815", "123456789.9878"}, // held as ...98765001,
        {0.0, "0.0000", "0.0000", "0.0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(str(Money::fromDouble(c.value)), c.fromDouble);
        EXPECT_EQ(str(Money::product(c.value, m("1.5"))), c.timesOneAndAHalf);
        EXPECT_EQ(str(Money::sum(c.value, m("0.0001"))), c.plusOneTick);
    }
    // 0.000299999999999999973 x 150 = 0.044999999999999996: just below the tie.
    EXPECT_EQ(str(Money::product(0.0003, m("150"))), "0.0450");
    // The text 0.00015 is an exact tie and parses to 0.0002; the double of the same spelling lies
    // just below the tie and gives 0.0001.
    EXPECT_EQ(str(Money::product(0.00015, m("1"))), "0.0001"); // 0.000149999999999999987
}

TEST(Money, ConvertsToTheNearestDouble)
{
    EXPECT_EQ(m("123.4568").toDouble(), 123.4568);
    EXPECT_EQ(m("-0.0001").toDouble(), -0.0001);
    EXPECT_EQ(m("922337203685477.5807").toDouble(), 922337203685477.5807);
    // This is 9007199254740993 ticks, 2^53 + 1, which no double can hold. Turning the ticks into a
    // double before dividing by 10000 would round twice and could miss the nearest result.
    EXPECT_EQ(m("-900719925474.0993").toDouble(), -900719925474.0993);
    EXPECT_EQ(str(Money::fromText(u"-1.234,56785", QLocale(QLocale::German, QLocale::Germany)).value_or(Money())),
              "0.0000"); // group separators are refused
    // With the separator gone the text is read, and 5.6785 ends in a tie after the even digit 8,
    // so it stays at .5678.
    EXPECT_EQ(str(Money::fromText(u"-1234,56785", QLocale(QLocale::German, QLocale::Germany)).value()), "-1234.5678");
}
