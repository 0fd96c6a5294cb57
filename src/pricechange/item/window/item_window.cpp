/*
 * Builds the by-item price window and turns its controls into the settings an item engine works
 * from. The constructor makes and connects the widgets, then creates the COM server and the engine
 * and binds four grids to the engine's data sources. After that, selection() and changeSettings()
 * read the controls, the engine lists, changes, previews and posts, and the grids show its data
 * sets. One table of price fields drives the check boxes, the detail columns and the settings, so
 * the three stay in step. The grids refer to data the engine owns, so they are detached before the
 * engine is destroyed.
 */
#include "pricechange/item/window/item_window.h"
#include "pricechange/runfile/run_settings_file.h"

#include "journal/posting_journal.h"
#include "platform/scope_exit.h"
#include "platform/widgets/date_editor.h"
#include "platform/widgets/file_dialogs.h"
#include "platform/widgets/focus_navigation.h"
#include "platform/widgets/grid_find_box.h"
#include "platform/widgets/grid_view.h"
#include "platform/widgets/lookup_combo_box.h"
#include "platform/widgets/user_messages.h"
#include "pricecalc/window/price_calc_frame.h"
#include "pricechange/common/workspace_position.h"
#include "pricechange/item/engine/item_engine.h"
#include "pricechange/item/engine/item_import.h"
#include "pricechange/item/engine/item_preview_rows.h"
#include "pricechange/window/amount_columns.h"
#include "pricechange/window/change_chart_panel.h"
#include "pricechange/window/price_list_dialogs.h"
#include "selectors/date_selector.h"
#include "selectors/lookup_module.h"
#include "selectors/lookup_view_repository.h"
#include "selectors/record_selector.h"
#include "server/ole.h"
#include "util/marking.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

