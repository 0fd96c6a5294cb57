/*
 * Checks the pricing rules without any window: the formula, the rounding, the 5-cent rounding and
 * the price ending, which a new price passes through in that order. Tables of cases go through the
 * whole calculation or through one stage, and the results are compared as decimal text or as exact
 * doubles. A helper turns the expected exceptions into marker texts, so that failing formulas can
 * stand in the same table as prices. Two tests set one way of calculating against another over
 * many inputs. Numbers in a formula follow the default locale, which is why several tests set it
 * first.
 */
#include "platform/dataset/value.h"
#include "pricecalc/rules/errors.h"
#include "pricecalc/rules/number_text.h"
#include "pricecalc/rules/price_rules.h"

#include <gtest/gtest.h>

#include "support/locale_guard.h"

#include <QLocale>
#include <cmath>
#include <iomanip>
#include <random>
#include <vector>

using namespace gpc;
using gpc::test::DefaultLocale;

namespace {

// Short names, so that each case in the tables below fits on one line.
constexpr auto Inc = OutputMode::Increase;
constexpr auto Red = OutputMode::Reduce;
constexpr auto Fix = OutputMode::Fixed;
constexpr auto Incl = OutputMode::Inclusive;
constexpr auto Normal = RoundingMethod::Normal;
constexpr auto Up = RoundingMethod::Up;
constexpr auto Down = RoundingMethod::Down;

// What a case expects: the result's decimal form, or one of the three errors.
constexpr const char* FormulaFails = "<Formula formatting error>";
// The angle brackets keep a marker from ever being equal to the text of a number.
constexpr const char* ConversionFails = "<conversion error>";
constexpr const char* AmountOutOfRange = "<amount out of range>";

// One run of the whole calculation. The expected text has no trailing zeros, so 110 at four
// decimals reads "110". The 5-cent flag is only the tick; whether it takes effect follows from the
// decimals.
struct Case {
    double amount;
    const char* formula;
    OutputMode mode;
    RoundingMethod method;
    int decimals;
    bool fiveCents;
    const char* expected;
};

// Names the row in a failure message, as the rows of a table share one line of test code.
std::string describe(const Case& c)
{
    return "amount " + formatDouble(c.amount).toStdString() + ", formula '" + c.formula + "', mode " +
           std::to_string(int(c.mode)) + ", method " + std::to_string(int(c.method)) + ", decimals " +
           std::to_string(c.decimals) + (c.fiveCents ? ", 5 cents ticked" : "");
}

// The whole of GetNewPrice as the price-change windows run it: the 5-cent box is
// enabled exactly when the decimals are 2.
std::string newPriceOf(const Case& c)
{
    PriceCalcSettings settings;
    settings.formula = QString::fromUtf8(c.formula);
    settings.output = c.mode;
    settings.method = c.method;
    settings.decimals = c.decimals;
    settings.fiveCentsTicked = c.fiveCents;
    settings.fiveCentsEnabled = fiveCentsEnabledFor(c.decimals);
    // Each of the three errors becomes its marker, so the caller only compares texts. An exception
    // of another type is not caught here and fails the test.
    try {
        return formatDouble(computeNewPrice(settings, c.amount)).toStdString();
    } catch (const FormulaError& e) {
        EXPECT_STREQ(e.what(), "Formula formatting error");
        return FormulaFails;
    } catch (const ConversionError&) {
        return ConversionFails;
    } catch (const AmountRangeError& e) {
        // Only the start of the message is compared. The amount stands there in its decimal form
        // up to 24 characters, and with 15 significant digits when that form is longer.
        EXPECT_TRUE(
            e.message().startsWith(QStringLiteral("The amount %1 is out of the price calculator's range")
                                       .arg(formatDouble(c.amount).size() <= 24 ? formatDouble(c.amount)
                                                                                : QString::number(c.amount, 'g', 15))))
            << e.what();
        return AmountOutOfRange;
    }
}

} // namespace

