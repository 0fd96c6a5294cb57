/*
 * Pins down how decimals, doubles and general values turn into text and into each other. Decimal
 * is checked against hand-written rows and, for printing and for conversion from double, against a
 * slower reference: a plain string routine and fromDoubleText(). Value is then checked on text
 * input, serial dates, date formats and ordering, where a bad conversion must throw DataSetError.
 * The date format test changes a setting shared with the code under test, so it saves that setting
 * first and puts it back.
 */
#include "platform/dataset/decimal.h"
#include "platform/dataset/errors.h"
#include "platform/dataset/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace gpc;

// A Decimal is its mantissa divided by ten to the scale. parse() keeps the scale as written,
// trailing zeros included, and toString() drops them: "-120.50" gives -12050 at scale 2 and prints
// as "-120.5".
TEST(Decimal, ParsesAndPrintsExactly)
{
    struct Case {
        const char* text;
        std::int64_t mantissa;
        int scale;
        const char* printed;
    };
    const Case cases[] = {
        {"0", 0, 0, "0"},
        {"12.5", 125, 1, "12.5"},
        {"-0.00000001", -1, 8, "-0.00000001"},
        {"+3.", 3, 0, "3"},
        {".5", 5, 1, "0.5"},
        {"12345.12340000", 1234512340000, 8, "12345.1234"},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), 0, "-9223372036854775808"},
        {"0.00000000", 0, 8, "0"},
        {"-120.50", -12050, 2, "-120.5"},
        {"100.00", 10000, 2, "100"},
        {"-0.10", -10, 2, "-0.1"},
        {"0.05000000", 5000000, 8, "0.05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto d = Decimal::parse(QString::fromLatin1(c.text));
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->mantissa(), c.mantissa);
        EXPECT_EQ(d->scale(), c.scale);
        EXPECT_EQ(d->toString(), QString::fromLatin1(c.printed));
    }
    // 9223372036854775808 is one above the largest 64-bit mantissa, although the same digits with
    // a minus sign are accepted above. Exponents and a leading space are refused as well.
    for (const char* bad : {"", "-", ".", "1.2.3", "1e5", "12a", "9223372036854775808", " 1"})
        EXPECT_FALSE(Decimal::parse(QString::fromLatin1(bad)).has_value()) << bad;
}

// The text of every scale and length of mantissa, both signs, against the plain way of
// writing it: the digits, the point scale places from the right, then (toString) the
// fraction's trailing zeros and a lone point dropped.
TEST(Decimal, PrintsEveryScaleAndLengthAsThePlainDigits)
{
    auto plain = [](std::int64_t mantissa, int scale, bool trim) {
        const bool negative = mantissa < 0;
        // Negating as unsigned gives the right magnitude for the smallest int64 too, where a
        // signed negation would overflow.
        std::string digits =
            std::to_string(negative ? 0 - static_cast<std::uint64_t>(mantissa) : static_cast<std::uint64_t>(mantissa));
        // Pads so that at least one digit stands before the point: 5 at scale 3 gets three zeros,
        // becomes 0005 and is then split into 0.005.
        if (int(digits.size()) <= scale)
            digits.insert(0, std::size_t(scale) + 1 - digits.size(), '0');
        std::string text = scale > 0 ? digits.substr(0, digits.size() - std::size_t(scale)) + "." +
                                           digits.substr(digits.size() - std::size_t(scale))
                                     : digits;
        // The point stops the erasing, so 100.00 becomes "100." and then "100". At scale 0 there
        // is no point, and 100 has to keep its zeros.
        if (trim && scale > 0) {
            text.erase(text.find_last_not_of('0') + 1);
            if (text.back() == '.')
                text.pop_back();
        }
        return negative ? "-" + text : text;
    };
    std::vector<std::int64_t> mantissas = {0,
                                           1,
                                           9,
                                           10,
                                           99,
                                           100,
                                           101,
                                           1000,
                                           10000,
                                           100000000,
                                           120000000,
                                           std::numeric_limits<std::int64_t>::max(),
                                           std::numeric_limits<std::int64_t>::min()};
    std::uint64_t x = 0x9E3779B97F4A7C15ull; // a fixed walk through lengths and trailing zeros
    for (int i = 0; i < 400; ++i) {
        // Three xorshift steps, which never turn a nonzero x into zero, so the walk cannot get
        // stuck.
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Shifting out 0 to 59 bits gives mantissas from a couple of digits up to full length.
        std::uint64_t m = x >> (x % 60);
        // Appends up to eight zeros for the trimming to remove, stopping while another factor of
        // ten still fits an int64.
        for (std::uint64_t zeros = x % 9; zeros > 0 && m < std::uint64_t(std::numeric_limits<std::int64_t>::max() / 10);
             --zeros)
            m *= 10;
        mantissas.push_back(std::int64_t(m));
    }
    for (std::int64_t m : mantissas) {
        // The smallest int64 has no positive counterpart, so it is tried twice as it is instead of
        // being negated.
        for (std::int64_t signedM : {m, m == std::numeric_limits<std::int64_t>::min() ? m : -m}) {
            for (int scale = 0; scale <= 18; ++scale) {
                const Decimal d(signedM, scale);
                SCOPED_TRACE(std::to_string(signedM) + "e-" + std::to_string(scale));
                EXPECT_EQ(d.toString().toStdString(), plain(signedM, scale, true));
                EXPECT_EQ(d.toFixedString().toStdString(), plain(signedM, scale, false));
                // The text is taken by the length toChars() returns, so the test does not rely on
                // a terminating zero.
                char out[Decimal::kMaxChars];
                EXPECT_EQ(std::string(out, std::size_t(d.toChars(out))), plain(signedM, scale, true));
            }
        }
    }
}

