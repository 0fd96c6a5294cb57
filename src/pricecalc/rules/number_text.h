#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>
#include <optional>
#include <string>

namespace gpc {

// Reads a number written in a locale's notation: optional sign, digits with the
// locale's decimal separator, optional exponent. Group separators and surrounding
// blanks are not accepted. Returns the same number as ASCII text ("-12.5e3") that
// std::from_chars and Money::parse understand, or nullopt when the text is no number.
std::optional<std::string> canonicalNumber(QStringView text, const QLocale& locale);

// The nearest double to a number in the locale's notation; nullopt when the text is
// no number or its value is out of the double range.
std::optional<double> readDouble(QStringView text, const QLocale& locale);

} // namespace gpc
