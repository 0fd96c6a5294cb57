#include "app/about_box.h"
#include "app/app_title.h"
#include "app/keyboard_locks.h"
#include "app/main_window.h"
#include "platform/widgets/mdi_child.h"
#include "app/progress_window.h"
#include "app/system_facts.h"
#include "platform/widgets/led_progress_bar.h"
#include "server/ole.h"
#include "support/env_guard.h"
#include "support/message_recorder.h"
#include "util/clock.h"

#include <QApplication>
#include <QDateEdit>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

using namespace gpc;
using gpc::test::EnvGuard;
using gpc::test::MessageRecorder;

namespace {

// A child window as the price-change windows are: it joins the list when created.
class ChildWindow : public MdiChildWindow {
public:
    explicit ChildWindow(const QString& caption)
    {
        setWindowTitle(caption);
        joinWindowList();
    }
};

// A main window with no accounting product configured (the login reports it).
struct MainWindowFixture : ::testing::Test {
    EnvGuard env{"CORLEX_BIZAPP", QByteArray()};
    QTemporaryDir config;
    EnvGuard home{"XDG_CONFIG_HOME", config.path().toUtf8()};
    MessageRecorder messages;
    std::unique_ptr<TfmMain> main;

    void SetUp() override
    {
        main = std::make_unique<TfmMain>();
        main->resize(1000, 700);
    }

    QStringList listCaptions() const
    {
        QStringList out;
        for (const auto& e : main->windowListEntries())
            out.append(e.caption);
        return out;
    }
};

} // namespace

TEST_F(MainWindowFixture, UnconfiguredServerKeepsTheDesignCaptionAndSaysSo)
{
    EXPECT_EQ(main->windowTitle(), QStringLiteral("fmMain"));
    EXPECT_EQ(messages.information, QStringList{"Please Login Corlex Accounting..."});
    EXPECT_TRUE(main->lBuildNo.isEmpty());
    EXPECT_EQ(main->lWorkingDate, QDate::currentDate());
    EXPECT_EQ(main->actAbout->text(), QStringLiteral("&About Corlex Accounting Globle Price Change V5..."));
    EXPECT_EQ(main->edApplicationMessage->text(), applicationTitle());
    EXPECT_TRUE(main->dxbs_Version->text().startsWith(QStringLiteral("Version ")));
}

