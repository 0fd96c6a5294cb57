#pragma once

#include "platform/widgets/mdi_child.h"
#include "pricechange/common/operation_host.h"
#include "pricechange/item/item_settings.h"
#include "server/variant.h"

#include <QPointer>
#include <QSize>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QMenu;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTabWidget;

namespace gpc {

class ChangeChartPanel;
class ChangeLegend;
class DateEditor;
class GridView;
class ItemPriceEngine;
class TfrDateSelector;
class TfrPriceCalc;
class TfrSTCategorySelector;
class TfrSTGroupSelector;
class TfrSTPriceTagSelector;
class TfrTaxSelector;

// "Maintain Stock Item...": the by-item price workspace. Step 1 chooses the stock items
// to list, Step 2 holds the price calculator, Step 3 the fields a change run recomputes;
// below them the item grid and the detail grid of the focused item, and "Post To A/c".
//
// The window only turns its controls into settings values and shows the results: the
// listing, the change run and the posting are the engine's. While one of them runs the
// window takes no command that touches the workspace (see runOperation).
class TfmSTItem : public MdiChildWindow, private OperationHost {
    Q_OBJECT
public:
    // Creation contacts the accounting server and reads the options file; their errors
    // are raised to the opener and no window is left behind.
    explicit TfmSTItem(QWidget* parent = nullptr);
    ~TfmSTItem() override;

    // The smallest outer size of the window (frame and caption included). An MDI area
    // smaller than this lowers it to the area's size; the contents then scroll.
    // What its steps and grids need; the window opens at that size where there is room.
    QSize sizeHint() const override;
    static constexpr QSize DesignMinimumSize{1110, 720};
    static inline const QString OwnCaption = QStringLiteral("Maintain Stock Item...");
    static inline const QString GridModeMessage =
        QStringLiteral("By selection this option features such as automatic sorting, filtering and summary "
                       "calculations are disabled.");

    // The window's own application object and the workspace it drives.
    Variant ComServer;
    ItemPriceEngine& engine() const { return *m_engine; }

    // --- Step 1 --------------------------------------------------------------------------
    QGroupBox* gbStep1 = nullptr;
    TfrSTGroupSelector* frRSStockGroup = nullptr;
    TfrSTCategorySelector* frRSCategory = nullptr;
    TfrSTPriceTagSelector* frRSCustomerPrice = nullptr;
    TfrSTPriceTagSelector* frRSSupplierPrice = nullptr;
    TfrTaxSelector* frRSTax = nullptr;
    TfrDateSelector* frDS = nullptr;
    QCheckBox* edPrintStockControlItem = nullptr;
    QCheckBox* edPrintNonStockControlItem = nullptr;
    QCheckBox* edPrintActiveItem = nullptr;
    QCheckBox* edPrintInActiveItem = nullptr;
    QCheckBox* edHasSellingPrice = nullptr;
    QCheckBox* edHasPurchasePrice = nullptr;
    QCheckBox* edGridMode = nullptr;
    QPushButton* btnGetFile = nullptr;

    // --- Step 2 --------------------------------------------------------------------------
    QLabel* lbStep2 = nullptr;
    TfrPriceCalc* frPriceCalc = nullptr;
    QLineEdit* cxDisc = nullptr;
    DateEditor* edDateFrom = nullptr;
    DateEditor* edDateTo = nullptr;

    // --- Step 3 --------------------------------------------------------------------------
    QGroupBox* gbStep3 = nullptr;
    // The box of each price field (edRefPrice ... edSuppDateTo), built from the table.
    QCheckBox* fieldBox(PriceFieldId id) const { return m_fieldBoxes[std::size_t(id)]; }
    QCheckBox* edBaseRefCost = nullptr;
    QCheckBox* edUpdateBy = nullptr;
    QComboBox* edUpType = nullptr;
    QLineEdit* edUpValue = nullptr;
    QCheckBox* edUpdateNote = nullptr;
    // "Keep a margin of at least [ ] % over Ref. Cost": the guard of the change run.
    QCheckBox* edMinMargin = nullptr;
    QDoubleSpinBox* edMarginPct = nullptr;
    QLabel* lbMarginPct = nullptr;
    QPushButton* btnChange = nullptr;
    QLabel* lbTimer = nullptr;

