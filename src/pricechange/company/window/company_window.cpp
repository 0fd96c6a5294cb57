/*
 * Builds the by-company window and turns the state of its controls into the values the engine
 * works from. The constructor makes the widgets first, then the engine, and only then binds the
 * grids to the engine's datasets; teardown goes the other way. Listing, changing and posting each
 * read the controls afresh into a selection or a settings value and pass it to the engine. A price
 * list import goes the same way, but takes its fields from the file's columns. The company type
 * switch decides which selector and options are open, while the rows already listed keep the type
 * they were listed under.
 */
#include "pricechange/company/window/company_window.h"
#include "pricechange/runfile/run_settings_file.h"

#include "journal/posting_journal.h"
#include "platform/dataset/datapacket.h"
#include "platform/scope_exit.h"
#include "platform/widgets/date_editor.h"
#include "platform/widgets/focus_navigation.h"
#include "platform/widgets/grid_find_box.h"
#include "platform/widgets/grid_view.h"
#include "platform/widgets/lookup_combo_box.h"
#include "platform/widgets/user_messages.h"
#include "pricecalc/window/price_calc_frame.h"
#include "pricechange/common/workspace_position.h"
#include "pricechange/company/engine/company_import.h"
#include "pricechange/company/engine/company_preview_rows.h"
#include "pricechange/window/amount_columns.h"
#include "pricechange/window/change_chart_panel.h"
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
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace gpc {

namespace {

// The field name doubles as the column's name; a caller that needs another name, as tvMainCode for
// CODE, sets it afterwards.
GridView::Column gridColumn(const char* field, const QString& caption, int width, bool visible = true,
                            bool readOnly = false)
{
    GridView::Column c;
    c.name = QString::fromLatin1(field);
    c.field = QString::fromLatin1(field);
    c.caption = caption;
    c.width = width;
    c.visible = visible;
    c.readOnly = readOnly;
    return c;
}

QString typeCaption(CompanyType type)
{
    return type == CompanyType::Customer ? QStringLiteral("Customer Price") : QStringLiteral("Supplier Price");
}

} // namespace

// ------------------------------------------------------------------------------------------
// Creation and destruction

TfmSTItemCo::TfmSTItemCo(QWidget* parent) : PriceChangeWindow(DesignMinimumSize, parent)
{
    setObjectName(QStringLiteral("fmSTItemCo"));
    // The widgets must exist before the next two calls, which connect to them and watch the grids.
    buildControls();
    connectHandlers();
    watchTypedValues({tvMain, tvCustPrice});
    new EnterKeyNavigator(this);
    // A window that fails to come up leaves no grid on its engine's datasets.
    ScopeExit undo([&] {
        for (GridView* grid : {tvMain, tvCustPrice})
            grid->setDataSet(nullptr);
        m_engine.reset();
    });
    // Can throw, and the destructor does not run for an object whose constructor threw, so the
    // guard above does the same cleaning up until it is dismissed.
    FormCreate();
    undo.dismiss();
}

// The grids are child widgets, deleted only by the base class, after this class's members are
// gone. They are therefore taken off the datasets before the engine that owns those is destroyed.
TfmSTItemCo::~TfmSTItemCo()
{
    for (GridView* grid : {tvMain, tvCustPrice})
        grid->setDataSet(nullptr);
    m_engine.reset();
}

void TfmSTItemCo::FormCreate()
{
    // The lookup tables are loaded first: Decorate binds the company selectors to them, and
    // selection() packs them.
    dmSQL().GetData();
    setWindowTitle(OwnCaption);
    joinWindowList();
    ComServer = CreateOleObject(QStringLiteral("Corlex.BizApp"));
    // The engine is constructed on the server object, so ComServer has to be set by now.
    m_engine = std::make_unique<CompanyPriceEngine>(ComServer);
    // The grids are given addresses inside the engine. Whoever replaces or resets m_engine has to
    // detach both grids first.
    tvMain->setDataSource(&m_engine->dsMain);
    tvCustPrice->setDataSource(&m_engine->dsCustomerPrice);
    fitMinimumSize();
    Decorate();
    initialiseSteps();
}

void TfmSTItemCo::Decorate()
{
    setCompanyType(CompanyType::Customer);
    // Called directly as well, because a radio button emits toggled only when its state changes;
    // the enabling rules are thus applied whatever was checked before.
    cxRGCompanyPropertiesEditValueChanged();
    decorateItemRange();
    TLookupViewRepository& views = LookupViewRepository();
    TdmSQL& lookup = dmSQL();
    // Each selector works on the same lookup dataset that selection() sends as the company list
    // for its type.
    frRSCustomerPrice->bindLookup(views.gvARCustomer, QStringLiteral("gvARCustomerCode"), &lookup.cdsCustomer);
    frRSSupplierPrice->bindLookup(views.gvAPSupplier, QStringLiteral("gvAPSupplierCode"), &lookup.cdsSupplier);
}

// ------------------------------------------------------------------------------------------
// Controls

void TfmSTItemCo::buildControls()
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("body"));
    buildPreview(body);

    // Step 1 runs down the left side; Steps 2 and 3 and the grids share the right. Step 1
    // is the taller column: under it the grids would start lower and keep fewer rows.
    auto* steps = new QHBoxLayout;
    steps->setSpacing(8);
    steps->addWidget(buildStep1());
    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    QWidget* step2 = buildStep2();
    right->addWidget(step2);
    right->addWidget(buildStep3());
    QWidget* grids = buildGrids();
    // The stretch of 1 gives the grids the height left over by Steps 2 and 3, which keep their
    // own.
    right->addWidget(grids, 1);
    steps->addLayout(right, 1);

    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addLayout(steps, 1);
    layout->addLayout(buildBottomBar());
    // Comes last, since gbStep1, cxRGCompany and gbStep3 are null until the builders above have
    // run.
    setBody(body);
    // The grids' tabs, the find box beside them, then the grids under it (see buildGrids).
    orderTabs({gbStep1, cxRGCompany, edGridMode, btnGetFile}, step2, gbStep3, {grids});
}