// An exact half goes to the even digit: 1.25 becomes 1.2 and 1.35 becomes 1.4, with negative
// values mirrored. Past the half it rounds away, as 1.251 to 1.3. A negative value that rounds to
// nothing prints "0" without a sign.
TEST(Decimal, RescalesWithTiesToEven)
{
    struct Case {
        std::int64_t mantissa;
        int scale;
        int to;
        const char* expected;
    };
    const Case cases[] = {
        {125, 2, 1, "1.2"},  {135, 2, 1, "1.4"}, {-125, 2, 1, "-1.2"}, {-135, 2, 1, "-1.4"}, {1251, 3, 1, "1.3"},
        {1249, 3, 1, "1.2"}, {5, 1, 0, "0"},     {15, 1, 0, "2"},      {12, 0, 8, "12"},     {-1, 8, 4, "0"},
    };
    for (const Case& c : cases) {
        const Decimal d = Decimal(c.mantissa, c.scale).rescaled(c.to);
        EXPECT_EQ(d.toString(), QString::fromLatin1(c.expected)) << c.mantissa << "e-" << c.scale;
        // The scale must be the one asked for even when the text does not show it: 12 brought to
        // scale 8 still prints as "12".
        EXPECT_EQ(d.scale(), c.to);
    }
    // Two more decimal places multiply the mantissa by 100, which no longer fits 64 bits, so the
    // call must throw and not wrap round.
    EXPECT_THROW(Decimal(std::numeric_limits<std::int64_t>::max(), 0).rescaled(2), DataSetError);
}

TEST(Decimal, FromDoubleUsesTheShortestDecimalForm)
{
    EXPECT_EQ(Decimal::fromDouble(0.1, 8).toFixedString(), QStringLiteral("0.10000000"));
    EXPECT_EQ(Decimal::fromDouble(2.675, 2).toString(), QStringLiteral("2.68")); // 2.675 is written, not 2.67499..
    EXPECT_EQ(Decimal::fromDouble(-1.23456789012, 8).toString(), QStringLiteral("-1.23456789"));
    EXPECT_EQ(Decimal::fromDouble(1e15, 0).toString(), QStringLiteral("1000000000000000"));
    // NaN has no decimal form, and 1e300 at scale 8 needs a mantissa far beyond 64 bits. Both must
    // throw instead of giving some nearest value.
    EXPECT_THROW(Decimal::fromDouble(std::nan(""), 2), DataSetError);
    EXPECT_THROW(Decimal::fromDouble(1e300, 8), DataSetError);
}

