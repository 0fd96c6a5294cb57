/*
 * Computes with amounts held as 64-bit counts of 0.0001, using 128-bit intermediates. Sums,
 * products and quotients are formed exactly, rounded at most once with ties to even, and
 * range-checked by checkedUnits before they become a Money. A double is first split into mantissa
 * and power of two so that its exact binary value is what gets rounded, while text is read digit
 * by digit without passing through a double. Arithmetic throws when a result is out of range;
 * parse returns nullopt.
 */
#include "pricecalc/rules/money.h"

#include "pricecalc/rules/errors.h"
#include "pricecalc/rules/number_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace gpc {

namespace {

using Wide = __int128;
using UWide = unsigned __int128;

constexpr std::int64_t kMaxUnits = std::numeric_limits<std::int64_t>::max();

[[noreturn]] void throwOverflow()
{
    throw OverflowError(QStringLiteral("Fixed-point overflow"));
}

Wide magnitude(Wide v)
{
    return v < 0 ? -v : v;
}

// Counts the bits of |v|: 5 (binary 101) gives 3, zero gives 0.
int bitWidth(Wide v)
{
    const UWide u = UWide(magnitude(v));
    const auto high = std::uint64_t(u >> 64);
    return high != 0 ? 64 + int(std::bit_width(high)) : int(std::bit_width(std::uint64_t(u)));
}

std::int64_t checkedUnits(Wide units)
{
    // -2^63 would fit in 64 bits but is refused, so that negating m_units, as operator- and
    // toString do, cannot overflow.
    if (units > kMaxUnits || units < -kMaxUnits)
        throwOverflow();
    return std::int64_t(units);
}

// num / den rounded to the nearest integer, ties to even. Operands stay far below
// 2^127 in magnitude, so negating them is safe.
Wide divideToEven(Wide num, Wide den)
{
    if (den == 0)
        throw ArithmeticError(QStringLiteral("Division by zero"));
    const bool negative = (num < 0) != (den < 0);
    const Wide n = magnitude(num);
    const Wide d = magnitude(den);
    Wide q = n / d;
    const Wide r = n % d;
    // 25000 / 10000 leaves q = 2 and r = 5000, a tie with q even, so 2 stays; 35000 / 10000 has q
    // = 3 and becomes 4.
    if (2 * r > d || (2 * r == d && (q & 1) != 0))
        ++q;
    return negative ? -q : q;
}

// a * 2^exponent + addend, rounded once to the nearest integer with ties to even.
// |a| stays below 2^120.
Wide roundScaled(Wide a, int exponent, Wide addend)
{
    if (a == 0)
        return addend;
    if (exponent >= 0) {
        // Keeps the shift and the addition within 128 bits. Nothing valid is lost: a number this
        // large is out of range whatever 64-bit addend follows.
        if (bitWidth(a) + exponent > 100)
            throwOverflow();
        return a * (Wide(1) << exponent) + addend;
    }
    const int shift = -exponent;
    // |a| < 2^(shift-1): the part below one is less than a half and changes nothing.
    if (bitWidth(a) < shift)
        return addend;
    // The early return above leaves shift at 120 or less, so these shifts are defined. Because of
    // the floor, r is not negative: a = -3 with shift 1 gives q = -2 and r = 1.
    const Wide q = a >> shift; // floor, also for negative a
    const Wide r = a - q * (Wide(1) << shift);
    const Wide half = Wide(1) << (shift - 1);
    Wide result = q + addend;
    // Evenness is judged on the sum, the number really being rounded: 0.5 with addend 1 is a tie
    // at 1.5 and gives 2, whereas rounding 0.5 first would give 0 and then 1.
    if (r > half || (r == half && (result & 1) != 0))
        ++result;
    return result;
}

// value == mantissa * 2^exponent exactly.
void decompose(double value, std::int64_t& mantissa, int& exponent)
{
    // NaN and the infinities have no mantissa to split, so they are reported as overflow.
    if (!std::isfinite(value))
        throwOverflow();
    int e = 0;
    const double fraction = std::frexp(value, &e); // 0.5 <= |fraction| < 1
    // A double has at most 53 significant bits, so scaling the fraction by 2^53 gives a whole
    // number and the cast loses nothing.
    mantissa = std::int64_t(std::ldexp(fraction, 53));
    exponent = e - 53;
}

} // namespace

Money Money::fromUnits(std::int64_t units)
{
    return Money(checkedUnits(units));
}

Money Money::fromInt(std::int64_t whole)
{
    return Money(checkedUnits(Wide(whole) * UnitsPerOne));
}

