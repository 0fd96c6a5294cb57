/*
 * Keeps one replaceable clock function for the process and answers the time from it, or from the
 * system while it is empty.
 */
#include "util/clock.h"

namespace gpc {

namespace {
std::function<QDateTime()>& clockStorage()
{
    static std::function<QDateTime()> clock;
    return clock;
}
} // namespace

QDateTime currentDateTime()
{
    const auto& clock = clockStorage();
    return clock ? clock() : QDateTime::currentDateTime();
}

void setClock(std::function<QDateTime()> clock)
{
    clockStorage() = std::move(clock);
}

} // namespace gpc
