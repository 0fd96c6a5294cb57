#pragma once

#include "platform/richtext/qstring_printer.h"

#include <QDate>
#include <ostream>

// Readable dates in test failures (QString comes from the shared printer).
inline void PrintTo(const QDate& date, std::ostream* os)
{
    *os << (date.isValid() ? date.toString(Qt::ISODate).toStdString() : std::string("(no date)"));
}
