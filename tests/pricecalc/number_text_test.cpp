/*
 * Covers both directions between doubles and text. Going out, a double is cut to fifteen
 * significant digits and written without an exponent; coming in, localized text is either turned
 * into one canonical spelling or refused as a whole. The reading tests keep the two steps apart:
 * canonicalNumber is checked on the spelling it returns, readDouble on the value.
 */
#include "platform/dataset/value.h"
#include "pricecalc/rules/number_text.h"

#include <gtest/gtest.h>

#include <limits>

using namespace gpc;

TEST(NumberText, DecimalFormIsPositionalWithFifteenDigits)
{
    struct Case {
        double value;
        const char* expected;
    };
    // Fifteen digits hide binary noise, so 2.2999999999999998 prints as 2.3. They count from the
    // first non-zero digit: 123456789012345678 keeps 123456789012346 and is filled with zeros, and
    // 999999999999999.9, having sixteen digits, carries into a longer number. Negative zero loses
    // its sign.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {2.2999999999999998, "2.3"},
        {234.49999999999997, "234.5"},
        {1998.9999999999998, "1999"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {1e-7, "0.0000001"},
        {-1.5e-10, "-0.00000000015"},
        {1e20, "100000000000000000000"},
        {123456789012345678.0, "123456789012346000"},
        {999999999999999.9, "1000000000000000"},
        {12345.1234, "12345.1234"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDouble(c.value), QString::fromLatin1(c.expected)) << c.expected;

    // The sign is kept apart from the digits, and the fraction keeps its leading zero, without
    // which 0625 would read as 625 thousandths.
    const DecimalDigits d = decimalDigits(-0.0625);
    EXPECT_TRUE(d.negative);
    EXPECT_EQ(d.integral, "0");
    EXPECT_EQ(d.fraction, "0625");
}

TEST(NumberText, ReadsNumbersInTheLocaleNotation)
{
    // The locales are named variables because the cases hold references to them; they must live as
    // long as the table.
    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    struct Case {
        const QLocale& locale;
        const char16_t* text;
        const char* canonical; // nullptr: not a number
    };
    // The canonical form uses a point, a lower-case e and no plus sign, adds a zero before a bare
    // point and drops a trailing one, but leaves leading zeros as typed. Swedish accepts both
    // U+2212 and the ASCII hyphen as minus, and Arabic-Indic digits become ASCII ones.
    const Case cases[] = {
        {c, u"12.5", "12.5"},
        {c, u"-.5", "-0.5"},
        {c, u"+3.", "3"},
        {c, u"007", "007"},
        {c, u"1e3", "1e3"},
        {c, u"1E-3", "1e-3"},
        {c, u"1,5", nullptr},
        {c, u"1,000.5", nullptr},
        {c, u" 1", nullptr},
        {c, u"1 ", nullptr},
        {c, u"", nullptr},
        {c, u".", nullptr},
        {c, u"-", nullptr},
        {c, u"1e", nullptr},
        {c, u"1.2.3", nullptr},
        {c, u"inf", nullptr},
        {c, u"nan", nullptr},
        {c, u"0x1A", nullptr},
        {german, u"12,5", "12.5"},
        {german, u"-0,25", "-0.25"},
        {german, u"12.5", nullptr},
        {german, u"1.000", nullptr},
        {swedish, u"\u22121,5", "-1.5"},
        {swedish, u"-1,5", "-1.5"},
        {arabic, u"\u0661\u0662\u066B\u0665", "12.5"},
    };
    for (const Case& k : cases) {
        const QString text = QString::fromUtf16(k.text);
        const std::optional<std::string> got = canonicalNumber(text, k.locale);
        if (k.canonical) {
            EXPECT_EQ(got.value_or("<none>"), k.canonical)
                << text.toStdString() << " in " << k.locale.name().toStdString();
        } else {
            EXPECT_FALSE(got.has_value()) << text.toStdString() << " in " << k.locale.name().toStdString();
        }
    }
}

TEST(NumberText, ReadDoubleGivesTheNearestFiniteDouble)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    // Exact comparison is right here: the compiler turns the literal 0.1 into the nearest double,
    // and the reader has to arrive at the same one.
    EXPECT_EQ(readDouble(u"0,1", german), 0.1);
    EXPECT_EQ(readDouble(u"-1234,5678", german), -1234.5678);
    EXPECT_EQ(readDouble(u"1E3", german), 1000.0);
    // The spelling is valid, but the value is beyond the largest double, about 1.8e308, so the
    // result is empty and not infinity.
    EXPECT_FALSE(readDouble(u"1e400", QLocale::c()).has_value());
    EXPECT_FALSE(readDouble(u"abc", QLocale::c()).has_value());
}