TEST(PriceRules, NewPriceCases)
{
    // The table holds for US notation: "1,5" fails because the comma separates groups here, while
    // in German notation it is the decimal sign.
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    // Each term works on the result so far, not on the first amount: "10%+10%" gives 100 × 110 /
    // 100 = 110 and then 110 × 110 / 100 = 121. In Inclusive mode a rate divides, 100 × 100 / 110
    // = 90.9091 at four decimals, but a plain number is subtracted: 100 - 6 = 94. Fixed mode takes
    // the whole formula as one number, so "10%" cannot be converted there.
    const Case cases[] = {
        // An empty formula leaves the amount to the rounding, whatever the mode.
        {100, "", Inc, Normal, 4, false, "100"},
        {100, "", Red, Normal, 4, false, "100"},
        {100, "", Fix, Normal, 4, false, "100"},
        {100, "", Incl, Normal, 4, false, "100"},
        {100, "   ", Fix, Normal, 4, false, "100"},
        {99.99, "", Inc, Down, 0, false, "99"},

        // Rates and amounts in each mode.
        {100, "10%", Inc, Normal, 4, false, "110"},
        {100, "10%", Red, Normal, 4, false, "90"},
        {100, "10%", Incl, Normal, 4, false, "90.9091"},
        {100, "10%", Fix, Normal, 4, false, ConversionFails},
        {100, "10%+5", Inc, Normal, 4, false, "115"},
        {100, "10%+5", Red, Normal, 4, false, "85"},
        {100, "10%+10%", Inc, Normal, 4, false, "121"},
        {100, "6", Incl, Normal, 4, false, "94"},
        {100, "25", Fix, Normal, 4, false, "25"},
        {3.5, "25", Fix, Normal, 4, false, "25"},
        {100, "-25", Fix, Normal, 4, false, "-25"},
        {100, "5 5", Inc, Normal, 4, false, "110"},
        {100, " 10% + 5 ", Inc, Normal, 4, false, "115"},
        {100, "10%\t5", Inc, Normal, 4, false, "115"},
        {100, "-5", Inc, Normal, 4, false, "95"},
        {100, "-10%", Inc, Normal, 4, false, "90"},
        {100, "150%", Red, Normal, 4, false, "-50"},
        {-100, "10%", Inc, Normal, 4, false, "-110"},
        {-100, "5", Inc, Normal, 4, false, "-95"},

        // Terms that cannot be read or applied.
        {100, "10 %", Inc, Normal, 4, false, FormulaFails},
        {100, "5+", Inc, Normal, 4, false, FormulaFails},
        {100, "+5", Inc, Normal, 4, false, FormulaFails},
        {100, "5++5", Inc, Normal, 4, false, FormulaFails},
        {100, "5 + + 5", Inc, Normal, 4, false, FormulaFails},
        {100, "%", Inc, Normal, 4, false, FormulaFails},
        {100, "10%%", Inc, Normal, 4, false, FormulaFails},
        {100, "abc", Red, Normal, 4, false, FormulaFails},
        {100, "5-3", Inc, Normal, 4, false, FormulaFails},
        {100, "1,5", Inc, Normal, 4, false, FormulaFails},      // a group separator is no decimal point
        {100, "-100%", Incl, Normal, 4, false, FormulaFails},   // leading inclusive rate: divides by zero
        {100, "0+-100%", Incl, Normal, 4, false, FormulaFails}, // later inclusive rate: divides by zero
        // Beyond the fixed-point range: the amount is what cannot be handled.
        {1e300, "10%", Inc, Normal, 4, false, AmountOutOfRange},
        {1e13, "10%", Inc, Normal, 4, false, AmountOutOfRange}, // 1e13 × 110 overflows before the division
        {1e15, "5", Inc, Normal, 4, false, AmountOutOfRange},
        {1e15, "10%", Incl, Normal, 4, false, AmountOutOfRange},
        {1e12, "10%", Inc, Normal, 2, false, "1100000000000"},
        {100, "abc", Fix, Normal, 4, false, ConversionFails},

        // Normal rounding: half away from zero, decided on the decimal form.
        {2.345, "", Inc, Normal, 2, false, "2.35"},
        {2.3449, "", Inc, Normal, 2, false, "2.34"},
        {-2.345, "", Inc, Normal, 2, false, "-2.35"},
        {-2.7, "", Inc, Normal, 0, false, "-3"},
        {1.005, "", Inc, Normal, 2, false, "1.01"}, // 100.49999999999999 when multiplied
        {0.285, "", Inc, Normal, 2, false, "0.29"}, // 28.499999999999996
        {2.5, "", Inc, Normal, 0, false, "3"},      // not to even
        {0.5, "", Inc, Normal, 0, false, "1"},
        {-0.5, "", Inc, Normal, 0, false, "-1"},
        {-0.004, "", Inc, Normal, 2, false, "0"},
        {9.999, "", Inc, Normal, 2, false, "10"},

        // Round Up: away from zero as soon as any fraction digit is not 0.
        {1.10, "", Inc, Up, 2, false, "1.1"},
        {1.1000000000000001, "", Inc, Up, 2, false, "1.1"},
        {1.101, "", Inc, Up, 2, false, "1.11"},
        {-1.101, "", Inc, Up, 2, false, "-1.11"},
        {0.1, "", Inc, Up, 1, false, "0.1"},
        {0.07, "", Inc, Up, 2, false, "0.07"}, // 7.000000000000001
        {0.0000001, "", Inc, Up, 0, false, "1"},
        {-0.001, "", Inc, Up, 2, false, "-0.01"},

        // Round Down: truncation toward zero.
        {2.30, "", Inc, Down, 2, false, "2.3"},
        {2.2999999999999998, "", Inc, Down, 2, false, "2.3"},
        {19.99, "", Inc, Down, 2, false, "19.99"}, // 1998.9999999999998
        {19.999, "", Inc, Down, 2, false, "19.99"},
        {-19.999, "", Inc, Down, 2, false, "-19.99"},
        {4.35, "", Inc, Down, 2, false, "4.35"}, // 434.99999999999994
        {-0.9, "", Inc, Down, 0, false, "0"},

        // 5-cent rounding, only at two decimals.
        {1.21, "", Inc, Normal, 2, true, "1.2"},
        {1.22, "", Inc, Normal, 2, true, "1.2"},
        {1.23, "", Inc, Normal, 2, true, "1.25"},
        {1.24, "", Inc, Normal, 2, true, "1.25"},
        {1.26, "", Inc, Normal, 2, true, "1.25"},
        {1.27, "", Inc, Normal, 2, true, "1.25"},
        {1.28, "", Inc, Normal, 2, true, "1.3"},
        {1.29, "", Inc, Normal, 2, true, "1.3"},
        {1.20, "", Inc, Normal, 2, true, "1.2"},
        {1.25, "", Inc, Normal, 2, true, "1.25"},
        {-1.23, "", Inc, Normal, 2, true, "-1.25"},
        {-0.01, "", Inc, Normal, 2, true, "0"},
        {1.226, "", Inc, Normal, 2, true, "1.25"}, // rounded to 1.23 first
        {1.233, "", Inc, Normal, 3, true, "1.233"},
        {1.22, "", Inc, Normal, 2, false, "1.22"},

        // Five decimals: the formula's result stands at four, except after one inclusive rate.
        {1.234567, "10%", Inc, Normal, 5, false, "1.358"},
        {1.234567, "10%", Red, Normal, 5, false, "1.1111"},
        {1.234567, "5", Inc, Normal, 5, false, "6.2346"},
        {1.234567, "10%", Incl, Normal, 5, false, "1.12233"},
        {1.234567, "10%+0", Incl, Normal, 5, false, "1.1223"},
        {100, "10%", Incl, Normal, 5, false, "90.90909"},
        {100, "0+10%", Incl, Normal, 5, false, "90.9091"},
        {1.234567, "", Inc, Normal, 5, false, "1.23457"},
        {1.234567, "1.23456", Fix, Normal, 5, false, "1.23456"}, // a fixed value is no fixed-point number

        // Fixed-point steps round with ties to even.
        {0.0003, "50%", Inc, Normal, 4, false, "0.0004"},     // 0.045 / 100 = 0.00045
        {0.0001, "50%", Inc, Normal, 4, false, "0.0002"},     // 0.015 / 100 = 0.00015
        {1.03125, "0", Inc, Normal, 5, false, "1.0312"},      // exact binary tie
        {1.03125, "0.0001", Inc, Normal, 5, false, "1.0314"}, // the amount as given meets the sum
        {1, "0.00005", Inc, Normal, 5, false, "1"},
        {1, "0.00015", Inc, Normal, 5, false, "1.0002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c));
        // A failed comparison does not end the loop, so one run reports every row that is wrong.
        EXPECT_EQ(newPriceOf(c), c.expected);
    }
}

// Endings on amounts the rounding stage has left at the given decimals.
TEST(PriceRules, PriceEndingCases)
{
    // Calls the ending stage alone. The decimals are the chosen setting, not the digits of the
    // amount, and decide whether the ending can be held at all.
    struct EndingCase {
        double amount;
        PriceEnding ending;
        RoundingMethod method;
        int decimals;
        const char* expected;
    };
    using E = PriceEnding;
    // Prices ending in .99 lie 1 apart, so 12.49 is 0.50 from both 11.99 and 12.99, and the tie
    // goes up. Down from 0.50 would lead to -0.01, below zero, so the lowest allowed price 0.99 is
    // taken; in the same way 2 with multiples of 5 gives 5 and not 0. An amount of exactly 0 stays
    // 0.
    const EndingCase cases[] = {
        // .99: the nearer of 11.99 and 12.99; up and down take their side.
        {12.34, E::Cents99, Normal, 2, "11.99"},
        {12.34, E::Cents99, Up, 2, "12.99"},
        {12.34, E::Cents99, Down, 2, "11.99"},
        {12.50, E::Cents99, Normal, 2, "12.99"},
        {12.49, E::Cents99, Normal, 2, "12.99"}, // a tie goes up
        {12.99, E::Cents99, Down, 2, "12.99"},   // already allowed
        {12.99, E::Cents99, Up, 2, "12.99"},
        {13, E::Cents99, Up, 2, "13.99"},
        {12.3456, E::Cents99, Normal, 4, "11.99"}, // the chosen decimals: 11.9900
        {12.34567, E::Cents99, Up, 5, "12.99"},
        {123456789012.34, E::Cents99, Normal, 2, "123456789011.99"},
        // Never below the lowest allowed price, never to zero or across it.
        {0.50, E::Cents99, Down, 2, "0.99"},
        {0.50, E::Cents99, Normal, 2, "0.99"},
        {0.01, E::Step005, Down, 2, "0.05"},
        {2, E::Step5, Normal, 0, "5"},
        {0, E::Cents99, Up, 2, "0"},
        {0, E::Step10, Normal, 0, "0"},
        // Negative amounts mirror positive ones.
        {-12.34, E::Cents99, Normal, 2, "-11.99"},
        {-12.34, E::Cents99, Up, 2, "-12.99"},
        {-12.34, E::Cents99, Down, 2, "-11.99"},
        {-12.49, E::Cents99, Normal, 2, "-12.99"},
        {-1.22, E::Step005, Normal, 2, "-1.2"},
        // .95 and .90 (which one decimal can hold).
        {10, E::Cents95, Normal, 2, "9.95"},
        {10, E::Cents95, Up, 2, "10.95"},
        {5.3, E::Cents90, Normal, 1, "4.9"},
        {5.4, E::Cents90, Normal, 1, "5.9"}, // a tie
        {5.3, E::Cents90, Up, 4, "5.9"},
        // Multiples.
        {1.23, E::Step005, Normal, 2, "1.25"},
        {1.22, E::Step005, Normal, 2, "1.2"},
        {1.21, E::Step005, Up, 2, "1.25"},
        {1.24, E::Step005, Down, 2, "1.2"},
        {1.25, E::Step010, Normal, 2, "1.3"},
        {3.74, E::Step050, Normal, 2, "3.5"},
        {3.75, E::Step050, Normal, 2, "4"},
        {12.49, E::Step1, Normal, 2, "12"},
        {12.5, E::Step1, Normal, 2, "13"},
        {12.99, E::Step1, Down, 2, "12"},
        {12, E::Step5, Normal, 0, "10"},
        {13, E::Step5, Normal, 0, "15"},
        {1234.56, E::Step10, Up, 2, "1240"},
        {1234.56, E::Step10, Down, 2, "1230"},
        {1234.56, E::Step10, Normal, 2, "1230"},
        // Decided on the decimal form, as the rounding is: 0.1 + 0.2 is 0.30, 1.15 is 1.15.
        {0.1 + 0.2, E::Step010, Down, 2, "0.3"},
        {1.15, E::Step005, Down, 2, "1.15"},
        {1.15, E::Step005, Up, 2, "1.15"},
        // Endings that the decimals cannot hold are not applied.
        {12.3, E::Cents99, Normal, 1, "12.3"},
        {1.2, E::Step005, Up, 1, "1.2"},
        {12, E::Cents90, Normal, 0, "12"},
        {1.2, E::Step010, Up, 1, "1.2"},
        {12.34, E::None, Up, 2, "12.34"},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(formatDouble(c.amount).toStdString() + " " + priceEndingName(c.ending).toStdString() + " method " +
                     std::to_string(int(c.method)) + " decimals " + std::to_string(c.decimals));
        EXPECT_EQ(formatDouble(ApplyPriceEnding(c.ending, c.method, c.decimals, c.amount)).toStdString(), c.expected);
    }
    // Exactly the double a literal gives, not a hair off.
    EXPECT_EQ(ApplyPriceEnding(PriceEnding::Cents99, Normal, 2, 12.34), 11.99);
    // 0.07 is 0.02 above 0.05 and 0.03 below 0.10, so the lower multiple is nearer.
    EXPECT_EQ(ApplyPriceEnding(PriceEnding::Step005, Normal, 5, 0.07), 0.05);
    // An equality test cannot see this, because 0.0 and -0.0 compare as equal. The sign bit has to
    // be read.
    EXPECT_FALSE(std::signbit(ApplyPriceEnding(PriceEnding::Cents99, Normal, 2, -0.0)));
    // Sixteen decimals are refused, although they would have room for the ending: the limit on the
    // decimals holds for this stage as it does for the rounding.
    EXPECT_THROW(ApplyPriceEnding(PriceEnding::Cents99, Normal, 16, 1.0), std::out_of_range);
}

TEST(PriceRules, PriceEndingNamesAndDecimals)
{
    // The name is the text an ending can be read back from, while the caption is what the user
    // sees. The decimals are the fewest that can show the ending: .90 fits in one, .95 needs two.
    struct Row {
        PriceEnding ending;
        const char* name;
        const char* caption;
        int decimals;
    };
    // The rows follow the order of AllPriceEndings, since both arrays are read with the same
    // index. A new ending needs a row at the same position.
    const Row rows[] = {
        {PriceEnding::None, "none", "None", 0},
        {PriceEnding::Cents99, ".99", ".99", 2},
        {PriceEnding::Cents95, ".95", ".95", 2},
        {PriceEnding::Cents90, ".90", ".90", 1},
        {PriceEnding::Step005, "x0.05", "multiple of 0.05", 2},
        {PriceEnding::Step010, "x0.10", "multiple of 0.10", 1},
        {PriceEnding::Step050, "x0.50", "multiple of 0.50", 1},
        {PriceEnding::Step1, "x1", "multiple of 1", 0},
        {PriceEnding::Step5, "x5", "multiple of 5", 0},
        {PriceEnding::Step10, "x10", "multiple of 10", 0},
    };
    // Stops the test on a different length, as the loop would otherwise read past the end of the
    // shorter array.
    ASSERT_EQ(std::size(rows), std::size(AllPriceEndings));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AllPriceEndings[i], row.ending);
        EXPECT_EQ(priceEndingName(row.ending), QString::fromUtf8(row.name));
        EXPECT_EQ(priceEndingCaption(row.ending), QString::fromUtf8(row.caption));
        EXPECT_EQ(priceEndingDecimals(row.ending), row.decimals);
        EXPECT_EQ(priceEndingFromName(QString::fromUtf8(row.name)), row.ending);
    }
    // An unknown name gives no value and not None, so a caller can tell the two apart. The match
    // is exact: "0.99" is not ".99", and upper and lower case differ.
    EXPECT_EQ(priceEndingFromName(QStringLiteral("0.99")), std::nullopt);
    EXPECT_EQ(priceEndingFromName(QStringLiteral("X1")), std::nullopt);
}