QWidget* TfmSTItemCo::buildStep1()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("pnStep1"));
    lbStep1 = new QLabel(QStringLiteral("Step 1"), panel);
    lbStep1->setObjectName(QStringLiteral("lbStep1"));
    QFont heading = lbStep1->font();
    heading.setBold(true);
    lbStep1->setFont(heading);

    gbStep1 = new QGroupBox(QStringLiteral("Select Data Range and Option :-"), panel);
    gbStep1->setObjectName(QStringLiteral("gbStep1"));
    buildItemRange(gbStep1);

    cxRGCompany = new QGroupBox(QStringLiteral(" Compan&y Type"), panel);
    cxRGCompany->setObjectName(QStringLiteral("cxRGCompany"));
    // Radio buttons with the same parent exclude each other by themselves, so checking one clears
    // the other; companyType() relies on this and looks at one button only.
    cxRGCompanyCustomer = new QRadioButton(QStringLiteral("Customer Price"), cxRGCompany);
    cxRGCompanyCustomer->setObjectName(QStringLiteral("cxRGCompanyCustomer"));
    cxRGCompanySupplier = new QRadioButton(QStringLiteral("Supp&lier Price"), cxRGCompany);
    cxRGCompanySupplier->setObjectName(QStringLiteral("cxRGCompanySupplier"));
    auto* types = new QHBoxLayout(cxRGCompany);
    types->setContentsMargins(8, 4, 8, 4);
    types->addWidget(cxRGCompanyCustomer);
    types->addWidget(cxRGCompanySupplier);
    types->addStretch(1);

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(lbStep1);
    layout->addWidget(gbStep1);
    layout->addWidget(cxRGCompany);
    auto* run = new QHBoxLayout;
    // The check box and the button are inherited members that are only placed here, so they must
    // exist before this step is built.
    run->addWidget(edGridMode);
    run->addStretch(1);
    run->addWidget(btnGetFile);
    layout->addLayout(run);
    layout->addStretch(1);
    return panel;
}

