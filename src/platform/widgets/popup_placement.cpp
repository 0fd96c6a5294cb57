#include "platform/widgets/popup_placement.h"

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
        r.setSize(r.size().boundedTo(area.size()));
        if (r.bottom() > area.bottom()) {
            const int above = anchorTop.y() - r.height();
            // Where neither side has room, covering part of the anchor beats a pop-up
            // whose end cannot be reached.
            r.moveTop(above >= area.top() ? above : area.bottom() + 1 - r.height());
        }
        r.moveLeft(std::clamp(r.left(), area.left(), area.right() + 1 - r.width()));
    }
    popup->setGeometry(r);
}

} // namespace gpc
