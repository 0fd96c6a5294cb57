/*
 * Runs the main window: an MDI area for the child windows, with menus, a status bar and a blinking
 * warning around it. Menu commands go to factories registered per window kind, or to whichever
 * child window is active when the command is chosen. Child windows enter through showChild, while
 * the list behind the Window menu is kept separately by addWindowListEntry and
 * removeWindowListEntry. CheckLogin connects to the accounting server and sets the caption from
 * the company profile. Closing the main window first asks each child to close and is called off if
 * one stays visible.
 */
#include "app/main_window.h"

#include "app/help_window.h"

#include "app/about_box.h"
#include "app/app_icon.h"
#include "app/app_title.h"
#include "app/keyboard_locks.h"
#include "app/program_files.h"
#include "options/file/options_file.h"
#include "options/window/options_window.h"
#include "platform/dataset/datapacket.h"
#include "platform/dataset/dataset.h"
#include "platform/services/clock.h"
#include "platform/versioninfo/version_info.h"
#include "platform/widgets/focus_navigation.h"
#include "platform/widgets/user_messages.h"
#include "pricechange/item/window/item_window.h"
#include "server/ole.h"
#include "util/filtered_data.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace gpc {

namespace {

// The one main window that fmMain() returns. A QPointer turns null by itself when the window is
// destroyed.
QPointer<TfmMain> g_main;

// A sub-window whose maximise command makes it fill the MDI area as a normal window, so
// that the main window keeps its own caption and menus.
class FittingSubWindow : public QMdiSubWindow {
public:
    // With fill false the sub-window keeps the ordinary maximise behaviour of QMdiSubWindow.
    explicit FittingSubWindow(bool fill) : m_fill(fill) {}

protected:
    void changeEvent(QEvent* event) override
    {
        QMdiSubWindow::changeEvent(event);
        // Only a change that leaves the window maximised goes further. The state change made below
        // clears that flag, so the event it causes stops here and does not loop.
        if (!m_fill || event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMaximized))
            return;
        QMdiArea* area = mdiArea();
        if (!area)
            return;
        // Waits for the next turn of the event loop, so the state is not changed again while this
        // change is still being handled. With the sub-window as context, the call is dropped if
        // the window is deleted first.
        QTimer::singleShot(0, this, [this, area] {
            setWindowState(windowState() & ~Qt::WindowMaximized);
            const QRect target = area->viewport()->rect();
            if (geometry() != target)
                setGeometry(target);
        });
    }

private:
    bool m_fill;
};

void fitStatusItem(QLabel* label);

QLabel* statusItem(QWidget* parent, const QString& text, const QString& hint)
{
    auto* label = new QLabel(text, parent);
    label->setToolTip(hint);
    label->setStatusTip(hint);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    fitStatusItem(label);
    return label;
}

// Room between a panel's text and its frame: the label's own size leaves none.
void fitStatusItem(QLabel* label)
{
    // A text 40 pixels wide in a frame 1 pixel thick gets 40 + 2 + 16 = 58 pixels. The width is
    // worked out from the text of the moment, so call this again after setting a new text.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->frameWidth() + 16);
}

} // namespace

TfmMain* fmMain()
{
    // Null before a main window is constructed and after it is gone, so callers have to allow for
    // that.
    return g_main;
}

// The order matters: the MDI area must exist before buildMenus, which ends by counting its
// sub-windows, and before buildNotices, which places its panel on the area's viewport. FormCreate
// comes last because CheckLogin uses the timer, the About action, the status label and the warning
// label.
TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent)
{
    g_main = this;
    setWindowListHost(this);
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("fmMain"));
    setWindowIcon(applicationIcon());
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setBackground(QColor(0x5d, 0x6d, 0x7e));
    setCentralWidget(m_mdi);
    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TfmMain::Timer1Timer);
    buildMenus();
    buildStatusBar();
    buildNotices();
    new EnterKeyNavigator(this);
    // The event dispatcher signals this just before it waits for events, so the CAPS and NUM
    // panels are refreshed after activity without a polling timer. updateKeyboardLocks limits how
    // often the state is really read.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TfmMain::updateKeyboardLocks);
    FormCreate();
}