QWidget* TfmSTItemCo::buildStep3()
{
    gbStep3 = new QGroupBox(QStringLiteral(" Step 3 : Select the Field(s) to be Update "));
    gbStep3->setObjectName(QStringLiteral("gbStep3"));
    QWidget* g = gbStep3;
    edCustomerPrice = checkBox(QStringLiteral("edCustomerPrice"), QStringLiteral("Customer Price"), g, true);
    edCustDisc = checkBox(QStringLiteral("edCustDisc"), QStringLiteral("Discount"), g);
    edCustDateFrom = checkBox(QStringLiteral("edCustDateFrom"), QStringLiteral("Date From"), g);
    edCustDateTo = checkBox(QStringLiteral("edCustDateTo"), QStringLiteral("Date To"), g);
    QVBoxLayout* options =
        buildRunOptions(g, QStringLiteral("Changed customer prices below the unit's Ref. Cost plus this margin are "
                                          "flagged and their rows unmarked"));

    auto* fields = new QVBoxLayout;
    fields->setSpacing(3);
    for (QCheckBox* box : {edCustomerPrice, edCustDisc, edCustDateFrom, edCustDateTo})
        fields->addWidget(box);
    fields->addStretch(1);

    auto* run = new QVBoxLayout;
    // The stretch pushes the buttons and the timer label to the bottom of the group.
    run->addStretch(1);
    // Every letter of the caption answers another control of this window already.
    btnImport = new QPushButton(QStringLiteral("Import Price List..."), g);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    setHint(btnImport, QStringLiteral("Take the prices, discounts or dates of companies from a file or a spreadsheet"));
    // Disabled until updateCommandStates finds a listing, because a file's rows can be matched
    // only against listed price rows.
    btnImport->setEnabled(false);
    // Side by side, so that the grids below keep their rows.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnChange);
    buttons->addWidget(btnImport);
    run->addLayout(buttons);
    run->addWidget(lbTimer);

    auto* layout = new QHBoxLayout(gbStep3);
    layout->setContentsMargins(10, 6, 10, 8);
    layout->setSpacing(24);
    layout->addLayout(fields);
    layout->addLayout(options);
    layout->addLayout(run, 1);
    return gbStep3;
}

