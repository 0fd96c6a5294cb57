#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <string_view>

namespace gpc {

// Fixed-point amount with four decimal places in 64 bits (units of 0.0001), the
// arithmetic that prices and formula numbers follow. Every result is rounded to four
// decimal places with ties to even; a result outside the range or a division by zero
// throws ArithmeticError. The range is symmetric: +-922337203685477.5807.
class Money {
public:
    static constexpr int Scale = 4;
    static constexpr std::int64_t UnitsPerOne = 10000;

    constexpr Money() = default;
    // Throws ArithmeticError for the one value outside the symmetric range.
    static Money fromUnits(std::int64_t units);
    static Money fromInt(std::int64_t whole);

    // ASCII decimal text with a point and optional exponent ("-12.34567", "1e3"),
    // rounded to four decimals; nullopt when it is no number or out of range.
    static std::optional<Money> parse(std::string_view text);
    // A number in the locale's notation (see canonicalNumber), rounded as parse().
    static std::optional<Money> fromText(QStringView text, const QLocale& locale);

    // The exact binary value of a double, and its exact product with or sum with a
    // fixed-point amount, each rounded once to four decimals.
    static Money fromDouble(double value);
    static Money product(double value, Money factor);
    static Money sum(double value, Money addend);

    std::int64_t units() const { return m_units; }
    // The nearest double to the amount.
    double toDouble() const;
    // Exactly four fraction digits with a point: "-12.3400".
    QString toString() const;

    Money operator-() const { return Money(-m_units); }
    friend Money operator+(Money a, Money b);
    friend Money operator-(Money a, Money b);
    friend Money operator*(Money a, Money b);
    friend Money operator/(Money a, Money b);
    friend bool operator==(Money a, Money b) = default;

private:
    constexpr explicit Money(std::int64_t units) : m_units(units) {}
    std::int64_t m_units = 0;
};

} // namespace gpc