TfmMain::~TfmMain()
{
    // Children leave the window list as they go; nothing may reach a half-destroyed list.
    const auto subs = m_mdi->subWindowList();
    for (QMdiSubWindow* sub : subs)
        delete sub;
    // Both registrations are withdrawn only if they still point here, so a main window created
    // later keeps its own.
    if (g_main == this)
        g_main = nullptr;
    if (windowListHost() == this)
        setWindowListHost(nullptr);
}

void TfmMain::FormCreate()
{
    actAbout->setText(QStringLiteral("&About %1...").arg(applicationTitle()));
    edApplicationMessage->setText(applicationTitle());
    dxbs_Version->setText(GetVersionString(QCoreApplication::applicationFilePath()));
    // The panel was created with an empty text, so its minimum width has to be worked out again
    // now that the version is known.
    fitStatusItem(dxbs_Version);
    CheckLogin();
}

// ------------------------------------------------------------------------------------------
// Menus and status bar

void TfmMain::buildMenus()
{
    // Creates an action owned by the main window. The slot parameter is generic, so a member
    // function or a lambda will do; with the window as receiver, the connection ends when the
    // window does.
    auto action = [this](const QString& text, const QString& hint, auto slot) {
        auto* a = new QAction(text, this);
        a->setStatusTip(hint);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    actPostingHistory = action(QStringLiteral("Posting History..."), QStringLiteral("Posting History"),
                               [this] { runGuarded([this] { openWindow(WindowKind::PostingHistory); }); });
    actPostingHistory->setEnabled(false); // until a window factory is registered
    actCloseAll = action(QStringLiteral("&Close All..."), QStringLiteral("Close All..."), &TfmMain::CloseAll);
    actExit = action(QStringLiteral("E&xit..."), QStringLiteral("Exit or Quits the application..."), &QWidget::close);
    actImportPriceList = action(QStringLiteral("&Import Price List..."), QStringLiteral("Import Price List"), [this] {
        // The price list goes to the items of the by-item window the user is in.
        QMdiSubWindow* active = m_mdi->activeSubWindow();
        auto* window = active ? qobject_cast<TfmSTItem*>(active->widget()) : nullptr;
        // The cast gives null when another kind of window is active. The import button's enabled
        // state then decides whether the window can take a price list, so menu and button follow
        // the same condition.
        if (!window || !window->btnImport->isEnabled()) {
            userMessages().information(QStringLiteral("Open Maintain Stock Item... and list the items first: "
                                                      "a price list goes to the items listed there."));
            return;
        }
        window->btnImportClick();
    });
    file->addAction(actImportPriceList);
    // Run settings go to and from the price-change window the user is in.
    auto inPriceWindow = [this](const std::function<void(PriceChangeWindow&)>& act) {
        // The active window is looked up when the command is chosen, not when the menu is built.
        // Any window derived from PriceChangeWindow qualifies; otherwise the user gets a message
        // and the act is not run.
        QMdiSubWindow* active = m_mdi->activeSubWindow();
        auto* window = active ? qobject_cast<PriceChangeWindow*>(active->widget()) : nullptr;
        if (!window) {
            userMessages().information(QStringLiteral("Open Maintain Stock Item... or Maintain Stock Itemn - By "
                                                      "Company... first: run settings are its Steps 1 to 3."));
            return;
        }
        act(*window);
    };
    // The helper is captured by value, since it is a local of buildMenus that no longer exists
    // when the command is chosen.
    actSaveRunSettings = action(QStringLiteral("&Save Run Settings..."), QStringLiteral("Save Run Settings"),
                                [inPriceWindow] { inPriceWindow([](PriceChangeWindow& w) { w.saveRunSettings(); }); });
    actOpenRunSettings = action(QStringLiteral("&Open Run Settings..."), QStringLiteral("Open Run Settings"),
                                [inPriceWindow] { inPriceWindow([](PriceChangeWindow& w) { w.openRunSettings(); }); });
    file->addAction(actOpenRunSettings);
    file->addAction(actSaveRunSettings);
    mnuRecentRunSettings = file->addMenu(QStringLiteral("&Recent Run Settings"));
    connect(mnuRecentRunSettings, &QMenu::aboutToShow, this, [this, inPriceWindow] {
        // The menu is rebuilt each time it opens, so it follows the current list. Clearing also
        // deletes the old entries, which the menu owns, together with their connections.
        mnuRecentRunSettings->clear();
        const QStringList recent = PriceChangeWindow::recentRunSettings();
        for (int i = 0; i < recent.size(); ++i) {
            const QString path = recent[i];
            QString shown = path;
            shown.replace(u'&', QStringLiteral("&&")); // a file's "&" is no Alt letter
            // The number becomes the Alt key: the second file, "/a/R&D.ini", is entered as "&2
            // /a/R&&D.ini". The path is filled in last, so a "%1" inside a file name is not taken
            // for a placeholder.
            QAction* a = mnuRecentRunSettings->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
            // The connection keeps the unaltered path, because the displayed text has its
            // ampersands doubled and would not open the file.
            connect(a, &QAction::triggered, this, [path, inPriceWindow] {
                inPriceWindow([path](PriceChangeWindow& w) { w.openRunSettings(path); });
            });
        }
        if (recent.isEmpty())
            mnuRecentRunSettings->addAction(QStringLiteral("(none)"))->setEnabled(false);
    });
    file->addSeparator();
    file->addAction(actPostingHistory);
    file->addSeparator();
    file->addAction(actCloseAll);
    file->addSeparator();
    file->addAction(actExit);

    actPriceCalculator = action(QStringLiteral("Price &Calculator..."), QStringLiteral("Price Calculator"),
                                [this] { runGuarded([this] { openWindow(WindowKind::PriceCalculator); }); });
    actStockItem = action(QStringLiteral("Maintain Stock Item..."), QStringLiteral("Maintain Stock Item"),
                          [this] { runGuarded([this] { openWindow(WindowKind::StockItem); }); });
    actStockItemByCompany = action(QStringLiteral("Maintain Stock Item - By Company..."),
                                   QStringLiteral("Maintain Stock Item - By Company"),
                                   [this] { runGuarded([this] { openWindow(WindowKind::StockItemByCompany); }); });
    bar->addAction(actPriceCalculator);
    bar->addAction(actStockItem);
    bar->addAction(actStockItemByCompany);
    for (QAction* a : {actPriceCalculator, actStockItem, actStockItemByCompany})
        a->setEnabled(false); // until a window factory is registered

    mnuTools = bar->addMenu(QStringLiteral("&Tools"));
    actOptions = action(QStringLiteral("Options..."), QStringLiteral("Options"),
                        [this] { runGuarded([this] { ShowOptionsEditor(OptionsFileName(), this); }); });
    mnuTools->addAction(actOptions);

    QMenu* window = bar->addMenu(QStringLiteral("&Window"));
    actArrange = action(QStringLiteral("&Arrange"), QString(), &TfmMain::arrangeIcons);
    actCascade = action(QStringLiteral("&Cascade"), QStringLiteral("Cascade"), [this] { m_mdi->cascadeSubWindows(); });
    actMinimizeAll = action(QStringLiteral("&Minimize All"), QStringLiteral("Minimize All"), [this] {
        for (QMdiSubWindow* s : m_mdi->subWindowList())
            s->showMinimized();
    });
    actTileHorizontal =
        action(QStringLiteral("Tile &Horizontally"), QStringLiteral("Tile Horizontal"), [this] { tile(true); });
    actTileVertical =
        action(QStringLiteral("&Tile Vertically"), QStringLiteral("Tile Vertical"), [this] { tile(false); });
    for (QAction* a : {actArrange, actCascade, actMinimizeAll, actTileHorizontal, actTileVertical})
        window->addAction(a);
    window->addSeparator();
    dxBarListWindows = window->addMenu(QStringLiteral("List of Windows"));
    dxBarListWindows->setObjectName(QStringLiteral("dxBarListWindows"));
    // Filled on opening, so that the captions and the tick for the active window are those of the
    // moment.
    connect(dxBarListWindows, &QMenu::aboutToShow, this, &TfmMain::fillWindowListMenu);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    actUserGuide = action(QStringLiteral("Get User Guide..."), QStringLiteral("Get User Guide"),
                          [this] { runGuarded([this] { showUserGuide(); }); });
    actAbout = action(QStringLiteral("&About..."), QString(),
                      [this] { runGuarded([this] { ShowAboutBox(QStringLiteral("Common/History.rtf"), this); }); });
    help->addAction(actUserGuide);
    help->addSeparator();
    help->addAction(actAbout);

    // There are no sub-windows yet, so this starts the arranging commands disabled.
    updateWindowCommands();
}

void TfmMain::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    edApplicationMessage = new QLabel(this);
    edApplicationMessage->setObjectName(QStringLiteral("edApplicationMessage"));
    // 250 pixels, or the title's width where the desktop font is larger than the one the
    // layout was drawn for: the title must not be cut.
    edApplicationMessage->setFixedWidth(
        std::max(250, edApplicationMessage->fontMetrics().horizontalAdvance(applicationTitle()) + 12));
    edApplicationMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    edApplicationMessage->setContentsMargins(4, 0, 4, 0);
    bar->addWidget(edApplicationMessage);

    auto* dateBox = new QWidget(this);
    auto* dateLayout = new QHBoxLayout(dateBox);
    dateLayout->setContentsMargins(6, 0, 6, 0);
    dateLayout->setSpacing(4);
    auto* dateCaption = new QLabel(QStringLiteral("Working Date :"), dateBox);
    dxbdcWoringDate = new QDateEdit(dateBox);
    dxbdcWoringDate->setObjectName(QStringLiteral("dxbdcWoringDate"));
    dxbdcWoringDate->setCalendarPopup(true);
    dxbdcWoringDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // The date is set before the signal is connected, so this first value does not reach the
    // change handler; CheckLogin gives lWorkingDate its starting value.
    dxbdcWoringDate->setDate(currentDateTime().date());
    dxbdcWoringDate->setToolTip(QStringLiteral("Working Date"));
    dxbdcWoringDate->setStatusTip(QStringLiteral("Working Date"));
    connect(dxbdcWoringDate, &QDateEdit::dateChanged, this, &TfmMain::dxbdcWoringDateChange);
    dateLayout->addWidget(dateCaption);
    dateLayout->addWidget(dxbdcWoringDate);
    bar->addWidget(dateBox);
    bar->addWidget(new QWidget(this), 1); // the free space sits between the groups

    dxbs_CapsLock = statusItem(this, QStringLiteral("CAPS"), QStringLiteral("CAPS"));
    dxbs_CapsLock->setObjectName(QStringLiteral("dxbs_CapsLock"));
    dxbs_NumLock = statusItem(this, QStringLiteral("NUM"), QStringLiteral("NUM"));
    dxbs_NumLock->setObjectName(QStringLiteral("dxbs_NumLock"));
    dxbs_Version = statusItem(this, QString(), QStringLiteral("Application Version"));
    dxbs_Version->setObjectName(QStringLiteral("dxbs_Version"));
    for (QLabel* l : {dxbs_CapsLock, dxbs_NumLock, dxbs_Version})
        bar->addPermanentWidget(l);
    // Zero means "never checked" and lets the first call below read the keys without the waiting
    // time.
    m_lastLockCheck = 0;
    updateKeyboardLocks();
}

