#pragma once

#include "pricechange/company/engine/company_engine.h"
#include "pricechange/window/price_change_window.h"
#include "server/variant.h"

#include <QSize>
#include <QString>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTabWidget;

namespace gpc {

class GridView;

// "Maintain Stock Itemn - By Company...": the customer or supplier price rows of chosen
// companies, changed in bulk. Step 1 chooses the items, the company type and the
// companies; Step 2 holds the price calculator, the discount and the dates; Step 3 the
// fields a change run recomputes. Below them the company list and, under it, the price
// rows of the focused company, each with its own mark; then "Post To A/c".
//
// As in the by-item window, the listing, the change run and the posting are the engine's;
// while one of them runs the window takes no command that touches the workspace.
class TfmSTItemCo : public PriceChangeWindow {
    Q_OBJECT
public:
    // Creation contacts the accounting server and reads the options file; their errors
    // are raised to the opener and no window is left behind.
    explicit TfmSTItemCo(QWidget* parent = nullptr);
    ~TfmSTItemCo() override;

    static constexpr QSize DesignMinimumSize{880, 660};
    static inline const QString OwnCaption = QStringLiteral("Maintain Stock Itemn - By Company...");

    // The workspace the window drives (through its own ComServer).
    CompanyPriceEngine& engine() const { return *m_engine; }

    // --- Step 1 --------------------------------------------------------------------------
    QGroupBox* gbStep1 = nullptr;
    QLabel* lbStep1 = nullptr;
    // " &Company Type": item 0 "Customer Price", item 1 "&Supplier Price".
    QGroupBox* cxRGCompany = nullptr;
    QRadioButton* cxRGCompanyCustomer = nullptr;
    QRadioButton* cxRGCompanySupplier = nullptr;
    CompanyType companyType() const;
    void setCompanyType(CompanyType type);

    // Step 2 is the base window's (frPriceCalc, cxDisc, edDateFrom, edDateTo).

    // --- Step 3 --------------------------------------------------------------------------
    QGroupBox* gbStep3 = nullptr;
    QCheckBox* edCustomerPrice = nullptr; // captioned after the company type
    QCheckBox* edCustDisc = nullptr;
    QCheckBox* edCustDateFrom = nullptr;
    QCheckBox* edCustDateTo = nullptr;
    // The margin guard (edMinMargin) is for customer prices: the supplier type has no
    // selling price to guard.

    // --- grids ---------------------------------------------------------------------------
    // The price-row grid and its caption, which says whose price list the rows are from.
    QLabel* glCustPrice = nullptr;
    GridView* tvCustPrice = nullptr;
    // Both grids are the tab "Price Rows"; beside it the tab "Preview" (pnPreview).
    QTabWidget* grDetail = nullptr;

    // --- settings values -----------------------------------------------------------------
    CompanySelection selection();
    CompanyChangeSettings changeSettings() const;

    // --- operations and handlers ---------------------------------------------------------
    void btnPostClick();
    // "Import Price List...": a file's values as the new values of the price rows it
    // names (item code, company, unit), ready to post or to change on top.
    void btnImportClick();

    void cxRGCompanyPropertiesEditValueChanged();

private:
    // The marking commands act on every price row of the highlighted companies (and the
    // focused one), or of all companies.
    WorkspacePosition workspacePosition() override;
    void updateCommandStates() override;
    void operationEnded() override;
    QWidget* firstFocus() const override;
    void writePreview(const std::function<void(const PreviewRow&)>& sink, bool listingOnly, bool flags) override;
    bool listed() const override;
    QByteArray runSettingsJson() override;
    QStringList applyRunSettings(const QString& path) override;
    void listWorkspace() override;
    void changeWorkspace() override;
    const ChangeSummary& changeSummary() const override;
    void markAllRows(bool marked) override;
    void markHighlightedRows(bool marked) override;
    // By company code: every price row of the companies found is marked, every other
    // row cleared.
    CodeListMatch markListedCodes(const QStringList& codes) override;
    GridsFrozen freezeGrids() override;

    void buildControls();
    QWidget* buildStep1();
    QWidget* buildStep3();
    QWidget* buildGrids();
    void connectHandlers();
    void FormCreate();
    void Decorate();
    void showListedType();

    std::unique_ptr<CompanyPriceEngine> m_engine;
};

} // namespace gpc
