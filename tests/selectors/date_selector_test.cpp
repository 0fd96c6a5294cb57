/*
 * Drives the date range selector through real clicks and key presses as well as its setters, and
 * checks what it reads back. The tick box governs the rest: it enables the editors, decides
 * whether their dates count, and under AutoHide decides whether they are shown. Most tests share a
 * fixture that shows the selector in a layout with a second control to move the focus to. The last
 * one places it by hand, where no layout can correct its height.
 */
#include "platform/widgets/date_editor.h"
#include "platform/widgets/widget_test_printers.h"
#include "selectors/date_selector.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace gpc;

namespace {

// Dates are day numbers counted from 30 December 1899, with the time of day as the fraction.
// Adding 1 moves one day: May1 + 30 is 31 May, and May1 - 28 is April3.
constexpr double May1 = 45778;   // 1 May 2025
constexpr double April3 = 45750; // 3 April 2025

// A host window with the selector in its two-line arrangement and a control after it.
struct DateSelectorFixture : ::testing::Test {
    // Owns the widgets below through Qt's parent relation, so the raw pointers need no delete.
    QWidget window;
    TfrDateSelector* frDS = nullptr;
    QLineEdit* next = nullptr;

    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        frDS = new TfrDateSelector(&window, TfrDateSelector::Arrangement::TwoLines);
        frDS->edSelectDate->setText(QStringLiteral("Date Item Created"));
        next = new QLineEdit(&window);
        layout->addWidget(frDS);
        layout->addWidget(next);
        // The stretch takes the spare height, so the selector keeps the height it asks for; the
        // AutoHide test relies on that.
        layout->addStretch();
        window.show();
        // Focus moves just within the active window, and the geometry is final only after the
        // pending layout events, so both steps have to come before any test body.
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    }

    // A real click toggles the box, so a second call switches the range off again.
    void tick() { QTest::mouseClick(frDS->edSelectDate, Qt::LeftButton); }
};

} // namespace

TEST_F(DateSelectorFixture, StartsOffWithEmptyDisabledEditors)
{
    EXPECT_FALSE(frDS->SelectDate());
    EXPECT_FALSE(frDS->AutoHide());
    for (DateEditor* e : {frDS->edDateFrom, frDS->edDateTo}) {
        EXPECT_FALSE(e->isEnabled());
        EXPECT_TRUE(e->isEmpty());
        EXPECT_EQ(e->width(), 120);
    }
    EXPECT_EQ(frDS->LblTo->text(), QStringLiteral("to"));
    // Without the fixture's own caption the box falls back to "Date".
    EXPECT_EQ(TfrDateSelector().edSelectDate->text(), QStringLiteral("Date"));
    // The box above, the editors below with "to" between them.
    EXPECT_LT(frDS->edSelectDate->geometry().bottom(), frDS->edDateFrom->geometry().top());
    // All of these widgets must share one parent for the comparison to hold, as geometry() is
    // relative to the parent.
    EXPECT_LT(frDS->edDateFrom->geometry().right(), frDS->LblTo->geometry().left());
    EXPECT_LT(frDS->LblTo->geometry().right(), frDS->edDateTo->geometry().left());
}

TEST_F(DateSelectorFixture, DatesReadZeroUnlessTheRangeIsOnAndTheEditorHoldsOne)
{
    // The editors accept dates from code while disabled; the selector holds them back until the
    // box is ticked.
    frDS->edDateFrom->setDate(QDate(2025, 5, 1));
    frDS->edDateTo->setDate(QDate(2025, 5, 31));
    EXPECT_EQ(frDS->DateFrom(), 0.0); // box unticked
    EXPECT_EQ(frDS->DateTo(), 0.0);

    tick();
    EXPECT_TRUE(frDS->SelectDate());
    EXPECT_TRUE(frDS->edDateFrom->isEnabled());
    EXPECT_TRUE(frDS->edDateTo->isEnabled());
    EXPECT_EQ(frDS->DateFrom(), May1);
    EXPECT_EQ(frDS->DateTo(), May1 + 30);

    frDS->edDateTo->clear(); // an empty editor reads 0 here, the null date directly
    EXPECT_EQ(frDS->DateTo(), 0.0);
    EXPECT_EQ(frDS->edDateTo->serialDate(), NullDateSerial);

    tick(); // off: disabled, the dates stay for the next time
    EXPECT_FALSE(frDS->edDateFrom->isEnabled());
    EXPECT_EQ(frDS->DateFrom(), 0.0);
    EXPECT_EQ(frDS->edDateFrom->date(), QDate(2025, 5, 1));
    // The setter has to move the tick box along with the range, and the date kept from before
    // counts again.
    frDS->setSelectDate(true);
    EXPECT_TRUE(frDS->edSelectDate->isChecked());
    EXPECT_EQ(frDS->DateFrom(), May1);
}