void TfmMain::buildNotices()
{
    // The panel is a plain child of the viewport rather than a sub-window, so tiling, cascading,
    // closing and counting sub-windows leave it alone.
    m_notices = new QWidget(m_mdi->viewport());
    m_notices->setObjectName(QStringLiteral("notices"));
    // Clicks on the panel pass through to the area behind it.
    m_notices->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A quiet panel behind the notices keeps them readable over the desktop colour.
    m_notices->setAttribute(Qt::WA_StyledBackground);
    m_notices->setStyleSheet(QStringLiteral("#notices { background: rgba(20, 30, 40, 70); border-radius: 14px; }"));
    auto* layout = new QVBoxLayout(m_notices);
    layout->setContentsMargins(28, 22, 28, 22);
    layout->setSpacing(14);
    auto notice = [this](const QString& text) {
        auto* l = new QLabel(text, m_notices);
        QFont f = l->font();
        f.setPixelSize(16);
        l->setFont(f);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("color: #f4f6f7;"));
        return l;
    };
    layout->addWidget(notice(QStringLiteral("This Program is to Globle Change the Stock Item Price and Cost")));
    lbWarning = notice(QStringLiteral("!!! WARNING !!!"));
    lbWarning->setObjectName(QStringLiteral("lbWarning"));
    QFont bold = lbWarning->font();
    bold.setBold(true);
    lbWarning->setFont(bold);
    lbWarning->setStyleSheet(QStringLiteral("color: #ff3b30;"));
    // Hidden during a blink, the warning keeps its place so the others do not jump.
    QSizePolicy keep = lbWarning->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    lbWarning->setSizePolicy(keep);
    layout->addWidget(lbWarning);
    layout->addWidget(notice(QStringLiteral("Please Backup Before Run this Application")));
    // The viewport's resizing does not arrive at this window as an event of its own, so a filter
    // is needed for placeNotices to centre the panel again.
    m_mdi->viewport()->installEventFilter(this);
    // Puts the panel at the bottom of the stack, so that child windows cover it.
    m_notices->lower();
}

