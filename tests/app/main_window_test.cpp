/*
 * Checks the main window, help window, progress window, about box and lookup lists against the
 * texts, states and messages expected of them. Some tests use a main window without a company,
 * others a company database built for the test, and two run the real program as a separate
 * process. MessageRecorder collects the messages meant for the user, so tests that count later
 * ones clear the login's notice first. The hooks for clock, browser and keyboard are process-wide;
 * a test that sets one empties it again, since the function it installed may refer to the test's
 * local variables.
 */
#include "app/about_box.h"
#include "app/app_title.h"
#include "app/help_window.h"
#include "app/keyboard_locks.h"
#include "app/main_window.h"
#include "app/system_facts.h"
#include "options/window/options_window.h"
#include "platform/services/clock.h"
#include "platform/widgets/led_progress_bar.h"
#include "platform/widgets/mdi_child.h"
#include "platform/widgets/progress_window.h"
#include "platform/widgets/user_messages.h"
#include "refserver/backend.h"
#include "refserver/database.h"
#include "selectors/lookup_module.h"
#include "server/ole.h"
#include "support/company_builder.h"
#include "support/dataset_fixture.h"
#include "support/env_guard.h"
#include "support/main_window_support.h"
#include "support/message_recorder.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace gpc;
using gpc::test::EnvGuard;
using gpc::test::MessageRecorder;
using gpc::test::windowListCaptions;

namespace {

// A child window as the price-change windows are: it joins the list when created.
class ChildWindow : public MdiChildWindow {
public:
    // The title is set before joining, because the list takes the caption at that moment and does
    // not follow later changes.
    explicit ChildWindow(const QString& caption)
    {
        setWindowTitle(caption);
        joinWindowList();
    }
};

// A main window with no accounting product configured (the login reports it).
struct MainWindowFixture : ::testing::Test {
    // Declared before main, so it is in place when the window is built and is destroyed only after
    // the window is gone.
    gpc::test::NoCompanyConfigured noCompany;
    MessageRecorder messages;
    std::unique_ptr<TfmMain> main;

    void SetUp() override
    {
        // The constructor already tries to log in, so its notice is in messages before the body of
        // a test starts.
        main = std::make_unique<TfmMain>();
        main->resize(1000, 700);
    }

