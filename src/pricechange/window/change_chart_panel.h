#pragma once

#include "pricechange/common/change_summary.h"

#include <QWidget>
#include <vector>

class QBarSet;
class QChart;
class QChartView;
class QLabel;

namespace gpc {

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
    QChart* m_chart = nullptr;
    QString m_flaggedCaption = QStringLiteral("Flagged");
    ChangeSummary m_summary;
    std::vector<HistogramBin> m_bins;
};

} // namespace gpc
