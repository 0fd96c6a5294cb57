/*
 * Holds what editors with a pop-up share: placing the window in global coordinates on the anchor's
 * screen, drawing the arrow icon and recognising the opening keys.
 */
#include "platform/widgets/popup_placement.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace gpc {

void placePopup(QWidget* popup, const QWidget* anchor)
{
    const QPoint anchorTop = anchor->mapToGlobal(QPoint(0, 0));
    QRect r(QPoint(anchorTop.x(), anchorTop.y() + anchor->height()), popup->size());
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // Cutting the size first keeps the range for clamp() below valid, its lower bound never
        // above its upper one.
        r.setSize(r.size().boundedTo(area.size()));
        if (r.bottom() > area.bottom()) {
            const int above = anchorTop.y() - r.height();
            // Where neither side has room, covering part of the anchor beats a pop-up
            // whose end cannot be reached.
            r.moveTop(above >= area.top() ? above : area.bottom() + 1 - r.height());
        }
        // QRect::right() is the last pixel inside, hence the + 1: on an area from 0 to 1919 a 300
        // wide pop-up goes no further right than 1620.
        r.moveLeft(std::clamp(r.left(), area.left(), area.right() + 1 - r.width()));
    }
    popup->setGeometry(r);
}

QIcon dropDownIcon(const QColor& color)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(2, 4);
    arrow.lineTo(10, 4);
    arrow.lineTo(6, 9);
    arrow.closeSubpath();
    p.fillPath(arrow, color);
    return QIcon(pixmap);
}

bool opensPopup(const QKeyEvent* event)
{
    const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
    return altDown || event->key() == Qt::Key_F4;
}

} // namespace gpc
