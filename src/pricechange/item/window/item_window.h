#pragma once

#include "pricechange/item/engine/item_settings.h"
#include "pricechange/window/price_change_window.h"
#include "server/variant.h"

#include <QSize>
#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QPushButton;
class QGroupBox;
class QSplitter;
class QTabWidget;

namespace gpc {

class GridView;
class ItemPriceEngine;
class TfrSTPriceTagSelector;
class TfrTaxSelector;

// "Maintain Stock Item...": the by-item price workspace. Step 1 chooses the stock items
// to list, Step 2 holds the price calculator, Step 3 the fields a change run recomputes;
// below them the item grid and the detail grid of the focused item, and "Post To A/c".
//
// The window only turns its controls into settings values and shows the results: the
// listing, the change run and the posting are the engine's. While one of them runs the
// window takes no command that touches the workspace (see runOperation).
class TfmSTItem : public PriceChangeWindow {
    Q_OBJECT
public:
    // Creation contacts the accounting server and reads the options file; their errors
    // are raised to the opener and no window is left behind.
    explicit TfmSTItem(QWidget* parent = nullptr);
    ~TfmSTItem() override;

    // The smallest outer size of the window (frame and caption included). An MDI area
    // smaller than this lowers it to the area's size; the contents then scroll.
    static constexpr QSize DesignMinimumSize{1110, 720};
    static inline const QString OwnCaption = QStringLiteral("Maintain Stock Item...");

    // The workspace the window drives (through its own ComServer).
    ItemPriceEngine& engine() const { return *m_engine; }

    // --- Step 1 --------------------------------------------------------------------------
    QGroupBox* gbStep1 = nullptr;
    TfrTaxSelector* frRSTax = nullptr;
    QCheckBox* edHasSellingPrice = nullptr;
    QCheckBox* edHasPurchasePrice = nullptr;

    // Step 2 is the base window's (frPriceCalc, cxDisc, edDateFrom, edDateTo).

    // --- Step 3 --------------------------------------------------------------------------
    QGroupBox* gbStep3 = nullptr;
    // The box of each price field (edRefPrice ... edSuppDateTo), built from the table.
    QCheckBox* fieldBox(PriceFieldId id) const { return m_fieldBoxes[std::size_t(id)]; }

    // --- grids ---------------------------------------------------------------------------
    // The detail grid: one tab per level.
    QTabWidget* grDetail = nullptr;
    enum Level { glUOM = 0, glCustPrice = 1, glSuppPrice = 2, glPreview = 3 };
    GridView* tvUOM = nullptr;
    GridView* tvCustPrice = nullptr;
    GridView* tvSuppPrice = nullptr;
    // The "Preview" tab is pnPreview.
    bool isLevelVisible(Level level) const;

    // --- settings values -----------------------------------------------------------------
    // Step 1 as the listing needs it (reads the selectors' selections).
    ItemSelection selection();
    // Steps 2 and 3 as the change run and the posting need them.
    ItemChangeSettings changeSettings() const;

    // --- operations and handlers ---------------------------------------------------------
    void btnPostClick();
    // "Import Price List...": a file's values as the new values of the items it names
    // (file, mapping, match report, then an import run), ready to post or to change on top.
    void btnImportClick();

    void edHasSellingPriceClick();
    void edHasPurchasePriceClick();
    void edRefPriceClick();

private:
    // OperationHost: the listing's status captions.
    void status(const QString& caption) override;
    WorkspacePosition workspacePosition() override;
    void updateCommandStates() override;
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
    CodeListMatch markListedCodes(const QStringList& codes) override;
    GridsFrozen freezeGrids() override;

    void buildControls();
    QWidget* buildStep1();
    QWidget* buildStep3();
    QWidget* buildGrids();
    void buildDetailViews();
    void connectHandlers();
    void FormCreate();
    void Decorate();
    void bindWorkspace();
    void priceSwitch(bool on, TfrSTPriceTagSelector* selector, Level level, PriceLevel fields);
    void repaintCaption();

    std::unique_ptr<ItemPriceEngine> m_engine;
    QSplitter* m_gridSplitter = nullptr;
    std::array<QCheckBox*, kPriceFieldCount> m_fieldBoxes{};
};

} // namespace gpc
