#include "pricecalc/rules/price_rules.h"

#include "platform/dataset/value.h"
#include "pricecalc/rules/errors.h"
#include "pricecalc/rules/money.h"
#include "pricecalc/rules/number_text.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace gpc {

namespace {

// Control characters count as blanks too, like the space itself.
bool isBlank(QChar c)
{
    return c.unicode() <= u' ';
}

QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Splits a trimmed formula into its terms. "+" separates two terms, and so does a run
// of blanks on its own; an empty term is kept so that "5++5", "+5" and "5+" fail.
QList<QStringView> splitTerms(QStringView text)
{
    QList<QStringView> terms;
    if (text.isEmpty())
        return terms;
    const auto isSeparator = [](QChar c) { return c == u'+'; };
    qsizetype i = 0;
    const qsizetype n = text.size();
    for (;;) {
        const qsizetype start = i;
        while (i < n && !isSeparator(text[i]) && !isBlank(text[i]))
            ++i;
        terms.append(text.sliced(start, i - start));
        while (i < n && isBlank(text[i]))
            ++i;
        if (i == n)
            break;
        if (isSeparator(text[i])) {
            ++i;
            while (i < n && isBlank(text[i]))
                ++i;
        }
    }
    return terms;
}

// The running value of a formula: the amount as given until the first term has been
// applied, a fixed-point amount after that (or a binary quotient after a leading
// inclusive rate). Products and sums with a binary value are rounded only once.
class RunningValue {
public:
    explicit RunningValue(double amount) : m_binary(amount) {}

    Money times(Money factor) const { return m_isFixed ? m_fixed * factor : Money::product(m_binary, factor); }
    Money plus(Money addend) const { return m_isFixed ? m_fixed + addend : Money::sum(m_binary, addend); }

    void set(Money value)
    {
        m_fixed = value;
        m_isFixed = true;
    }
    void set(double value)
    {
        m_binary = value;
        m_isFixed = false;
    }
    double value() const { return m_isFixed ? m_fixed.toDouble() : m_binary; }

private:
    bool m_isFixed = false;
    Money m_fixed;
    double m_binary = 0;
};

Money readTermNumber(QStringView text, const QLocale& locale)
{
    const std::optional<Money> number = Money::fromText(text, locale);
    if (!number)
        throw FormulaError();
    return *number;
}

double powerOfTen(int decimals)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (decimals < 0 || decimals >= int(std::size(powers)))
        throw std::out_of_range("decimals must be between 0 and 15");
    return powers[decimals];
}

enum class Step { HalfAwayFromZero, AnyFraction, Never };