namespace gpc {

namespace {

// A column as the detail views declare it: wide enough for its caption and for the
// values it holds.
enum class Shows { Text, Amount, Date };

// Measures the width in the grid's own font, so the columns follow the user's font size. Amount
// and date columns also reserve room for a sample value, because a short caption says nothing
// about how wide the figures below it get.
GridView::Column column(const QWidget* grid, const char* field, const QString& caption, Shows shows,
                        bool visible = true, bool readOnly = false)
{
    GridView::Column c;
    c.name = QString::fromLatin1(field);
    c.field = QString::fromLatin1(field);
    c.caption = caption;
    c.visible = visible;
    c.readOnly = readOnly;
    const QFontMetrics metrics = grid->fontMetrics();
    // A null caption is measured by its field name, while c.caption itself stays null. A caption
    // that is empty but not null would measure as zero and leave the column at the minimum width
    // below.
    int text = metrics.horizontalAdvance(caption.isNull() ? c.field : caption);
    if (shows == Shows::Amount)
        text = std::max(text, metrics.horizontalAdvance(QStringLiteral("000000.0000")));
    else if (shows == Shows::Date)
        text = std::max(text, metrics.horizontalAdvance(QStringLiteral("00/00/0000")));
    // 18 pixels are added to the widest text, and 56 is the floor. A text of 30 pixels gives 48
    // and so becomes 56, while one of 70 pixels gives 88.
    c.width = std::max(56, text + 18);
    return c;
}

// The columns of a detail view: `before`, the pair of columns of each price field of the
// level (its value and its listed value), then `after`.
// The columns of a detail view: `before`, the pair of columns of each price field of the
// level (its value and its listed value), each amount's "Change" in percent, then `after`.
// A value is drawn in the preview's colour when it differs from its listed value, and
// on the warning background when `flagged` says so.
using FlaggedFn = std::function<bool(PriceLevel level, DataSet& rows, int row, PriceFieldId id)>;

// `before` is taken by value and serves as the list under construction, so the caller's list is
// not changed. The fields are added in the order in which priceFieldsOf() gives them.
QList<GridView::Column> withFieldColumns(const QWidget* grid, PriceLevel level, QList<GridView::Column> before,
                                         const QList<GridView::Column>& after, const FlaggedFn& flagged)
{
    for (const PriceField* f : priceFieldsOf(level)) {
        // Discounts are sized as text, by their caption alone. Whatever is neither an amount nor a
        // discount is sized as a date, so a new kind of price value needs its own case here.
        const Shows shows = f->value == PriceValue::Amount     ? Shows::Amount
                            : f->value == PriceValue::Discount ? Shows::Text
                                                               : Shows::Date;
        GridView::Column value = column(grid, f->column, QLatin1String(f->gridCaption), shows, !f->newHidden);
        value.originalField = QLatin1String(f->original);
        // Only selling prices get a warning callback; the other fields leave it unset. The lambda
        // holds copies of the function, the level and the field id, because the grid keeps calling
        // it long after this loop and its variables are gone.
        if (isSellingPrice(*f)) {
            const PriceFieldId id = f->id;
            value.flagged = [flagged, level, id](DataSet& rows, int row) { return flagged(level, rows, row, id); };
        }
        GridView::Column original = column(grid, f->original, f->gridOriginalCaption(), shows, !f->originalHidden);
        // The field table decides which of the pair stands first. With originalFirst set, the
        // listed value comes before the new one; the percent column of an amount follows both in
        // either case and is hidden together with the new value.
        before.append(f->originalFirst ? original : value);
        before.append(f->originalFirst ? value : original);
        if (f->value == PriceValue::Amount)
            before.append(
                changePercentColumn(grid, QLatin1String(f->column), QLatin1String(f->original), !f->newHidden));
    }
    return before + after;
}

} // namespace

// ------------------------------------------------------------------------------------------
// Creation and destruction

TfmSTItem::TfmSTItem(QWidget* parent) : PriceChangeWindow(DesignMinimumSize, parent)
{
    setObjectName(QStringLiteral("fmSTItem"));
    // The controls come first because the two calls after it use them: connectHandlers() connects
    // their signals, and the four grids must exist to be put in the list for watchTypedValues().
    buildControls();
    connectHandlers();
    watchTypedValues({tvMain, tvUOM, tvCustPrice, tvSuppPrice});
    // Enter moves the focus also when the window stands on its own.
    new EnterKeyNavigator(this);
    // A window that fails to open lets its grids go of the workspace before it goes.
    ScopeExit unopened([this] {
        for (GridView* grid : {tvMain, tvUOM, tvCustPrice, tvSuppPrice})
            grid->setDataSet(nullptr);
        m_engine.reset();
    });
    // If this throws, ~TfmSTItem does not run, because the object was never fully constructed. The
    // guard above therefore does the same clean-up as the destructor. It is dismissed only after
    // success, so that an opened window keeps its engine and its grids keep their data.
    FormCreate();
    unopened.dismiss();
}

// The grids are child widgets, which the QWidget base deletes only after this class's members are
// gone. Without the detaching they would outlive the engine while still referring to its data
// sets.
TfmSTItem::~TfmSTItem()
{
    for (GridView* grid : {tvMain, tvUOM, tvCustPrice, tvSuppPrice})
        grid->setDataSet(nullptr);
    m_engine.reset();
}

// The order matters: the engine is built on ComServer, bindWorkspace() takes addresses inside the
// engine, and Decorate() hands the lookup tables of dmSQL() to the selectors, after GetData() has
// run. An exception at any step passes through to the constructor, whose guard cleans up.
void TfmSTItem::FormCreate()
{
    dmSQL().GetData();
    setWindowTitle(OwnCaption);
    joinWindowList();
    ComServer = CreateOleObject(QStringLiteral("Corlex.BizApp"));
    m_engine = std::make_unique<ItemPriceEngine>(ComServer);
    bindWorkspace();
    fitMinimumSize();
    Decorate();
    initialiseSteps();
}

// Both price tag selectors are bound to the same lookup view and the same data set, so a change to
// either of those affects the customer and the supplier side together.
void TfmSTItem::Decorate()
{
    decorateItemRange();
    TLookupViewRepository& views = LookupViewRepository();
    TdmSQL& lookup = dmSQL();
    frRSCustomerPrice->bindLookup(views.gvSTPriceTag, QStringLiteral("gvSTPriceTagCode"), &lookup.cdsPriceTag);
    frRSSupplierPrice->bindLookup(views.gvSTPriceTag, QStringLiteral("gvSTPriceTagCode"), &lookup.cdsPriceTag);
    frRSTax->bindLookup(views.gvTax, QStringLiteral("gvTaxCode"), &lookup.cdsTax);
    frRSTax->btnMore->setVisible(true);
}

// The data sources are members of the engine, so these pointers hold only as long as m_engine
// does. Code that replaces or resets the engine has to detach the grids first and bind them again
// afterwards.
void TfmSTItem::bindWorkspace()
{
    tvMain->setDataSource(&m_engine->dsMain);
    tvUOM->setDataSource(&m_engine->dsUOM);
    tvCustPrice->setDataSource(&m_engine->dsCustomerPrice);
    tvSuppPrice->setDataSource(&m_engine->dsSupplierPrice);
}

// ------------------------------------------------------------------------------------------
// Controls

void TfmSTItem::buildControls()
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("body"));
    // Done before buildGrids(), which puts pnPreview into the last tab of the detail grid.
    buildPreview(body);

    auto* steps = new QHBoxLayout;
    steps->setSpacing(8);
    steps->addWidget(buildStep1());
    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    QWidget* step2 = buildStep2();
    right->addWidget(step2);
    right->addWidget(buildStep3());
    // The stretch of 1 gives spare width to Steps 2 and 3, while Step 1 keeps its natural width.
    // In the same way the grids below take the spare height.
    steps->addLayout(right, 1);

    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addLayout(steps);
    QWidget* grids = buildGrids();
    layout->addWidget(grids, 1);
    layout->addLayout(buildBottomBar());
    setBody(body);
    // The tax selector is made before the selectors above it.
    orderTabs({frRSStockGroup, frRSCategory, frRSCustomerPrice, frRSSupplierPrice, frRSTax, frDS,
               edPrintStockControlItem, edPrintNonStockControlItem, edPrintActiveItem, edPrintInActiveItem,
               edHasSellingPrice, edHasPurchasePrice, edGridMode, btnGetFile},
              step2, gbStep3, {findBox, grids});
}

