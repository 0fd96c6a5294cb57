#pragma once

#include "platform/services/change_percent.h"

#include <vector>

namespace gpc {

// What a change run did to the values it computed: the percentage of every changed value
// that has one (an old value of zero has none) and how many went up, down, stayed, or
// were flagged by the caller's check.
struct ChangeSummary {
    std::vector<double> percents;
    int up = 0;
    int down = 0;
    int unchanged = 0;
    int flagged = 0;
};

// One bar of a histogram: the values from lower (included) to upper (excluded).
// An outer bin may also hold the far-off values beyond its edge (open).
struct HistogramBin {
    double lower = 0;
    double upper = 0;
    int count = 0;
    bool lowerOpen = false;
    bool upperOpen = false;
};

// Bins of one width that cover the middle 98% of the percentages (the rest goes into the
// outer bins, then open): the smallest width of 1, 2 or 5 times a power of ten (at least
// 0.01) that needs no more than maxBins bins, starting at a multiple of the width. Empty
// when there are no percentages.
std::vector<HistogramBin> changeHistogram(const std::vector<double>& percents, int maxBins = 12);

// Counts a value that a change run computed into a summary: up, down or unchanged by its
// old and new amounts, its percentage when it changed, and flagged when the caller says.
void countChange(ChangeSummary& summary, double oldValue, double newValue, bool flagged);

} // namespace gpc
