/*
 * Draws a sunken frame and a row of equal blocks, lit from the left in proportion to where the
 * position lies between minimum and maximum. The setters store their value unchecked and request a
 * repaint; limits and position are reconciled only while painting, so they may be set in any
 * order.
 */
#include "platform/widgets/led_progress_bar.h"

#include <QPainter>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cmath>

namespace gpc {

namespace {
constexpr int kSegmentWidth = 7;
constexpr int kGap = 2;
constexpr int kMargin = 2;
} // namespace

LedProgressBar::LedProgressBar(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LedProgressBar::setMinimum(double v)
{
    m_minimum = v;
    update();
}

void LedProgressBar::setMaximum(double v)
{
    m_maximum = v;
    update();
}

void LedProgressBar::setPosition(double v)
{
    m_position = v;
    update();
}

int LedProgressBar::segmentCount() const
{
    // The last segment needs no gap after it, hence the added kGap: a width of 280 gives 278 / 9,
    // so 30 segments.
    return std::max(1, (width() - 2 * kMargin + kGap) / (kSegmentWidth + kGap));
}

int LedProgressBar::litSegments() const
{
    const double span = m_maximum - m_minimum;
    // Equal or reversed limits light nothing, which also keeps the division below from dividing by
    // zero.
    if (span <= 0 || !std::isfinite(span))
        return 0;
    const double share = std::clamp((m_position - m_minimum) / span, 0.0, 1.0);
    // Rounds down, so 99 of 0 to 100 lights 29 of 30 segments; the tiny addition keeps rounding
    // error from losing a segment that is exactly reached.
    return int(std::floor(share * segmentCount() + 1e-9));
}

QSize LedProgressBar::sizeHint() const
{
    return QSize(280, 18);
}

void LedProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.frameShape = QFrame::StyledPanel;
    frame.state |= QStyle::State_Sunken;
    frame.lineWidth = 1;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);

    const int lit = litSegments();
    const int count = segmentCount();
    const QColor on = palette().color(QPalette::Highlight);
    const QColor off = palette().color(QPalette::Window).darker(110);
    const int h = height() - 2 * kMargin - 1;
    for (int i = 0; i < count; ++i) {
        const QRect r(kMargin + i * (kSegmentWidth + kGap), kMargin, kSegmentWidth, h);
        p.fillRect(r, i < lit ? on : off);
    }
}

} // namespace gpc