QWidget* TfmSTItemCo::buildGrids()
{
    tvMain = new GridView;
    tvMain->setObjectName(QStringLiteral("tvMain"));
    GridView::Column code = gridColumn("CODE", QStringLiteral("Code"), 171, true, true);
    code.name = QStringLiteral("tvMainCode");
    // Keeps the column from getting narrower than a six-digit count text in the grid's own font,
    // plus 24 pixels.
    code.minWidth = tvMain->fontMetrics().horizontalAdvance(QStringLiteral("Count = 000000")) + 24;
    GridView::Column name = gridColumn("COMPANYNAME", QStringLiteral("Company Name"), 500, true, true);
    name.name = QStringLiteral("tvMainDescription");
    tvMain->setColumns({code, name});
    // Refers to the columns by name and field, so the strings here must stay equal to those set
    // just above.
    setUpListGrid(QStringLiteral("tvMainCode"), MenuOrder::HighlightedFirst, QStringLiteral("company"),
                  {QStringLiteral("CODE"), QStringLiteral("COMPANYNAME")});
    findBox->editor()->setPlaceholderText(QStringLiteral("Code or company name"));

    tvCustPrice = new GridView;
    tvCustPrice->setObjectName(QStringLiteral("tvCustPrice"));
    GridView::Column checked = gridColumn("Checked", QStringLiteral(""), 60);
    checked.checkBox = true;
    checked.alignment = Qt::AlignCenter;
    // These names spell out gridColumn's last two arguments: the first is `visible`, so hidden is
    // false; the second is `readOnly`, so locked is true.
    const bool hidden = false;
    const bool locked = true;
    // A changed value is drawn in the preview's colours against its listed value; a
    // customer price below the margin guard's line on the warning background.
    auto previewed = [](GridView::Column c, const char* original) {
        c.originalField = QString::fromLatin1(original);
        return c;
    };
    // Made ahead of the column list because it also needs the flag callback, which gridColumn does
    // not take.
    GridView::Column price = previewed(gridColumn("STOCKVALUE", QStringLiteral("Unit Price"), 89), "STOCKVALUE_O");
    price.flagged = [this](DataSet& rows, int row) {
        // The grid exists before the engine is created and after it is reset, so a paint at either
        // time must find no flag instead of a null engine.
        return m_engine && m_engine->isFlagged(rows, row, PriceFieldId::CustPrice);
    };
    // Every value that a run can change has a partner column ending in _O with the listed value.
    // The price shows its partner beside it; those of the discount and the dates start hidden. The
    // partners are locked, so that typing cannot alter what a change is measured against.
    tvCustPrice->setColumns({
        gridColumn("DTLKEY", QString(), 60, hidden, locked),
        checked,
        gridColumn("CODE", QStringLiteral("Item Code"), 126, true, locked),
        gridColumn("Description", QStringLiteral("Item Description"), 242),
        gridColumn("PRICETAG", QStringLiteral("Price Tag"), 80, hidden, locked),
        gridColumn("COMPANY", QStringLiteral("Company"), 80, hidden, locked),
        gridColumn("TAGTYPE", QString(), 60, hidden, locked),
        gridColumn("SEQ", QString(), 60, hidden, locked),
        gridColumn("UOM", QString(), 87, true, locked),
        gridColumn("QTY", QStringLiteral("Qty"), 69, true, locked),
        gridColumn("STOCKVALUE_O", QStringLiteral("Orig. Unit Price"), 144, true, locked),
        price,
        changePercentColumn(tvCustPrice, QStringLiteral("STOCKVALUE"), QStringLiteral("STOCKVALUE_O")),
        previewed(gridColumn("DISCOUNT", QStringLiteral("Discount"), 92), "Discount_O"),
        gridColumn("Discount_O", QStringLiteral("Orig. Discount"), 92, hidden, locked),
        previewed(gridColumn("DATEFROM", QStringLiteral("Date From"), 92), "DateFrom_O"),
        gridColumn("DateFrom_O", QStringLiteral("Orig. Date From"), 92, hidden, locked),
        previewed(gridColumn("DATETO", QStringLiteral("Date To"), 94), "DateTo_O"),
        gridColumn("DateTo_O", QStringLiteral("Orig. Date To"), 94, hidden, locked),
        gridColumn("NOTE", QStringLiteral("Note"), 120, hidden, locked),
    });
    tvCustPrice->setRowIndicatorVisible(true);
    tvCustPrice->setColumnAutoWidth(true);
    tvCustPrice->setColumnHidingByUser(true);
    showAmounts(tvCustPrice);

    glCustPrice = new QLabel(QStringLiteral("Cust. Price"));
    glCustPrice->setObjectName(QStringLiteral("glCustPrice"));
    QFont bold = glCustPrice->font();
    bold.setBold(true);
    glCustPrice->setFont(bold);
    auto* prices = new QWidget;
    auto* pricesLayout = new QVBoxLayout(prices);
    pricesLayout->setContentsMargins(0, 0, 0, 0);
    pricesLayout->setSpacing(2);
    pricesLayout->addWidget(glCustPrice);
    pricesLayout->addWidget(tvCustPrice, 1);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("gridSplitter"));
    // Neither pane can be dragged down to nothing, so the company list and its price rows both
    // stay in view.
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(tvMain);
    splitter->addWidget(prices);
    // Extra height is shared 2 to 3: of 100 more pixels about 40 go to the company list and 60 to
    // the price rows.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    // The company list keeps six rows in view however small the window; the price rows
    // below take what is left.
    tvMain->setMinimumRows(6);
    tvCustPrice->setMinimumRows(2);

    // The preview takes the whole height of both grids: its histogram needs it.
    grDetail = new QTabWidget;
    grDetail->setObjectName(QStringLiteral("grDetail"));
    // The find box sits beside the tabs, over the company list: a row of its own would
    // take the list's sixth row on a small screen. It finds nothing the Preview shows.
    // Placed before the tabs' pages, it comes before them in the focus chain as well.
    grDetail->setCornerWidget(findBox, Qt::TopRightCorner);
    // Connected before the pages are added, so the signal for the first page already reaches it.
    // The test is on the index: "Price Rows" has to stay the first tab, or the find box would show
    // over the wrong page.
    connect(grDetail, &QTabWidget::currentChanged, this, [this](int tab) { findBox->setVisible(tab == 0); });
    grDetail->addTab(splitter, QStringLiteral("Price Rows"));
    grDetail->addTab(pnPreview, QStringLiteral("Preview"));
    return grDetail;
}

