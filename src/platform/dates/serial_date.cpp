/*
 * Converts between Qt dates and day-count serials, in both directions. Every conversion counts
 * from serialEpoch(), and both readers pass through inRange() before a double is cast to an
 * integer day.
 */
#include "platform/dates/serial_date.h"

#include <cmath>

namespace gpc {

namespace {

// Beyond a few million days QDate has no calendar date to give.
bool inRange(double serial)
{
    return std::isfinite(serial) && std::fabs(serial) <= 1e9;
}

} // namespace

QDate serialEpoch()
{
    return QDate(1899, 12, 30);
}

double dateToSerial(const QDate& date)
{
    return date.isValid() ? double(serialEpoch().daysTo(date)) : NullDateSerial;
}

QDate serialToDate(double serial)
{
    if (!inRange(serial) || serial == NullDateSerial)
        return QDate();
    return serialEpoch().addDays(qint64(std::trunc(serial)));
}

double dateTimeToSerial(const QDateTime& dateTime)
{
    const double days = double(serialEpoch().daysTo(dateTime.date()));
    const double fraction = dateTime.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the time is subtracted: 29 December 1899 06:00 gives -1 - 0.25 = -1.25,
    // which serialToDateTime() splits back into -1 and 0.25.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime serialToDateTime(double serial)
{
    if (!inRange(serial))
        return QDateTime();
    const double whole = std::trunc(serial);
    const double fraction = std::fabs(serial - whole);
    // A fraction just under 1 can round to 86400000; addMSecs() then carries into the next day.
    const auto ms = static_cast<int>(std::llround(fraction * 86400000.0));
    return QDateTime(serialEpoch().addDays(static_cast<qint64>(whole)), QTime(0, 0), Qt::UTC).addMSecs(ms);
}

} // namespace gpc
