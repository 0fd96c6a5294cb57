#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>
#include <optional>
#include <string>

namespace gpc {

// A double written out in plain positional notation, rounded to 15 significant digits.
// The integral part is "0" for values below one; the fraction has no trailing zeros
// and is empty for whole numbers. Zero of either sign is "0", never "-0".
struct DecimalDigits {
    bool negative = false;
    std::string integral;
    std::string fraction;
};
DecimalDigits decimalDigits(double value);

// Reads a number written in a locale's notation: optional sign, digits with the
// locale's decimal separator, optional exponent. Group separators and surrounding
// blanks are not accepted. Returns the same number as ASCII text ("-12.5e3") that
// std::from_chars and Money::parse understand, or nullopt when the text is no number.
std::optional<std::string> canonicalNumber(QStringView text, const QLocale& locale);

// The nearest double to a number in the locale's notation; nullopt when the text is
// no number or its value is out of the double range.
std::optional<double> readDouble(QStringView text, const QLocale& locale);

} // namespace gpc
