/*
 * Drives a CurrencyEdit with real key, mouse and focus events and checks its text, value and
 * signals. The editor has two faces: a formatted pattern while it is not being edited, and a plain
 * number while it is. Typed text becomes the value when the editor is left or Enter is pressed,
 * not with each key. The fixture sets a US English default locale and puts a plain line edit on
 * either side, so that Tab moves the focus in and out.
 */
#include "platform/widgets/currency_edit.h"

#include "platform/widgets/widget_test_printers.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace gpc;

namespace {

// A window with the editor under test between two plain line edits.
struct CurrencyEditFixture : ::testing::Test {
    // Default construction copies the default locale in force before SetUp replaces it. That
    // default is process-wide, so TearDown puts it back for the tests that follow, also when one
    // of these fails.
    QLocale previousLocale;
    QWidget window;
    // The window is the parent of the three editors and deletes them, so the fixture doesn't.
    QLineEdit* before = nullptr;
    CurrencyEdit* edit = nullptr;
    QLineEdit* after = nullptr;

    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        auto* layout = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        edit = new CurrencyEdit(&window);
        after = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(edit);
        layout->addWidget(after);
        // The part after the semicolon is for negative values: -5 shows as (5.0000).
        edit->setDisplayFormat(QStringLiteral(",0.0000;(,0.0000)"));
        edit->setEmptyText(QStringLiteral("0.0000"));
        window.show();
        // Key clicks move the focus only in an active window, so it is activated and pending
        // events are handled before a test starts.
        QApplication::setActiveWindow(&window);
        before->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override { QLocale::setDefault(previousLocale); }

    void enter()
    {
        // Starting from the neighbour makes Tab land on the editor wherever the focus was before.
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
    }
    void leave() { QTest::keyClick(edit, Qt::Key_Tab); }
};

} // namespace

TEST_F(CurrencyEditFixture, ShowsThePatternOutsideAndThePlainValueWhileEditing)
{
    edit->setValue(12345.1234);
    EXPECT_EQ(edit->text(), QStringLiteral("12,345.1234"));
    EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QSignalSpy changed(edit, &CurrencyEdit::valueChanged);

    enter();
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_TRUE(edit->isEditing());
    EXPECT_EQ(edit->text(), QStringLiteral("12345.1234"));
    EXPECT_EQ(edit->selectedText(), edit->text()); // select-all on entry
    // The entry selected the whole text, so these keys replace 12345.1234 instead of adding to it.
    QTest::keyClicks(edit, QStringLiteral("-5"));
    EXPECT_EQ(edit->value(), 12345.1234); // typing alone changes nothing yet
    EXPECT_EQ(changed.count(), 0);

    leave();
    EXPECT_EQ(edit->value(), -5.0);
    EXPECT_EQ(edit->text(), QStringLiteral("(5.0000)"));
    // Stops the test if no signal came, since the next line reads the first one.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toDouble(), -5.0);
}

TEST_F(CurrencyEditFixture, ReportsTheFocusChangeBeforeTheExit)
{
    QStringList events;
    // The handlers record the text at the moment of the signal. On the way out it is already
    // 1,234.5000, so the typed value has been taken and formatted before focusChanged is sent.
    QObject::connect(edit, &CurrencyEdit::focusChanged, edit,
                     [&](bool in) { events << (in ? "in " : "out ") + edit->text(); });
    QObject::connect(edit, &CurrencyEdit::exited, edit, [&] { events << "exit " + edit->text(); });
    edit->setValue(7);
    enter();
    QTest::keyClicks(edit, QStringLiteral("1234.5"));
    leave();
    EXPECT_EQ(events, (QStringList{"in 7.0000", "out 1,234.5000", "exit 1,234.5000"}));

    // A context menu or another application does not count as leaving.
    enter();
    // Drops the entry event just recorded, so the list stays empty unless the popup's focus loss
    // reports something.
    events.clear();
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(edit, &popup);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(edit->isEditing());
}

TEST_F(CurrencyEditFixture, TypingKeepsToNumbersWithTheEditorsDecimals)
{
    enter();
    // The letter is refused, and so are 7 and 8, because four decimals are already there.
    QTest::keyClicks(edit, QStringLiteral("12a.345678"));
    EXPECT_EQ(edit->text(), QStringLiteral("12.3456"));
    QTest::keyClick(edit, Qt::Key_Return); // Enter takes the value, the focus stays
    EXPECT_EQ(edit->value(), 12.3456);
    EXPECT_TRUE(edit->hasFocus());

    // The locale changes while the editor has the focus, and the next keys already follow it: the
    // comma separates decimals, both in typing and in the display.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("1.5"));
    EXPECT_EQ(edit->text(), QStringLiteral("15")); // the point is no decimal separator there
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("1,5"));
    leave();
    EXPECT_EQ(edit->value(), 1.5);
    EXPECT_EQ(edit->text(), QStringLiteral("1,5000"));
}

TEST_F(CurrencyEditFixture, EmptyTextEmptiesOrZeroesByNullability)
{
    edit->setValue(3);
    enter();
    QTest::keyClick(edit, Qt::Key_Delete);
    leave();
    EXPECT_TRUE(edit->isNull());
    EXPECT_EQ(edit->value(), 0.0);
    EXPECT_EQ(edit->text(), QStringLiteral("0.0000")); // the empty text

    edit->setEmptyText(QStringLiteral("none"));
    EXPECT_EQ(edit->text(), QStringLiteral("none"));
    // An editor that can't be null turns its null into zero at once, so the number pattern
    // replaces the text "none".
    edit->setNullable(false);
    EXPECT_FALSE(edit->isNull());
    EXPECT_EQ(edit->text(), QStringLiteral("0.0000"));
    edit->setValue(3);
    enter();
    QTest::keyClick(edit, Qt::Key_Delete);
    leave();
    EXPECT_FALSE(edit->isNull());
    EXPECT_EQ(edit->value(), 0.0);
}

TEST_F(CurrencyEditFixture, ReadOnlyEditorThatIsNoTabStopKeepsItsDisplay)
{
    edit->setReadOnly(true);
    edit->setTabStop(false);
    edit->setAutoSelect(false);
    edit->setValue(-5);
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus()); // skipped by the tab key

    // Focus by mouse doesn't start editing in a read-only editor, so the pattern stays and the
    // typed 9 has no effect.
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(edit->hasFocus()); // but a click still focuses it
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(edit->text(), QStringLiteral("(5.0000)"));
    EXPECT_TRUE(edit->selectedText().isEmpty());
    QTest::keyClicks(edit, QStringLiteral("9"));
    EXPECT_EQ(edit->text(), QStringLiteral("(5.0000)"));
}

TEST_F(CurrencyEditFixture, ValuesAreHeldAtTheDecimalPlaces)
{
    // The value itself is rounded, not just its display: 1.23456 is held as 1.2346, and lowering
    // the places to two rounds the held value again to 1.23.
    edit->setValue(1.23456);
    EXPECT_EQ(edit->value(), 1.2346);
    edit->setDecimalPlaces(2);
    EXPECT_EQ(edit->value(), 1.23);
    enter();
    EXPECT_EQ(edit->text(), QStringLiteral("1.23"));
}
