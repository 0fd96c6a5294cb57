#include "pricechange/window/change_chart_panel.h"

#include "platform/widgets/dataset_table_model.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace gpc {

namespace {

QString edgeText(double value)
{
    // Widths are 1, 2 or 5 times a power of ten from 0.01 up: two decimals at most.
    QString text = QString::number(value, 'f', 2);
    while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
        text.chop(1);
    if (text == u"-0")
        text = QStringLiteral("0");
    // No "+": a rise needs no sign beside a fall's "-", and the outer bars' "<" and "≥"
    // leave labels as short as the others.
    return text;
}

} // namespace

ChangeChartPanel::ChangeChartPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ChangeChartPanel"));
    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("lbChangeCounts"));
    m_view = new QChartView(this);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setMinimumHeight(120);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(m_counts);
    layout->addWidget(m_view, 1);
    clear();
}

void ChangeChartPanel::setFlaggedCaption(const QString& caption)
{
    m_flaggedCaption = caption;
    showCounts();
}

void ChangeChartPanel::setSummary(const ChangeSummary& summary)
{
    m_summary = summary;
    m_bins = changeHistogram(m_summary.percents);
    showCounts();
    rebuildChart();
}

void ChangeChartPanel::clear()
{
    setSummary(ChangeSummary());
}

void ChangeChartPanel::showCounts()
{
    m_counts->setText(QStringLiteral("Up: %1    Down: %2    Unchanged: %3    %4: %5")
                          .arg(m_summary.up)
                          .arg(m_summary.down)
                          .arg(m_summary.unchanged)
                          .arg(m_flaggedCaption)
                          .arg(m_summary.flagged));
}

void ChangeChartPanel::rebuildChart()
{
    // A new chart each time: axes removed from a chart leave their label items behind in
    // its scene ("..." where the old labels were).
    QChart* old = m_chart;
    m_chart = new QChart;
    m_chart->legend()->hide();
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_chart->setBackgroundRoundness(0);
    m_view->setChart(m_chart);
    delete old;
    m_chart->setTitle(m_bins.empty() ? QStringLiteral("No changed values")
                                     : QStringLiteral("Changed values by change (%), each bar from its lower edge"));
    if (m_bins.empty())
        return;
    auto* set = new QBarSet(QStringLiteral("Values"));
    QStringList categories;
    int most = 0;
    for (const HistogramBin& bin : m_bins) {
        *set << bin.count;
        // An open outer bar says so: "<-5%" holds everything below -5%. (The axis reads
        // its labels as rich text: a bare "<" would start a tag and the label vanish.)
        if (bin.lowerOpen && !bin.upperOpen)
            categories.append(QStringLiteral("&lt;") + edgeText(bin.upper));
        else if (bin.upperOpen)
            categories.append(QStringLiteral("\u2265") + edgeText(bin.lower));
        else
            categories.append(edgeText(bin.lower));
        most = std::max(most, bin.count);
    }
    // Bars below zero in the down colour would need one set per side; one colour keeps
    // the bars comparable, the counts line tells up from down.
    set->setColor(ChangePreviewColors::up().lighter(130));
    auto* series = new QBarSeries;
    series->setBarWidth(0.95);
    series->append(set);
    m_chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    // The axis says "%" once: a dozen labels side by side each show whole, in a font a
    // little smaller than the window's.
    x->setTitleText(QStringLiteral("Change (%)"));
    QFont small = x->labelsFont();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.85));
    x->setLabelsFont(small);
    QFont title = x->titleFont();
    title.setPointSizeF(small.pointSizeF());
    title.setBold(false);
    x->setTitleFont(title);
    m_chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto* y = new QValueAxis;
    y->setRange(0, std::max(1, most));
    y->setLabelFormat(QStringLiteral("%d"));
    y->setTickCount(std::min(most, 4) + 1);
    if (most > 4)
        y->applyNiceNumbers();
    m_chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
}

} // namespace gpc
