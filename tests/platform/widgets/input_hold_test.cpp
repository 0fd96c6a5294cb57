// Input given while a run holds the program is dropped, wherever it was aimed; a dialog
// the run opens still answers.
#include "platform/widgets/input_hold.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using gpc::InputHold;

namespace {

struct Clicks {
    QPushButton* button;
    int count = 0;
    explicit Clicks(QPushButton* b) : button(b)
    {
        QObject::connect(b, &QPushButton::clicked, [this] { ++count; });
    }
};

// Queues a click and a key press on a widget, as input waiting while the program is busy.
void queueInput(QWidget* target)
{
    const QPointF at = QRectF(target->rect()).center();
    const QPointF global = target->mapToGlobal(at);
    QCoreApplication::postEvent(
        target, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        target, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    QCoreApplication::postEvent(target,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
    QCoreApplication::postEvent(target,
                                new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
}

} // namespace

TEST(InputHold, InputAnywhereDuringTheHoldIsDroppedNotReplayed)
{
    // Two top-level windows: the one "running" and another one of the program.
    QWidget running;
    auto* own = new QPushButton(QStringLiteral("Own"), &running);
    running.show();
    QMainWindow elsewhere;
    auto* other = new QPushButton(QStringLiteral("Other"));
    elsewhere.setCentralWidget(other);
    QAction* action = elsewhere.menuBar()->addAction(QStringLiteral("Open"));
    int triggered = 0;
    QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
    Clicks ownClicks(own), otherClicks(other);

    {
        const InputHold hold;
        EXPECT_TRUE(InputHold::active());
        queueInput(own);
        queueInput(other);
        QTest::mouseClick(elsewhere.menuBar(), Qt::LeftButton, {},
                          elsewhere.menuBar()->actionGeometry(action).center());
        QApplication::processEvents();
        {
            const InputHold nested; // a run inside a run ends without letting input through
        }
        queueInput(other);
        QApplication::processEvents();
    }
    QApplication::processEvents(); // nothing is left to act now
    EXPECT_FALSE(InputHold::active());
    EXPECT_EQ(ownClicks.count, 0);
    EXPECT_EQ(otherClicks.count, 0);
    EXPECT_EQ(triggered, 0);

    // After the hold the same input acts.
    queueInput(other);
    QApplication::processEvents();
    EXPECT_EQ(otherClicks.count, 2) << "the click and the space key";
    QTest::mouseClick(elsewhere.menuBar(), Qt::LeftButton, {}, elsewhere.menuBar()->actionGeometry(action).center());
    EXPECT_EQ(triggered, 1);
}

TEST(InputHold, ADialogTheRunOpensTakesItsInput)
{
    QWidget running;
    auto* own = new QPushButton(QStringLiteral("Own"), &running);
    running.show();
    Clicks ownClicks(own);

    const InputHold hold;
    QDialog question;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &question);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &question, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &question, &QDialog::reject);
    (new QVBoxLayout(&question))->addWidget(buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    QTimer::singleShot(0, &question, [&] {
        queueInput(own); // the window behind the question stays held
        QTimer::singleShot(0, &question, [&] { QTest::mouseClick(ok, Qt::LeftButton); });
    });
    EXPECT_EQ(question.exec(), QDialog::Accepted);
    QApplication::processEvents();
    EXPECT_EQ(ownClicks.count, 0);

    // Escape answers a question too.
    QTimer::singleShot(0, &question, [&] { QTest::keyClick(&question, Qt::Key_Escape); });
    EXPECT_EQ(question.exec(), QDialog::Rejected);
}

TEST(InputHold, ADialogOpenBeforeTheHoldIsHeldWithTheRest)
{
    QDialog open;
    auto* button = new QPushButton(QStringLiteral("Press"), &open);
    Clicks clicks(button);
    open.setModal(true);
    open.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &open);
    {
        const InputHold hold;
        queueInput(button);
        QApplication::processEvents();
    }
    EXPECT_EQ(clicks.count, 0);
}
