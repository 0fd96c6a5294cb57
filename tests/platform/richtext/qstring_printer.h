/*
 * Prints a QString in quotes for GoogleTest, which finds this overload through the argument's
 * type, so that a stray CR or tab is visible in a failed comparison.
 */
#pragma once

#include <QString>
#include <ostream>

// Shows a QString in test failures as UTF-8 with its control characters escaped.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\r':
            *os << "\\r";
            break;
        case u'\n':
            *os << "\\n";
            break;
        case u'\t':
            *os << "\\t";
            break;
        case u'"':
            *os << "\\\"";
            break;
        default:
            // Back to decimal afterwards, or later numbers in the same message would come out in
            // hex.
            if (c.unicode() < 0x20)
                *os << "\\x" << std::hex << int(c.unicode()) << std::dec;
            else
                *os << QString(c).toStdString();
        }
    }
    *os << '"';
}
