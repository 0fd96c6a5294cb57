#pragma once

#include <QDateTime>
#include <functional>

namespace gpc {

// The program's one source of "now", so that tests can fix it: the local wall-clock
// date and time, carried without a time zone (as dataset date-times are).
QDateTime currentDateTime();

// Replaces the clock; an empty function restores the system clock.
void setClock(std::function<QDateTime()> clock);

} // namespace gpc