void TfmSTItemCo::connectHandlers()
{
    connect(btnChange, &QPushButton::clicked, this, &PriceChangeWindow::btnChangeClick);
    connect(btnImport, &QPushButton::clicked, this, &TfmSTItemCo::btnImportClick);
    connect(btnPost, &QPushButton::clicked, this, &TfmSTItemCo::btnPostClick);
    for (QRadioButton* b : {cxRGCompanyCustomer, cxRGCompanySupplier}) {
        // One switch makes both buttons emit toggled, one going off and one going on. Acting only
        // on the one going on runs the handler once, when companyType() already gives the new
        // type.
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                cxRGCompanyPropertiesEditValueChanged();
        });
    }
    connect(frPriceCalc, &TfrPriceCalc::formulaChanged, this,
            &PriceChangeWindow::frPriceCalccxTEFormulaPropertiesChange);
    connect(cxDisc, &QLineEdit::textChanged, this, &PriceChangeWindow::frPriceCalccxTEFormulaPropertiesChange);
    // The handler is told which box was toggled, so one function serves the three; b is captured
    // by value because the loop variable is gone when the signal comes.
    for (QCheckBox* b : {edCustDisc, edCustDateFrom, edCustDateTo})
        connect(b, &QCheckBox::toggled, this, [this, b] { edCustDiscPropertiesEditValueChanged(b); });
}

CompanyType TfmSTItemCo::companyType() const
{
    // With neither button checked, as before Decorate runs, the answer is Customer.
    return cxRGCompanySupplier->isChecked() ? CompanyType::Supplier : CompanyType::Customer;
}

void TfmSTItemCo::setCompanyType(CompanyType type)
{
    (type == CompanyType::Supplier ? cxRGCompanySupplier : cxRGCompanyCustomer)->setChecked(true);
}

// ------------------------------------------------------------------------------------------
// Settings values

CompanySelection TfmSTItemCo::selection()
{
    CompanySelection s;
    // Assigns only the inherited item range part; the company fields of s are filled by the lines
    // below.
    static_cast<ItemRange&>(s) = itemRange();
    s.type = companyType();
    const bool customers = s.type == CompanyType::Customer;
    // The whole company table of the type goes along, whatever is picked; the picks travel
    // separately as codes in pickedCompanies.
    s.companyList = saveToPacket(customers ? dmSQL().cdsCustomer : dmSQL().cdsSupplier, PacketFormat::Binary);
    // Only the selector of the chosen type picks companies, with whatever its combo box
    // shows: the other one keeps its picks for when the user switches back, but it is
    // disabled and does not filter.
    TfrRecordSelector* picker = customers ? static_cast<TfrRecordSelector*>(frRSCustomerPrice) : frRSSupplierPrice;
    // A blank combo box leaves pickedCompanies empty, even when the selector's dataset still has
    // rows.
    if (!picker->Text().trimmed().isEmpty()) {
        DataSet* picked = picker->DataSet();
        Field* code = picked->fieldByName(picker->KeyField());
        // The walk moves the selector's own cursor, so its controls are held to keep them from
        // following each step.
        auto held = holdControls(*picked);
        for (picked->first(); !picked->eof(); picked->next())
            s.pickedCompanies.append(code->asString());
    }
    return s;
}