// The ending comes last: after the formula, the rounding and the 5-cent rounding.
TEST(PriceRules, NewPriceEndsAfterEveryOtherStage)
{
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Row {
        double amount;
        const char* formula;
        RoundingMethod method;
        int decimals;
        bool fiveCents;
        PriceEnding ending;
        const char* expected;
    };
    // The first row passes through 110.00, which is 0.01 above 109.99 and 0.99 below 110.99; Up
    // takes the higher price. In the last row 100 × (100 - 150) / 100 is -50, and a negative
    // amount mirrors a positive one: 50 ends at 49.95, so -50 ends at -49.95.
    const Row rows[] = {
        {100, "10%", Normal, 2, false, PriceEnding::Cents99, "109.99"},
        {100, "10%", Up, 2, false, PriceEnding::Cents99, "110.99"},
        {1.23, "", Normal, 2, true, PriceEnding::Step010, "1.3"},   // 1.25, then a tie upward
        {1.23, "", Normal, 2, true, PriceEnding::Cents99, "0.99"},  // 1.25 is nearer 0.99
        {12.344, "", Down, 2, false, PriceEnding::Step005, "12.3"}, // 12.34, then down
        {12.344, "", Down, 1, false, PriceEnding::Step005, "12.3"}, // 0.05 needs two decimals
        {100, "-150%", Normal, 2, false, PriceEnding::Cents95, "-49.95"},
    };
    for (const Row& row : rows) {
        // The output mode keeps its default. The first row depends on that being Increase, because
        // Reduce would give 90 and end at 89.99.
        PriceCalcSettings s;
        s.formula = QString::fromUtf8(row.formula);
        s.method = row.method;
        s.decimals = row.decimals;
        s.fiveCentsTicked = row.fiveCents;
        s.fiveCentsEnabled = fiveCentsEnabledFor(row.decimals);
        s.ending = row.ending;
        SCOPED_TRACE(formatDouble(row.amount).toStdString() + " '" + row.formula + "' " +
                     priceEndingName(row.ending).toStdString());
        EXPECT_EQ(formatDouble(computeNewPrice(s, row.amount)).toStdString(), row.expected);
        // The prepared calculator has to give the same text as the direct call, so each row covers
        // both ways in.
        EXPECT_EQ(formatDouble(PriceCalculator(s).newPrice(row.amount)).toStdString(), row.expected);
    }
}