QWidget* TfmSTItem::buildStep1()
{
    gbStep1 = new QGroupBox(QStringLiteral("Select Data Range and Option :-"));
    gbStep1->setObjectName(QStringLiteral("gbStep1"));

    // The tax selector is made first because buildItemRange() takes it as an argument. The layout
    // which that call returns is then extended downwards, so the order of the add calls below is
    // the order on screen.
    frRSTax = new TfrTaxSelector(gbStep1);
    frRSTax->setObjectName(QStringLiteral("frRSTax"));
    frRSTax->setSelectorCaption(QStringLiteral("Tax "));
    QVBoxLayout* layout = buildItemRange(gbStep1, {frRSTax});
    edHasSellingPrice = checkBox(QStringLiteral("edHasSellingPrice"), QStringLiteral("Customer Price"), gbStep1);
    edHasPurchasePrice = checkBox(QStringLiteral("edHasPurchasePrice"), QStringLiteral("Supplier Price"), gbStep1);
    layout->addSpacing(4);

    auto* prices = new QHBoxLayout;
    prices->setSpacing(12);
    prices->addWidget(edHasSellingPrice);
    prices->addWidget(edHasPurchasePrice);
    prices->addStretch(1);
    layout->addLayout(prices);
    layout->addWidget(edGridMode);
    layout->addStretch(1);
    layout->addWidget(btnGetFile);
    return gbStep1;
}

QWidget* TfmSTItem::buildStep3()
{
    gbStep3 = new QGroupBox(QStringLiteral(" Step 3 : Select the Field(s) to be Update "));
    gbStep3->setObjectName(QStringLiteral("gbStep3"));
    QWidget* g = gbStep3;

    // Unit fields, customer terms, supplier terms, each level a column; then the run's options.
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(18);
    fields->setVerticalSpacing(3);
    // Holds the next free row of each level's column. The first Unit field takes row 0 of its
    // column and the second takes row 1, while the first Customer field still starts at row 0 of
    // its own. The level's number is used as the index and as the grid column, so a fourth level
    // would need a longer array.
    int rowOf[3] = {0, 0, 0};
    for (const PriceField& f : priceFields()) {
        QCheckBox* box = checkBox(QLatin1String(f.box), QLatin1String(f.caption), g, f.id == PriceFieldId::RefPrice);
        // Price-list boxes wait for their list in Step 1.
        box->setEnabled(f.level == PriceLevel::Unit);
        // Stored under the field's id, which is how fieldBox() finds it. The slots start as null,
        // so a field id may be passed to fieldBox() only if it has an entry in priceFields().
        m_fieldBoxes[std::size_t(f.id)] = box;
        const int level = int(f.level);
        fields->addWidget(box, rowOf[level]++, level);
    }

    QVBoxLayout* options =
        buildRunOptions(g, QStringLiteral("Changed selling prices below the unit's Ref. Cost plus this margin are "
                                          "flagged and their items unmarked"));
    auto* run = new QHBoxLayout;
    run->addWidget(btnChange);
    btnImport = new QPushButton(QStringLiteral("Import Price &List..."), g);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    setHint(btnImport, QStringLiteral("Take new prices or costs from a supplier's file or a spreadsheet"));
    // Import needs a listed workspace to match the file against, so it starts disabled;
    // updateCommandStates() enables it once listed() is true and no operation is running.
    btnImport->setEnabled(false);
    run->addWidget(btnImport);
    run->addStretch(1);
    options->addLayout(run);
    options->addWidget(lbTimer);

    auto* layout = new QHBoxLayout(gbStep3);
    layout->setContentsMargins(10, 6, 10, 8);
    layout->setSpacing(24);
    layout->addLayout(fields);
    layout->addLayout(options, 1);
    return gbStep3;
}