bool TfmMain::event(QEvent* e)
{
    // Hints are shown in the title's own label, and an empty hint brings the title back. Returning
    // true keeps QMainWindow from showing a temporary status-bar message, which would hide the
    // widgets on the left.
    if (e->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(e)->tip();
        edApplicationMessage->setText(tip.isEmpty() ? applicationTitle() : tip);
        return true;
    }
    return QMainWindow::event(e);
}

bool TfmMain::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_mdi->viewport() && e->type() == QEvent::Resize)
        placeNotices();
    // The resize is only observed, not consumed, so the viewport still handles it itself.
    return QMainWindow::eventFilter(watched, e);
}

void TfmMain::placeNotices()
{
    const QRect area = m_mdi->viewport()->rect();
    // Leaves 20 pixels on each side, within limits of 200 and 640: a viewport 500 wide gives 460,
    // one of 1200 gives 640, and one of 220 gives 200 instead of 180.
    const int w = std::max(200, std::min(area.width() - 40, 640));
    // The notices wrap, so their height has to be asked for at the chosen width.
    const int h = m_notices->layout()->hasHeightForWidth() ? m_notices->layout()->totalHeightForWidth(w)
                                                           : m_notices->sizeHint().height();
    m_notices->setGeometry(area.center().x() - w / 2, area.center().y() - h / 2, w, h);
}