TEST(PriceRules, RoundedResultsAreTheNearestDoubles)
{
    // Results are n / 10^d exactly as a literal would read, not a hair off.
    EXPECT_EQ(RoundNormal(2, 2.345), 2.35);
    EXPECT_EQ(RoundUp(2, 1.101), 1.11);
    EXPECT_EQ(RoundDown(2, 19.999), 19.99);
    EXPECT_EQ(RoundNormal(4, 100.0 * 100 / 110), 90.9091);
    // Ten digits before the point and five after it make 15 significant digits, the most that a
    // double is sure to keep for any decimal number.
    EXPECT_EQ(RoundNormal(5, 1e10 / 3), 3333333333.33333);
    // Truncation brings -0.001 to zero, and that zero must not keep the minus sign.
    EXPECT_FALSE(std::signbit(RoundDown(2, -0.001)));
    // The decimals may run from 0 to 15. A value just outside either end throws and is not moved
    // into the range.
    EXPECT_THROW(RoundNormal(16, 1.0), std::out_of_range);
    EXPECT_THROW(RoundNormal(-1, 1.0), std::out_of_range);
}

// The rounding functions read most values straight from the binary value and leave the
// rest to the 15-digit text; both must give the same double, sign included, for every
// method and number of decimals: steps a hair off in binary, halves, whole numbers,
// tiny and huge values, and a spread of prices after a formula.
TEST(PriceRules, RoundingAgreesWithTheDecimalTextEverywhere)
{
    // Values picked by hand for the difficult places: both zeros, decimal halves that binary
    // cannot hold exactly, the smallest positive double 5e-324, and whole numbers around the limit
    // of 15 digits, such as 1e15 - 1 and 1e15.
    std::vector<double> values{0.0,   -0.0,     0.5,       -0.5,     1.5,       2.5,       2.345,   2.675,
                               1.005, 1.015,    0.125,     0.045,    -2.345,    9.995,     99.995,  0.3,
                               0.7,   1e-20,    -1e-20,    5e-324,   1e14 + .5, 1e14 - 1,  1e15,    1e15 - 1,
                               1e16,  123.4567, 0.1 + 0.2, 806.1240, 1e10 / 3,  -1e10 / 3, 2.0 / 3, 1e300};
    // The fixed seed gives the same sequence in each run, so a failing value can be found again.
    std::mt19937_64 random(20241213);
    std::uniform_int_distribution<long long> cents(-10000000, 10000000);
    std::uniform_int_distribution<int> exponent(-12, 14);
    for (int i = 0; i < 10000; ++i) {
        // Whole cents between -100000.00 and 100000.00. The next lines turn each amount into
        // results with long binary fractions, as a formula leaves them.
        const double amount = double(cents(random)) / 100;
        values.push_back(amount * 1.1);       // "10%"
        values.push_back(amount * 100 / 107); // an inclusive rate
        values.push_back(amount / 3);
        // Adds sizes that prices do not reach: whole numbers up to ten million, scaled by powers
        // of ten from -12 to 14.
        values.push_back(std::ldexp(double(cents(random)), 0) * std::pow(10.0, exponent(random)));
    }
    // Three methods, 16 settings of the decimals and 40032 values make close to two million
    // comparisons. The first mismatch therefore ends the test, instead of filling the log with the
    // same fault.
    for (RoundingMethod method : {RoundingMethod::Normal, RoundingMethod::Up, RoundingMethod::Down}) {
        for (int decimals = 0; decimals <= 15; ++decimals) {
            for (double v : values) {
                const double quick = applyRoundingStage(method, decimals, v);
                const double text = roundThroughDecimalText(method, decimals, v);
                // The sign is compared separately because 0.0 == -0.0 is true. The message prints
                // 17 significant digits, enough to identify the double exactly.
                ASSERT_TRUE(quick == text && std::signbit(quick) == std::signbit(text))
                    << "method " << int(method) << ", " << decimals << " decimals, value " << std::setprecision(17) << v
                    << ": " << quick << " against " << text;
            }
        }
    }
}