    // Replaces the whole configuration file, creating its folder first. The file is closed when f
    // goes out of scope, so the text is on disk on return. A failed ASSERT_TRUE leaves only this
    // function, not the test that called it.
    static void writeConfig(const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(bizAppConfigFile()).path());
        QFile f(bizAppConfigFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

} // namespace

TEST_F(MainWindowFixture, UnconfiguredServerKeepsTheDesignCaptionAndSaysSo)
{
    EXPECT_EQ(main->windowTitle(), QStringLiteral("fmMain"));
    // The whole list is compared, so a second message would fail the test as well as a missing
    // one.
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

    // The two children carry the same caption, which shows that the list keeps an entry for each
    // window and not for each text.
    auto* first = new ChildWindow(QStringLiteral("Maintain Stock Item..."));
    main->showChild(first);
    auto* second = new ChildWindow(QStringLiteral("Maintain Stock Item..."));
    main->showChild(second);
    second->setWindowTitle(QStringLiteral("Begin Get data...")); // a later caption stays out of the list
    EXPECT_EQ(windowListCaptions(*main), (QStringList{"Maintain Stock Item...", "Maintain Stock Item..."}));
    for (QAction* a :
         {main->actArrange, main->actCascade, main->actMinimizeAll, main->actTileHorizontal, main->actTileVertical})
        EXPECT_TRUE(a->isEnabled());

    // The active child is ticked in the list.
    main->mdiArea()->setActiveSubWindow(main->mdiArea()->subWindowList().at(0));
    // Stands in for the user opening the menu, so the ticks are brought up to date without a popup
    // on the screen.
    emit main->dxBarListWindows->aboutToShow();
    const auto actions = main->dxBarListWindows->actions();
    // An ASSERT, because the next lines index into the list and would read past its end if an
    // entry were missing.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_FALSE(actions[1]->isChecked());
    actions[1]->trigger();
    // Choosing an entry activates its window; comparing the widget is the only way to tell the two
    // equal captions apart.
    EXPECT_EQ(main->mdiArea()->activeSubWindow()->widget(), second);

    first->parentWidget()->close(); // closing one removes only its own entry
    // Delivers the events that closing has posted before the entries are counted.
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
    // The window is shown and laid out first, as the area is read once below and every tiling is
    // measured against it.
    main->show();
    QApplication::processEvents();
    auto* a = new ChildWindow(QStringLiteral("A"));
    auto* b = new ChildWindow(QStringLiteral("B"));
    QMdiSubWindow* sa = main->showChild(a);
    QMdiSubWindow* sb = main->showChild(b);
    const QRect area = main->mdiArea()->viewport()->rect();
    main->actTileVertical->trigger();
    // Side by side, each child has the full height and the two widths must add up exactly: an area
    // 801 wide may be split into 400 and 401, but not into 400 and 400.
    EXPECT_EQ(sa->height(), area.height());
    EXPECT_EQ(sa->width() + sb->width(), area.width());
    // Stacked, the roles change: full width for both, and the heights add up to the area.
    main->actTileHorizontal->trigger();
    EXPECT_EQ(sa->width(), area.width());
    EXPECT_EQ(sa->height() + sb->height(), area.height());

    // Maximising fills the area as a normal window, also twice in a row.
    for (int i = 0; i < 2; ++i) {
        sa->showMaximized();
        // Two rounds, because an event posted while the first one runs may be left for the second,
        // and the geometry is read right after.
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
    // Sixty ticks of 500 ms make the thirty seconds.
    EXPECT_EQ(main->lTime, 60);
    QList<bool> visible;
    for (int tick = 1; tick <= 61; ++tick) {
        // The handler is called directly, so the test takes no real time. The running timer cannot
        // add ticks of its own, since no events are processed inside the loop.
        main->Timer1Timer();
        // isHidden tells whether the label itself was hidden. isVisible would be false throughout,
        // because this test never shows the main window.
        visible.append(!main->lbWarning->isHidden());
    }
    // Index i holds the state after tick i + 1. Odd ticks hide the label and even ticks show it,
    // so tick 59 (index 58) hides it and tick 60 shows it; tick 61 would be due to hide it but
    // leaves it alone.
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
    // Keyboard focus belongs to the active window, so the window is activated by hand and not left
    // to the window system.
    QApplication::setActiveWindow(main.get());
    one->setFocus();
    QApplication::processEvents();
    // If the focus were elsewhere, the key presses below would prove nothing about moving it.
    ASSERT_EQ(QApplication::focusWidget(), one);
    QTest::keyClick(one, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), two);
    EXPECT_TRUE(one->text().isEmpty());
    // Key_Enter is the key of the numeric keypad and Key_Return the main one; both have to move
    // the focus.
    QTest::keyClick(two, Qt::Key_Enter);
    EXPECT_EQ(QApplication::focusWidget(), three);
    // Shift turns the direction round, from the third field back to the second.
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
    // Qt sends an empty tip when the pointer leaves an action, and the panel then returns to the
    // application title. The braces matter: with parentheses around QString() the line would
    // declare a function.
    QStatusTipEvent none{QString()};
    QApplication::sendEvent(main.get(), &none);
    EXPECT_EQ(main->edApplicationMessage->text(), applicationTitle());
    EXPECT_GE(main->edApplicationMessage->width(), 250);
    EXPECT_GE(main->edApplicationMessage->width(),
              main->edApplicationMessage->fontMetrics().horizontalAdvance(applicationTitle())); // never cut

    // Changing the date in the status bar is enough to change the working date; nothing has to be
    // confirmed.
    main->dxbdcWoringDate->setDate(QDate(2025, 3, 4));
    EXPECT_EQ(main->lWorkingDate, QDate(2025, 3, 4));

    KeyboardLocks locks{true, false, true};
    // The reader refers to the local variable, so a later change to locks is seen at the next
    // reading. It also means the reader must be removed before this test returns.
    setKeyboardLockReader([&] { return locks; });
    QTest::qWait(120); // the idle check runs at most every 100 ms
    main->updateKeyboardLocks();
    EXPECT_FALSE(main->dxbs_CapsLock->isEnabled());
    EXPECT_TRUE(main->dxbs_NumLock->isEnabled());
    locks.capsLock = true;
    QEventLoop idle; // an event loop that waits goes idle
    QTimer::singleShot(250, &idle, &QEventLoop::quit);
    idle.exec();
    // updateKeyboardLocks was not called this time, so the change can only have been picked up
    // while the loop was idle.
    EXPECT_TRUE(main->dxbs_CapsLock->isEnabled());
    setKeyboardLockReader({});
    // The panels' texts keep clear of their frames.
    QApplication::processEvents();
    for (QLabel* panel : {main->dxbs_CapsLock, main->dxbs_NumLock, main->dxbs_Version}) {
        const int text = panel->fontMetrics().horizontalAdvance(panel->text());
        // The panel needs its text, the frame on both sides and 8 pixels to spare: a text of 50
        // pixels in a frame of 1 asks for at least 60.
        EXPECT_GE(panel->width(), text + 2 * panel->frameWidth() + 8) << panel->text().toStdString();
    }
}

// The guide shipped as a file shows in the program's own help window, with its pictures,
// whether or not the machine has a web browser; "Open in Browser" hands it on, and says so
// when there is no browser.
TEST_F(MainWindowFixture, UserGuideShowsInTheHelpWindowWithoutABrowser)
{
    // The guide beside the program by default; the configured address where there is one.
    EXPECT_TRUE(TfmMain::userGuideUrl().toLocalFile().endsWith(QStringLiteral("docs/user-guide.html")));
    // The path is put together from a folder fixed at compile time, so the test opens the real
    // guide and not a sample.
    const QString guide = QStringLiteral(QT_TESTCASE_SOURCEDIR "/../../docs/user-guide.html");
    ASSERT_TRUE(QFileInfo::exists(guide));
    writeConfig("UserGuideUrl=" + QFileInfo(guide).absoluteFilePath().toUtf8() + "\n");

    QList<QUrl> opened;
    bool browserStarts = false;
    // Takes the place of the desktop's browser: it notes the address and returns whatever
    // browserStarts says at that moment, so success and failure can both be played through without
    // starting a program.
    TfmHelp::setBrowserOpener([&](const QUrl& url) {
        opened.append(url);
        return browserStarts;
    });
    main->show();
    messages.information.clear(); // the login's notice
    main->actUserGuide->trigger();
    // A QPointer becomes null when its object is deleted. The last check of this test needs that;
    // a plain pointer would dangle instead.
    QPointer<TfmHelp> help = main->findChild<TfmHelp*>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(opened.isEmpty()) << "the shipped guide needs no browser";
    EXPECT_TRUE(messages.information.isEmpty()) << messages.information.join('\n').toStdString();
    const QString text = help->edGuide->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Posting History"))) << text.left(200).toStdString();

    // Every picture the guide shows is there to load, and fits the page's width.
    int pictures = 0;
    // Pictures are not separate objects in a text document but fragments with an image format, so
    // the blocks are walked one by one and their fragments examined.
    for (QTextBlock block = help->edGuide->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            ++pictures;
            const QString name = format.toImageFormat().name();
            // Asks the viewer itself for the picture, so its way of resolving names is tested too.
            // A file that is missing or is no image gives a null QImage.
            const QVariant data = help->edGuide->loadResource(QTextDocument::ImageResource, QUrl(name));
            EXPECT_FALSE(QImage::fromData(data.toByteArray()).isNull()) << name.toStdString();
        }
    }
    // Without this check the loop above would also pass for a guide in which it met no picture at
    // all.
    EXPECT_GT(pictures, 5);
    EXPECT_FALSE(help->edGuide->horizontalScrollBar()->isVisible()) << "the page fits the window's width";

