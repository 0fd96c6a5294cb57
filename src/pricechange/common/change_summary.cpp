#include "pricechange/common/change_summary.h"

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
    // The bins span the middle 98% of the values, so that a few far-off changes (a price
    // raised from 0.50 to 0.99) do not squeeze the rest into one bar; those go into the
    // outer bins, which are then marked open.
    // The two values picked out where they would stand sorted, without sorting the rest:
    // a run of 100,000 items has a million changes.
    const std::size_t last = values.size() - 1;
    const auto loAt = values.begin() + std::ptrdiff_t(std::floor(0.01 * double(last)));
    const auto hiAt = values.begin() + std::ptrdiff_t(std::ceil(0.99 * double(last)));
    std::nth_element(values.begin(), loAt, values.end());
    const double lo = *loAt;
    std::nth_element(loAt, hiAt, values.end());
    const double hi = *hiAt;
    double width = niceWidth((hi - lo) / maxBins);
    double start = floorOf(lo / width) * width;
    // The start's rounding down may need one bin more than allowed: widen once more.
    while (floorOf((hi - start) / width) + 1 > maxBins) {
        width = niceWidth(width * 1.5);
        start = floorOf(lo / width) * width;
    }
    const int count = int(floorOf((hi - start) / width)) + 1;
    for (int i = 0; i < count; ++i)
        bins.push_back({start + i * width, start + (i + 1) * width, 0});
    for (const double p : values) {
        const int at = int(floorOf((p - start) / width));
        const int i = std::clamp(at, 0, count - 1);
        ++bins[std::size_t(i)].count;
        if (at < 0)
            bins.front().lowerOpen = true;
        if (at >= count)
            bins.back().upperOpen = true;
    }
    return bins;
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
