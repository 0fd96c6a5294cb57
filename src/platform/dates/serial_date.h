#pragma once

#include <QDate>
#include <QDateTime>

namespace gpc {

// Dates as the accounting server and its automation peers count them: days since
// 30 December 1899, the time of day as the fraction (which counts forward within the day
// also before the epoch). The null date stands for "no date".
inline constexpr double NullDateSerial = -700000.0;

QDate serialEpoch();

// The day's serial number; NullDateSerial for an invalid date.
double dateToSerial(const QDate& date);
// The day of a serial date-time, its time of day dropped; an invalid date for
// NullDateSerial, non-finite or out-of-range values.
QDate serialToDate(double serial);

// A date-time's serial; its time of day as the fraction.
double dateTimeToSerial(const QDateTime& dateTime);
// The date-time (UTC) of a serial; invalid for a non-finite or out-of-range value.
QDateTime serialToDateTime(double serial);

} // namespace gpc