// fromDouble skips the shortest text for most values; it must give the same decimal as
// the text for every scale: exact steps, values a hair off one, halves between steps,
// 15- and 16-digit mantissas, signs and zeros.
TEST(Decimal, FromDoubleAgreesWithTheShortestText)
{
    std::vector<double> values{0.0,
                               -0.0,
                               0.1,
                               0.2 + 0.1,
                               2.675,
                               -2.675,
                               1.005,
                               0.125,
                               1e-18,
                               5e-19,
                               1e14,
                               1e15 - 1,
                               1e15,
                               1e15 + 2,
                               9.99e14 + 0.5,
                               123456789.123,
                               1.0 / 3,
                               -7.0 / 3,
                               90071992.54740991,
                               1234567.12345678,
                               0.3 - 0.1};
    // The seed is fixed so that a failing value turns up again on the next run.
    std::mt19937_64 random(20241213);
    std::uniform_int_distribution<long long> mantissas(-9999999999999999LL, 9999999999999999LL);
    std::uniform_int_distribution<int> scales(0, 18);
    for (int i = 0; i < 8000; ++i) {
        const double step = std::pow(10.0, -scales(random));
        // The remainder keeps at most 11 digits, so v lies on a decimal step or within rounding of
        // one. The values pushed after it leave that step: by a tenth, by using up to 16 digits,
        // and by moving to the next double upwards.
        const double v = double(mantissas(random) % 100000000000LL) * step;
        values.push_back(v);
        values.push_back(v * 1.1);
        values.push_back(double(mantissas(random)) * step);
        values.push_back(std::nextafter(v, 1e300));
    }
    for (int scale = 0; scale <= Decimal::MaxScale; ++scale) {
        for (double v : values) {
            // An optional left empty means that the call threw, so both ways must also refuse the
            // same values at the same scales.
            std::optional<Decimal> quick, text;
            try {
                text = Decimal::fromDoubleText(v, scale);
            } catch (const DataSetError&) {
            }
            try {
                quick = Decimal::fromDouble(v, scale);
            } catch (const DataSetError&) {
            }
            ASSERT_EQ(quick.has_value(), text.has_value()) << std::setprecision(17) << v << " at scale " << scale;
            if (quick) {
                ASSERT_EQ(quick->mantissa(), text->mantissa()) << std::setprecision(17) << v << " at scale " << scale;
                ASSERT_EQ(quick->scale(), text->scale());
            }
        }
    }
}

// compare() goes by value and not by mantissa: 120 at scale 1 equals 12 at scale 0. A single step
// at scale 8 below 0 or above 1 must still tell.
TEST(Decimal, ComparesAcrossScales)
{
    EXPECT_EQ(Decimal(120, 1).compare(Decimal(12, 0)), 0);
    EXPECT_LT(Decimal(-1, 8).compare(Decimal(0, 0)), 0);
    EXPECT_GT(Decimal(100000001, 8).compare(Decimal(1, 0)), 0);
    EXPECT_DOUBLE_EQ(Decimal(123456789, 8).toDouble(), 1.23456789);
}

// Fifteen digits hide the binary remainder, so 0.1 + 0.2 prints "0.3". Digits beyond them become
// zeros, as in 123456789012346000, and negative zero loses its sign.
TEST(FormatDouble, PlainNotationWithFifteenSignificantDigits)
{
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {100.0, "100"},
        {0.1 + 0.2, "0.3"},
        {2.2999999999999998, "2.3"},
        {1e20, "100000000000000000000"},
        {1.5e-7, "0.00000015"},
        {-12345.6789, "-12345.6789"},
        {123456789012345678.0, "123456789012346000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDouble(c.value), QString::fromLatin1(c.expected)) << c.value;
}

TEST(Value, ConvertsOrNamesTheBadValue)
{
    EXPECT_EQ(Value(QStringLiteral(" 12.5 ")).toDouble(), 12.5);
    EXPECT_EQ(Value(QStringLiteral("42")).toInt64(), 42);
    // Text with a fraction is accepted as an integer only when the fraction is zero; "4.5" below
    // throws and is not rounded.
    EXPECT_EQ(Value(QStringLiteral("42.0")).toInt64(), 42);
    EXPECT_TRUE(Value(QStringLiteral("T")).toBool());
    EXPECT_FALSE(Value(QStringLiteral("false")).toBool());
    EXPECT_EQ(Value(QStringLiteral("2024-12-13")).toDate(), QDate(2024, 12, 13));
    // Read day first. A day the month does not have, such as 31/02/2024 below, is an error and
    // does not roll over into March.
    EXPECT_EQ(Value(QStringLiteral("13/12/2024")).toDate(), QDate(2024, 12, 13));
    EXPECT_EQ(Value(Decimal(125, 1)).toString(), QStringLiteral("12.5"));
    EXPECT_EQ(Value(true).toString(), QStringLiteral("True"));
    EXPECT_EQ(Value().toString(), QString());
    EXPECT_TRUE(Value(QString()).toString().isEmpty());
    EXPECT_FALSE(Value(QString()).isNull()); // empty text is a value, not blank

    // Caught by hand because the wording, which quotes the bad text, is part of the check, and
    // EXPECT_THROW looks at the type alone.
    try {
        Value(QStringLiteral("abc")).toDouble();
        FAIL() << "no error";
    } catch (const DataSetError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'abc' is not a valid floating point value"));
    }
    EXPECT_THROW(Value(QStringLiteral("maybe")).toBool(), DataSetError);
    EXPECT_THROW(Value(QStringLiteral("31/02/2024")).toDate(), DataSetError);
    EXPECT_THROW(Value(QStringLiteral("4.5")).toInt64(), DataSetError);
}

// Serial dates and times as the accounting product counts them: days from 30/12/1899,
// the time of day as the fraction, which counts forward also before that day.
TEST(Value, SerialDatesAndTimesOnBothSidesOfTheEpoch)
{
    // The whole part picks the day and the size of the fraction is added to it: -1.25 is
    // 29/12/1899 plus a quarter of a day, 06:00. -0.75 has the whole part 0, so it falls on
    // 30/12/1899 at 18:00.
    const struct {
        double serial;
        QDateTime when;
    } cases[] = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)},
        {45639.5, QDateTime(QDate(2024, 12, 13), QTime(12, 0), Qt::UTC)},
        {-1.0, QDateTime(QDate(1899, 12, 29), QTime(0, 0), Qt::UTC)},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC)},
        {-0.75, QDateTime(QDate(1899, 12, 30), QTime(18, 0), Qt::UTC)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        EXPECT_EQ(Value(c.serial).toDateTime(), c.when);
        EXPECT_EQ(Value(c.serial).toDate(), c.when.date());
    }
}

