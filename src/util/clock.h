#pragma once

#include <QDateTime>
#include <functional>

namespace gpc {

// The program's one source of "now" (local wall-clock time), so that tests can fix it.
QDateTime currentDateTime();

// Replaces the clock; an empty function restores the system clock.
void setClock(std::function<QDateTime()> clock);

} // namespace gpc