TEST_F(DateSelectorFixture, WritingADateKeepsTheDayAndSwitchesTheRangeOn)
{
    // The time of day is dropped: 45778.75 goes in and 45778 comes out.
    frDS->setDateFrom(May1 + 0.75); // 6 pm
    EXPECT_TRUE(frDS->SelectDate());
    EXPECT_TRUE(frDS->edDateTo->isEnabled());
    EXPECT_EQ(frDS->DateFrom(), May1);
    EXPECT_EQ(frDS->edDateFrom->text(), QStringLiteral("01/05/2025"));

    frDS->setSelectDate(false);
    frDS->setDateTo(0); // empties the editor, and still switches the range on
    EXPECT_TRUE(frDS->SelectDate());
    EXPECT_TRUE(frDS->edDateTo->isEmpty());
    frDS->setDateFrom(0);
    EXPECT_TRUE(frDS->edDateFrom->isEmpty());
    EXPECT_EQ(frDS->DateFrom(), 0.0);
}

// The end date is filled in on leaving the start editor or on entering the end editor, and just
// when the end is empty and the start is not.
TEST_F(DateSelectorFixture, AnEmptyEndDateTakesTheStartDate)
{
    struct Case {
        const char* name;
        double from;
        double to;
        bool leaveByTab; // else: the end editor is clicked from elsewhere
        double expectedTo;
    };
    // The third case has an end 28 days before the start and must keep it: filling in is not a
    // correction of the range.
    const Case cases[] = {
        {"leaving the start", May1, 0, true, May1},
        {"entering the end", May1, 0, false, May1},
        {"an end date stays, even before the start", May1, April3, true, April3},
        {"nothing to fill in", 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        // Writing the dates also switches the range on, which enables the editors; disabled ones
        // could not take the focus used below.
        frDS->setDateFrom(c.from);
        frDS->setDateTo(c.to);
        if (c.leaveByTab) {
            frDS->edDateFrom->setFocus(Qt::TabFocusReason);
            QTest::keyClick(frDS->edDateFrom, Qt::Key_Tab);
            EXPECT_TRUE(frDS->edDateTo->hasFocus()) << c.name;
        } else {
            next->setFocus(Qt::TabFocusReason);
            QTest::mouseClick(frDS->edDateTo, Qt::LeftButton);
        }
        EXPECT_EQ(frDS->DateFrom(), c.from) << c.name;
        EXPECT_EQ(frDS->DateTo(), c.expectedTo) << c.name;
        // The cases share one selector, so the focus is moved outside it before the next pair of
        // dates is written.
        next->setFocus(Qt::TabFocusReason);
    }
}

TEST_F(DateSelectorFixture, AutoHideFoldsDownToTheBoxWhileTheRangeIsOff)
{
    // Measured before folding, as the height to which the selector must return.
    const int fullHeight = frDS->height();
    ASSERT_GT(fullHeight, frDS->edSelectDate->sizeHint().height());
    frDS->setAutoHide(true);
    // The layout resizes on posted events, so the height is not final until they have run.
    QApplication::processEvents();
    EXPECT_TRUE(frDS->AutoHide());
    EXPECT_FALSE(frDS->edDateFrom->isVisible());
    EXPECT_FALSE(frDS->LblTo->isVisible());
    EXPECT_FALSE(frDS->edDateTo->isVisible());
    EXPECT_EQ(frDS->height(), frDS->edSelectDate->sizeHint().height());

    tick();
    QApplication::processEvents();
    EXPECT_TRUE(frDS->edDateFrom->isVisible());
    EXPECT_TRUE(frDS->edDateTo->isVisible());
    EXPECT_EQ(frDS->height(), fullHeight);

    frDS->setAutoHide(false); // without AutoHide unticking hides nothing
    tick();
    QApplication::processEvents();
    EXPECT_TRUE(frDS->edDateFrom->isVisible());
    EXPECT_EQ(frDS->height(), fullHeight);
}

// With no layout to restore the size, the selector must remember its own height: 25 shrinks to the
// box's height and returns to 25. No events are processed in between, so both changes must take
// effect within the setters.
TEST(DateSelector, FoldsAndUnfoldsOutsideALayoutToTheRememberedHeight)
{
    QWidget host;
    auto* frDS = new TfrDateSelector(&host);
    frDS->setGeometry(0, 0, 340, 25);
    host.show();
    frDS->setAutoHide(true);
    EXPECT_EQ(frDS->height(), frDS->edSelectDate->sizeHint().height());
    frDS->setSelectDate(true);
    EXPECT_EQ(frDS->height(), 25);
}