void TfmMain::updateKeyboardLocks()
{
    // Idle moments come in bursts: ask the key state at most every 100 ms, and once more
    // after a skipped moment so that the last change is always shown.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // With the last read at 1000 ms, a call at 1030 sets a timer for the remaining 70 ms, and one
    // at 1060 finds it pending and does nothing. The timer's call at 1100 is no longer too early
    // and reads the keys.
    if (m_lastLockCheck != 0 && now - m_lastLockCheck < 100) {
        if (!m_lockCheckPending) {
            m_lockCheckPending = true;
            QTimer::singleShot(int(100 - (now - m_lastLockCheck)), this, [this] {
                // Cleared before the call, so that a timer that fires slightly early can set
                // another one.
                m_lockCheckPending = false;
                updateKeyboardLocks();
            });
        }
        return;
    }
    m_lastLockCheck = now;
    const KeyboardLocks locks = readKeyboardLocks();
    // An enabled label means the lock is on. A greyed one means it is off or that its state cannot
    // be told.
    dxbs_CapsLock->setEnabled(locks.known && locks.capsLock);
    dxbs_NumLock->setEnabled(locks.known && locks.numLock);
}

// ------------------------------------------------------------------------------------------
// Session

void TfmMain::CheckLogin()
{
    DataSet cdsProfile;
    lWorkingDate = currentDateTime().date();
    // Counted in timer ticks of 500 ms, so the warning blinks for about 30 seconds; Timer1Timer
    // stops it on tick 61.
    lTime = 60;
    m_ticks = 0;
    lbWarning->setVisible(true);
    Timer1->start();
    actAbout->setText(QStringLiteral("&About %1...").arg(applicationTitle()));
    edApplicationMessage->setText(applicationTitle());
    m_loginError.clear();
    try {
        BizApp = CreateOleObject(QStringLiteral("Corlex.BizApp"));
        // Being connected but not logged in ends the method quietly: no message appears and the
        // caption stays as it was. The message below is for calls that raise.
        if (!BizApp.get(QStringLiteral("IsLogin")).toBool())
            return;
        const Variant db = BizApp.get(QStringLiteral("DBManager"));
        // PROFILE is tried when running the first query or loading its packet raises. If the
        // second attempt raises too, the exception goes on to the outer handler.
        try {
            loadFromPacket(cdsProfile,
                           db.call(QStringLiteral("Execute"), {QStringLiteral("SELECT * FROM SY_PROFILE")}).toBytes());
        } catch (const std::exception&) {
            loadFromPacket(cdsProfile,
                           db.call(QStringLiteral("Execute"), {QStringLiteral("SELECT * FROM PROFILE")}).toBytes());
        }
        cdsProfile.first();
        const QString company = cdsProfile.fieldByName(QStringLiteral("CompanyName"))->asString();
        const QString remark = cdsProfile.fieldByName(QStringLiteral("Remark"))->asString();
        setWindowTitle(applicationTitle() + QStringLiteral(" - ") + company + QStringLiteral(" [Remark: ") + remark +
                       QLatin1Char(']'));
        cdsProfile.close();
        lBuildNo = BizApp.get(QStringLiteral("BuildNo"));
    } catch (const std::exception& e) {
        // Keeps the actual cause, since the message to the user only asks for a login.
        m_loginError = QString::fromUtf8(e.what());
        userMessages().information(QStringLiteral("Please Login Corlex Accounting..."));
    }
}