CompanyChangeSettings TfmSTItemCo::changeSettings() const
{
    CompanyChangeSettings s;
    s.calc = frPriceCalc->settings();
    s.disc = cxDisc->text();
    s.dateFrom = edDateFrom->date();
    s.dateTo = edDateTo->date();
    const PriceLevel level = priceLevelOf(companyType());
    // Starts from an empty set, so nothing a new settings value may hold by default stays ticked;
    // the loop then writes the four fields this window offers.
    s.fields = PriceFieldSet{};
    // The boxes serve both company types: the row name and the level together give the field's id.
    // applyRunSettings and btnImportClick use the same four names, so a change here has to be made
    // there too, or saved settings would no longer come back to the same boxes.
    const std::pair<QCheckBox*, const char*> boxes[] = {
        {edCustomerPrice, "price"}, {edCustDisc, "disc"}, {edCustDateFrom, "date-from"}, {edCustDateTo, "date-to"}};
    for (const auto& [box, row] : boxes)
        s.fields.set(priceRowField(level, QString::fromLatin1(row)).id, box->isChecked());
    s.baseRefCost = edBaseRefCost->isChecked();
    s.updateBy = edUpdateBy->isChecked();
    // With no entry selected the index is -1 and the type is sent as an empty string, whatever
    // text the box shows.
    s.upType = edUpType->currentIndex() < 0 ? QString() : edUpType->currentText();
    s.upValue = edUpValue->text();
    s.updateNote = edUpdateNote->isChecked();
    s.minMargin = minMarginSetting();
    return s;
}

// ------------------------------------------------------------------------------------------
// Operations

PriceChangeWindow::GridsFrozen TfmSTItemCo::freezeGrids()
{
    return GridsFrozen({tvMain, tvCustPrice}, {&m_engine->cdsCustomerPrice});
}

WorkspacePosition TfmSTItemCo::workspacePosition()
{
    return WorkspacePosition(m_engine->MainDataSet, QStringLiteral("CODE"), {&m_engine->cdsCustomerPrice});
}

void TfmSTItemCo::operationEnded()
{
    // A listing may just have been made under another type than the one before, so the caption is
    // worked out again after each operation.
    showListedType();
}

QWidget* TfmSTItemCo::firstFocus() const
{
    return frRSStockGroup->edCode;
}

bool TfmSTItemCo::listed() const
{
    // False both before the engine exists and before a listing has opened the company list. The
    // commands that need rows are enabled by it.
    return m_engine && m_engine->MainDataSet.active();
}

void TfmSTItemCo::writePreview(const std::function<void(const PreviewRow&)>& sink, bool listingOnly, bool flags)
{
    // Dereferences the engine without a test, so it may be called only once FormCreate has made
    // it; with nothing listed the walk gives no rows.
    forEachCompanyPreviewRow(*m_engine, listingOnly, flags, sink);
}

QByteArray TfmSTItemCo::runSettingsJson()
{
    CompanySelection sel = selection();
    // The packed company table is data and not a choice of the user; selection() makes it afresh
    // from the lookup, so the settings keep only the picked codes.
    sel.companyList.clear();
    // The qualifier is needed: inside the class the plain name finds this member, which hides the
    // namespace function.
    return gpc::runSettingsJson(CompanyRunSettings{sel, changeSettings()});
}

QStringList TfmSTItemCo::applyRunSettings(const QString& path)
{
    const RunSettingsFile file = readRunSettingsFile(path);
    // Tested before any control is touched, so a file of the wrong kind leaves the window's
    // settings as they were.
    if (file.kind != RunKind::Companies)
        throw AppError(
            QStringLiteral("%1 holds the settings of a run by item: open it in \"Maintain Stock Item...\".").arg(path));
    const CompanySelection& sel = file.companies.selection;
    QStringList notes = applyItemRange(sel);
    // The type has to come before the other settings, because switching it ticks the price box
    // and, for suppliers, clears the reference cost and margin boxes. Done later, it would
    // overwrite what the file says: a file with the price unticked would end up with it ticked.
    QRadioButton* type = sel.type == CompanyType::Supplier ? cxRGCompanySupplier : cxRGCompanyCustomer;
    if (!type->isChecked())
        type->click();
    const bool customers = sel.type == CompanyType::Customer;
    TfrRecordSelector* picker = customers ? static_cast<TfrRecordSelector*>(frRSCustomerPrice) : frRSSupplierPrice;
    // Codes the selector could not take become a note under the type's heading; they do not stop
    // the rest of the file from being applied.
    notes += missingCodes(customers ? QStringLiteral("Customers") : QStringLiteral("Suppliers"),
                          picker->setCodes(sel.pickedCompanies));
    // Sets the options shared with the base window; the four field boxes belong to this class and
    // follow below.
    applyChangeSettings(file.companies.change);
    const PriceLevel level = priceLevelOf(sel.type);
    const std::pair<QCheckBox*, const char*> boxes[] = {
        {edCustomerPrice, "price"}, {edCustDisc, "disc"}, {edCustDateFrom, "date-from"}, {edCustDateTo, "date-to"}};
    for (const auto& [box, row] : boxes)
        setChecked(box, file.companies.change.ticked(priceRowField(level, QString::fromLatin1(row)).id));
    // Unknown keys are reported and otherwise ignored, so the known settings still take effect.
    if (!file.unknownKeys.isEmpty())
        notes.append(QStringLiteral("Keys this program does not know, not read: %1")
                         .arg(file.unknownKeys.join(QStringLiteral(", "))));
    return notes;
}