TEST_F(MainWindowFixture, WindowListFollowsItsChildren)
{
    EXPECT_TRUE(main->windowListEntries().isEmpty());
    EXPECT_FALSE(main->actCascade->isEnabled());
    main->CloseAll(); // nothing to close

    auto* first = new ChildWindow(QStringLiteral("Maintain Stock Item..."));
    main->showChild(first);
    auto* second = new ChildWindow(QStringLiteral("Maintain Stock Item..."));
    main->showChild(second);
    second->setWindowTitle(QStringLiteral("Begin Get data...")); // a later caption stays out of the list
    EXPECT_EQ(listCaptions(), (QStringList{"Maintain Stock Item...", "Maintain Stock Item..."}));
    for (QAction* a : {main->actArrange, main->actCascade, main->actMinimizeAll, main->actTileHorizontal,
                       main->actTileVertical})
        EXPECT_TRUE(a->isEnabled());

    // The active child is ticked in the list.
    main->mdiArea()->setActiveSubWindow(main->mdiArea()->subWindowList().at(0));
    emit main->dxBarListWindows->aboutToShow();
    const auto actions = main->dxBarListWindows->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_FALSE(actions[1]->isChecked());
    actions[1]->trigger();
    EXPECT_EQ(main->mdiArea()->activeSubWindow()->widget(), second);

    first->parentWidget()->close(); // closing one removes only its own entry
    QApplication::processEvents();
    ASSERT_EQ(main->windowListEntries().size(), 1);
    EXPECT_EQ(main->windowListEntries().at(0).window, second);

    main->CloseAll();
    QApplication::processEvents();
    EXPECT_TRUE(main->windowListEntries().isEmpty());
    EXPECT_TRUE(main->mdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(main->actTileVertical->isEnabled());
}

TEST_F(MainWindowFixture, TilingAndMaximisingKeepChildrenInsideTheArea)
{
    main->show();
    QApplication::processEvents();
    auto* a = new ChildWindow(QStringLiteral("A"));
    auto* b = new ChildWindow(QStringLiteral("B"));
    QMdiSubWindow* sa = main->showChild(a);
    QMdiSubWindow* sb = main->showChild(b);
    const QRect area = main->mdiArea()->viewport()->rect();
    main->actTileVertical->trigger();
    EXPECT_EQ(sa->height(), area.height());
    EXPECT_EQ(sa->width() + sb->width(), area.width());
    main->actTileHorizontal->trigger();
    EXPECT_EQ(sa->width(), area.width());
    EXPECT_EQ(sa->height() + sb->height(), area.height());

    // Maximising fills the area as a normal window, also twice in a row.
    for (int i = 0; i < 2; ++i) {
        sa->showMaximized();
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_FALSE(sa->isMaximized());
        EXPECT_EQ(sa->geometry(), main->mdiArea()->viewport()->rect());
    }
    main->actMinimizeAll->trigger();
    EXPECT_TRUE(sa->isMinimized());
    EXPECT_TRUE(sb->isMinimized());
    main->CloseAll();
}

TEST_F(MainWindowFixture, WarningBlinksThirtySecondsThenStays)
{
    ASSERT_TRUE(main->Timer1->isActive());
    EXPECT_EQ(main->Timer1->interval(), 500);
    EXPECT_EQ(main->lTime, 60);
    QList<bool> visible;
    for (int tick = 1; tick <= 61; ++tick) {
        main->Timer1Timer();
        visible.append(!main->lbWarning->isHidden());
    }
    EXPECT_FALSE(visible[0]); // hidden after the first tick
    EXPECT_TRUE(visible[1]);  // visible after the second
    EXPECT_FALSE(visible[58]);
    EXPECT_TRUE(visible[59]);
    EXPECT_TRUE(visible[60]); // the 61st tick stops the timer with the label visible
    EXPECT_FALSE(main->Timer1->isActive());
    EXPECT_EQ(main->timerTicks(), 61);
}

TEST_F(MainWindowFixture, EnterMovesTheFocusAndIsSwallowed)
{
    auto* child = new ChildWindow(QStringLiteral("Form"));
    auto* one = new QLineEdit(child);
    auto* two = new QLineEdit(child);
    auto* three = new QLineEdit(child);
    one->move(0, 0);
    two->move(0, 30);
    three->move(0, 60);
    main->show();
    main->showChild(child);
    QApplication::setActiveWindow(main.get());
    one->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), one);
    QTest::keyClick(one, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), two);
    EXPECT_TRUE(one->text().isEmpty());
    QTest::keyClick(two, Qt::Key_Enter);
    EXPECT_EQ(QApplication::focusWidget(), three);
    QTest::keyClick(three, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), two);
    QTest::keyClick(two, Qt::Key_A);
    EXPECT_EQ(two->text(), QStringLiteral("a")); // other keys pass on
}

TEST_F(MainWindowFixture, StatusBarShowsHintsWorkingDateAndLocks)
{
    QStatusTipEvent tip(QStringLiteral("Maintain Stock Item"));
    QApplication::sendEvent(main.get(), &tip);
    EXPECT_EQ(main->edApplicationMessage->text(), QStringLiteral("Maintain Stock Item"));
    QStatusTipEvent none{QString()};
    QApplication::sendEvent(main.get(), &none);
    EXPECT_EQ(main->edApplicationMessage->text(), applicationTitle());
    EXPECT_EQ(main->edApplicationMessage->width(), 250);

    main->dxbdcWoringDate->setDate(QDate(2025, 3, 4));
    EXPECT_EQ(main->lWorkingDate, QDate(2025, 3, 4));

    KeyboardLocks locks{true, false, true};
    setKeyboardLockReader([&] { return locks; });
    QTest::qWait(120); // the idle check runs at most every 100 ms
    main->updateKeyboardLocks();
    EXPECT_FALSE(main->dxbs_CapsLock->isEnabled());
    EXPECT_TRUE(main->dxbs_NumLock->isEnabled());
    locks.capsLock = true;
    QEventLoop idle; // an event loop that waits goes idle
    QTimer::singleShot(250, &idle, &QEventLoop::quit);
    idle.exec();
    EXPECT_TRUE(main->dxbs_CapsLock->isEnabled());
    setKeyboardLockReader({});
}

