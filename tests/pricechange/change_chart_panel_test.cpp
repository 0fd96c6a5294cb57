#include "pricechange/window/change_chart_panel.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QTabWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace gpc;

namespace {

std::string binsText(const std::vector<HistogramBin>& bins)
{
    std::string text;
    for (const HistogramBin& b : bins)
        text += (b.lowerOpen ? "<" : "[") + QString::number(b.lower).toStdString() + "," +
                QString::number(b.upper).toStdString() + (b.upperOpen ? ">" : ")") + ":" + std::to_string(b.count) +
                " ";
    return text;
}

} // namespace

TEST(ChangeHistogram, BinsOfANiceWidthCoverEveryPercentage)
{
    struct Case {
        std::vector<double> percents;
        int maxBins;
        const char* expected;
    };
    const Case cases[] = {
        {{}, 12, ""},
        {{10, 10, 10}, 12, "[10,10.01):3 "},             // one value: the smallest width
        {{-10, 10}, 4, "[-10,0):1 [0,10):0 [10,20):1 "}, // 20/4 = 5, but 10 falls on an edge
        // Width 2 from -6 would take six bins: the next width, 5, from -5.
        {{-5, -2.5, 0, 2.5, 5}, 5, "[-5,0):2 [0,5):2 [5,10):1 "},
        {{0.1, 0.15, 0.29},
         10,
         "[0.1,0.12):1 [0.12,0.14):0 [0.14,0.16):1 [0.16,0.18):0 [0.18,0.2):0 "
         "[0.2,0.22):0 [0.22,0.24):0 [0.24,0.26):0 [0.26,0.28):0 [0.28,0.3):1 "},
        {{1, 99},
         12,
         "[0,10):1 [10,20):0 [20,30):0 [30,40):0 [40,50):0 [50,60):0 [60,70):0 [70,80):0 "
         "[80,90):0 [90,100):1 "},
    };
    // A few far-off values go into the outer bins instead of widening every bin.
    std::vector<double> mostlyFive(100, 5.0);
    mostlyFive.push_back(98);
    mostlyFive.push_back(-50);
    const std::vector<HistogramBin> outliers = changeHistogram(mostlyFive, 12);
    EXPECT_EQ(binsText(outliers), "<5,5.01>:102 ");
    std::vector<double> spread;
    for (int i = 0; i < 200; ++i)
        spread.push_back(i % 10);
    spread.push_back(500);
    const char* const spreadBins =
        "[0,1):20 [1,2):20 [2,3):20 [3,4):20 [4,5):20 [5,6):20 [6,7):20 [7,8):20 [8,9):20 [9,10>:21 ";
    EXPECT_EQ(binsText(changeHistogram(spread, 12)), spreadBins);
    // The same bins whatever order the changes come in, the far-off ones anywhere.
    std::mt19937 random(5);
    for (int i = 0; i < 20; ++i) {
        std::shuffle(spread.begin(), spread.end(), random);
        ASSERT_EQ(binsText(changeHistogram(spread, 12)), spreadBins);
        std::shuffle(mostlyFive.begin(), mostlyFive.end(), random);
        ASSERT_EQ(binsText(changeHistogram(mostlyFive, 12)), "<5,5.01>:102 ");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::vector<HistogramBin> bins = changeHistogram(c.percents, c.maxBins);
        EXPECT_EQ(binsText(bins), c.expected);
        EXPECT_LE(int(bins.size()), c.maxBins + 1);
        int total = 0;
        for (const HistogramBin& b : bins)
            total += b.count;
        EXPECT_EQ(total, int(c.percents.size()));
    }
}