    // No browser: the user is told, and the guide stays open here.
    help->btnBrowser->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), QFileInfo(guide).absoluteFilePath());
    ASSERT_EQ(messages.information.size(), 1);
    EXPECT_TRUE(messages.information[0].startsWith(QStringLiteral("No web browser could be started.")));
    EXPECT_TRUE(help->isVisible());
    // The opener reads the variable by reference, so from here on a browser "starts": the address
    // is passed on again and no further message appears.
    browserStarts = true;
    help->btnBrowser->click();
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(messages.information.size(), 1);

    // The command again brings the same window back; Escape puts it away.
    main->actUserGuide->trigger();
    EXPECT_EQ(main->findChildren<TfmHelp*>().size(), 1);
    QTest::keyClick(help->edGuide, Qt::Key_Escape);
    // Closing only schedules the deletion. Outside a running event loop Qt leaves such events
    // waiting even in processEvents, so they are sent here by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(help.isNull()) << "closed, and freed";
    // The opener refers to local variables of this test and must not stay installed after it.
    TfmHelp::setBrowserOpener({});
}

// A guide on the web goes to the browser; without one the user gets its address.
TEST_F(MainWindowFixture, AUserGuideOnTheWebGoesToTheBrowser)
{
    // Written after the main window was built, yet the command below uses it: the address is
    // looked up when the command runs.
    writeConfig("UserGuideUrl=https://example.com/guide\n");
    QList<QUrl> opened;
    bool browserStarts = true;
    TfmHelp::setBrowserOpener([&](const QUrl& url) {
        opened.append(url);
        return browserStarts;
    });
    messages.information.clear(); // the login's notice
    main->actUserGuide->trigger();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/guide"))});
    EXPECT_TRUE(messages.information.isEmpty());
    browserStarts = false;
    main->actUserGuide->trigger();
    // The list holds this one message, so the first call, where the browser did start, added none.
    EXPECT_EQ(messages.information,
              QStringList{"No web browser could be started for the user guide at https://example.com/guide"});
    // The help window was not created in either call; a web address does not fall back to it when
    // the browser fails.
    EXPECT_EQ(main->findChild<TfmHelp*>(), nullptr);
    TfmHelp::setBrowserOpener({});
}

