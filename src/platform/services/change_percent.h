#pragma once

#include <QString>
#include <optional>

namespace gpc {

// The change from an old to a new value in percent of the old one's magnitude, so that
// a rise is positive whatever the sign; nullopt when the old value is zero.
std::optional<double> changePercent(double oldValue, double newValue);
// "+10.00%", "-5.26%"; "0.00%" for a change too small to show.
QString changePercentText(double percent);

} // namespace gpc
