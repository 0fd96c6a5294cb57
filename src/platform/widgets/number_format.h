#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>
#include <optional>

namespace gpc {

// Writes a number by a display pattern such as ",0.0000;(,0.0000)".
//
// A pattern has up to three sections separated by ";": the first for positive values
// (and for all values when it is the only one), the second for negative values, the
// third for zero. A negative value written by its own section carries no sign (the
// section's literals, such as parentheses, say it); with one section it gets the
// locale's minus sign. An empty second or third section falls back to the first.
// A value that rounds to zero at the pattern's decimals counts as zero.
//
// Within a section: "0" is a digit that is always written, "#" a digit written only
// when it is significant, the first "." places the decimal separator, and a "," anywhere
// asks for group separators every three integral digits. Text in single or double
// quotes and every other character is written as it stands. The value is taken to 15
// significant digits and rounded half away from zero to the section's decimals.
// Separators come from the locale. An empty pattern writes the value in general form;
// non-finite values are written "NAN", "INF" or "-INF".
QString formatFloat(QStringView pattern, double value, const QLocale& locale = QLocale());

// Reads a number typed in a locale's notation: optional minus sign, digits and at most
// one decimal separator, with at most maxDecimals fraction digits. No group separators,
// no exponent. Returns nullopt for anything else, the empty text included.
std::optional<double> parseTypedNumber(QStringView text, int maxDecimals, const QLocale& locale = QLocale());

// The value rounded to a number of decimals as a fixed-point amount would hold it
// (the exact binary value, rounded once, ties to even).
double roundToDecimals(double value, int decimals);

} // namespace gpc
