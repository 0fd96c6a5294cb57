#pragma once

#include "platform/widgets/mdi_child.h"
#include "pricechange/common/operation_host.h"
#include "pricechange/company/company_engine.h"
#include "server/variant.h"

#include <QPointer>
#include <QSize>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSplitter;
class QTabWidget;

namespace gpc {

class ChangeChartPanel;
class ChangeLegend;
class DateEditor;
class GridView;
class TfrDateSelector;
class TfrPriceCalc;
class TfrSTCategorySelector;
class TfrSTGroupSelector;
class TfrSTPriceTagSelector;

// "Maintain Stock Itemn - By Company...": the customer or supplier price rows of chosen
// companies, changed in bulk. Step 1 chooses the items, the company type and the
// companies; Step 2 holds the price calculator, the discount and the dates; Step 3 the
// fields a change run recomputes. Below them the company list and, under it, the price
// rows of the focused company, each with its own mark; then "Post To A/c".
//
// As in the by-item window, the listing, the change run and the posting are the engine's;
// while one of them runs the window takes no command that touches the workspace.
class TfmSTItemCo : public MdiChildWindow, private OperationHost {
    Q_OBJECT
public:
    // Creation contacts the accounting server and reads the options file; their errors
    // are raised to the opener and no window is left behind.
    explicit TfmSTItemCo(QWidget* parent = nullptr);
    ~TfmSTItemCo() override;

    // What its steps and grids need; the window opens at that size where there is room.
    QSize sizeHint() const override;
    static constexpr QSize DesignMinimumSize{880, 660};
    static inline const QString OwnCaption = QStringLiteral("Maintain Stock Itemn - By Company...");
    static inline const QString GridModeMessage =
        QStringLiteral("By selection this option features such as automatic sorting, filtering and summary "
                       "calculations are disabled.");

    // The window's own application object and the workspace it drives.
    Variant ComServer;
    CompanyPriceEngine& engine() const { return *m_engine; }

    // --- Step 1 --------------------------------------------------------------------------
    QGroupBox* gbStep1 = nullptr;
    QLabel* lbStep1 = nullptr;
    TfrSTGroupSelector* frRSStockGroup = nullptr;
    TfrSTCategorySelector* frRSCategory = nullptr;
    TfrSTPriceTagSelector* frRSCustomerPrice = nullptr;
    TfrSTPriceTagSelector* frRSSupplierPrice = nullptr;
    TfrDateSelector* frDS = nullptr;
    QCheckBox* edPrintStockControlItem = nullptr;
    QCheckBox* edPrintNonStockControlItem = nullptr;
    QCheckBox* edPrintActiveItem = nullptr;
    QCheckBox* edPrintInActiveItem = nullptr;
    // " &Company Type": item 0 "Customer Price", item 1 "&Supplier Price".
    QGroupBox* cxRGCompany = nullptr;
    QRadioButton* cxRGCompanyCustomer = nullptr;
    QRadioButton* cxRGCompanySupplier = nullptr;
    QCheckBox* edGridMode = nullptr;
    QPushButton* btnGetFile = nullptr;
    CompanyType companyType() const;
    void setCompanyType(CompanyType type);

    // --- Step 2 --------------------------------------------------------------------------
    QLabel* lbStep2 = nullptr;
    TfrPriceCalc* frPriceCalc = nullptr;
    QLineEdit* cxDisc = nullptr;
    DateEditor* edDateFrom = nullptr;
    DateEditor* edDateTo = nullptr;

