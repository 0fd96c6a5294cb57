/*
 * Paints the program's icon with vector drawing calls and collects it at several sizes in one
 * QIcon.
 */
#include "app/app_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace gpc {

QPixmap applicationPixmap(int size)
{
    QPixmap pm(size, size);
    // A new pixmap's pixels are undefined, so they are cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The coordinates below belong to a 100-unit square: at size 32 the factor is 0.32, and the
    // hole's radius of 5 becomes 1.6 pixels.
    p.scale(size / 100.0, size / 100.0);
    // A tag tilted on its corner, with its hole and a percent sign.
    p.translate(50, 50);
    p.rotate(-35);
    QPainterPath tag;
    tag.moveTo(-38, -22);
    tag.lineTo(22, -22);
    tag.lineTo(42, 0);
    tag.lineTo(22, 22);
    tag.lineTo(-38, 22);
    tag.closeSubpath();
    QLinearGradient fill(0, -22, 0, 22);
    fill.setColorAt(0, QColor(0x2e, 0x86, 0xde));
    fill.setColorAt(1, QColor(0x1b, 0x4f, 0x9c));
    p.setPen(QPen(QColor(0x12, 0x33, 0x66), 2.5));
    p.setBrush(fill);
    p.drawPath(tag);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(24, 0), 5, 5);
    QFont f(QStringLiteral("Sans Serif"));
    f.setBold(true);
    f.setPixelSize(30);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(-36, -20, 52, 40), Qt::AlignCenter, QStringLiteral("%"));
    return pm;
}

QIcon applicationIcon()
{
    QIcon icon;
    // Each size is painted afresh, which keeps edges sharper than scaling one bitmap.
    for (int s : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(applicationPixmap(s));
    return icon;
}

} // namespace gpc