    // --- grids ---------------------------------------------------------------------------
    GridView* tvMain = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* MarkAll1 = nullptr;
    QAction* ClearAll1 = nullptr;
    QAction* MarkHighlighted1 = nullptr;
    QAction* ClearHighlighted1 = nullptr;
    // The detail grid: one tab per level.
    QTabWidget* grDetail = nullptr;
    enum Level { glUOM = 0, glCustPrice = 1, glSuppPrice = 2, glPreview = 3 };
    GridView* tvUOM = nullptr;
    GridView* tvCustPrice = nullptr;
    GridView* tvSuppPrice = nullptr;
    // The "Preview" tab: counts and histogram of the last change run.
    ChangeChartPanel* pnPreview = nullptr;
    bool isLevelVisible(Level level) const;

    // Under the grids: the key to the preview colours, "Export Preview...", "Post To A/c".
    ChangeLegend* lgPreview = nullptr;
    QPushButton* btnExportPreview = nullptr;
    QPushButton* btnPost = nullptr;

    // --- settings values -----------------------------------------------------------------
    // Step 1 as the listing needs it (reads the selectors' selections).
    ItemSelection selection();
    // Steps 2 and 3 as the change run and the posting need them.
    ItemChangeSettings changeSettings() const;

    // --- operations and handlers ---------------------------------------------------------
    void btnGetFileClick();
    void btnChangeClick();
    void btnPostClick();
    // Asks for a file and saves the preview there.
    void btnExportPreviewClick();
    // Writes the rows `corlex-price items` would print for this workspace to a CSV file:
    // the changed values after a change run (with the guard's flag column when the run
    // had one), every listed value before. Raises AppError when the file cannot be written.
    void exportPreview(const QString& path);
    // Whether a listing, change run or posting is under way.
    bool operationRunning() const { return m_running; }

    void edHasSellingPriceClick();
    void edHasPurchasePriceClick();
    void edRefPriceClick();
    // Formula rule: Change is enabled exactly when there is a formula and a listing.
    void frPriceCalccxTEFormulaPropertiesChange();
    // Box rule, for a value change of one of the customer terms boxes or "Supp. Disc".
    void edCustDiscPropertiesEditValueChanged(QCheckBox* sender);
    void edUpdateByClick();
    void edMinMarginClick();
    void edUpdateNoteClick();
    void edGridModeClick();
    void MarkAll1Click();
    void ClearAll1Click();
    void MarkHighlighted1Click();
    void ClearHighlighted1Click();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class GridsFrozen;

    // OperationHost: what the engine tells the window while it works.
    void status(const QString& caption) override;
    void information(const QString& text) override;
    ProgressSink& progress() override;
    void elapsed(const QString& text) override;

    void buildControls();
    QWidget* buildStep1();
    QWidget* buildStep2();
    QWidget* buildStep3();
    QWidget* buildGrids();
    void buildDetailViews();
    void connectHandlers();
    void FormCreate();
    void Decorate();
    void bindWorkspace();
    void priceSwitch(bool on, TfrSTPriceTagSelector* selector, Level level, PriceLevel fields);
    // Runs one operation with the workspace commands locked; its error is shown once
    // the window is usable again.
    void runOperation(const std::function<void()>& operation);
    void updateCommandStates();
    void fitMinimumSize();
    void repaintCaption();

    std::unique_ptr<ItemPriceEngine> m_engine;
    QScrollArea* m_scroll = nullptr;
    bool m_shownOnce = false;
    QSplitter* m_gridSplitter = nullptr;
    QPointer<QMdiSubWindow> m_subWindow;
    QPointer<QWidget> m_viewport;
    bool m_running = false;
    QStringList m_pendingMessages; // information given during the running operation
    bool m_changeAllowed = false;  // the last word of the Change rules
    std::array<QCheckBox*, kPriceFieldCount> m_fieldBoxes{};
    bool m_postAllowed = false; // after the first change run
    bool m_changedSinceListing = false;
    bool m_guardedRun = false; // the last change run had a margin
    bool m_unposted = false;   // a change run since the last posting: closing asks first
};

} // namespace gpc
