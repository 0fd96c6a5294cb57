/*
 * Checks where a popup lands relative to its anchor widget. Anchors and expected rectangles are
 * worked out from the primary screen's available area, so the table holds for whatever screen the
 * test runs on. Each case builds fresh widgets, sets their geometry, calls placePopup and compares
 * the popup's resulting geometry.
 */
#include "platform/widgets/popup_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>
#include <ostream>

using namespace gpc;

// Lets a failed comparison read as, say, 200x100@50,60. It sits in the global namespace beside
// QRect, which is where googletest's lookup finds it.
static void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.width() << 'x' << r.height() << '@' << r.x() << ',' << r.y();
}

TEST(PlacePopup, DropsBelowFlipsAboveAndStaysOnTheScreen)
{
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize popup(200, 100);
    struct Case {
        const char* what;
        QRect anchor;
        QSize popup;
        QRect expected;
    };
    // QRect::bottom() is the last row inside the rectangle, so bottom() + 1 is the first row past
    // the screen. An anchor at bottom() + 1 - 120 with height 20 leaves exactly 100 rows, and the
    // popup fits below.
    const Case cases[] = {
        {"room below", QRect(a.left() + 50, a.top() + 40, 120, 20), popup,
         QRect(QPoint(a.left() + 50, a.top() + 60), popup)},
        {"filling the screen to its last row still below", QRect(a.left() + 50, a.bottom() + 1 - 120, 120, 20), popup,
         QRect(QPoint(a.left() + 50, a.bottom() + 1 - 100), popup)},
        {"one row short below: above", QRect(a.left() + 50, a.bottom() + 2 - 120, 120, 20), popup,
         QRect(QPoint(a.left() + 50, a.bottom() + 2 - 220), popup)},
        {"room on neither side: as low as the screen lets it", QRect(a.left() + 50, a.center().y(), 120, 20),
         QSize(200, a.height() - 10), QRect(a.left() + 50, a.top() + 10, 200, a.height() - 10)},
        {"past the right edge: moved left", QRect(a.right() - 60, a.top() + 40, 120, 20), popup,
         QRect(QPoint(a.right() + 1 - 200, a.top() + 60), popup)},
        {"past the left edge: moved right", QRect(a.left() - 30, a.top() + 40, 120, 20), popup,
         QRect(QPoint(a.left(), a.top() + 60), popup)},
        {"larger than the screen: cut to it", QRect(a.left() + 50, a.top() + 40, 120, 20), a.size() + QSize(100, 100),
         a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget anchor;
        anchor.setGeometry(c.anchor);
        QWidget pop(nullptr, Qt::Popup);
        pop.resize(c.popup);
        placePopup(&pop, &anchor);
        EXPECT_EQ(pop.geometry(), c.expected);
    }
}