QWidget* TfmSTItem::buildGrids()
{
    tvMain = new GridView;
    tvMain->setObjectName(QStringLiteral("tvMain"));
    GridView::Column checked;
    checked.name = QStringLiteral("tvMainChecked");
    checked.caption = QStringLiteral("");
    checked.field = QStringLiteral("Checked");
    checked.width = 30;
    checked.checkBox = true;
    checked.alignment = Qt::AlignCenter;
    auto readOnly = [](const char* name, const QString& caption, const char* field, int width) {
        GridView::Column c;
        c.name = QString::fromLatin1(name);
        c.caption = caption;
        c.field = QString::fromLatin1(field);
        c.width = width;
        c.readOnly = true;
        return c;
    };
    // The code column holds the item count in the footer and codes such as "DRY-000123":
    // with widths shared on a small screen it gives room to no other column.
    GridView::Column code = readOnly("tvMainCode", QStringLiteral("Code"), "CODE", 171);
    code.minWidth = tvMain->fontMetrics().horizontalAdvance(QStringLiteral("Count = 000000")) + 24;
    tvMain->setColumns({
        checked,
        code,
        readOnly("tvMainDescription", QStringLiteral("Description"), "DESCRIPTION", 500),
        readOnly("tvMainSLTax", QStringLiteral("Output Tax"), "SLTax", 150),
        readOnly("tvMainPHTax", QStringLiteral("Input Tax"), "PHTax", 150),
    });
    setUpListGrid(QStringLiteral("tvMainCode"), MenuOrder::AllFirst, QStringLiteral("item"),
                  {QStringLiteral("CODE"), QStringLiteral("DESCRIPTION")});
    findBox->editor()->setPlaceholderText(QStringLiteral("Code or description"));

    grDetail = new QTabWidget;
    grDetail->setObjectName(QStringLiteral("grDetail"));
    grDetail->setDocumentMode(false);
    buildDetailViews();
    // The tabs must be added in the order of the Level enum, because its values are used directly
    // as tab indexes: glUOM is 0, glCustPrice 1, glSuppPrice 2 and glPreview 3. A tab inserted in
    // between would make priceSwitch() show and hide the wrong one.
    grDetail->addTab(tvUOM, QStringLiteral("UOM"));
    grDetail->addTab(tvCustPrice, QStringLiteral("Cust. Price"));
    grDetail->addTab(tvSuppPrice, QStringLiteral("Supp. Price"));
    grDetail->addTab(pnPreview, QStringLiteral("Preview"));
    // The two price tabs start hidden, to match the unticked switches in Step 1; priceSwitch()
    // shows a tab when its switch is ticked.
    grDetail->setTabVisible(glCustPrice, false);
    grDetail->setTabVisible(glSuppPrice, false);

    m_gridSplitter = new QSplitter(Qt::Horizontal);
    m_gridSplitter->setObjectName(QStringLiteral("gridSplitter"));
    // Keeps the user from dragging the splitter until one of the two grids disappears. The equal
    // stretch factors below share any extra width evenly between them.
    m_gridSplitter->setChildrenCollapsible(false);
    m_gridSplitter->addWidget(tvMain);
    m_gridSplitter->addWidget(grDetail);
    m_gridSplitter->setStretchFactor(0, 1);
    m_gridSplitter->setStretchFactor(1, 1);
    m_gridSplitter->setMinimumHeight(170);

    // The find box above the item grid, at its left edge.
    auto* grids = new QWidget;
    grids->setObjectName(QStringLiteral("pnGrids"));
    auto* layout = new QVBoxLayout(grids);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(findBox);
    layout->addWidget(m_gridSplitter, 1);
    return grids;
}