// Dates in the usual day-first forms and in ISO form are written digit by digit (as text,
// and as bytes when ASCII); every form must read as Qt's own formatting of it, the
// setting restored afterwards.
TEST(Value, DatesReadAsQtFormatsThem)
{
    // The setting outlives this test, so leaving the last format in place would change how later
    // code in the process writes dates.
    const DateFormats saved = dateFormats();
    const QString formats[] = {
        QStringLiteral("dd/MM/yyyy"), QStringLiteral("dd-MM-yyyy"), QStringLiteral("dd.MM.yyyy"),
        QStringLiteral("MM/dd/yyyy"), QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd/MM/yy"),
        QStringLiteral("ddMMMyyyy"),  QStringLiteral("dd MM yyyy"), QStringLiteral("dd\u2010MM\u2010yyyy")};
    // Years 1 and 999 need leading zeros, while 10000 and -5 do not fit the four digits that a
    // fixed-width form has room for.
    const QDate dates[] = {QDate(2024, 12, 13), QDate(1, 1, 1),     QDate(999, 2, 3),
                           QDate(9999, 12, 31), QDate(10000, 1, 1), QDate(-5, 6, 7)};
    for (const QDate& date : dates)
        EXPECT_EQ(isoDateText(date), date.toString(Qt::ISODate)) << date.year();
    for (const QString& format : formats) {
        setDateFormats({format, saved.time});
        for (const QDate& date : dates) {
            SCOPED_TRACE((format + QLatin1Char(' ') + date.toString(Qt::ISODate)).toStdString());
            EXPECT_EQ(Value(date).toString(), date.toString(format));
            // As bytes where the text is ASCII.
            char bytes[10];
            // dateAsciiText() may decline only if the format is not ten characters long, does not
            // begin with dd, has a third character beyond ASCII or no M as its fourth, or the year
            // lies outside 1 to 9999. So dd.MM.yyyy in 2024 must come as bytes, while the eight
            // characters of dd/MM/yy may be declined.
            if (dateAsciiText(date, bytes))
                EXPECT_EQ(QByteArray(bytes, 10), date.toString(format).toLatin1());
            else
                EXPECT_TRUE(format.size() != 10 || !format.startsWith(QLatin1String("dd")) || date.year() < 1 ||
                            date.year() > 9999 || format[2].unicode() >= 0x80 || format[3] != QLatin1Char('M'));
        }
    }
    setDateFormats(saved);
}

// Integers, doubles and decimals meet on their numeric value, and a date equals midnight of the
// same day. Text differs by case and by trailing spaces, so "A" and "A " are two values.
TEST(Value, OrdersNumbersByValueAcrossKinds)
{
    EXPECT_EQ(Value::compare(Value(12), Value(Decimal(1200, 2))), 0);
    EXPECT_EQ(Value::compare(Value(12.0), Value(Decimal(12, 0))), 0);
    EXPECT_LT(Value::compare(Value(11.99), Value(12)), 0);
    EXPECT_LT(Value::compare(Value(), Value(-1)), 0); // null first
    EXPECT_NE(Value::compare(Value(QStringLiteral("a")), Value(QStringLiteral("A"))), 0);
    EXPECT_NE(Value::compare(Value(QStringLiteral("A")), Value(QStringLiteral("A "))), 0);
    EXPECT_EQ(Value::compare(Value(QDate(2024, 1, 2)), Value(QDateTime(QDate(2024, 1, 2), QTime(0, 0)))), 0);
}