TEST_F(MainWindowFixture, ToolsOptionsEditsTheOptionsFileOfTheCurrentFolder)
{
    QStringList bar;
    for (QAction* a : main->menuBar()->actions())
        bar.append(a->text());
    // Looks up the neighbour by its caption, so the test does not depend on how many menus stand
    // before it.
    const qsizetype byCompany = bar.indexOf(QStringLiteral("Maintain Stock Item - By Company..."));
    // If the caption were missing, the index would be -1 and the next check would compare the
    // first two menus instead.
    ASSERT_GE(byCompany, 0);
    EXPECT_EQ(bar.mid(byCompany + 1, 2), (QStringList{"&Tools", "&Window"}));
    EXPECT_EQ(main->mnuTools->actions(), QList<QAction*>{main->actOptions});
    EXPECT_EQ(main->actOptions->text(), QStringLiteral("Options..."));
    EXPECT_TRUE(main->actOptions->isEnabled());

    // A folder without an options file: the editor opens on an empty, new file.
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    // The options file has a relative name, so the current folder decides which file the editor
    // opens. The old folder is restored as soon as the command returns.
    QDir::setCurrent(work.path());
    // Takes a copy of what the dialog shows while it is open. The -1 in rows keeps a dialog that
    // never appeared from passing as one with an empty file.
    struct Seen {
        QString title;
        QString file;
        QWidget* parent = nullptr;
        int rows = -1;
    } seen;
    QObject guard;
    // The command runs a modal dialog and returns only when it is closed, so the look inside has
    // to be arranged beforehand; the timer fires in the dialog's own event loop. Tying it to guard
    // drops the call if the test has already ended.
    QTimer::singleShot(0, &guard, [&seen] {
        auto* dialog = qobject_cast<TfmOptions*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = {dialog->windowTitle(), dialog->lDBXMLFile, dialog->parentWidget(), dialog->cdsOptions.recordCount()};
        // Closes the dialog as a user would; without it the modal loop would go on and the command
        // would not return.
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    main->actOptions->trigger();
    QDir::setCurrent(previous);
    EXPECT_EQ(seen.title, QStringLiteral("Options"));
    EXPECT_EQ(seen.file, QStringLiteral("Common/CorlexGlbPriceChangeOptions"));
    EXPECT_EQ(seen.parent, main.get());
    EXPECT_EQ(seen.rows, 0);
    // Ok writes the file even with no rows in it, and creates the Common folder that the temporary
    // folder lacked.
    EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("Common/CorlexGlbPriceChangeOptions"))));
    EXPECT_EQ(messages.errors, QStringList());
}

TEST(ProgressWindow, FollowsTheLoopProtocol)
{
    TfmProgressBar window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Compressing Files..."));
    EXPECT_EQ(window.size(), QSize(294, 48));
    EXPECT_EQ(window.gOverall()->geometry(), QRect(6, 14, 280, 18));
    // On top of the main window as its tool window; never above everything, where it
    // would cover the message a run ends with.
    EXPECT_EQ(window.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    QWidget main;
    // A widget has a window handle only once its native window exists. Without show() the
    // comparison of parents below would be made against null.
    main.show();
    setProgressWindowParent(&main);
    window.begin();
    // Stops here if begin() made no native window, since the next line calls a method on the
    // handle.
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_EQ(window.windowHandle()->transientParent(), main.windowHandle());
    window.end();
    // The parent is a process-wide setting and main is a local variable, so it is cleared while
    // main still exists.
    setProgressWindowParent(nullptr);
    window.begin();
    EXPECT_TRUE(window.isVisible());
    window.end(); // a loop over no item changes nothing else
    EXPECT_FALSE(window.isVisible());
    // A loop that took no step leaves the caption as it was before begin().
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Compressing Files..."));
    window.begin();
    // The arguments are caption, total and position: the bar runs to 4 and stands at 3.
    window.step(QStringLiteral("Updating ItemCode : A"), 4, 3);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Updating ItemCode : A"));
    EXPECT_EQ(window.gOverall()->maximum(), 4);
    EXPECT_EQ(window.gOverall()->position(), 3);
    window.end();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.gOverall()->position(), 3); // kept while hidden
}