void TfmMain::dxbdcWoringDateChange()
{
    // The displayed text is read back in its own format, so 05/03/2024 is 5 March. A text that is
    // no valid date leaves the previous working date in force.
    const QDate parsed = QDate::fromString(dxbdcWoringDate->text(), dxbdcWoringDate->displayFormat());
    if (parsed.isValid())
        lWorkingDate = parsed;
}

QString TfmMain::GetFilteredData(const QString& value)
{
    // The namespace has to be written out: without it the name would find this member again, and
    // the call would recurse without end.
    return gpc::GetFilteredData(value);
}

void TfmMain::Timer1Timer()
{
    ++m_ticks;
    // Blinking ends with the warning showing, whichever half of the blink the last tick left it
    // in.
    if (m_ticks > lTime) {
        Timer1->stop();
        lbWarning->setVisible(true);
    } else {
        // isHidden() tells whether the label itself was hidden. isVisible() is also false while
        // the main window is not shown, and would upset the alternation.
        lbWarning->setVisible(lbWarning->isHidden());
    }
}

// ------------------------------------------------------------------------------------------
// Child windows

void TfmMain::setWindowFactory(WindowKind kind, std::function<QWidget*(TfmMain*)> factory)
{
    m_factories[int(kind)] = std::move(factory);
    // The array is indexed by the numeric value of the kind, so its order must match the
    // enumerators of WindowKind, and a new kind needs its place here. Registering an empty
    // function disables the command again.
    QAction* actions[] = {actPriceCalculator, actStockItem, actStockItemByCompany, actPostingHistory};
    actions[int(kind)]->setEnabled(bool(m_factories[int(kind)]));
}

