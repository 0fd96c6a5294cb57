#pragma once

#include "platform/widgets/mdi_child.h"
#include "server/variant.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QAction;
class QDateEdit;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;

namespace gpc {

class DataSet;
class TfmHelp;

// The MDI main window: menus, status bar, background notices, the window list, and the
// session login that attaches to the accounting server when the window is created.
class TfmMain : public QMainWindow, public WindowListHost {
    Q_OBJECT
public:
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    // --- session -------------------------------------------------------------------
    Variant BizApp;
    Variant lBuildNo;
    QDate lWorkingDate;
    int lTime = 0;
    // Attaches to the logged-in accounting product and shows the company in the caption.
    void CheckLogin();
    // Why the last CheckLogin could not reach the accounting product (empty when it
    // could, also when nobody is logged in).
    const QString& loginError() const { return m_loginError; }
    void dxbdcWoringDateChange();
    static QString GetFilteredData(const QString& value);

    // --- warning blink -------------------------------------------------------------------
    void Timer1Timer();
    int timerTicks() const { return m_ticks; }
    QTimer* Timer1 = nullptr;
    QLabel* lbWarning = nullptr;

    // --- window list ---------------------------------------------------------------------
    struct WindowListEntry {
        QString caption;
        QPointer<QWidget> window;
    };
    // MDI children add their entry when created and remove it when destroyed.
    void addWindowListEntry(const QString& caption, QWidget* window) override;
    void removeWindowListEntry(QWidget* window) override;
    const QList<WindowListEntry>& windowListEntries() const { return m_windowList; }
    // Shows a child window inside the MDI area; it frees itself when closed.
    // How a child window first takes its place in the area: at its own size where the
    // area puts it, or filling the whole area (the working windows: they use the room).
    enum class Placement { OwnSize, FillArea };
    QMdiSubWindow* showChild(QWidget* child, bool fillOnMaximize = true, Placement placement = Placement::OwnSize);
    QMdiArea* mdiArea() const { return m_mdi; }
    // Shows the window of an entry and brings it to the front.
    void showWindowListEntry(int index);
    void CloseAll();

    // Opens one of the windows of the menu; without a factory the command is disabled.
    enum class WindowKind { PriceCalculator, StockItem, StockItemByCompany, PostingHistory };
    void setWindowFactory(WindowKind kind, std::function<QWidget*(TfmMain*)> factory);
    QWidget* openWindow(WindowKind kind);

    // --- status bar ----------------------------------------------------------------------
    QLabel* edApplicationMessage = nullptr;
    QDateEdit* dxbdcWoringDate = nullptr;
    QLabel* dxbs_CapsLock = nullptr;
    QLabel* dxbs_NumLock = nullptr;
    QLabel* dxbs_Version = nullptr;
    void updateKeyboardLocks();

    // --- commands ------------------------------------------------------------------------
    QAction* actImportPriceList = nullptr;
    QAction* actOpenRunSettings = nullptr;
    QAction* actSaveRunSettings = nullptr;
    QMenu* mnuRecentRunSettings = nullptr;
    QAction* actPostingHistory = nullptr;
    QAction* actCloseAll = nullptr;
    QAction* actExit = nullptr;
    QAction* actPriceCalculator = nullptr;
    QAction* actStockItem = nullptr;
    QAction* actStockItemByCompany = nullptr;
    QAction* actArrange = nullptr;
    QAction* actCascade = nullptr;
    QAction* actMinimizeAll = nullptr;
    QAction* actTileHorizontal = nullptr;
    QAction* actTileVertical = nullptr;
    QAction* actUserGuide = nullptr;
    QAction* actAbout = nullptr;
    QAction* actOptions = nullptr;
    QMenu* dxBarListWindows = nullptr;
    QMenu* mnuTools = nullptr;

    // The user-guide address: the setting UserGuideUrl of the configuration file, else the
    // guide shipped beside the program.
    static QUrl userGuideUrl();
    // Help > Get User Guide: the guide shipped as a file in the program's help window (one,
    // brought to the front again), a guide on the web in the browser. Raises when the file
    // cannot be read.
    TfmHelp* showUserGuide();

protected:
    bool event(QEvent* event) override;
    // The children close first; one that stays open (it asked, and was told to stay)
    // keeps the program open.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildStatusBar();
    void buildNotices();
    void placeNotices();
    void FormCreate();
    void updateWindowCommands();
    void fillWindowListMenu();
    void arrangeIcons();
    void tile(bool horizontally);

    QMdiArea* m_mdi = nullptr;
    QPointer<TfmHelp> m_help;
    QWidget* m_notices = nullptr;
    QList<WindowListEntry> m_windowList;
    int m_ticks = 0;
    std::function<QWidget*(TfmMain*)> m_factories[4];
    qint64 m_lastLockCheck = 0;
    bool m_lockCheckPending = false;
    QString m_loginError;
};

// The program's main window, once created.
TfmMain* fmMain();

} // namespace gpc