TEST(PriceRules, LeadingInclusiveRateKeepsTheQuotientInFull)
{
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    // R x 100 = 123.456789 is rounded to 123.4568, then divided in binary.
    EXPECT_EQ(ApplyFormula(1.23456789, QStringLiteral("10%"), false, true), 123.4568 / 110.0);
    // Not first: the "0" term makes R the amount 1.2346, and 123.46 / 110 is rounded too.
    EXPECT_EQ(ApplyFormula(1.23456789, QStringLiteral("0+10%"), false, true), 1.1224);
    // In Increase and Reduce the leading rate's product and quotient are both rounded.
    EXPECT_EQ(ApplyFormula(1.23456789, QStringLiteral("10%"), true, false), 1.358);
    // Without a formula the amount comes back unchanged.
    EXPECT_EQ(ApplyFormula(5.0, QString(), true, false), 5.0);
}

TEST(PriceRules, ErrorTexts)
{
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    try {
        // The message quotes the text without the blanks around it, so "  abc " is reported as
        // 'abc'. The line after the call is reached only if nothing was thrown.
        applyFormulaStage(OutputMode::Fixed, QStringLiteral("  abc "), 100);
        FAIL() << "no conversion error";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'abc' is not a valid floating point value"));
    }
    try {
        ApplyFormula(100, QStringLiteral("5++5"), true, false);
        // Caught as AppError on purpose of the check: code that knows only this type also receives
        // the formula error and its text.
        FAIL() << "no formula error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Formula formatting error"));
    }
}