// Steps come faster than the window repaints, so it shows one every few hundredths of a
// second; but a stage that starts (position 0) shows at once, as the long wait that may
// follow it (a listing's server report) would otherwise sit under the last stage's text.
TEST(ProgressWindow, AStageThatStartsShowsAtOnce)
{
    TfmProgressBar window;
    window.begin();
    // This step may be held back by the repaint limit, so nothing is checked until the stage's
    // last step has followed.
    window.step(QStringLiteral("Appending items : 256 of 1000"), 1000, 256);
    window.step(QStringLiteral("Appending items : 1000 of 1000"), 1000, 1000); // a stage's end shows too
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Appending items : 1000 of 1000"));
    // Comes straight after the previous step, well within the time in which an ordinary step might
    // wait; position 0 is what makes it show.
    window.step(QStringLiteral("Loading units..."), 1, 0);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Loading units..."));
    EXPECT_EQ(window.gOverall()->maximum(), 1);
    EXPECT_EQ(window.gOverall()->position(), 0);
    window.end();
}

TEST(AboutBox, ShowsNameVersionFactsAndHistory)
{
    // The clock is fixed only while the box is built, because the years are filled in by the
    // constructor. The range therefore ends in 2026 whatever the real date is.
    setClock([] { return QDateTime(QDate(2026, 5, 1), QTime(9, 0)); });
    TfmAbout box;
    setClock({});
    EXPECT_EQ(box.width(), 410);
    EXPECT_GE(box.height(), 292);
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(box.lbAppName->text(), applicationTitle());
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
    // A small RTF text: \b and \b0 enclose the bold heading and \par ends a paragraph. The plain
    // text has to start with the heading, so the font table in front of it must not show up as
    // text.
    f.write("{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\\b Version 5\\b0\\par First release\\par}");
    // Closed before loading, so that the buffered bytes are on disk when loadHistory reads the
    // path.
    f.close();
    box.loadHistory(path);
    EXPECT_TRUE(box.edHistory->toHtml().contains(QStringLiteral("First release")));
    EXPECT_TRUE(box.edHistory->toPlainText().startsWith(QStringLiteral("Version 5")));
    // A file that is not there raises an error and does not pass as an empty history.
    EXPECT_THROW(box.loadHistory(dir.filePath(QStringLiteral("missing.rtf"))), AppError);
}

