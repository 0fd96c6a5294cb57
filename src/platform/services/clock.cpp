#include "platform/services/clock.h"

#include <cstdint>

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
    if (clock)
        return clock();
    // Asking for local time reads the time-zone rules each time, which costs far more
    // than the clock itself; long runs stamp millions of lines, so the offset from UTC is
    // taken again only once a minute.
    static std::int64_t offsetTakenAt = 0;
    static int offsetSeconds = 0;
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    if (offsetTakenAt == 0 || now - offsetTakenAt >= 60000 || now < offsetTakenAt) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(now, Qt::LocalTime);
        offsetSeconds = local.offsetFromUtc();
        offsetTakenAt = now;
    }
    return QDateTime::fromMSecsSinceEpoch(now + std::int64_t(offsetSeconds) * 1000, Qt::UTC);
}

void setClock(std::function<QDateTime()> clock)
{
    clockStorage() = std::move(clock);
}

} // namespace gpc