void TfmSTItem::buildDetailViews()
{
    tvUOM = new GridView;
    tvUOM->setObjectName(QStringLiteral("tvUOM"));
    tvCustPrice = new GridView;
    tvCustPrice->setObjectName(QStringLiteral("tvCustPrice"));
    tvSuppPrice = new GridView;
    tvSuppPrice->setObjectName(QStringLiteral("tvSuppPrice"));
    // These two names stand for the last arguments of column(). The first of them is its `visible`
    // argument, which is why `hidden` is false.
    const bool hidden = false;
    const bool locked = true;
    // The grids are built before FormCreate() makes the engine, and they still exist after the
    // engine is reset, so the callback tests m_engine and answers "not flagged" when there is
    // none.
    const FlaggedFn flagged = [this](PriceLevel level, DataSet& rows, int row, PriceFieldId id) {
        return m_engine && m_engine->isFlagged(level, rows, row, id);
    };
    GridView* u = tvUOM;
    tvUOM->setColumns(withFieldColumns(u, PriceLevel::Unit,
                                       {
                                           column(u, "CODE", QStringLiteral("Code"), Shows::Text, hidden, locked),
                                           column(u, "UOM", QString(), Shows::Text, true, locked),
                                           column(u, "RATE", QStringLiteral("Rate"), Shows::Text, true, locked),
                                       },
                                       {}, flagged));
    GridView* c = tvCustPrice;
    tvCustPrice->setColumns(
        withFieldColumns(c, PriceLevel::Customer,
                         {
                             column(c, "DTLKEY", QString(), Shows::Text, hidden, locked),
                             column(c, "PRICETAG", QStringLiteral("Price Tag"), Shows::Text, true, locked),
                             column(c, "COMPANY", QStringLiteral("Company"), Shows::Text, true, locked),
                             column(c, "CODE", QString(), Shows::Text, hidden, locked),
                             column(c, "TAGTYPE", QString(), Shows::Text, hidden, locked),
                             column(c, "SEQ", QString(), Shows::Text, hidden, locked),
                             column(c, "UOM", QString(), Shows::Text, true, locked),
                             column(c, "QTY", QStringLiteral("Qty"), Shows::Text, true, locked),
                         },
                         {
                             column(c, "NOTE", QStringLiteral("Note"), Shows::Text, hidden, locked),
                         },
                         flagged));
    GridView* s = tvSuppPrice;
    tvSuppPrice->setColumns(
        withFieldColumns(s, PriceLevel::Supplier,
                         {
                             column(s, "DTLKEY", QString(), Shows::Text, hidden, locked),
                             column(s, "CODE", QString(), Shows::Text, hidden, locked),
                             column(s, "TAGTYPE", QString(), Shows::Text, hidden, locked),
                             column(s, "SEQ", QString(), Shows::Text, hidden, locked),
                             column(s, "PRICETAG", QStringLiteral("Price Tag"), Shows::Text, true, locked),
                             column(s, "COMPANY", QStringLiteral("Company"), Shows::Text, true, locked),
                             column(s, "UOM", QString(), Shows::Text, true, locked),
                             column(s, "QTY", QStringLiteral("Qty"), Shows::Text, true, locked),
                         },
                         {
                             column(s, "NOTE", QStringLiteral("Note"), Shows::Text, hidden, locked),
                         },
                         flagged));
    for (GridView* grid : {tvUOM, tvCustPrice, tvSuppPrice}) {
        grid->setRowIndicatorVisible(true);
        grid->setColumnHidingByUser(true);
        showAmounts(grid);
    }
}

bool TfmSTItem::isLevelVisible(Level level) const
{
    return grDetail->isTabVisible(level);
}

void TfmSTItem::connectHandlers()
{
    connect(btnChange, &QPushButton::clicked, this, &PriceChangeWindow::btnChangeClick);
    connect(btnImport, &QPushButton::clicked, this, &TfmSTItem::btnImportClick);
    connect(btnPost, &QPushButton::clicked, this, &TfmSTItem::btnPostClick);

    connect(edHasSellingPrice, &QCheckBox::toggled, this, &TfmSTItem::edHasSellingPriceClick);
    connect(edHasPurchasePrice, &QCheckBox::toggled, this, &TfmSTItem::edHasPurchasePriceClick);
    // Each field that can be based on the reference cost reports to the same handler. It looks at
    // all such boxes again on every toggle, so it does not need to know which one changed.
    for (const PriceField& f : priceFields()) {
        if (f.baseOnRefCost)
            connect(fieldBox(f.id), &QCheckBox::toggled, this, &TfmSTItem::edRefPriceClick);
    }
    connect(frPriceCalc, &TfrPriceCalc::formulaChanged, this,
            &PriceChangeWindow::frPriceCalccxTEFormulaPropertiesChange);
    connect(cxDisc, &QLineEdit::textChanged, this, &PriceChangeWindow::frPriceCalccxTEFormulaPropertiesChange);
    // "Supp.. Date From" and "Supp. Date To" take no part in enabling Change.
    for (PriceFieldId id :
         {PriceFieldId::CustDisc, PriceFieldId::CustDateFrom, PriceFieldId::CustDateTo, PriceFieldId::SuppDisc}) {
        QCheckBox* b = fieldBox(id);
        // The lambda captures its own box, since the handler needs to know which one was toggled.
        // Passing `this` as the context object makes Qt drop the connection when the window goes.
        connect(b, &QCheckBox::toggled, this, [this, b] { edCustDiscPropertiesEditValueChanged(b); });
    }
}

