#pragma once

#include "pricechange/import/import_report.h"
#include "pricechange/import/price_list_mapping.h"

#include "platform/widgets/mdi_child.h"
#include "pricechange/common/change_settings.h"
#include "pricechange/common/change_summary.h"
#include "pricechange/common/margin_guard.h"
#include "pricechange/common/operation_host.h"
#include "pricechange/common/posting_messages.h"
#include "pricechange/common/preview_rows.h"
#include "pricechange/common/stock_item_report.h"
#include "pricechange/common/workspace_position.h"
#include "server/variant.h"
#include "util/marking.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace gpc {

class ChangeChartPanel;
class ChangeLegend;
class DataSet;
class DateEditor;
class GridFindBox;
class GridView;
class PostingJournal;
class TfrDateSelector;
class TfrPriceCalc;
class TfrRecordSelector;
class TfrSTCategorySelector;
class TfrSTGroupSelector;
class TfrSTPriceTagSelector;

// A named check box of a window's steps, and a hint shown as tool tip and status tip.
QCheckBox* checkBox(const QString& name, const QString& caption, QWidget* parent, bool checked = false);
void setHint(QWidget* widget, const QString& hint);

// What the two price-change windows ("Maintain Stock Item..." and its by-company twin)
// share beyond their steps: one operation at a time with the workspace commands locked,
// messages held until the run is over, the change preview (margin guard, counts and
// histogram, legend, Export Preview...), the question before a change not posted is
// closed away, and their size in the main window's MDI area.
class PriceChangeWindow : public MdiChildWindow, protected OperationHost {
    Q_OBJECT
public:
    ~PriceChangeWindow() override;

    static inline const QString GridModeMessage =
        QStringLiteral("By selection this option features such as automatic sorting, filtering and summary "
                       "calculations are disabled.");

    // The window's own application object: each window talks to the server through its own.
    Variant ComServer;

    // What its steps and grids need; the window opens at that size where there is room.
    QSize sizeHint() const override;
    // Whether a listing, change run or posting is under way.
    bool operationRunning() const { return m_running; }

    // --- Step 1: the item range both windows choose alike, its end, and the grid of listed
    // rows (made by the window) -------------------------------------------------------------
    TfrSTGroupSelector* frRSStockGroup = nullptr;
    TfrSTCategorySelector* frRSCategory = nullptr;
    // The customer and supplier selectors: price tags by item, companies by company.
    TfrSTPriceTagSelector* frRSCustomerPrice = nullptr;
    TfrSTPriceTagSelector* frRSSupplierPrice = nullptr;
    TfrDateSelector* frDS = nullptr;
    QCheckBox* edPrintStockControlItem = nullptr;
    QCheckBox* edPrintNonStockControlItem = nullptr;
    QCheckBox* edPrintActiveItem = nullptr;
    QCheckBox* edPrintInActiveItem = nullptr;
    QCheckBox* edGridMode = nullptr;
    QPushButton* btnGetFile = nullptr;
    GridView* tvMain = nullptr;
    // Finds rows of tvMain by code or name as one types (made by setUpListGrid, placed
    // by the window just above the grid).
    GridFindBox* findBox = nullptr;
    // Its menu of marking commands.
    QMenu* PopupMenu1 = nullptr;
    QAction* MarkAll1 = nullptr;
    QAction* ClearAll1 = nullptr;
    QAction* MarkCodes1 = nullptr;
    QAction* MarkHighlighted1 = nullptr;
    QAction* ClearHighlighted1 = nullptr;

    // --- Step 2: the price calculator, and the discount and dates price rows get ---------
    QLabel* lbStep2 = nullptr;
    TfrPriceCalc* frPriceCalc = nullptr;
    QLineEdit* cxDisc = nullptr;
    DateEditor* edDateFrom = nullptr;
    DateEditor* edDateTo = nullptr;

    // --- Step 3: how the run goes ---------------------------------------------------------
    QCheckBox* edBaseRefCost = nullptr;
    QCheckBox* edUpdateBy = nullptr; // "Update Only with" edUpType edUpValue
    QComboBox* edUpType = nullptr;
    QLineEdit* edUpValue = nullptr;
    QCheckBox* edUpdateNote = nullptr; // "Record Change History", kept in the options file
    QPushButton* btnChange = nullptr;
    // "Keep a margin of at least [ ] % over Ref. Cost": the guard of the change run.
    QCheckBox* edMinMargin = nullptr;
    QDoubleSpinBox* edMarginPct = nullptr;
    QLabel* lbMarginPct = nullptr;
    // " [Elapsed Time: ...]" of the last operation, hidden before the first.
    QLabel* lbTimer = nullptr;
    // The counts and histogram of the last change run.
    ChangeChartPanel* pnPreview = nullptr;
    // Under the grids: the key to the preview colours, "Export Preview...", "Post To A/c".
    ChangeLegend* lgPreview = nullptr;
    QPushButton* btnExportPreview = nullptr;
    QPushButton* btnPost = nullptr;