TEST(PriceRules, FormulaNumbersFollowTheRegionalNotation)
{
    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    struct Row {
        const char* formula;
        OutputMode mode;
        const char* expected;
    };
    // The comma is now the decimal sign, and a point is refused wherever it stands: "1.000" is
    // read neither as one nor as a thousand. "0,00015" lies midway between 0.0001 and 0.0002 and
    // goes to the even last digit, which gives 100.0002.
    const Row rows[] = {
        {"10,5%", Inc, "110.5"},      {"2,5 2,5", Inc, "105"},       {"0,00015", Inc, "100.0002"},
        {"25,5", Fix, "25.5"},        {"-0,5", Fix, "-0.5"},         {"10.5%", Inc, FormulaFails},
        {"1.000", Inc, FormulaFails}, {"1.5", Fix, ConversionFails},
    };
    for (const Row& row : rows) {
        const Case c{100, row.formula, row.mode, Normal, 4, false, row.expected};
        SCOPED_TRACE(describe(c));
        EXPECT_EQ(newPriceOf(c), row.expected);
    }
    // The decimal form behind the rounding does not follow the locale.
    EXPECT_EQ(RoundNormal(2, 2.345), 2.35);
    EXPECT_EQ(RoundTo5Cents(1.23), 1.25);
}