// ------------------------------------------------------------------------------------------
// Settings values

ItemSelection TfmSTItem::selection()
{
    ItemSelection s;
    // Assigns only the ItemRange part of the selection, which the base window can supply. The
    // price tags, the taxes and the two switches are this window's own and are filled in below.
    static_cast<ItemRange&>(s) = itemRange();
    // The selector's tick travels beside its codes, so the receiver can tell whether the selector
    // is in use without judging by the list.
    auto codes = [](TfrRecordSelector* selector) { return CodeSelection{selector->isTicked(), selector->Codes()}; };
    s.customerPriceTags = codes(frRSCustomerPrice);
    s.supplierPriceTags = codes(frRSSupplierPrice);
    s.taxes = codes(frRSTax);
    s.hasSellingPrice = edHasSellingPrice->isChecked();
    s.hasPurchasePrice = edHasPurchasePrice->isChecked();
    return s;
}

// Takes a fresh snapshot of the controls on each call. A box counts by its tick alone, even when
// it is disabled, which is why priceSwitch() unticks the term boxes that it disables.
ItemChangeSettings TfmSTItem::changeSettings() const
{
    ItemChangeSettings s;
    s.calc = frPriceCalc->settings();
    s.disc = cxDisc->text();
    s.dateFrom = edDateFrom->date();
    s.dateTo = edDateTo->date();
    for (const PriceField& f : priceFields())
        s.fields.set(f.id, fieldBox(f.id)->isChecked());
    s.baseRefCost = edBaseRefCost->isChecked();
    s.updateBy = edUpdateBy->isChecked();
    // With no entry chosen the index is -1, and the type is then passed as an empty string
    // whatever text the box may show.
    s.upType = edUpType->currentIndex() < 0 ? QString() : edUpType->currentText();
    s.upValue = edUpValue->text();
    s.updateNote = edUpdateNote->isChecked();
    s.hasSellingPrice = edHasSellingPrice->isChecked();
    s.minMargin = minMarginSetting();
    return s;
}

// ------------------------------------------------------------------------------------------
// Operations

// The grids stop painting while a listing fills the workspace or a change run or a posting
// walks it: the progress window lets the application repaint as the run goes, and
// following every move there costs far more than the run itself (a listing's rows are
// half-filled meanwhile). They show the result when the run ends.
// The detail grids hear of the whole run once at its end, as the engine's own batches
// do for each item.
PriceChangeWindow::GridsFrozen TfmSTItem::freezeGrids()
{
    // The freeze belongs to the returned object, so a caller has to keep it in a local variable
    // for as long as the grids must stay still, as btnPostClick() does around its preview.
    return GridsFrozen({tvMain, tvUOM, tvCustPrice, tvSuppPrice},
                       {&m_engine->cdsUOM, &m_engine->cdsCustomerPrice, &m_engine->cdsSupplierPrice});
}

WorkspacePosition TfmSTItem::workspacePosition()
{
    return WorkspacePosition(m_engine->MainDataSet, QStringLiteral("CODE"),
                             {&m_engine->cdsUOM, &m_engine->cdsCustomerPrice, &m_engine->cdsSupplierPrice});
}

QWidget* TfmSTItem::firstFocus() const
{
    return frRSStockGroup->edCode;
}

// The engine is tested first because it does not exist until FormCreate() has made it. The second
// test asks whether the data set is active, not whether it has rows.
bool TfmSTItem::listed() const
{
    return m_engine && m_engine->MainDataSet.active();
}

void TfmSTItem::listWorkspace()
{
    // The window passes itself as the host of the operation, and the engine's progress captions
    // come back through status().
    m_engine->list(selection(), *this);
}

void TfmSTItem::changeWorkspace()
{
    m_engine->change(changeSettings(), *this);
}

const ChangeSummary& TfmSTItem::changeSummary() const
{
    return m_engine->changeSummary();
}

void TfmSTItem::markAllRows(bool marked)
{
    MarkAllRows(marked ? QStringLiteral("T") : QStringLiteral("F"), &m_engine->dsMain);
}

