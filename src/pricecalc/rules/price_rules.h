#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace gpc {

// Price calculation rules: every new price or cost is the old amount taken through a
// formula stage, a rounding stage and an optional 5-cent rounding. All functions are
// pure; the settings come from the caller (the price calculator frame's controls).

enum class RoundingMethod { Normal = 0, Up = 1, Down = 2 };
enum class OutputMode { Increase = 0, Reduce = 1, Fixed = 2, Inclusive = 3 };

// The decimals a user can choose; the rounding functions accept 0 to 15.
inline constexpr int MinPriceDecimals = 0;
inline constexpr int MaxPriceDecimals = 5;

// Runs the formula's terms over the amount, left to right: "10%" is a rate, "5" an
// amount; "+" or blanks separate terms. Add chooses between adding and subtracting
// amounts and between raising and lowering by rates; Inclusive takes rates out of the
// amount (x 100 / (100 + p)) instead. Numbers are read in the notation of QLocale().
// Throws FormulaError for any term that cannot be read or applied.
double ApplyFormula(double amount, const QString& formula, bool add, bool inclusive);

// Rounding to a number of decimals, decided on the value's 15-digit decimal form so
// that a binary value a hair off a step counts as the step: half away from zero,
// away from zero, toward zero. Throws std::out_of_range for decimals outside 0..15.
double RoundNormal(int decimals, double value);
double RoundUp(int decimals, double value);
double RoundDown(int decimals, double value);
// A method's rounding always through the 15-digit decimal text, which the functions above
// skip where the binary value gives the same result; for checking that they agree.
double roundThroughDecimalText(RoundingMethod method, int decimals, double value);

// Moves a two-decimal amount to the nearest multiple of 0.05, keeping its sign.
double RoundTo5Cents(double value);

// The formula stage for an output mode. An empty (or blank) formula leaves the amount
// as it is; Fixed takes the formula itself as the number and throws ConversionError
// when it is not one.
double applyFormulaStage(OutputMode mode, const QString& formula, double amount);
// The rounding stage for a method.
double applyRoundingStage(RoundingMethod method, int decimals, double value);

// The 5-cent box of the calculator can be used only at two decimals.
constexpr bool fiveCentsEnabledFor(int decimals)
{
    return decimals == 2;
}

// The ending a new price is moved to after rounding: a fixed cent ending (12.99) or a
// multiple of a step (12.35 for 0.05). None leaves the price as it is.
enum class PriceEnding { None, Cents99, Cents95, Cents90, Step005, Step010, Step050, Step1, Step5, Step10 };

// Every ending, in the order the calculator offers them.
inline constexpr PriceEnding AllPriceEndings[] = {
    PriceEnding::None,    PriceEnding::Cents99, PriceEnding::Cents95, PriceEnding::Cents90, PriceEnding::Step005,
    PriceEnding::Step010, PriceEnding::Step050, PriceEnding::Step1,   PriceEnding::Step5,   PriceEnding::Step10};

// How the calculator shows an ending ("None", ".99", "multiple of 0.05") and how the
// command line names it ("none", ".99", "x0.05").
QString priceEndingCaption(PriceEnding ending);
QString priceEndingName(PriceEnding ending);
// The ending a command-line name stands for; nullopt for an unknown name.
std::optional<PriceEnding> priceEndingFromName(const QString& name);
// The fewest decimals that can hold the ending (2 for .99, 1 for .90, 0 for 1).
int priceEndingDecimals(PriceEnding ending);
// An ending is applied only when the chosen decimals can hold it.
inline bool priceEndingFits(PriceEnding ending, int decimals)
{
    return decimals >= priceEndingDecimals(ending);
}

// Moves an amount with the given decimals to an allowed price of the ending: Up to the
// next one at or above it, Down to the one at or below it, Normal to the nearer one
// (the upper one on a tie). Only positive prices are allowed, so a positive amount
// never becomes zero or negative: below the lowest allowed price it takes that one.
// Zero stays zero and a negative amount mirrors its magnitude. The result is exact at
// the given decimals. An ending that the decimals cannot hold, or an amount beyond 36
// digits at those decimals, is left as it is. Throws std::out_of_range for decimals
// outside 0..15.
double ApplyPriceEnding(PriceEnding ending, RoundingMethod method, int decimals, double value);

// The state of the price calculator's controls.
struct PriceCalcSettings {
    RoundingMethod method = RoundingMethod::Normal;
    int decimals = 4;
    QString formula;
    OutputMode output = OutputMode::Increase;
    bool fiveCentsTicked = false;
    bool fiveCentsEnabled = false;
    PriceEnding ending = PriceEnding::None;
};

// The new price for an old amount: formula stage, rounding stage, 5-cent rounding when
// the box is ticked and enabled, then the price ending when the decimals can hold it.
// Errors of the formula stage pass on.
double computeNewPrice(const PriceCalcSettings& settings, double amount);

// computeNewPrice for many amounts with the same settings: the formula is read once.
// Gives exactly what computeNewPrice gives, errors included (a formula that cannot be
// read raises at every newPrice, as it would at every computeNewPrice).
class PriceCalculator {
public:
    explicit PriceCalculator(const PriceCalcSettings& settings);
    ~PriceCalculator();
    PriceCalculator(PriceCalculator&&) noexcept;
    PriceCalculator& operator=(PriceCalculator&&) noexcept;

    double newPrice(double amount) const;
    const PriceCalcSettings& settings() const { return m_settings; }

private:
    struct Prepared;
    PriceCalcSettings m_settings;
    std::unique_ptr<Prepared> m_prepared;
};

} // namespace gpc