TEST(ChangeChartPanel, ShowsTheCountsAndOneBarPerBin)
{
    ChangeChartPanel panel;
    EXPECT_EQ(panel.countsLabel()->text(), QStringLiteral("Up: 0    Down: 0    Unchanged: 0    Flagged: 0"));
    EXPECT_TRUE(panel.chart()->series().isEmpty());

    ChangeSummary summary;
    summary.percents = {10, 10, -5, 20};
    summary.up = 4; // one of them from zero, without a percentage
    summary.down = 1;
    summary.unchanged = 7;
    summary.flagged = 2;
    panel.setFlaggedCaption(QStringLiteral("Below margin"));
    panel.setSummary(summary);
    EXPECT_EQ(panel.countsLabel()->text(), QStringLiteral("Up: 4    Down: 1    Unchanged: 7    Below margin: 2"));
    ASSERT_EQ(panel.chart()->series().size(), 1);
    auto* series = qobject_cast<QBarSeries*>(panel.chart()->series().first());
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(series->barSets().size(), 1);
    const QBarSet* set = series->barSets().first();
    ASSERT_EQ(set->count(), int(panel.bins().size()));
    QList<int> counts;
    for (int i = 0; i < set->count(); ++i)
        counts.append(int(set->at(i)));
    EXPECT_EQ(counts, (QList<int>{1, 0, 0, 2, 0, 1})); // widths of 5 from -5
    auto* x = qobject_cast<QBarCategoryAxis*>(panel.chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(x, nullptr);
    // Short enough for a dozen side by side: the axis says "%" once.
    EXPECT_EQ(x->titleText(), QStringLiteral("Change (%)"));
    EXPECT_EQ(x->categories().value(0), QStringLiteral("-5"));
    EXPECT_EQ(x->categories().value(1), QStringLiteral("0"));
    EXPECT_EQ(x->categories().value(3), QStringLiteral("10"));

    // A new run replaces the bars; clearing empties the panel.
    summary.percents = {1};
    panel.setSummary(summary);
    ASSERT_EQ(panel.chart()->series().size(), 1);
    EXPECT_EQ(qobject_cast<QBarSeries*>(panel.chart()->series().first())->barSets().first()->count(), 1);
    // Open outer bars say what they hold.
    summary.percents = std::vector<double>(100, 5.0);
    summary.percents.push_back(-30);
    summary.percents.push_back(-1);
    summary.percents.push_back(40);
    summary.percents.push_back(90);
    panel.setSummary(summary);
    auto* open = qobject_cast<QBarCategoryAxis*>(panel.chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(open, nullptr);
    // The axis reads labels as rich text: "<" is written as an entity, or the label vanishes.
    EXPECT_TRUE(open->categories().first().startsWith(QStringLiteral("&lt;")))
        << open->categories().join(u' ').toStdString();
    EXPECT_TRUE(open->categories().last().startsWith(QStringLiteral("\u2265")))
        << open->categories().join(u' ').toStdString();
    panel.clear();
    EXPECT_TRUE(panel.chart()->series().isEmpty());
    EXPECT_TRUE(panel.chart()->axes().isEmpty());
    EXPECT_EQ(panel.countsLabel()->text(), QStringLiteral("Up: 0    Down: 0    Unchanged: 0    Below margin: 0"));
}

// The text items the chart shows, as a user reads them.
QStringList shownTexts(const QChart& chart)
{
    QStringList texts;
    for (QGraphicsItem* item : chart.scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
            texts.append(text->toPlainText());
    return texts;
}

TEST(ChangeChartPanel, LeavesNoLabelsOfAnEarlierRunBehind)
{
    // Two runs one after the other, the first drawn small: what shows is the second
    // run's axes only, not the first run's labels (cut to "..." at the small size).
    ChangeChartPanel panel;
    panel.resize(60, 130);
    panel.show();
    ChangeSummary first;
    first.percents = std::vector<double>(1500, 5.0); // counts up to 2000 by 500
    first.percents.push_back(4.9);
    panel.setSummary(first);
    QApplication::processEvents();
    panel.resize(900, 300);
    ChangeSummary second = first;
    second.percents.resize(8000, 3.0); // counts up to 8000 by 2000
    panel.setSummary(second);
    QApplication::processEvents();
    const QStringList texts = shownTexts(*panel.chart());
    EXPECT_EQ(texts.count(QStringLiteral("Change (%)")), 1) << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("1500"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("6000"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.filter(QStringLiteral("...")).isEmpty()) << texts.join(u'|').toStdString();
}