void TfmSTItem::markHighlightedRows(bool marked)
{
    // Highlighting is a state of the grid and not of the data, so this call needs tvMain as well
    // as the data source.
    MarkHighlightedRows(marked ? QStringLiteral("T") : QStringLiteral("F"), &m_engine->dsMain, *tvMain);
}

CodeListMatch TfmSTItem::markListedCodes(const QStringList& codes)
{
    return MarkListedCodes(codes, &m_engine->dsMain);
}

// The history option is read from its box at the moment of writing. A preview of the bare listing
// leaves the notes out even when the box is ticked.
void TfmSTItem::writePreview(const std::function<void(const PreviewRow&)>& sink, bool listingOnly, bool flags)
{
    // The notes a posting would write, after a change run that records history.
    forEachItemPreviewRow(*m_engine, listingOnly, !listingOnly && edUpdateNote->isChecked(), flags, sink);
}

QByteArray TfmSTItem::runSettingsJson()
{
    // The gpc:: prefix is needed: inside the class the plain name finds this member, which takes
    // no argument, and hides the free function.
    return gpc::runSettingsJson(ItemRunSettings{selection(), changeSettings()});
}

QStringList TfmSTItem::applyRunSettings(const QString& path)
{
    const RunSettingsFile file = readRunSettingsFile(path);
    // The kind is checked before any control is touched, so a file of the wrong kind leaves the
    // window as it was.
    if (file.kind != RunKind::Items)
        throw AppError(QStringLiteral("%1 holds the settings of a run by company: open it in \"Maintain Stock "
                                      "Itemn - By Company...\".")
                           .arg(path));
    const ItemSelection& sel = file.items.selection;
    QStringList notes = applyItemRange(sel);
    // A toggle of either switch runs priceSwitch(), which sets ticks in that level's field boxes.
    // The loop over priceFields() therefore has to come later, so that the file has the last word.
    // If a file has the customer switch on but its price field off, the switch ticks the price box
    // and the loop unticks it again.
    setChecked(edHasSellingPrice, sel.hasSellingPrice);
    setChecked(edHasPurchasePrice, sel.hasPurchasePrice);
    notes +=
        missingCodes(QStringLiteral("Customer price tags"), frRSCustomerPrice->setCodes(sel.customerPriceTags.codes));
    notes +=
        missingCodes(QStringLiteral("Supplier price tags"), frRSSupplierPrice->setCodes(sel.supplierPriceTags.codes));
    notes += missingCodes(QStringLiteral("Taxes"), frRSTax->setCodes(sel.taxes.codes));
    applyChangeSettings(file.items.change);
    for (const PriceField& f : priceFields())
        setChecked(fieldBox(f.id), file.items.change.ticked(f.id));
    if (!file.unknownKeys.isEmpty())
        notes.append(QStringLiteral("Keys this program does not know, not read: %1")
                         .arg(file.unknownKeys.join(QStringLiteral(", "))));
    return notes;
}

// Each state is worked out afresh from the flags, so the method can be called at any time and in
// any order. Import asks only for a listing, since the file brings its own fields: with a
// workspace listed and m_changeAllowed false, Import is enabled and Change is not. The grids are
// disabled during a run, so the user cannot alter marks or values halfway through.
void TfmSTItem::updateCommandStates()
{
    btnGetFile->setEnabled(!m_running);
    btnChange->setEnabled(m_changeAllowed && !m_running);
    btnImport->setEnabled(listed() && !m_running);
    btnPost->setEnabled(m_postAllowed && !m_running);
    btnExportPreview->setEnabled(listed() && !m_running);
    tvMain->setEnabled(!m_running);
    findBox->setEnabled(listed() && !m_running);
    grDetail->setEnabled(!m_running);
}

void TfmSTItem::btnPostClick()
{
    runOperation([this] {
        // The settings are read once and used for both the preview and the posting, so what is
        // posted rests on the same settings as the figures the user was asked about.
        const ItemChangeSettings s = changeSettings();
        ItemPriceEngine::PostingPreview preview;
        {
            // The inner block ends the freeze before the question is asked, so the grids can paint
            // again while the user decides.
            const GridsFrozen frozen = freezeGrids();
            preview = m_engine->preview(s);
        }
        postAfterAsking(preview, QStringLiteral("item"),
                        [&](PostingJournal& journal) { m_engine->post(s, *this, &journal); });
    });
}

