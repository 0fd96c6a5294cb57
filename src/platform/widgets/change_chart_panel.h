#pragma once

#include <QWidget>
#include <vector>

class QBarSet;
class QChart;
class QChartView;
class QLabel;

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
struct HistogramBin {
    double lower = 0;
    double upper = 0;
    int count = 0;
};

// Bins of one width that cover the percentages: the smallest width of 1, 2 or 5 times a
// power of ten (at least 0.01) that needs no more than maxBins bins, starting at a
// multiple of the width. Empty when there are no percentages.
std::vector<HistogramBin> changeHistogram(const std::vector<double>& percents, int maxBins = 12);

// A panel that shows a ChangeSummary: the counts on one line and, under them, a
// histogram of the percentages drawn by Qt Charts.
class ChangeChartPanel : public QWidget {
    Q_OBJECT
public:
    explicit ChangeChartPanel(QWidget* parent = nullptr);

    // What the flagged count is called ("Flagged" until set).
    void setFlaggedCaption(const QString& caption);
    void setSummary(const ChangeSummary& summary);
    // Back to the empty state of a workspace without a change run.
    void clear();

    const ChangeSummary& summary() const { return m_summary; }
    const std::vector<HistogramBin>& bins() const { return m_bins; }
    QLabel* countsLabel() const { return m_counts; }
    QChart* chart() const { return m_chart; }

private:
    void showCounts();
    void rebuildChart();

    QLabel* m_counts;
    QChartView* m_view;
    QChart* m_chart;
    QString m_flaggedCaption = QStringLiteral("Flagged");
    ChangeSummary m_summary;
    std::vector<HistogramBin> m_bins;
};

} // namespace gpc