// value * 10^decimals written in its decimal form, cut to its integral digits and
// moved one step away from zero when the rule says so. Returns the magnitude's digits.
std::string roundedDigits(int decimals, double value, Step rule, bool& negative)
{
    const DecimalDigits form = decimalDigits(value * powerOfTen(decimals));
    negative = form.negative;
    std::string digits = form.integral;
    bool step = false;
    switch (rule) {
    case Step::HalfAwayFromZero:
        step = !form.fraction.empty() && form.fraction.front() >= '5';
        break;
    case Step::AnyFraction:
        step = form.fraction.find_first_not_of('0') != std::string::npos;
        break;
    case Step::Never:
        break;
    }
    if (step) {
        std::size_t k = digits.size();
        while (k > 0 && digits[k - 1] == '9')
            digits[--k] = '0';
        if (k == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[k - 1];
    }
    return digits;
}

// n / 10^decimals, read back as the nearest double; a whole zero has no sign.
double doubleOfDigits(bool negative, const std::string& digits, int decimals)
{
    if (digits.find_first_not_of('0') == std::string::npos)
        return 0.0;
    const std::string text = (negative ? "-" : "") + digits + "e-" + std::to_string(decimals);
    double result = 0;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

// The same result as the decimal form gives, read from the binary value where the two
// cannot differ: the 15-digit form moves a value by at most half a unit of its 15th digit
// (less than magnitude x 1e-14), so when the fraction of value x 10^decimals keeps
// further than that from every boundary the rule reads (a whole number, and the half for
// half away from zero), the form's digits step exactly as the value does. n / 10^decimals
// with n and 10^decimals exact doubles (below 2^53 and 10^22) is the nearest double to
// the quotient, as reading "ne-decimals" back gives. Nullopt near a boundary.
std::optional<double> roundByBinaryValue(int decimals, double value, Step rule)
{
    const double scale = powerOfTen(decimals);
    const double x = value * scale;
    const double magnitude = std::fabs(x);
    if (!(magnitude < 1e15))
        return std::nullopt;
    const double whole = std::floor(magnitude);
    const double fraction = magnitude - whole; // exact
    if (fraction != 0.0) {
        const double reach = magnitude * 2e-14; // four times the form's furthest move
        if (fraction <= reach || fraction >= 1.0 - reach)
            return std::nullopt;
        if (rule == Step::HalfAwayFromZero && std::fabs(fraction - 0.5) <= reach)
            return std::nullopt;
    }
    bool step = false;
    switch (rule) {
    case Step::HalfAwayFromZero:
        step = fraction > 0.5;
        break;
    case Step::AnyFraction:
        step = fraction > 0.0;
        break;
    case Step::Never:
        break;
    }
    const double n = whole + (step ? 1.0 : 0.0);
    if (n == 0.0)
        return 0.0; // a whole zero has no sign
    const double result = n / scale;
    return x < 0 ? -result : result;
}

double roundThroughText(int decimals, double value, Step rule)
{
    bool negative = false;
    const std::string digits = roundedDigits(decimals, value, rule, negative);
    return doubleOfDigits(negative, digits, decimals);
}

double roundByDecimalForm(int decimals, double value, Step rule)
{
    if (!std::isfinite(value))
        return value;
    if (const std::optional<double> quick = roundByBinaryValue(decimals, value, rule))
        return *quick;
    return roundThroughText(decimals, value, rule);
}

// An ending as whole cents: the allowed prices are rest + k x step (k = 0, 1, ...)
// above zero.
struct EndingRule {
    PriceEnding ending;
    int stepCents;
    int restCents;
    const char16_t* caption;
    const char16_t* name;
};

constexpr EndingRule EndingRules[] = {
    {PriceEnding::None, 0, 0, u"None", u"none"},
    {PriceEnding::Cents99, 100, 99, u".99", u".99"},
    {PriceEnding::Cents95, 100, 95, u".95", u".95"},
    {PriceEnding::Cents90, 100, 90, u".90", u".90"},
    {PriceEnding::Step005, 5, 0, u"multiple of 0.05", u"x0.05"},
    {PriceEnding::Step010, 10, 0, u"multiple of 0.10", u"x0.10"},
    {PriceEnding::Step050, 50, 0, u"multiple of 0.50", u"x0.50"},
    {PriceEnding::Step1, 100, 0, u"multiple of 1", u"x1"},
    {PriceEnding::Step5, 500, 0, u"multiple of 5", u"x5"},
    {PriceEnding::Step10, 1000, 0, u"multiple of 10", u"x10"},
};

const EndingRule& endingRule(PriceEnding ending)
{
    for (const EndingRule& rule : EndingRules) {
        if (rule.ending == ending)
            return rule;
    }
    return EndingRules[0];
}

using Units = unsigned __int128;

std::string digitsOf(Units n)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(n % 10)));
        n /= 10;
    } while (n != 0);
    return digits;
}

// A formula read into its terms once: a rate or an amount each. Nullopt when a term
// cannot be read (the formula then fails at every use).
struct FormulaTerm {
    bool rate;
    Money number;
};

std::optional<std::vector<FormulaTerm>> readFormula(const QString& formula, const QLocale& locale)
{
    std::vector<FormulaTerm> terms;
    try {
        for (const QStringView term : splitTerms(trimBlanks(formula))) {
            if (term.isEmpty())
                return std::nullopt;
            if (term.endsWith(u'%'))
                terms.push_back({true, readTermNumber(trimBlanks(term.chopped(1)), locale)});
            else
                terms.push_back({false, readTermNumber(term, locale)});
        }
    } catch (const AppError&) {
        return std::nullopt;
    }
    return terms;
}