QWidget* TfmMain::openWindow(WindowKind kind)
{
    const auto& factory = m_factories[int(kind)];
    // Null when no factory is registered for the kind.
    return factory ? factory(this) : nullptr;
}

QMdiSubWindow* TfmMain::showChild(QWidget* child, bool fillOnMaximize, Placement placement)
{
    // The sub-window takes ownership of the child, and is itself deleted on closing, so closing it
    // frees both. Callers must not keep the returned pointer beyond that.
    auto* sub = new FittingSubWindow(fillOnMaximize);
    sub->setWidget(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(child->windowIcon().isNull() ? applicationIcon() : child->windowIcon());
    m_mdi->addSubWindow(sub);
    if (placement == Placement::FillArea)
        sub->setGeometry(m_mdi->viewport()->rect());
    // The area may still list the sub-window while this signal is sent, so the recount waits for
    // the next turn of the event loop.
    connect(sub, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &TfmMain::updateWindowCommands); });
    sub->show();
    updateWindowCommands();
    return sub;
}

void TfmMain::addWindowListEntry(const QString& caption, QWidget* window)
{
    m_windowList.append({caption, window});
    updateWindowCommands();
}

void TfmMain::removeWindowListEntry(QWidget* window)
{
    for (qsizetype i = 0; i < m_windowList.size(); ++i) {
        // Only the first entry for the window is removed. A window that is not in the list changes
        // nothing.
        if (m_windowList[i].window == window) {
            m_windowList.removeAt(i);
            break;
        }
    }
    updateWindowCommands();
}

void TfmMain::updateWindowCommands()
{
    // Minimised windows count too, so the commands stay available while all of them are minimised.
    const bool any = !m_mdi->subWindowList().isEmpty();
    for (QAction* a : {actArrange, actCascade, actMinimizeAll, actTileHorizontal, actTileVertical})
        a->setEnabled(any);
}

void TfmMain::fillWindowListMenu()
{
    dxBarListWindows->clear();
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    for (qsizetype i = 0; i < m_windowList.size(); ++i) {
        QAction* a = dxBarListWindows->addAction(m_windowList[i].caption);
        a->setCheckable(true);
        a->setChecked(active && m_windowList[i].window && active->widget() == m_windowList[i].window);
        // The index belongs to the list as it was when the menu opened. showWindowListEntry checks
        // its range in case the list has shrunk since.
        connect(a, &QAction::triggered, this, [this, i] { showWindowListEntry(int(i)); });
    }
}

void TfmMain::showWindowListEntry(int index)
{
    if (index < 0 || index >= m_windowList.size() || !m_windowList[index].window)
        return;
    QWidget* window = m_windowList[index].window;
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        if (sub->widget() == window) {
            // A minimised window is restored first, as activating it alone would leave it an icon.
            if (sub->isMinimized())
                sub->showNormal();
            sub->show();
            m_mdi->setActiveSubWindow(sub);
            sub->raise();
            return;
        }
    }
}

