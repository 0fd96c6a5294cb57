/*
 * Opens price calculators as child windows of the program's main window and checks the window
 * list, their fixed size, their font and the path of the Enter key. The fixture builds the main
 * window and registers the factories, after which open() triggers the menu action and picks the
 * new calculator out of the active sub-window. Several tests work with two calculators, to show
 * that neither settings nor focus pass from one to the other. The last test needs no main window
 * and creates a calculator on its own.
 */
#include "app/main_window.h"
#include "app/window_factories.h"
#include "platform/widgets/currency_edit.h"
#include "platform/widgets/widget_test_printers.h"
#include "pricecalc/window/price_calc_frame.h"
#include "pricecalc/window/price_calc_window.h"
#include "support/main_window_support.h"
#include "support/message_recorder.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace gpc;
using gpc::test::MessageRecorder;

namespace {

// The program's main window with its window factories, no accounting product attached.
struct PriceCalcWindowFixture : ::testing::Test {
    QLocale previousLocale;
    gpc::test::NoCompanyConfigured noCompany;
    MessageRecorder messages;
    // Created in SetUp and not with the other members, so that the locale is already set when the
    // window is built. TearDown resets it before the old locale returns.
    std::unique_ptr<TfmMain> main;

    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        main = std::make_unique<TfmMain>();
        registerWindowFactories(*main);
        main->resize(1000, 700);
        main->show();
        QApplication::setActiveWindow(main.get());
        QApplication::processEvents();
    }
    void TearDown() override
    {
        main.reset();
        QLocale::setDefault(previousLocale);
    }

    // Gives the calculator in the active sub-window, or null if none is active or it holds another
    // kind of window. Callers check for null first. The event pass lets the new window become
    // active.
    TfmPriceCalc* open()
    {
        main->actPriceCalculator->trigger();
        QApplication::processEvents();
        QMdiSubWindow* sub = main->mdiArea()->activeSubWindow();
        return sub ? qobject_cast<TfmPriceCalc*>(sub->widget()) : nullptr;
    }
    // An MDI sub-window is the parent of the widget it shows. The cast gives null for a calculator
    // that stands alone.
    static QMdiSubWindow* subWindow(TfmPriceCalc* w) { return qobject_cast<QMdiSubWindow*>(w->parentWidget()); }
    // Handling one event can post others, so a single pass may stop half way through a change of
    // window state. Ten passes let such a chain run out.
    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
    }
};

} // namespace

TEST_F(PriceCalcWindowFixture, MenuOpensANewCalculatorEachTime)
{
    ASSERT_TRUE(main->actPriceCalculator->isEnabled());
    EXPECT_EQ(main->actPriceCalculator->text(), QStringLiteral("Price &Calculator..."));
    TfmPriceCalc* first = open();
    TfmPriceCalc* second = open();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Stops the test if the count is wrong, because the entries are read by index further down.
    ASSERT_EQ(main->windowListEntries().size(), 2);
    for (TfmPriceCalc* w : {first, second}) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Price Calculator"));
        EXPECT_EQ(subWindow(w)->size(), QSize(525, 225));
        // A new window starts with a sample amount, but the output stays at zero: opening it does
        // not calculate.
        EXPECT_EQ(w->frPriceCalc->cxCEInput->text(), QStringLiteral("12,345.1234"));
        EXPECT_EQ(w->frPriceCalc->cxCEOutput->text(), QStringLiteral("0.0000")); // until the first recalculation
        EXPECT_EQ(w->frPriceCalc->cxSEDec->value(), 4);
    }
    EXPECT_EQ(main->windowListEntries().at(0).caption, QStringLiteral("Price Calculator"));
    EXPECT_EQ(main->windowListEntries().at(1).window, second);

    // Each window has settings of its own.
    first->frPriceCalc->setDecimals(2);
    EXPECT_EQ(second->frPriceCalc->cxSEDec->value(), 4);

    // From here on only the second window and the main window's lists are looked at, since the
    // closed calculator may no longer exist.
    subWindow(first)->close();
    QApplication::processEvents();
    ASSERT_EQ(main->windowListEntries().size(), 1);
    EXPECT_EQ(main->windowListEntries().at(0).window, second);
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 1);
}