double applyTerms(double amount, const std::vector<FormulaTerm>& terms, bool add, bool inclusive)
{
    const Money hundred = Money::fromInt(100);
    RunningValue r(amount);
    try {
        for (std::size_t i = 0; i < terms.size(); ++i) {
            const FormulaTerm& term = terms[i];
            if (term.rate) {
                const Money& rate = term.number;
                if (inclusive && i == 0) {
                    // The amount as given: only the product is fixed-point.
                    const double divisor = (hundred + rate).toDouble();
                    const double quotient = r.times(hundred).toDouble() / divisor;
                    if (divisor == 0 || !std::isfinite(quotient))
                        throw FormulaError();
                    r.set(quotient);
                } else if (inclusive) {
                    r.set(r.times(hundred) / (hundred + rate));
                } else {
                    r.set(r.times(add ? hundred + rate : hundred - rate) / hundred);
                }
            } else {
                r.set(r.plus(add ? term.number : -term.number));
            }
        }
    } catch (const OverflowError&) {
        const QString digits = formatDouble(amount);
        throw AmountRangeError(QStringLiteral("The amount %1 is out of the price calculator's range: with this formula "
                                              "it goes outside -%2 to %2")
                                   .arg(digits.size() <= 24 ? digits : QString::number(amount, 'g', 15),
                                        Money::fromUnits(std::numeric_limits<std::int64_t>::max()).toString()));
    } catch (const AppError&) {
        throw FormulaError();
    }
    return r.value();
}

} // namespace

double ApplyFormula(double amount, const QString& formula, bool add, bool inclusive)
{
    const auto terms = readFormula(formula, QLocale());
    if (!terms)
        throw FormulaError();
    return applyTerms(amount, *terms, add, inclusive);
}

double roundThroughDecimalText(RoundingMethod method, int decimals, double value)
{
    if (!std::isfinite(value))
        return value;
    switch (method) {
    case RoundingMethod::Normal:
        return roundThroughText(decimals, value, Step::HalfAwayFromZero);
    case RoundingMethod::Up:
        return roundThroughText(decimals, value, Step::AnyFraction);
    case RoundingMethod::Down:
        break;
    }
    return roundThroughText(decimals, value, Step::Never);
}

double RoundNormal(int decimals, double value)
{
    return roundByDecimalForm(decimals, value, Step::HalfAwayFromZero);
}

double RoundUp(int decimals, double value)
{
    return roundByDecimalForm(decimals, value, Step::AnyFraction);
}

double RoundDown(int decimals, double value)
{
    return roundByDecimalForm(decimals, value, Step::Never);
}

double RoundTo5Cents(double value)
{
    if (!std::isfinite(value))
        return value;
    const double magnitude = std::fabs(value);
    bool negative = false;
    const std::string cents = roundedDigits(2, magnitude, Step::HalfAwayFromZero, negative);
    static constexpr double change[] = {0, -0.01, -0.02, +0.02, +0.01};
    const double adjusted = magnitude + change[(cents.back() - '0') % 5];
    if (adjusted == 0)
        return 0.0;
    return value < 0 ? -adjusted : adjusted;
}

QString priceEndingCaption(PriceEnding ending)
{
    return QString::fromUtf16(endingRule(ending).caption);
}

QString priceEndingName(PriceEnding ending)
{
    return QString::fromUtf16(endingRule(ending).name);
}

std::optional<PriceEnding> priceEndingFromName(const QString& name)
{
    for (const EndingRule& rule : EndingRules) {
        if (name == QStringView(rule.name))
            return rule.ending;
    }
    return std::nullopt;
}

int priceEndingDecimals(PriceEnding ending)
{
    // Drop a decimal while the step and the rest both stay whole without it.
    const EndingRule& rule = endingRule(ending);
    int decimals = 2;
    int unit = 10;
    while (decimals > 0 && rule.stepCents % unit == 0 && rule.restCents % unit == 0) {
        --decimals;
        unit *= 10;
    }
    return decimals;
}

double ApplyPriceEnding(PriceEnding ending, RoundingMethod method, int decimals, double value)
{
    powerOfTen(decimals); // the same range of decimals as the rounding
    if (ending == PriceEnding::None || !priceEndingFits(ending, decimals) || !std::isfinite(value))
        return value;
    bool negative = false;
    const std::string digits = roundedDigits(decimals, value, Step::HalfAwayFromZero, negative);
    if (digits.size() > 36)
        return value; // far beyond what a double holds to the cent
    Units n = 0;
    for (char c : digits)
        n = n * 10 + Units(c - '0');
    if (n == 0)
        return 0.0;

    // The ending in units of the last decimal.
    const EndingRule& rule = endingRule(ending);
    Units step = Units(rule.stepCents);
    Units rest = Units(rule.restCents);
    for (int d = decimals; d < 2; ++d) {
        step /= 10;
        rest /= 10;
    }
    for (int d = 2; d < decimals; ++d) {
        step *= 10;
        rest *= 10;
    }
    const Units first = rest > 0 ? rest : step; // the lowest allowed price
    const bool hasLower = n >= first;
    const Units lower = hasLower ? n - (n - rest) % step : 0;
    const Units upper = !hasLower ? first : lower == n ? n : lower + step;
    Units result = upper;
    switch (method) {
    case RoundingMethod::Up:
        break;
    case RoundingMethod::Down:
        if (hasLower)
            result = lower;
        break;
    case RoundingMethod::Normal:
        if (hasLower && n - lower < upper - n)
            result = lower;
        break;
    }
    return doubleOfDigits(negative, digitsOf(result), decimals);
}