void TfmMain::closeEvent(QCloseEvent* e)
{
    // Each child can refuse to close in its own close event, and one that does keeps the whole
    // program open.
    CloseAll();
    const auto subs = m_mdi->subWindowList();
    // Visibility is tested rather than an empty list, because delete-on-close takes effect later:
    // a sub-window that has just closed may still be listed, though hidden.
    if (std::any_of(subs.begin(), subs.end(), [](QMdiSubWindow* s) { return s->isVisible(); })) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}

void TfmMain::CloseAll()
{
    // Works on a copy of the list, newest window first: windows opened as A, B, C are asked in the
    // order C, B, A.
    const auto subs = m_mdi->subWindowList(QMdiArea::CreationOrder);
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        (*it)->close();
}

void TfmMain::arrangeIcons()
{
    // Minimised windows in a row along the bottom of the area.
    const QRect area = m_mdi->viewport()->rect();
    int x = 0;
    // Creation order keeps the icons in the same sequence, whichever window was activated last.
    for (QMdiSubWindow* sub : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isMinimized())
            continue;
        const QSize s = sub->size();
        if (x + s.width() > area.width())
            x = 0;
        sub->move(x, area.height() - s.height());
        x += s.width();
    }
}

void TfmMain::tile(bool horizontally)
{
    QList<QMdiSubWindow*> subs;
    // Stacking order ends with the topmost window, so that one gets the last place: the bottom row
    // or the right-hand column. Minimised windows are left as they are.
    for (QMdiSubWindow* s : m_mdi->subWindowList(QMdiArea::StackingOrder)) {
        if (!s->isMinimized())
            subs.append(s);
    }
    // Also keeps the divisions by n below from dividing by zero.
    if (subs.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    const int n = int(subs.size());
    for (int i = 0; i < n; ++i) {
        // A maximised window has to return to its normal state before it is given its share of the
        // area.
        subs[i]->showNormal();
        if (horizontally) { // one above the other
            const int h = area.height() / n;
            // The last window takes the rounding remainder: 500 pixels for three windows give rows
            // of 166, 166 and 168, so no strip stays free at the bottom.
            subs[i]->setGeometry(0, i * h, area.width(), i == n - 1 ? area.height() - i * h : h);
        } else { // side by side
            const int w = area.width() / n;
            subs[i]->setGeometry(i * w, 0, i == n - 1 ? area.width() - i * w : w, area.height());
        }
    }
}

QUrl TfmMain::userGuideUrl()
{
    const QString file = bizAppConfigFile();
    if (QFileInfo::exists(file)) {
        const QString configured =
            QSettings(file, QSettings::IniFormat).value(QStringLiteral("UserGuideUrl")).toString();
        // A missing or blank setting falls through to the guide installed with the program.
        // Otherwise fromUserInput accepts what a person would type: an absolute path becomes a
        // file address, a bare host name a web address.
        if (!configured.trimmed().isEmpty())
            return QUrl::fromUserInput(configured.trimmed());
    }
    return QUrl::fromLocalFile(programFilePath(QStringLiteral("docs/user-guide.html")));
}

TfmHelp* TfmMain::showUserGuide()
{
    const QUrl url = userGuideUrl();
    // An address on the web needs a browser; the guide shipped as a file is shown here,
    // with or without one.
    if (!url.isLocalFile()) {
        if (!TfmHelp::openInBrowser(url))
            userMessages().information(
                QStringLiteral("No web browser could be started for the user guide at %1").arg(url.toString()));
        // Null tells the caller that no help window was used, whether or not a browser could be
        // started.
        return nullptr;
    }
    // A request while the guide is already open reuses its window; showGuide then loads the start
    // page again and clears the Back history.
    if (!m_help)
        m_help = new TfmHelp(this);
    // Shown first: the pictures are fitted to the page as it is on screen.
    m_help->show();
    m_help->showGuide(url);
    m_help->raise();
    m_help->activateWindow();
    return m_help;
}

} // namespace gpc