void TfmSTItem::status(const QString& caption)
{
    // The end of a successful listing gives the window its own caption back (not the
    // caption the listing started with: after a failed listing that is a status text).
    setWindowTitle(caption.isEmpty() ? OwnCaption : caption);
    // Only the caption is repainted: the workspace is half-filled while the listing runs.
    if (!caption.isEmpty())
        repaintCaption();
}

void TfmSTItem::repaintCaption()
{
    // y() is this widget's offset inside its MDI frame, which makes it the height of the caption
    // strip above the contents. At an offset of 30 in a frame 1110 wide, only the top 1110 by 30
    // pixels are drawn. repaint() is used because it paints at once, whereas update() would wait
    // for the event loop. Without a frame, or with an offset of zero, there is no strip to paint.
    QMdiSubWindow* sub = subWindow();
    if (sub && sub->isVisible() && y() > 0)
        sub->repaint(0, 0, sub->width(), y());
}

// ------------------------------------------------------------------------------------------
// Enabling rules and option handlers

void TfmSTItem::priceSwitch(bool on, TfrSTPriceTagSelector* selector, Level level, PriceLevel fields)
{
    // The level's price field is looked up by its row name, and the level's other fields are its
    // terms. The two are treated differently: the price box is ticked and unticked with the
    // switch, while the terms only become available and wait for the user to tick them.
    QCheckBox* price = fieldBox(priceRowField(fields, u"price").id);
    std::vector<QCheckBox*> terms;
    for (const PriceField* f : priceFieldsOf(fields)) {
        if (fieldBox(f->id) != price)
            terms.push_back(fieldBox(f->id));
    }
    selector->setEnabled(on);
    grDetail->setTabVisible(level, on);
    price->setEnabled(on);
    price->setChecked(on);
    for (QCheckBox* box : terms)
        box->setEnabled(on);
    // changeSettings() reads ticks without looking at the enabled state, so a term left ticked
    // here would still take part in the next change run although its price list is switched off.
    if (!on) {
        for (QCheckBox* box : terms)
            box->setChecked(false);
    }
}

void TfmSTItem::edHasSellingPriceClick()
{
    priceSwitch(edHasSellingPrice->isChecked(), frRSCustomerPrice, glCustPrice, PriceLevel::Customer);
}

void TfmSTItem::edHasPurchasePriceClick()
{
    priceSwitch(edHasPurchasePrice->isChecked(), frRSSupplierPrice, glSuppPrice, PriceLevel::Supplier);
}

void TfmSTItem::edRefPriceClick()
{
    bool any = false;
    for (const PriceField& f : priceFields())
        any = any || (f.baseOnRefCost && fieldBox(f.id)->isChecked());
    // Only the enabled state changes here; a tick in the box is kept.
    edBaseRefCost->setEnabled(any);
}

void TfmSTItem::btnImportClick()
{
    // Carries the match from the first callback to the second. The first fills it and returns its
    // report, and the second moves it out, so the second may run only after the first has
    // succeeded, and only once for each match. Both callbacks capture local variables by
    // reference, so they must not be called after this method returns.
    std::optional<ItemImportMatch> found;
    importPriceList({[&](const PriceList& list, const PriceListMapping& mapping, const QString& path) {
                         for (const auto& [field, column] : mapping.fields) {
                             // A price-list value needs its list in the workspace.
                             if (!fieldBox(field->id)->isEnabled())
                                 throw PriceListError(
                                     QStringLiteral("%1 brings %2: tick %3 in Step 1 and list again.")
                                         .arg(QFileInfo(path).fileName(), QLatin1String(field->caption),
                                              field->level == PriceLevel::Customer ? QStringLiteral("Customer Price")
                                                                                   : QStringLiteral("Supplier Price")));
                         }
                         found = matchItemPriceList(*m_engine, list, mapping, path);
                         return found->report;
                     },
                     [&](const PriceListMapping& mapping) {
                         ItemChangeSettings settings = changeSettings();
                         // Empties the copied field set so that the run covers the mapped fields
                         // alone, whatever else is ticked. With only RefPrice ticked and a file
                         // that maps CustDisc, this run changes CustDisc only, and both boxes are
                         // ticked afterwards. The boxes are ticked so that a later change or
                         // posting, which reads them through changeSettings(), includes the
                         // imported fields.
                         settings.fields = PriceFieldSet();
                         for (const auto& [field, column] : mapping.fields) {
                             settings.fields.set(field->id);
                             fieldBox(field->id)->setChecked(true);
                         }
                         // The imported values have to be in the workspace before the change run
                         // starts, because that run works on them.
                         applyItemImport(*m_engine, std::move(*found));
                         m_engine->change(settings, *this);
                     }});
}

} // namespace gpc
