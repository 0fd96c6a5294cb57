/*
 * Computes a change relative to the old value's magnitude and formats it with a sign and two
 * decimals.
 */
#include "platform/services/change_percent.h"

#include <cmath>

namespace gpc {

std::optional<double> changePercent(double oldValue, double newValue)
{
    if (oldValue == 0 || !std::isfinite(oldValue) || !std::isfinite(newValue))
        return std::nullopt;
    return (newValue - oldValue) / std::fabs(oldValue) * 100.0;
}

QString changePercentText(double percent)
{
    // Rounded before the sign is chosen, so -0.004 gives "0.00%", not "-0.00%".
    const QString digits = QString::number(std::fabs(percent), 'f', 2);
    if (digits == u"0.00")
        return QStringLiteral("0.00%");
    return (percent < 0 ? u'-' : u'+') + digits + u'%';
}

} // namespace gpc