// The prepared calculator the change runs use gives exactly what computeNewPrice gives.
TEST(PriceCalculator, MatchesComputeNewPriceErrorsIncluded)
{
    // Takes in an empty formula, valid ones and ones that fail. "10%" is valid in three modes and
    // fails in Fixed, and "-100%" divides by zero only in Inclusive, so the combinations reach
    // errors of different kinds.
    const QStringList formulas = {QString(),
                                  QStringLiteral("10%"),
                                  QStringLiteral("10%+5"),
                                  QStringLiteral("6"),
                                  QStringLiteral("5 5"),
                                  QStringLiteral("10 %"),
                                  QStringLiteral("5++5"),
                                  QStringLiteral("-100%"),
                                  QStringLiteral("abc"),
                                  QStringLiteral(" 25 ")};
    // Includes zero, a negative amount and 1e15, which is beyond the fixed-point range once a
    // formula has to be applied.
    const double amounts[] = {100, 99.99, -2.345, 1.23, 0, 1e15, 0.1};
    for (const QString& formula : formulas) {
        for (int mode = 0; mode < 4; ++mode) {
            for (int method = 0; method < 3; ++method) {
                for (int decimals : {0, 2, 4, 5}) {
                    for (PriceEnding ending : {PriceEnding::None, PriceEnding::Cents99, PriceEnding::Step005}) {
                        PriceCalcSettings s;
                        s.ending = ending;
                        s.formula = formula;
                        // The loop counters are cast directly, so the four modes must be numbered
                        // 0 to 3 and the three methods 0 to 2.
                        s.output = OutputMode(mode);
                        s.method = RoundingMethod(method);
                        s.decimals = decimals;
                        // Ticked for every combination but enabled only at two decimals, so the
                        // runs also cover a tick that must have no effect.
                        s.fiveCentsTicked = true;
                        s.fiveCentsEnabled = fiveCentsEnabledFor(decimals);
                        // Built outside the try blocks: a wrong formula must not throw here, only
                        // when a price is asked for. One calculator serves all seven amounts, so
                        // an earlier price, or an error, must not influence a later one.
                        const PriceCalculator calculator(s);
                        for (double amount : amounts) {
                            SCOPED_TRACE(QStringLiteral("%1 mode %2 method %3 decimals %4 amount %5 ending %6")
                                             .arg(formula)
                                             .arg(mode)
                                             .arg(method)
                                             .arg(decimals)
                                             .arg(amount)
                                             .arg(priceEndingName(ending))
                                             .toStdString());
                            // An empty text means that the direct call succeeded. If only one side
                            // fails, the test notices it either way: a price is returned while an
                            // error text is waiting, or an error text is compared with the empty
                            // one.
                            QString expectedError;
                            double expected = 0;
                            try {
                                expected = computeNewPrice(s, amount);
                            } catch (const std::exception& e) {
                                expectedError = QString::fromUtf8(e.what());
                            }
                            try {
                                const double got = calculator.newPrice(amount);
                                EXPECT_TRUE(expectedError.isEmpty()) << expectedError.toStdString();
                                EXPECT_EQ(got, expected);
                            } catch (const std::exception& e) {
                                EXPECT_EQ(QString::fromUtf8(e.what()), expectedError);
                            }
                        }
                    }
                }
            }
        }
    }
}