void TfmSTItemCo::updateCommandStates()
{
    btnGetFile->setEnabled(!m_running);
    btnChange->setEnabled(m_changeAllowed && !m_running);
    // Import asks for a listing, whereas changing and posting go by their own flags; a running
    // operation shuts all of them.
    btnImport->setEnabled(listed() && !m_running);
    btnPost->setEnabled(m_postAllowed && !m_running);
    btnExportPreview->setEnabled(listed() && !m_running);
    findBox->setEnabled(listed() && !m_running);
    // Disabling the whole tab widget also shuts both grids, so nothing can be typed or ticked in
    // the rows while the engine works on them.
    grDetail->setEnabled(!m_running);
}

// The rows in the workspace belong to the list of the type they were listed under; the
// caption says so, and says where they go when the switch now shows the other type.
void TfmSTItemCo::showListedType()
{
    // The local variable hides the member function listed() for the rest of this function. It is
    // empty without an engine and also when the engine reports no listed type; both give the plain
    // caption.
    const std::optional<CompanyType> listed = m_engine ? m_engine->listedType() : std::nullopt;
    if (!listed) {
        glCustPrice->setText(QStringLiteral("Cust. Price"));
        return;
    }
    QString text = *listed == CompanyType::Customer ? QStringLiteral("Cust. Price: rows of the customer price lists")
                                                    : QStringLiteral("Supp. Price: rows of the supplier price lists");
    // Listed as customer and switched to supplier, the caption reads "Cust. Price: rows of the
    // customer price lists (listed under "Customer Price": changed and posted there; list again
    // for supplier prices)". The last words are the type's caption in lower case with an s added.
    if (*listed != companyType())
        text += QStringLiteral(" (listed under \"%1\": changed and posted there; list again for %2)")
                    .arg(typeCaption(*listed), typeCaption(companyType()).toLower() + QStringLiteral("s"));
    glCustPrice->setText(text);
}

void TfmSTItemCo::btnPostClick()
{
    runOperation([this] {
        // Read once and used for both the preview and the posting, so what is posted follows the
        // same settings as what the user was shown.
        const CompanyChangeSettings s = changeSettings();
        PostingPreview preview;
        {
            // The freeze ends with this block, before the user is asked, so the grids are live
            // again while the question is open.
            const GridsFrozen frozen = freezeGrids();
            preview = m_engine->preview(s);
        }
        // The callback refers to s by reference, so it has to run before this call returns and
        // must not be kept for later.
        postAfterAsking(preview, QStringLiteral("company"),
                        [&](PostingJournal& journal) { m_engine->post(s, *this, {}, &journal); });
    });
}

// ------------------------------------------------------------------------------------------
// Enabling rules and option handlers

void TfmSTItemCo::cxRGCompanyPropertiesEditValueChanged()
{
    const bool customers = companyType() == CompanyType::Customer;
    // Every switch ticks the price box again, even if the user had cleared it under the other
    // type.
    edCustomerPrice->setChecked(true);
    frRSCustomerPrice->setEnabled(customers);
    edBaseRefCost->setEnabled(customers);
    edMinMargin->setEnabled(customers);
    frRSSupplierPrice->setEnabled(!customers);
    edCustomerPrice->setText(typeCaption(companyType()));
    // Disabling a box does not clear it, and changeSettings() reads whether the reference cost box
    // is checked, not whether it is enabled. Both are therefore cleared for suppliers; switching
    // back to customers enables them but does not tick them again.
    if (!customers) {
        edBaseRefCost->setChecked(false);
        edMinMargin->setChecked(false);
    }
    showListedType();
}