// Every text of the box is whole, also a long system description; only the button closes
// the box.
TEST(AboutBox, TextsAreWholeAndOnlyTheButtonCloses)
{
    TfmAbout box;
    box.OS->setText(QStringLiteral("Debian GNU/Linux 12 (bookworm) 6.1.0-28-amd64 (Build 1: #1 SMP PREEMPT_DYNAMIC "
                                   "Debian 6.1.119-1 x86_64)"));
    // The description was changed after the constructor had laid out the box, so the box has to be
    // fitted to its contents again.
    box.fitContents();
    box.show();
    QApplication::processEvents();
    for (QLabel* label : {box.lbAppName, box.OS, box.lbYears, box.lbAbout, box.PhysMem, box.lbMemAvailable}) {
        const QRect inside = box.rect();
        // A label may sit inside a panel, so its position is converted to the coordinates of the
        // box before it is compared with the box's edges.
        EXPECT_TRUE(inside.contains(QRect(label->mapTo(&box, QPoint(0, 0)), label->size())))
            << label->text().toStdString();
        // A wrapped label gets taller as its text grows, so its height is asked for at the present
        // width. A label of one line is measured by its size hint, and its text width is checked
        // separately below.
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_LE(needed, label->height()) << label->text().toStdString();
        if (!label->wordWrap()) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                << label->text().toStdString();
        }
    }
    // QDialog normally answers Escape with reject and close() with a close event; the box has to
    // stay open through both.
    QTest::keyClick(&box, Qt::Key_Escape);
    box.close();
    QApplication::processEvents();
    EXPECT_TRUE(box.isVisible());
    QTest::mouseClick(box.BtnOk, Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

// Captions are exactly what each window sets: the toolkit appends a display name, when
// one is set, to every caption.
TEST(ApplicationIdentity, LeavesCaptionsAsTheWindowsSetThem)
{
    setApplicationIdentity();
    // Qt returns the application name when no display name is set. Equal names therefore mean that
    // there is no separate one to append to captions.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(messageTitle(), applicationTitle());
    setMessageTitle(QString());
}

TEST(SystemFacts, FormatsAsTheAboutBoxShowsThem)
{
    // The upper 16 bits give the first four hexadecimal digits and the lower 16 the last four; the
    // zero below shows that leading zeros are kept.
    EXPECT_EQ(formatVolumeSerial(0x1A2B3C4D), QStringLiteral("Serial No : 1A2B-3C4D"));
    EXPECT_EQ(formatVolumeSerial(0), QStringLiteral("Serial No : 0000-0000"));
    // The number is already in kilobytes: it is grouped by thousands but not converted.
    EXPECT_EQ(formatKilobytes(24576000), QStringLiteral("24,576,000 KB"));
    EXPECT_EQ(formatKilobytes(512), QStringLiteral("512 KB"));
    EXPECT_TRUE(osVersionText().contains(QStringLiteral("(Build ")));
    // The address depends on the machine, so only its form is checked: either none, or four parts
    // with three dots between them.
    const QString ip = GetLocalIPAddress();
    EXPECT_TRUE(ip.isEmpty() || ip.count(QLatin1Char('.')) == 3) << ip.toStdString();
}

// ------------------------------------------------------------------------------------------
// Login and lookup lists on a real company

namespace {

struct CompanyFixture : ::testing::Test {
    QTemporaryDir config;
    // config is declared first because its path is needed here. With the configuration folder
    // redirected, the settings of the user who runs the tests are neither read nor changed.
    EnvGuard home{"XDG_CONFIG_HOME", config.path().toUtf8()};
    MessageRecorder messages;
    gpc::test::CompanyBuilder company;

    void addLookups()
    {
        company.group(QStringLiteral("FRUIT")).group(QStringLiteral("OLD"), QStringLiteral("Old"), false);
        company.category(QStringLiteral("CAT1"));
        company.priceTag(QStringLiteral("RETAIL"));
        company.tax(QStringLiteral("SR")).tax(QStringLiteral("XX"), QStringLiteral("Gone"), false);
        company.customer(QStringLiteral("C1")).customer(QStringLiteral("C2"), QStringLiteral("Idle"), QLatin1Char('I'));
        company.customer(QStringLiteral("C3"), QStringLiteral("Stopped"), QLatin1Char('S'));
        company.supplier(QStringLiteral("S1"))
            .supplier(QStringLiteral("S2"), QStringLiteral("Stopped"), QLatin1Char('S'));
    }
};

} // namespace

TEST_F(CompanyFixture, CaptionAfterLoginShowsTheCompany)
{
    struct Case {
        const char* name;
        std::function<void(gpc::test::CompanyBuilder&)> shape;
        const char* caption;
    };
    // In the last case the first profile query fails, and the caption has to be filled from the
    // older table.
    const Case cases[] = {
        {"profile", [](auto& c) { c.profile(QStringLiteral("ACME"), QStringLiteral("HQ")); },
         "Corlex Accounting Globle Price Change V5 - ACME [Remark: HQ]"},
        {"no remark", [](auto& c) { c.profile(QStringLiteral("ACME")); },
         "Corlex Accounting Globle Price Change V5 - ACME [Remark: ]"},
        {"older PROFILE table only",
         [](auto& c) { c.profile(QStringLiteral("OLD CO"), QStringLiteral("Branch")).legacyProfile(); },
         "Corlex Accounting Globle Price Change V5 - OLD CO [Remark: Branch]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case shapes a builder of its own, so the profile of one cannot leak into the next;
        // the fixture's company is not used here.
        auto builder = std::make_unique<gpc::test::CompanyBuilder>();
        c.shape(*builder);
        // Declared before the window, which logs in while it is constructed, and therefore also
        // destroyed after it.
        gpc::test::ScopedBizApp server(builder->build());
        messages.clear();
        TfmMain main;
        EXPECT_EQ(main.windowTitle(), QString::fromLatin1(c.caption));
        EXPECT_TRUE(messages.information.isEmpty()); // the first profile query's failure is not reported
        EXPECT_FALSE(main.lBuildNo.isEmpty());
    }
}

TEST_F(CompanyFixture, NobodyLoggedInLeavesTheDesignCaptionWithoutAMessage)
{
    company.profile(QStringLiteral("ACME")).loggedIn(false);
    gpc::test::ScopedBizApp server(company.build());
    TfmMain main;
    EXPECT_EQ(main.windowTitle(), QStringLiteral("fmMain"));
    // A server that answers but has no user logged in is passed over in silence, unlike one that
    // cannot be started, which brings up the login notice.
    EXPECT_TRUE(messages.information.isEmpty());
    EXPECT_TRUE(main.lBuildNo.isEmpty());
}

TEST_F(CompanyFixture, AServerThatCannotStartAsksForALogin)
{
    refserver::registerInProcessBackend();
    // The folder in this path does not exist, so the database cannot be opened and the login fails
    // while the window is constructed.
    EnvGuard broken("CORLEX_BIZAPP", "sqlite:/nonexistent/company.db");
    TfmMain main;
    EXPECT_EQ(main.windowTitle(), QStringLiteral("fmMain"));
    EXPECT_EQ(messages.information, QStringList{"Please Login Corlex Accounting..."});
}

// --help and --version answer before the application starts, so without any display (man
// pages are made from them at build time); a bad argument still ends with status 2.
TEST(DesktopProgram, CommandLineAnswersBeforeTheApplicationStarts)
{
    struct Case {
        const char* name;
        QStringList args;
        const char* platform; // nullptr: none set, and no display either
        int status;
        const char* outStart;
        const char* errSays; // Qt may say something of its own before
    };
    const Case cases[] = {
        {"help", {"--help"}, nullptr, 0, "Usage: corlex-price-change [--open", ""},
        {"version", {"--version"}, nullptr, 0, "corlex-price-change ", ""},
        {"help after Qt's own options", {"-platform", "offscreen", "--help"}, nullptr, 0, "Usage: ", ""},
        {"help wins over a bad option", {"--bogus", "--help"}, nullptr, 0, "Usage: ", ""},
        {"an unknown option",
         {"--bogus"},
         "offscreen",
         2,
         "",
         "corlex-price-change: unknown or incomplete option '--bogus'\nUsage: "},
        {"an incomplete option",
         {"--open"},
         "offscreen",
         2,
         "",
         "corlex-price-change: unknown or incomplete option '--open'\nUsage: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variables are removed from the copy handed to the child process, so a case without a
        // platform really has nothing to draw on, even when the tests run on a desktop.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        if (c.platform)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(CORLEX_PRICE_CHANGE_EXE), c.args);
        // Waits without a time limit, so a slow machine does not turn into a failed test.
        ASSERT_TRUE(program.waitForFinished(-1));
        const std::string out = program.readAllStandardOutput().toStdString();
        const std::string err = program.readAllStandardError().toStdString();
        // A crash can leave an exit code as well, so the way the program ended is checked apart
        // from the code.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.status) << err;
        // rfind with position 0 can match only at the very start, which makes this a "starts with"
        // test. An empty outStart matches every output, so that case is checked separately below.
        EXPECT_EQ(out.rfind(c.outStart, 0), 0u) << out;
        if (c.outStart[0] == '\0') {
            EXPECT_EQ(out, "");
        }
        // An empty errSays demands that nothing was written to standard error. Otherwise the text
        // may stand anywhere in it, after lines that Qt wrote itself.
        if (c.errSays[0] == '\0') {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_NE(err.find(c.errSays), std::string::npos) << err;
        }
    }
}

// Without a display nobody can answer a message box: the real program, started off
// screen, says every start-up error on standard error and ends with status 1.
TEST_F(CompanyFixture, WithoutADisplayStartUpErrorsEndTheProgram)
{
    company.profile(QStringLiteral("ACME"));
    const QString path = company.build();
    QTemporaryDir work;
    const QString corrupt = work.filePath(QStringLiteral("corrupt"));
    ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("corrupt/Common")));
    QFile options(corrupt + QStringLiteral("/Common/CorlexGlbPriceChangeOptions"));
    ASSERT_TRUE(options.open(QIODevice::WriteOnly));
    // The text is 40 bytes long and breaks off inside a start tag, so the reader stops at its last
    // byte, offset 39 counted from 0. A change to this text moves the number in the expected
    // message.
    options.write("<DATAPACKET Version=\"2.0\"><METADATA><FIE");
    options.close();
    struct Case {
        const char* name;
        QString company;
        QString folder;
        QStringList args;
        int status;
        QString says;
    };
    const QString missing = work.filePath(QStringLiteral("missing.db"));
    const Case cases[] = {
        {"a company that does not exist",
         missing,
         work.path(),
         {},
         1,
         QStringLiteral("the accounting server \"Corlex.BizApp\" could not be reached: The company database %1 does "
                        "not exist")
             .arg(missing)},
        {"an options file that cannot be read",
         path,
         corrupt,
         {QStringLiteral("--open"), QStringLiteral("stock-item")},
         1,
         QStringLiteral("Invalid data packet: Error parsing start element tag at byte 39 (file "
                        "\"Common/CorlexGlbPriceChangeOptions\")")},
        {"a good start", path, work.path(), {QStringLiteral("--open"), QStringLiteral("stock-item")}, 0, QString()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own picture file, so one left by an earlier case cannot be taken for
        // this one's.
        const QString shot = work.filePath(QStringLiteral("shot-%1.png").arg(++n));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("CORLEX_BIZAPP"), QStringLiteral("sqlite:") + c.company);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        program.setProcessEnvironment(env);
        // The options file is found relative to the working folder, so this alone decides whether
        // the program meets the damaged file.
        program.setWorkingDirectory(c.folder);
        program.start(QStringLiteral(CORLEX_PRICE_CHANGE_EXE),
                      c.args + QStringList{QStringLiteral("--screenshot"), shot});
        ASSERT_TRUE(program.waitForFinished(-1));
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(program.exitCode(), c.status) << err.toStdString();
        // The picture is written only after a good start, so its absence shows that a failed start
        // ended before that point.
        EXPECT_EQ(QFile::exists(shot), c.status == 0);
        // The good start has no expected text, and its standard error is not examined.
        if (!c.says.isEmpty()) {
            EXPECT_TRUE(err.contains(QStringLiteral("corlex-price-change: ") + c.says)) << err.toStdString();
        }
    }
}

TEST_F(CompanyFixture, LookupListsReloadAndAFailingQueryKeepsTheLaterListsOld)
{
    addLookups();
    const QString path = company.build();
    gpc::test::ScopedBizApp server(path);
    TdmSQL lookups;
    EXPECT_FALSE(lookups.cdsStockGroup.active()); // empty until the first load
    lookups.GetData();
    // From here on each list holds only its active entries: OLD, C2, C3, S2 and XX were added to
    // the company but must not appear.
    EXPECT_EQ(gpc::test::columnTexts(lookups.cdsStockGroup, "Code"), QStringList{"FRUIT"});
    EXPECT_EQ(gpc::test::columnTexts(lookups.cdsCategory, "Code"), QStringList{"CAT1"});
    EXPECT_EQ(gpc::test::columnTexts(lookups.cdsPriceTag, "Code"), QStringList{"RETAIL"});
    EXPECT_EQ(gpc::test::columnTexts(lookups.cdsCustomer, "Code"), QStringList{"C1"});
    EXPECT_EQ(gpc::test::columnTexts(lookups.cdsSupplier, "Code"), QStringList{"S1"});
    EXPECT_EQ(gpc::test::columnTexts(lookups.cdsTax, "Code"), QStringList{"SR"});
    EXPECT_EQ(lookups.cdsCustomer.fieldNames(), (QStringList{"Code", "CompanyName", "CurrencyCode"}));

    {
        // A second connection changes the company behind the server's back. The enclosing braces
        // close it before the lists are loaded again.
        refserver::Connection admin(path, refserver::Connection::Mode::ReadWrite);
        // The new group and the customer made active serve as markers: they show up only in lists
        // that were really loaded a second time.
        admin.exec("INSERT INTO ST_GROUP (Code, Description, IsActive) VALUES ('VEG', 'Vegetables', 'T')");
        admin.exec("UPDATE AR_Customer SET Status = 'A' WHERE Code = 'C2'");
        admin.exec("ALTER TABLE TAX RENAME TO TAX_GONE"); // the tax query now fails
    }
    // The lists are loaded one after the other and the error ends the run at the tax list. Groups
    // and customers, loaded before it, show the new rows, while the tax list keeps its old ones
    // and is not left empty.
    EXPECT_THROW(lookups.GetData(), AutomationError);
    EXPECT_EQ(gpc::test::columnTexts(lookups.cdsStockGroup, "Code"), (QStringList{"FRUIT", "VEG"}));
    EXPECT_EQ(gpc::test::columnTexts(lookups.cdsCustomer, "Code"), (QStringList{"C1", "C2"}));
    EXPECT_EQ(gpc::test::columnTexts(lookups.cdsTax, "Code"), QStringList{"SR"}); // as before
}