    // --- Step 3 --------------------------------------------------------------------------
    QGroupBox* gbStep3 = nullptr;
    QCheckBox* edCustomerPrice = nullptr; // captioned after the company type
    QCheckBox* edCustDisc = nullptr;
    QCheckBox* edCustDateFrom = nullptr;
    QCheckBox* edCustDateTo = nullptr;
    QCheckBox* edBaseRefCost = nullptr;
    QCheckBox* edUpdateBy = nullptr;
    QComboBox* edUpType = nullptr;
    QLineEdit* edUpValue = nullptr;
    QCheckBox* edUpdateNote = nullptr;
    // "Keep a margin of at least [ ] % over Ref. Cost": the guard of the change run, for
    // customer prices (the supplier type has no selling price to guard).
    QCheckBox* edMinMargin = nullptr;
    QDoubleSpinBox* edMarginPct = nullptr;
    QLabel* lbMarginPct = nullptr;
    QPushButton* btnChange = nullptr;
    QLabel* lbTimer = nullptr;

    // --- grids ---------------------------------------------------------------------------
    GridView* tvMain = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* MarkHighlighted1 = nullptr;
    QAction* ClearHighlighted1 = nullptr;
    QAction* MarkAll1 = nullptr;
    QAction* ClearAll1 = nullptr;
    // The price-row grid and its caption, which says whose price list the rows are from.
    QLabel* glCustPrice = nullptr;
    GridView* tvCustPrice = nullptr;
    // Both grids are the tab "Price Rows"; beside it the tab "Preview": counts and
    // histogram of the last change run.
    QTabWidget* grDetail = nullptr;
    ChangeChartPanel* pnPreview = nullptr;

    // Under the grids: the key to the preview colours, "Export Preview...", "Post To A/c".
    ChangeLegend* lgPreview = nullptr;
    QPushButton* btnExportPreview = nullptr;
    QPushButton* btnPost = nullptr;

    // --- settings values -----------------------------------------------------------------
    CompanySelection selection();
    CompanyChangeSettings changeSettings() const;

    // --- operations and handlers ---------------------------------------------------------
    void btnGetFileClick();
    void btnChangeClick();
    void btnPostClick();
    // Asks for a file and saves the preview there.
    void btnExportPreviewClick();
    // Writes the rows `corlex-price companies` would print for this workspace to a CSV
    // file: the changed values after a change run (with the guard's flag column when the
    // run had one), every listed value before. Raises AppError when the file cannot be
    // written.
    void exportPreview(const QString& path);
    bool operationRunning() const { return m_running; }

    void cxRGCompanyPropertiesEditValueChanged();
    // Formula rule: Change is enabled exactly when there is a formula and a listing.
    void frPriceCalccxTEFormulaPropertiesChange();
    // Box rule, for a value change of "Discount", "Date From" or "Date To".
    void edCustDiscPropertiesEditValueChanged(QCheckBox* sender);
    void edUpdateByClick();
    void edMinMarginClick();
    void edUpdateNoteClick();
    void edGridModeClick();
    // The marks of every price row of the highlighted companies, or of all companies.
    void MarkHighlighted1Click();
    void ClearHighlighted1Click();
    void MarkAll1Click();
    void ClearAll1Click();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class GridsFrozen;

    void information(const QString& text) override;
    ProgressSink& progress() override;
    void elapsed(const QString& text) override;

    void buildControls();
    QWidget* buildStep1();
    QWidget* buildStep2();
    QWidget* buildStep3();
    QWidget* buildGrids();
    void connectHandlers();
    void FormCreate();
    void Decorate();
    void runOperation(const std::function<void()>& operation);
    void updateCommandStates();
    void showListedType();
    void markHighlighted(bool marked);
    void markAll(bool marked);
    void fitMinimumSize();

    std::unique_ptr<CompanyPriceEngine> m_engine;
    QScrollArea* m_scroll = nullptr;
    bool m_shownOnce = false;
    QPointer<QMdiSubWindow> m_subWindow;
    QPointer<QWidget> m_viewport;
    bool m_running = false;
    bool m_unposted = false; // a change run since the last posting: closing asks first
    bool m_changedSinceListing = false;
    bool m_guardedRun = false; // the last change run had a margin guard
    QStringList m_pendingMessages;
    bool m_changeAllowed = false;
    bool m_postAllowed = false;
};

} // namespace gpc