void TfmSTItemCo::markHighlightedRows(bool marked)
{
    DataSet& main = m_engine->MainDataSet;
    if (!main.active())
        return;
    Field* code = main.fieldByName(QStringLiteral("CODE"));
    QStringList companies;
    // The focused company counts even when it is not highlighted. When it is, its code is in the
    // list twice: with A focused and A and B highlighted the list is A, A, B.
    if (!main.isEmpty())
        companies.append(code->asString()); // the focused company
    {
        // Reading the highlighted codes moves the company cursor, so the controls are held until
        // the cursor is back on the focused company; the inner block ends the hold before the
        // engine marks the rows.
        auto held = holdControls(main);
        const int recNo = main.recNo();
        for (int highlighted : tvMain->highlightedRecNos()) {
            main.setRecNo(highlighted);
            companies.append(code->asString());
        }
        // The record number is not above zero when there is no current record, and then there is
        // no place to go back to.
        if (recNo > 0)
            main.setRecNo(recNo);
    }
    m_engine->markCompanies(companies, marked);
}

CodeListMatch TfmSTItemCo::markListedCodes(const QStringList& codes)
{
    // Codes are compared with the company list, not with the price rows. The full match is
    // returned so that the caller can also tell which codes were not found.
    const CodeListMatch match = MatchCodeList(codes, m_engine->MainDataSet, QStringLiteral("CODE"));
    m_engine->markOnlyCompanies(match.found);
    return match;
}

void TfmSTItemCo::markAllRows(bool marked)
{
    m_engine->markAll(marked);
}

void TfmSTItemCo::listWorkspace()
{
    // The selection is built at the moment of listing, so later changes to Step 1 do not reach the
    // listed rows until the next listing.
    m_engine->list(selection(), *this);
}

void TfmSTItemCo::changeWorkspace()
{
    m_engine->change(changeSettings(), *this);
}

const ChangeSummary& TfmSTItemCo::changeSummary() const
{
    return m_engine->changeSummary();
}

void TfmSTItemCo::btnImportClick()
{
    // Carries the match from the first callback to the second. The first returns only the report
    // and changes no price row; each new match replaces the one before, so the last one made is
    // applied. The second dereferences it, so it must never run before the first.
    std::optional<CompanyImportMatch> found;
    importPriceList({[&](const PriceList& list, const PriceListMapping& mapping, const QString& path) {
                         found = matchCompanyPriceList(*m_engine, list, mapping, path);
                         return found->report;
                     },
                     [&](const PriceListMapping& mapping) {
                         // Takes the calculator, discount, dates and options as they stand, before
                         // the boxes are ticked below, so handlers set off by the ticking cannot
                         // alter this run's settings.
                         CompanyChangeSettings settings = changeSettings();
                         settings.fields = PriceFieldSet();
                         const std::pair<QCheckBox*, const char*> boxes[] = {{edCustomerPrice, "price"},
                                                                             {edCustDisc, "disc"},
                                                                             {edCustDateFrom, "date-from"},
                                                                             {edCustDateTo, "date-to"}};
                         // The run covers just the columns the file maps. Boxes are ticked to
                         // match but never cleared: with Discount ticked and a file holding only
                         // prices, the box stays ticked while this run's fields hold the price
                         // alone.
                         for (const auto& [field, column] : mapping.fields) {
                             settings.fields.set(field->id);
                             for (const auto& [box, row] : boxes)
                                 if (QLatin1String(row) == QLatin1String(field->rowName))
                                     box->setChecked(true);
                         }
                         // The values and marks must be with the engine before the change run
                         // starts. The match is moved out, so applying again would need a new
                         // match first.
                         applyCompanyImport(*m_engine, std::move(*found));
                         m_engine->change(settings, *this);
                     }});
}

} // namespace gpc