    void btnGetFileClick();
    void btnChangeClick();
    // A change run as Change starts it (one operation at a time, the grids frozen, the
    // preview and the unposted state after it), running `change`.
    void runChange(const std::function<void()>& change);

    // "Import Price List...": the file, the mapping dialog, the match report (nothing
    // changes before Apply), then an import run. `match` matches the list to the workspace
    // (raising PriceListError for what cannot be imported there) and returns the report;
    // `apply` hands the matched values to the engine and runs the change with only the
    // fields the file brings, whose Step 3 boxes `tick` ticks.
    QPushButton* btnImport = nullptr;
    struct PriceListImport {
        std::function<ImportReport(const PriceList& list, const PriceListMapping& mapping, const QString& path)> match;
        std::function<void(const PriceListMapping& mapping)> apply;
    };
    void importPriceList(const PriceListImport& steps);
    // Where the price list comes from (a file dialog by default).
    using FileChooser = std::function<QString(QWidget* parent)>;
    static void setImportFileChooser(FileChooser chooser);
    // Formula rule: Change is enabled exactly when there is a formula and a listing.
    void frPriceCalccxTEFormulaPropertiesChange();
    // Box rule, for a value change of a discount or date box: ticked, Change needs only a
    // listing; unticked, the formula rule decides.
    void edCustDiscPropertiesEditValueChanged(QCheckBox* sender);
    // The marking commands of the listed rows' menu.
    void MarkAll1Click();
    void ClearAll1Click();
    void MarkHighlighted1Click();
    void ClearHighlighted1Click();
    // "Mark Codes...": asks for a list of codes, marks exactly their rows and says which
    // codes were not found.
    void MarkCodes1Click();
    void edUpdateByClick();
    void edUpdateNoteClick();
    void edMinMarginClick();
    // The message a ticked "Grid Mode" gives.
    void edGridModeClick(bool checked);
    // Asks for a file and saves the preview there.
    void btnExportPreviewClick();
    // Writes the rows the window's command (`corlex-price items` or `companies`) would
    // print for this workspace to a CSV file: the changed values after a change run (with
    // the guard's flag column when the run had one), every listed value before. Raises
    // AppError when the file cannot be written.
    void exportPreview(const QString& path);

    // "Save Run Settings..." and "Open Run Settings...": Steps 1 to 3 to and from a run
    // settings file (empty path: a file dialog asks), which then heads the recent list.
    // Opening only fills the controls: the user still lists, changes and posts. What the
    // file names that this company lacks, and keys the program does not know, are shown.
    void saveRunSettings(QString path = QString());
    void openRunSettings(QString path = QString());
    // The files saved or opened last, newest first.
    static QStringList recentRunSettings();

protected:
    // The design's smallest outer size (frame and caption included). An MDI area smaller
    // than this lowers it to the area's size; the contents then scroll.
    PriceChangeWindow(QSize designMinimum, QWidget* parent);

    // --- building blocks -----------------------------------------------------------------
    // The window's contents, scrolled when the window is smaller than they need.
    void setBody(QWidget* body);
    // The grid of listed rows as both windows show it (several rows highlighted, typing
    // searches, the count in the footer under `countColumn`) with its marking menu: the
    // "All" commands first or the "Highlighted" ones, "Mark Codes..." after "Clear All".
    // Its rows are `kind`s ("item", "company") with their code in CODE; findBox finds
    // them by the `findFields`.
    enum class MenuOrder { AllFirst, HighlightedFirst };
    void setUpListGrid(const QString& countColumn, MenuOrder order, const QString& kind, const QStringList& findFields);
    // Step 1's selectors in `group` (stock group, category, the customer and supplier
    // selectors, disabled until chosen, then `more`), the creation date and the four kinds
    // of item, laid out down the group for the window to add to; "Grid Mode" and "Get
    // Stock Items List" are made too, for the window to place.
    QVBoxLayout* buildItemRange(QGroupBox* group, const std::vector<TfrRecordSelector*>& more = {});
    // The stock group and category selectors on their lookup lists, and every selector
    // with its "..." button.
    void decorateItemRange();
    // The item range as Step 1 shows it now.
    ItemRange itemRange() const;
    // Step 2, the same in both windows.
    QWidget* buildStep2();
    // The options of Step 3 (Base On Ref Cost, Update Only with, Record Change History, the
    // margin guard, whose hint says what it holds back) in a column; btnChange and lbTimer
    // are made too, for the window to place.
    QVBoxLayout* buildRunOptions(QWidget* parent, const QString& marginHint);
    // The calculator's first values and "Record Change History" as the options file keeps it.
    void initialiseSteps();
    // The Preview panel, its legend, "Export Preview..." and "Post To A/c" under the grids.
    void buildPreview(QWidget* body);
    QHBoxLayout* buildBottomBar();
    // Tab goes through the steps as they read: Step 1's controls top to bottom, Step 2,
    // Step 3 with Change last, the grids (the find box just before the grid it finds in),
    // then the buttons under them.
    void orderTabs(const QList<QWidget*>& step1, QWidget* step2, QWidget* step3, const QList<QWidget*>& grids);
    // The margin rule of Step 3, or none.
    std::optional<MarginRule> minMarginSetting() const;

