/*
 * Builds a row of flat tool buttons with pictures painted at run time, and turns a click on one
 * into the clicked signal carrying its Button value. The order of that enum ties the parts
 * together: the constructor's loop, the table of names and m_buttons are indexed by it. A new
 * button therefore needs its place in the enum and the names, and a case in the drawing switch.
 */
#include "options/window/navigator_bar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace gpc {

namespace {

// The button's picture, drawn in the text colour so that it follows the palette.
QIcon buttonIcon(NavigatorBar::Button which, const QColor& color, const QColor& disabled)
{
    // The coordinates below are for the 16 by 16 pixmap that buttonIcon creates; a different size
    // needs new ones.
    auto draw = [which](QPainter& p, const QColor& c) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // The direction comes from the two x values alone: tip 11.5 with base 5 points right, tip
        // 4.5 with base 11 points left.
        auto triangle = [&p](qreal tipX, qreal baseX) {
            QPainterPath path;
            path.moveTo(baseX, 3);
            path.lineTo(tipX, 8);
            path.lineTo(baseX, 13);
            path.closeSubpath();
            p.drawPath(path);
        };
        // For the check mark and the cross, which are lines: under the NoPen set above they would
        // not show.
        QPen stroke(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        switch (which) {
        case NavigatorBar::First:
            p.drawRect(QRectF(3, 3, 2, 10));
            triangle(5.5, 12);
            break;
        case NavigatorBar::Prior:
            triangle(4.5, 11);
            break;
        case NavigatorBar::Next:
            triangle(11.5, 5);
            break;
        case NavigatorBar::Last:
            triangle(10.5, 4);
            p.drawRect(QRectF(11, 3, 2, 10));
            break;
        case NavigatorBar::Append:
            p.drawRect(QRectF(7, 2.5, 2, 11));
            p.drawRect(QRectF(2.5, 7, 11, 2));
            break;
        case NavigatorBar::Delete:
            p.drawRect(QRectF(2.5, 7, 11, 2));
            break;
        case NavigatorBar::Edit: {
            QPainterPath path;
            path.moveTo(3, 12);
            path.lineTo(8, 4);
            path.lineTo(13, 12);
            path.closeSubpath();
            p.drawPath(path);
            break;
        }
        case NavigatorBar::Post:
            p.setPen(stroke);
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
            break;
        case NavigatorBar::Cancel:
            p.setPen(stroke);
            p.drawLine(QPointF(4, 4), QPointF(12, 12));
            p.drawLine(QPointF(12, 4), QPointF(4, 12));
            break;
        case NavigatorBar::ButtonCount:
            break;
        }
    };
    QIcon icon;
    for (const auto& [mode, c] : {std::pair{QIcon::Normal, color}, std::pair{QIcon::Disabled, disabled}}) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        draw(p, c);
        // The painter must let go of the pixmap before the icon takes it.
        p.end();
        icon.addPixmap(pixmap, mode);
    }
    return icon;
}

} // namespace

QString NavigatorBar::buttonName(Button which)
{
    static const char* const names[] = {"First", "Prior", "Next", "Last", "Append", "Delete", "Edit", "Post", "Cancel"};
    // Values outside the table, ButtonCount among them, give an empty text instead of reading past
    // its end.
    return which >= 0 && which < ButtonCount ? QString::fromLatin1(names[which]) : QString();
}

NavigatorBar::NavigatorBar(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    const QColor text = palette().color(QPalette::ButtonText);
    const QColor disabled = palette().color(QPalette::Disabled, QPalette::ButtonText);
    for (int i = 0; i < ButtonCount; ++i) {
        const auto which = Button(i);
        auto* b = new QToolButton(this);
        // Gives names such as navFirst, by which a button can be found among the bar's children.
        b->setObjectName(QStringLiteral("nav") + buttonName(which));
        b->setIcon(buttonIcon(which, text, disabled));
        b->setToolTip(buttonName(which));
        b->setAutoRaise(true);
        // Clicking a button leaves the focus where it is, in the grid.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, which] { emit clicked(which); });
        m_buttons[std::size_t(i)] = b;
        layout->addWidget(b);
        // The gaps split the bar into three groups: moving, adding and deleting rows, and editing.
        if (which == Last || which == Delete)
            layout->addSpacing(6);
    }
    layout->addStretch();
}

} // namespace gpc
