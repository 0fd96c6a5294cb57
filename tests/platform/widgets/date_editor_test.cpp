#include "platform/services/clock.h"
#include "platform/widgets/date_editor.h"

#include "platform/widgets/widget_test_printers.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

using namespace gpc;

TEST(DateSerial, CountsDaysFromTheEpochAndKnowsTheNullDate)
{
    struct Case {
        QDate date;
        double serial;
    };
    const Case cases[] = {
        {QDate(1899, 12, 30), 0},   {QDate(1899, 12, 31), 1}, {QDate(1899, 12, 29), -1},
        {QDate(2025, 5, 1), 45778}, {QDate(1900, 3, 1), 61},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dateToSerial(c.date), c.serial) << c.date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(serialToDate(c.serial), c.date) << c.serial;
    }
    // The time of day goes, toward zero.
    EXPECT_EQ(serialToDate(45778.99), QDate(2025, 5, 1));
    EXPECT_EQ(serialToDate(-1.5), QDate(1899, 12, 29));
    EXPECT_EQ(dateToSerial(QDate()), NullDateSerial);
    EXPECT_FALSE(serialToDate(NullDateSerial).isValid());
    EXPECT_FALSE(serialToDate(std::nan("")).isValid());
    EXPECT_FALSE(serialToDate(1e300).isValid());
}

namespace {

// A window with the editor under test between two plain line edits; today is fixed.
struct DateEditorFixture : ::testing::Test {
    QWidget window;
    QLineEdit* before = nullptr;
    DateEditor* edit = nullptr;
    QLineEdit* after = nullptr;

    void SetUp() override
    {
        setClock([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 30)); });
        auto* layout = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        edit = new DateEditor(&window);
        after = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(edit);
        layout->addWidget(after);
        window.show();
        QApplication::setActiveWindow(&window);
        before->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override { setClock({}); }

    void enter()
    {
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
    }
    void leave() { QTest::keyClick(edit, Qt::Key_Tab); }
    void retype(const QString& text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // The offscreen platform makes a popup the active window and leaves none when it
    // closes; a desktop gives the activation back to the window.
    void closePopup()
    {
        edit->hidePopup();
        QApplication::processEvents();
        QApplication::setActiveWindow(&window);
    }
    QToolButton* arrow() const
    {
        for (QToolButton* b : edit->findChildren<QToolButton*>())
            if (b->defaultAction() == edit->dropDownAction())
                return b;
        return nullptr;
    }
};

} // namespace

TEST_F(DateEditorFixture, StartsEmptyAndTakesTypedDatesWhenLeft)
{
    EXPECT_TRUE(edit->isEmpty());
    EXPECT_EQ(edit->serialDate(), NullDateSerial);
    EXPECT_TRUE(edit->text().isEmpty());
    QSignalSpy changed(edit, &DateEditor::dateChanged);

    enter();
    QTest::keyClicks(edit, QStringLiteral("1/5/2025"));
    EXPECT_TRUE(edit->isEmpty()); // not before the editor is left
    leave();
    EXPECT_EQ(edit->date(), QDate(2025, 5, 1));
    EXPECT_EQ(edit->text(), QStringLiteral("01/05/2025"));
    EXPECT_EQ(changed.count(), 1);

    enter();
    retype(QStringLiteral("31/02/2025")); // no such day: the previous date comes back
    leave();
    EXPECT_EQ(edit->date(), QDate(2025, 5, 1));
    EXPECT_EQ(edit->text(), QStringLiteral("01/05/2025"));

    enter();
    retype(QString());
    QTest::keyClick(edit, Qt::Key_Return); // Enter takes it too
    EXPECT_TRUE(edit->isEmpty());
    EXPECT_EQ(edit->serialDate(), NullDateSerial);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(DateEditorFixture, CalendarSetsTodayClearsOrChoosesADay)
{
    QToolButton* button = arrow();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(edit->isPopupVisible());
    EXPECT_TRUE(edit->hasFocus() || edit->calendar()->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(edit->calendar()->selectedDate(), QDate(2024, 3, 15)); // an empty editor opens on today
    QTest::mouseClick(edit->todayButton(), Qt::LeftButton);
    EXPECT_FALSE(edit->isPopupVisible());
    EXPECT_EQ(edit->date(), QDate(2024, 3, 15));

    QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(edit->isPopupVisible());
    QTest::mouseClick(edit->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(edit->isEmpty());
    EXPECT_TRUE(edit->text().isEmpty());

    QTest::keyClick(edit, Qt::Key_F4);
    ASSERT_TRUE(edit->isPopupVisible());
    edit->calendar()->setSelectedDate(QDate(2024, 4, 2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right); // the keys move within the month
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(edit->isPopupVisible());
    EXPECT_EQ(edit->date(), QDate(2024, 4, 3));

    QTest::keyClick(edit, Qt::Key_F4);
    ASSERT_TRUE(edit->isPopupVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // closes without a change
    EXPECT_FALSE(edit->isPopupVisible());
    EXPECT_EQ(edit->date(), QDate(2024, 4, 3));
}

TEST_F(DateEditorFixture, EnteringAndLeavingAreTheUsersMovesOnly)
{
    int entered = 0;
    int exited = 0;
    QObject::connect(edit, &DateEditor::entered, edit, [&] { ++entered; });
    QObject::connect(edit, &DateEditor::exited, edit, [&] { ++exited; });
    enter();
    EXPECT_EQ(entered, 1);
    edit->showPopup(); // its own calendar is no leaving
    closePopup();
    EXPECT_EQ(exited, 0);
    ASSERT_TRUE(edit->hasFocus());
    leave();
    EXPECT_EQ(exited, 1);

    // Opening the calendar of an editor that does not have the focus enters it first.
    QTest::mouseClick(arrow(), Qt::LeftButton);
    EXPECT_EQ(entered, 2);
    closePopup();

    // An editor disabled while it has the focus was not left by the user.
    edit->setFocus();
    edit->setEnabled(false);
    EXPECT_EQ(exited, 1);
    EXPECT_FALSE(edit->hasFocus());
}