    // --- operations ----------------------------------------------------------------------
    // Runs one operation with the workspace commands locked; its error is shown once the
    // window is usable again, and so are the messages it gave.
    void runOperation(const std::function<void()>& operation);
    // Where the user stands, taken before an operation and restored after it.
    virtual WorkspacePosition workspacePosition() = 0;
    // Enables the commands after the window's own rules and whether an operation runs.
    virtual void updateCommandStates() = 0;
    // After every operation, once the commands are back.
    virtual void operationEnded() {}
    // The field Step 1 starts with when the window first shows.
    virtual QWidget* firstFocus() const = 0;
    // The preview rows of the workspace, each handed to `sink` as it is made.
    virtual void writePreview(const std::function<void(const PreviewRow&)>& sink, bool listingOnly, bool flags) = 0;
    // Whether the workspace holds a listing.
    virtual bool listed() const = 0;
    // Steps 1 to 3 as a run settings file holds them; a file's choices into the controls,
    // giving what the user should be told (raising AppError for a file of the other window
    // or none at all).
    virtual QByteArray runSettingsJson() = 0;
    virtual QStringList applyRunSettings(const QString& path) = 0;
    // The parts both windows share: Step 1's item range (giving the codes the lookup lists
    // lack, by selector) and Steps 2 and 3 but the field boxes.
    QStringList applyItemRange(const ItemRange& range);
    void applyChangeSettings(const ChangeSettings& settings);
    // Ticks or clears a box as the user's click would (what it enables follows); a
    // disabled box is only set.
    static void setChecked(QCheckBox* box, bool checked);
    // The line the user is shown for a selector's codes the company lacks (none: nothing).
    static QStringList missingCodes(const QString& what, const QStringList& codes);
    // The listing of Step 1's selection, and the change run of Steps 2 and 3, through the
    // engine (the grids are frozen already), and what the last change run counted.
    virtual void listWorkspace() = 0;
    virtual void changeWorkspace() = 0;
    virtual const ChangeSummary& changeSummary() const = 0;
    // Marks or clears the listed rows: all of them, or the highlighted ones.
    virtual void markAllRows(bool marked) = 0;
    virtual void markHighlightedRows(bool marked) = 0;
    // Marks exactly the rows of the listed codes, clears the others; which were found.
    virtual CodeListMatch markListedCodes(const QStringList& codes) = 0;

    // The grids stop painting while an operation fills or walks the workspace; they show
    // the result when it ends. The detail datasets stop telling their grids of every move.
    class GridsFrozen {
    public:
        GridsFrozen(std::vector<GridView*> grids, std::vector<DataSet*> details);
        ~GridsFrozen();
        GridsFrozen(const GridsFrozen&) = delete;
        GridsFrozen& operator=(const GridsFrozen&) = delete;

    private:
        std::vector<GridView*> m_grids;
        std::vector<DataSet*> m_details;
    };

    // The grids of the workspace, frozen for an operation.
    virtual GridsFrozen freezeGrids() = 0;

    // What the runs leave for the preview and the posting.
    void listingEnded();
    void changeEnded(bool guarded, const ChangeSummary& summary);
    // "Post To A/c" once the preview is known: asks first, naming the company and what
    // would be written; then `post` runs with the grids frozen and a journal for the run
    // (kind "item" or "company"): without the journal, nothing is posted.
    void postAfterAsking(const PostingPreview& preview, const QString& kind,
                         const std::function<void(PostingJournal& journal)>& post);

    // OperationHost: messages wait for the end of the run.
    void information(const QString& text) override;
    ProgressSink& progress() override;
    void elapsed(const QString& text) override;

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The grids whose typed values are unposted work (marks aside) until the next
    // posting or listing.
    void watchTypedValues(const std::vector<GridView*>& grids);

    QMdiSubWindow* subWindow() const { return m_subWindow; }

    bool m_running = false;
    bool m_changeAllowed = false; // the last word of the Change rules
    bool m_postAllowed = false;   // after the first change run

    // The smallest size goes to the outer window (see the .cpp); called whenever the
    // window or its MDI area changes.
    void fitMinimumSize();

private:
    QHBoxLayout* buildMarginGuard(QWidget* parent, const QString& hint);

    QSize m_designMinimum;
    QString m_rowKind; // what the listed rows are, for Mark Codes...
    QScrollArea* m_scroll = nullptr;
    bool m_shownOnce = false;
    QPointer<QMdiSubWindow> m_subWindow;
    QPointer<QWidget> m_viewport;
    QStringList m_pendingMessages; // information given during the running operation
    bool m_changedSinceListing = false;
    bool m_guardedRun = false; // the last change run had a margin
    bool m_unposted = false;   // a change run or a typed value since the last posting or listing
};

} // namespace gpc