TEST_F(PriceCalcWindowFixture, MaximisingMovesItToTheCornerAtItsFixedSize)
{
    TfmPriceCalc* w = open();
    ASSERT_NE(w, nullptr);
    QMdiSubWindow* sub = subWindow(w);
    sub->resize(800, 600); // the size is fixed
    EXPECT_EQ(sub->size(), QSize(525, 225));
    for (int i = 0; i < 2; ++i) {
        // Moved away from the corner first, so that the position (0, 0) can only come from
        // maximising. The second round shows that it works again after the first.
        sub->move(120, 90);
        sub->showMaximized();
        settle();
        EXPECT_FALSE(sub->isMaximized());
        EXPECT_EQ(sub->geometry(), QRect(0, 0, 525, 225));
        EXPECT_EQ(w->FCount, 0); // the repetitions have run out
    }
    // Minimised and restored, it comes back at its size and font.
    const QFont font = w->frPriceCalc->font();
    // The font was copied before this step. An equal font at the end shows that the small size of
    // the minimised window has left no trace in it.
    sub->showMinimized();
    settle();
    EXPECT_TRUE(sub->isMinimized());
    sub->showNormal();
    settle();
    EXPECT_EQ(sub->size(), QSize(525, 225));
    EXPECT_EQ(w->frPriceCalc->font(), font);
}

TEST_F(PriceCalcWindowFixture, EnterMovesTheFocusAndSoRecalculates)
{
    TfmPriceCalc* w = open();
    ASSERT_NE(w, nullptr);
    TfrPriceCalc* frame = w->frPriceCalc;
    // Focus by Tab selects the whole amount, so the typed digits replace 12,345.1234 instead of
    // being added to it.
    frame->cxCEInput->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(frame->cxCEInput, QStringLiteral("100"));
    QTest::keyClick(frame->cxCEInput, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), frame->cxTEFormula);
    EXPECT_EQ(frame->cxCEOutput->text(), QStringLiteral("100.0000"));
    QTest::keyClicks(frame->cxTEFormula, QStringLiteral("10%"));
    QTest::keyClick(frame->cxTEFormula, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), frame->cxSEDec);
    EXPECT_EQ(frame->cxCEOutput->text(), QStringLiteral("110.0000"));
    QTest::keyClick(frame->cxSEDec, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), frame->cxTEFormula);
    EXPECT_TRUE(messages.errors.isEmpty());
}

// Enter goes round the controls of the active calculator and never leaves it: not into the
// main window's working-date editor, not into another child window.
TEST_F(PriceCalcWindowFixture, EnterGoesRoundTheWindowAndStaysInIt)
{
    // Opened first, so that the calculator under test is the active one and a second child window
    // is there for the focus to stray into.
    TfmPriceCalc* other = open();
    TfmPriceCalc* w = open();
    ASSERT_NE(other, nullptr);
    ASSERT_NE(w, nullptr);
    const QDate workingDate = main->dxbdcWoringDate->date();
    for (const bool backward : {false, true}) {
        w->frPriceCalc->cxCEInput->setFocus(Qt::TabFocusReason);
        QWidget* start = QApplication::focusWidget();
        ASSERT_EQ(start, w->frPriceCalc->cxCEInput);
        QList<QWidget*> round;
        // The empty list lets the first key press through although the focus is still on the
        // starting control. The limit of 40 ends the loop if the focus never returns there.
        for (int i = 0; i < 40 && (round.isEmpty() || QApplication::focusWidget() != start); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, backward ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget* now = QApplication::focusWidget();
            ASSERT_NE(now, nullptr);
            EXPECT_TRUE(w->isAncestorOf(now))
                << now->metaObject()->className() << " " << now->objectName().toStdString();
            round.append(now);
        }
        EXPECT_EQ(QApplication::focusWidget(), start) << "one round comes back to the first control";
        // Without this, an Enter key that leaves the focus on the first control would count as a
        // complete round.
        EXPECT_GE(round.size(), 3);
    }
    EXPECT_EQ(main->dxbdcWoringDate->date(), workingDate);
}

TEST_F(PriceCalcWindowFixture, FrameFitsTheFixedWindowAtLargerFonts)
{
    TfmPriceCalc* w = open();
    ASSERT_NE(w, nullptr);
    // At the default font the frame fits as it is.
    EXPECT_EQ(w->frPriceCalc->font().pointSizeF(), w->font().pointSizeF());
    for (const double points : {9.0, 11.0, 14.0}) {
        QFont f = main->font();
        f.setPointSizeF(points);
        main->setFont(f);
        // Lets the font change reach the calculator and its layout before the needed size is
        // measured.
        QApplication::processEvents();
        const QSize needed = w->frPriceCalc->minimumSizeHint();
        EXPECT_LE(needed.width(), w->width()) << points;
        EXPECT_LE(needed.height(), w->height()) << points;
        EXPECT_EQ(subWindow(w)->size(), QSize(525, 225));
    }
}

TEST(PriceCalcWindow, StandsAloneAtItsFixedSize)
{
    TfmPriceCalc w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Price Calculator"));
    // Equal minimum and maximum sizes are what keeps the window from being resized.
    EXPECT_EQ(w.minimumSize(), QSize(525, 225));
    EXPECT_EQ(w.maximumSize(), QSize(525, 225));
    EXPECT_EQ(w.frPriceCalc->cxCEInput->value(), 12345.1234);
}
