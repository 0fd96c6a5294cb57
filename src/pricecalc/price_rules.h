#pragma once

#include <QString>

#include <memory>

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

// The state of the price calculator's controls.
struct PriceCalcSettings {
    RoundingMethod method = RoundingMethod::Normal;
    int decimals = 4;
    QString formula;
    OutputMode output = OutputMode::Increase;
    bool fiveCentsTicked = false;
    bool fiveCentsEnabled = false;
};

// The new price for an old amount: formula stage, rounding stage, then 5-cent
// rounding when the box is ticked and enabled. Errors of the formula stage pass on.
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