double applyFormulaStage(OutputMode mode, const QString& formula, double amount)
{
    const QStringView text = trimBlanks(formula);
    if (text.isEmpty())
        return amount;
    switch (mode) {
    case OutputMode::Increase:
        return ApplyFormula(amount, formula, true, false);
    case OutputMode::Reduce:
        return ApplyFormula(amount, formula, false, false);
    case OutputMode::Fixed:
        if (const std::optional<double> fixed = readDouble(text, QLocale()))
            return *fixed;
        throw ConversionError::notAFloat(text.toString());
    case OutputMode::Inclusive:
        return ApplyFormula(amount, formula, false, true);
    }
    return amount;
}

double applyRoundingStage(RoundingMethod method, int decimals, double value)
{
    switch (method) {
    case RoundingMethod::Normal:
        return RoundNormal(decimals, value);
    case RoundingMethod::Up:
        return RoundUp(decimals, value);
    case RoundingMethod::Down:
        return RoundDown(decimals, value);
    }
    return value;
}

double computeNewPrice(const PriceCalcSettings& settings, double amount)
{
    const double formulaResult = applyFormulaStage(settings.output, settings.formula, amount);
    const double rounded = applyRoundingStage(settings.method, settings.decimals, formulaResult);
    const double fiveCents = settings.fiveCentsTicked && settings.fiveCentsEnabled ? RoundTo5Cents(rounded) : rounded;
    return ApplyPriceEnding(settings.ending, settings.method, settings.decimals, fiveCents);
}

} // namespace gpc

namespace gpc {

struct PriceCalculator::Prepared {
    bool emptyFormula = true;
    std::optional<std::vector<FormulaTerm>> terms; // increase, reduce, inclusive
    std::optional<double> fixed;                   // fixed value
    QString fixedText;
};

PriceCalculator::PriceCalculator(const PriceCalcSettings& settings)
    : m_settings(settings), m_prepared(std::make_unique<Prepared>())
{
    const QStringView text = trimBlanks(settings.formula);
    m_prepared->emptyFormula = text.isEmpty();
    if (m_prepared->emptyFormula)
        return;
    if (settings.output == OutputMode::Fixed) {
        m_prepared->fixed = readDouble(text, QLocale());
        m_prepared->fixedText = text.toString();
    } else {
        m_prepared->terms = readFormula(settings.formula, QLocale());
    }
}

PriceCalculator::~PriceCalculator() = default;
PriceCalculator::PriceCalculator(PriceCalculator&&) noexcept = default;
PriceCalculator& PriceCalculator::operator=(PriceCalculator&&) noexcept = default;

double PriceCalculator::newPrice(double amount) const
{
    double value = amount;
    if (!m_prepared->emptyFormula) {
        switch (m_settings.output) {
        case OutputMode::Fixed:
            if (!m_prepared->fixed)
                throw ConversionError::notAFloat(m_prepared->fixedText);
            value = *m_prepared->fixed;
            break;
        case OutputMode::Increase:
        case OutputMode::Reduce:
        case OutputMode::Inclusive:
            if (!m_prepared->terms)
                throw FormulaError();
            value = applyTerms(amount, *m_prepared->terms, m_settings.output == OutputMode::Increase,
                               m_settings.output == OutputMode::Inclusive);
            break;
        }
    }
    const double rounded = applyRoundingStage(m_settings.method, m_settings.decimals, value);
    const double fiveCents =
        m_settings.fiveCentsTicked && m_settings.fiveCentsEnabled ? RoundTo5Cents(rounded) : rounded;
    return ApplyPriceEnding(m_settings.ending, m_settings.method, m_settings.decimals, fiveCents);
}

} // namespace gpc