TEST_F(MainWindowFixture, UserGuideOpensTheConfiguredAddress)
{
    QList<QUrl> opened;
    TfmMain::setUrlOpener([&](const QUrl& url) { opened.append(url); });
    main->actUserGuide->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].toLocalFile().endsWith(QStringLiteral("docs/user-guide.html")));
    QDir().mkpath(QFileInfo(bizAppConfigFile()).path());
    QFile f(bizAppConfigFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("UserGuideUrl=https://example.com/guide\n");
    f.close();
    main->actUserGuide->trigger();
    EXPECT_EQ(opened.value(1), QUrl(QStringLiteral("https://example.com/guide")));
    TfmMain::setUrlOpener({});
}

TEST(ProgressWindow, FollowsTheLoopProtocol)
{
    TfmProgressBar window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Compressing Files..."));
    EXPECT_EQ(window.size(), QSize(294, 48));
    EXPECT_EQ(window.gOverall()->geometry(), QRect(6, 14, 280, 18));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    window.begin();
    EXPECT_TRUE(window.isVisible());
    window.end(); // a loop over no item changes nothing else
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Compressing Files..."));
    window.begin();
    window.step(QStringLiteral("Updating ItemCode : A"), 4, 3);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Updating ItemCode : A"));
    EXPECT_EQ(window.gOverall()->maximum(), 4);
    EXPECT_EQ(window.gOverall()->position(), 3);
    window.end();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.gOverall()->position(), 3); // kept while hidden
}

TEST(AboutBox, ShowsNameVersionFactsAndHistory)
{
    setClock([] { return QDateTime(QDate(2026, 5, 1), QTime(9, 0)); });
    TfmAbout box;
    setClock({});
    EXPECT_EQ(box.size(), QSize(410, 292));
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    // The 40-character title shortened to 38: its first 17 and last 18 characters.
    EXPECT_EQ(box.lbAppName->text(), QStringLiteral("Corlex Accounting...le Price Change V5"));
    EXPECT_EQ(box.lbAppName->toolTip(), applicationTitle());
    EXPECT_TRUE(box.lbYears->text().contains(QStringLiteral("2012-2026")));
    EXPECT_EQ(box.edHistory->toolTip(), applicationTitle() + QStringLiteral(" History"));
    EXPECT_TRUE(box.lbAbout->text().startsWith(QStringLiteral("Version ")));
    EXPECT_TRUE(box.lbProductID->text().startsWith(QStringLiteral("Serial No : ")));
    EXPECT_TRUE(box.PhysMem->text().endsWith(QStringLiteral(" KB")));
    EXPECT_EQ(box.BtnOk->text(), QStringLiteral("&Ok"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("History.rtf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\\b Version 5\\b0\\par First release\\par}");
    f.close();
    box.loadHistory(path);
    EXPECT_TRUE(box.edHistory->toHtml().contains(QStringLiteral("First release")));
    EXPECT_TRUE(box.edHistory->toPlainText().startsWith(QStringLiteral("Version 5")));
    EXPECT_THROW(box.loadHistory(dir.filePath(QStringLiteral("missing.rtf"))), AppError);
}

TEST(SystemFacts, FormatsAsTheAboutBoxShowsThem)
{
    EXPECT_EQ(formatVolumeSerial(0x1A2B3C4D), QStringLiteral("Serial No : 1A2B-3C4D"));
    EXPECT_EQ(formatVolumeSerial(0), QStringLiteral("Serial No : 0000-0000"));
    EXPECT_EQ(formatKilobytes(24576000), QStringLiteral("24,576,000 KB"));
    EXPECT_EQ(formatKilobytes(512), QStringLiteral("512 KB"));
    EXPECT_TRUE(osVersionText().contains(QStringLiteral("(Build ")));
    const QString ip = GetLocalIPAddress();
    EXPECT_TRUE(ip.isEmpty() || ip.count(QLatin1Char('.')) == 3) << ip.toStdString();
}
