#include "platform/services/change_summary.h"

#include <algorithm>
#include <cmath>

namespace gpc {

namespace {

// The smallest of 1, 2, 5 x 10^k (k >= -2) that is at least the raw width.
double niceWidth(double raw)
{
    double power = 0.01;
    while (power * 10 <= raw)
        power *= 10;
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= raw)
            return factor * power;
    }
    return 10 * power;
}

// Floor that takes a quotient a hair below a whole number (-999.9999999999999 for
// -10 / 0.01) as that number, so that a value on a bin's edge opens that bin.
double floorOf(double x)
{
    return std::floor(x + 1e-9);
}

} // namespace

std::vector<HistogramBin> changeHistogram(const std::vector<double>& percents, int maxBins)
{
    std::vector<HistogramBin> bins;
    std::vector<double> values;
    for (const double p : percents) {
        if (std::isfinite(p))
            values.push_back(std::round(p * 1e6) / 1e6); // 10.000000000000002 is 10
    }
    if (values.empty() || maxBins < 1)
        return bins;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    double width = niceWidth((*hi - *lo) / maxBins);
    double start = floorOf(*lo / width) * width;
    // The start's rounding down may need one bin more than allowed: widen once more.
    while (floorOf((*hi - start) / width) + 1 > maxBins) {
        width = niceWidth(width * 1.5);
        start = floorOf(*lo / width) * width;
    }
    const int count = int(floorOf((*hi - start) / width)) + 1;
    for (int i = 0; i < count; ++i)
        bins.push_back({start + i * width, start + (i + 1) * width, 0});
    for (const double p : values) {
        const int i = std::clamp(int(floorOf((p - start) / width)), 0, count - 1);
        ++bins[std::size_t(i)].count;
    }
    return bins;
}

std::optional<double> changePercent(double oldValue, double newValue)
{
    if (oldValue == 0 || !std::isfinite(oldValue) || !std::isfinite(newValue))
        return std::nullopt;
    return (newValue - oldValue) / std::fabs(oldValue) * 100.0;
}

QString changePercentText(double percent)
{
    const QString digits = QString::number(std::fabs(percent), 'f', 2);
    if (digits == u"0.00")
        return QStringLiteral("0.00%");
    return (percent < 0 ? u'-' : u'+') + digits + u'%';
}

void countChange(ChangeSummary& summary, double oldValue, double newValue, bool flagged)
{
    if (newValue > oldValue)
        ++summary.up;
    else if (newValue < oldValue)
        ++summary.down;
    else
        ++summary.unchanged;
    if (newValue != oldValue) {
        if (const std::optional<double> pct = changePercent(oldValue, newValue))
            summary.percents.push_back(*pct);
    }
    if (flagged)
        ++summary.flagged;
}

} // namespace gpc