std::optional<Money> Money::parse(std::string_view text)
{
    std::size_t i = 0;
    // Reading past the end yields '\0', which matches no test below, so the scanning needs no
    // bounds checks.
    const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    bool negative = false;
    if (at(i) == '-' || at(i) == '+')
        negative = text[i++] == '-';
    std::string digits;
    std::size_t fractionDigits = 0;
    while (isDigit(at(i)))
        digits.push_back(text[i++]);
    if (at(i) == '.') {
        ++i;
        while (isDigit(at(i))) {
            digits.push_back(text[i++]);
            ++fractionDigits;
        }
    }
    // Digits on one side of the point are enough: ".5" and "5." pass, "." and "-" do not.
    if (digits.empty())
        return std::nullopt;
    long long exponent = 0;
    if (at(i) == 'e' || at(i) == 'E') {
        ++i;
        bool negativeExponent = false;
        if (at(i) == '-' || at(i) == '+')
            negativeExponent = text[i++] == '-';
        if (!isDigit(at(i)))
            return std::nullopt;
        while (isDigit(at(i))) {
            if (exponent < 1'000'000) // far beyond any amount; saturating keeps it simple
                exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != text.size())
        return std::nullopt;

    // Leading zeros must go first, because the digit count stands for the size of the number
    // below. Zero returns early, without a sign.
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
        return Money();
    digits.erase(0, firstNonZero);

    // The value is digits * 10^shift units of 0.0001.
    const long long shift = exponent - (long long)fractionDigits + Scale;
    // "12.34567" has digits 1234567 and shift 0 - 5 + 4 = -1, so one digit is dropped; "1e3" has
    // digit 1 and shift 3 + 4 = 7, which makes 10000000 units.
    Wide units = 0;
    if (shift >= 0) {
        // With no leading zero, 20 digits exceed the 64-bit range; 19 may or may not, which the
        // kMaxUnits test at the end decides.
        if ((long long)digits.size() + shift > 19)
            return std::nullopt;
        digits.append(std::size_t(shift), '0');
        for (char c : digits)
            units = units * 10 + (c - '0');
    } else {
        const long long dropped = -shift;
        const long long kept = (long long)digits.size() - dropped;
        if (kept > 19)
            return std::nullopt;
        bool roundUp = false;
        if (kept >= 0) {
            for (long long k = 0; k < kept; ++k)
                units = units * 10 + (digits[std::size_t(k)] - '0');
            const char first = digits[std::size_t(kept)];
            const bool restNonZero = digits.find_first_not_of('0', std::size_t(kept) + 1) != std::string::npos;
            // Ties go to even: "0.00005" gives 0 units, "0.00015" gives 2.
            roundUp = first > '5' || (first == '5' && (restNonZero || (units & 1) != 0));
        }
        // kept < 0: the first dropped digit is a leading zero, so the value rounds to 0.
        if (roundUp)
            ++units;
    }
    if (units > kMaxUnits)
        return std::nullopt;
    return Money(std::int64_t(negative ? -units : units));
}

std::optional<Money> Money::fromText(QStringView text, const QLocale& locale)
{
    const std::optional<std::string> canonical = canonicalNumber(text, locale);
    if (!canonical)
        return std::nullopt;
    return parse(*canonical);
}

Money Money::fromDouble(double value)
{
    std::int64_t mantissa = 0;
    int exponent = 0;
    decompose(value, mantissa, exponent);
    // 0.03125 is exact in binary and makes 312.5 units, a tie that goes to 312.
    return Money(checkedUnits(roundScaled(Wide(mantissa) * UnitsPerOne, exponent, 0)));
}

Money Money::product(double value, Money factor)
{
    std::int64_t mantissa = 0;
    int exponent = 0;
    decompose(value, mantissa, exponent);
    // value * (factor.units / 10^4), counted in units of 10^-4, is value * factor.units.
    return Money(checkedUnits(roundScaled(Wide(mantissa) * factor.m_units, exponent, 0)));
}

Money Money::sum(double value, Money addend)
{
    std::int64_t mantissa = 0;
    int exponent = 0;
    decompose(value, mantissa, exponent);
    return Money(checkedUnits(roundScaled(Wide(mantissa) * UnitsPerOne, exponent, addend.m_units)));
}

double Money::toDouble() const
{
    constexpr std::int64_t exactLimit = std::int64_t(1) << 53;
    if (m_units >= -exactLimit && m_units <= exactLimit)
        return double(m_units) / double(UnitsPerOne); // both exact, so one correct rounding
    // Beyond 2^53 the conversion to double could round before the division rounds again. Reading
    // text such as "9223372036854775807e-4" rounds once; the three bytes held back take the
    // suffix.
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf - 3, m_units);
    *res.ptr++ = 'e';
    *res.ptr++ = '-';
    *res.ptr++ = char('0' + Scale);
    double value = 0;
    std::from_chars(buf, res.ptr, value);
    return value;
}

QString Money::toString() const
{
    // The sign is written separately because the whole part may be zero: -5 units must give
    // "-0.0005".
    const std::uint64_t u = m_units < 0 ? std::uint64_t(-m_units) : std::uint64_t(m_units);
    return QStringLiteral("%1%2.%3")
        .arg(m_units < 0 ? QStringLiteral("-") : QString())
        .arg(u / UnitsPerOne)
        .arg(u % UnitsPerOne, Scale, 10, QLatin1Char('0'));
}

Money operator+(Money a, Money b)
{
    return Money(checkedUnits(Wide(a.m_units) + b.m_units));
}

Money operator-(Money a, Money b)
{
    return Money(checkedUnits(Wide(a.m_units) - b.m_units));
}

Money operator*(Money a, Money b)
{
    // The raw product carries the scale twice, so one 10000 is divided out: 1.5 * 2 is 15000 *
    // 20000 / 10000 = 30000 units.
    return Money(checkedUnits(divideToEven(Wide(a.m_units) * b.m_units, Money::UnitsPerOne)));
}

Money operator/(Money a, Money b)
{
    // Scaling up before dividing keeps the four decimals: 1 / 3 is 10000 * 10000 / 30000 = 3333
    // units. A zero divisor throws in divideToEven.
    return Money(checkedUnits(divideToEven(Wide(a.m_units) * Money::UnitsPerOne, b.m_units)));
}

} // namespace gpc
