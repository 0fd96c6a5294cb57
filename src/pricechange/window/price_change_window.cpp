/*
 * Holds what the windows that change prices have in common: builders for their controls, and the
 * cycle of listing, changing or importing, previewing and posting. Listings, changes and imports
 * go through runOperation, which lets one run at a time, blocks input, and brings position, focus
 * and messages back in order afterwards. The steps that differ are called by name here, such as
 * listWorkspace, changeWorkspace and writePreview. A few flags tie the steps together: m_running
 * shuts out commands, m_unposted asks before changes are lost, and m_changedSinceListing and
 * m_guardedRun decide what an export holds. The last part fits the window into its MDI area.
 */
#include "pricechange/window/price_change_window.h"

#include "pricechange/import/spreadsheet.h"
#include "pricechange/window/mark_codes_dialog.h"
#include "pricechange/window/preview_workbook.h"
#include "pricechange/window/price_list_dialogs.h"

#include "journal/posting_journal.h"
#include "options/file/options_file.h"
#include "platform/apperror.h"
#include "platform/dataset/dataset.h"
#include "platform/scope_exit.h"
#include "platform/widgets/date_editor.h"
#include "platform/widgets/file_dialogs.h"
#include "platform/widgets/focus_navigation.h"
#include "platform/widgets/grid_find_box.h"
#include "platform/widgets/grid_view.h"
#include "platform/widgets/input_hold.h"
#include "platform/widgets/progress_window.h"
#include "platform/widgets/radio_group.h"
#include "platform/widgets/user_messages.h"
#include "pricecalc/window/price_calc_frame.h"
#include "pricechange/common/journal_link.h"
#include "pricechange/common/preview_rows.h"
#include "pricechange/common/price_fields.h"
#include "pricechange/window/change_chart_panel.h"
#include "pricechange/window/change_legend.h"
#include "selectors/date_selector.h"
#include "selectors/lookup_module.h"
#include "selectors/lookup_view_repository.h"
#include "selectors/record_selector.h"
#include "server/ole.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

namespace gpc {

namespace {

// "Record Change History" in the options file (the name is as the file has always had it).
const QString kRecordChangeHistory = QStringLiteral("RecordChangeHistroy");

} // namespace

QCheckBox* checkBox(const QString& name, const QString& caption, QWidget* parent, bool checked)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    // The state is set before callers connect their handlers, so building a window triggers none
    // of them.
    box->setChecked(checked);
    return box;
}

void setHint(QWidget* widget, const QString& hint)
{
    widget->setToolTip(hint);
    widget->setStatusTip(hint);
}

PriceChangeWindow::PriceChangeWindow(QSize designMinimum, QWidget* parent)
    : MdiChildWindow(parent), m_designMinimum(designMinimum)
{
}

PriceChangeWindow::~PriceChangeWindow()
{
    // fitMinimumSize puts this window on the MDI area's viewport as an event filter; it is taken
    // off again here.
    if (m_viewport)
        m_viewport->removeEventFilter(this);
}

// ------------------------------------------------------------------------------------------
// Building blocks

void PriceChangeWindow::setBody(QWidget* body)
{
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrollArea"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus); // a stop of its own would lead nowhere
    // The body grows with the window, and scroll bars come only when the window is smaller than
    // the body's minimum.
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(body);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
}

// Builds the filters of Step 1 from top to bottom, with the selectors in `more` between the price
// selectors and the dates. The grid mode box and the list button are created but not placed; the
// returned layout lets the caller go on from there.
QVBoxLayout* PriceChangeWindow::buildItemRange(QGroupBox* group, const std::vector<TfrRecordSelector*>& more)
{
    frRSStockGroup = new TfrSTGroupSelector(group);
    frRSStockGroup->setObjectName(QStringLiteral("frRSStockGroup"));
    frRSCategory = new TfrSTCategorySelector(group);
    frRSCategory->setObjectName(QStringLiteral("frRSCategory"));
    frRSCategory->setSelectorCaption(QStringLiteral("Category "));
    frRSCustomerPrice = new TfrSTPriceTagSelector(group);
    frRSCustomerPrice->setObjectName(QStringLiteral("frRSCustomerPrice"));
    frRSCustomerPrice->setSelectorCaption(QStringLiteral("Customer Price "));
    // Both price selectors start disabled, and decorateItemRange binds no lookup to them, only to
    // the stock group and the category.
    frRSCustomerPrice->setEnabled(false);
    frRSSupplierPrice = new TfrSTPriceTagSelector(group);
    frRSSupplierPrice->setObjectName(QStringLiteral("frRSSupplierPrice"));
    frRSSupplierPrice->setSelectorCaption(QStringLiteral("Supplier Price "));
    frRSSupplierPrice->setEnabled(false);
    frDS = new TfrDateSelector(group, TfrDateSelector::Arrangement::TwoLines);
    frDS->setObjectName(QStringLiteral("frDS"));
    frDS->edSelectDate->setText(QStringLiteral("Date Item Created"));
    edPrintStockControlItem =
        checkBox(QStringLiteral("edPrintStockControlItem"), QStringLiteral("Print Stock Control Item"), group, true);
    edPrintNonStockControlItem = checkBox(QStringLiteral("edPrintNonStockControlItem"),
                                          QStringLiteral("    Non-Stock Control Item"), group, true);
    edPrintActiveItem = checkBox(QStringLiteral("edPrintActiveItem"), QStringLiteral("Print Active Item"), group, true);
    edPrintInActiveItem =
        checkBox(QStringLiteral("edPrintInActiveItem"), QStringLiteral("    In-Active Item"), group, true);
    edGridMode = checkBox(QStringLiteral("edGridMode"), QStringLiteral("Grid Mode"), group);
    setHint(edGridMode, QStringLiteral("For database where records more then 10,000..."));
    connect(edGridMode, &QCheckBox::clicked, this, &PriceChangeWindow::edGridModeClick);
    btnGetFile = new QPushButton(QStringLiteral("&Get Stock Items List"), group);
    btnGetFile->setObjectName(QStringLiteral("btnGetFile"));
    connect(btnGetFile, &QPushButton::clicked, this, &PriceChangeWindow::btnGetFileClick);

    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setSpacing(4);
    for (QWidget* w :
         std::initializer_list<QWidget*>{frRSStockGroup, frRSCategory, frRSCustomerPrice, frRSSupplierPrice})
        layout->addWidget(w);
    for (TfrRecordSelector* w : more)
        layout->addWidget(w);
    layout->addSpacing(2);
    layout->addWidget(frDS);
    layout->addSpacing(4);
    // The kinds of item to print, each pair reading as one sentence down the column.
    for (QCheckBox* box : {edPrintStockControlItem, edPrintNonStockControlItem, edPrintActiveItem, edPrintInActiveItem})
        layout->addWidget(box);
    return layout;
}

// Needs the selectors from buildItemRange. It connects them to the shared lookup views and data
// sets, so it comes after the controls have been built.
void PriceChangeWindow::decorateItemRange()
{
    TLookupViewRepository& views = LookupViewRepository();
    TdmSQL& lookup = dmSQL();
    frRSStockGroup->bindLookup(views.gvSTGroup, QStringLiteral("gvSTGroupCode"), &lookup.cdsStockGroup);
    frRSCategory->bindLookup(views.gvSTCategoryTpl, QStringLiteral("gvSTCategoryTplCode"), &lookup.cdsCategory);
    for (TfrRecordSelector* frame :
         std::initializer_list<TfrRecordSelector*>{frRSStockGroup, frRSCategory, frRSCustomerPrice, frRSSupplierPrice})
        frame->btnMore->setVisible(true);
}

// Reads the controls into a plain value; applyItemRange is the way back. A selector's tick and its
// codes are kept apart, so codes can be there without the tick.
ItemRange PriceChangeWindow::itemRange() const
{
    auto codes = [](TfrRecordSelector* selector) { return CodeSelection{selector->isTicked(), selector->Codes()}; };
    ItemRange r;
    r.stockGroups = codes(frRSStockGroup);
    r.categories = codes(frRSCategory);
    // The editors are read directly: an empty one gives no date.
    r.selectDate = frDS->SelectDate();
    r.dateFrom = frDS->edDateFrom->date();
    r.dateTo = frDS->edDateTo->date();
    r.printStockControl = edPrintStockControlItem->isChecked();
    r.printNonStockControl = edPrintNonStockControlItem->isChecked();
    r.printActive = edPrintActiveItem->isChecked();
    r.printInActive = edPrintInActiveItem->isChecked();
    return r;
}

// Expects tvMain to exist. It sets up the list grid, its marking menu and the find box; `kind` is
// kept for the wording of the Mark Codes dialog and its report.
void PriceChangeWindow::setUpListGrid(const QString& countColumn, MenuOrder order, const QString& kind,
                                      const QStringList& findFields)
{
    m_rowKind = kind;
    tvMain->setMultiSelect(true);
    tvMain->setIncrementalSearch(true);
    tvMain->setRowIndicatorVisible(true);
    tvMain->setColumnAutoWidth(true);
    tvMain->setColumnHidingByUser(true);
    tvMain->setFooterVisible(true);
    // The count comes from the grid's row count, which it keeps anyway: nothing walks
    // the rows for it, also not in grid mode.
    tvMain->setFooterText(tvMain->columnIndex(countColumn),
                          [](const GridView& grid) { return QStringLiteral("Count = %1").arg(grid.rowCount()); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Fills the member pointer as well as the menu, so that the actions can be reached later by
    // name.
    auto action = [this](QAction*& target, const char* name, const QString& caption,
                         void (PriceChangeWindow::*slot)()) {
        target = PopupMenu1->addAction(caption);
        target->setObjectName(QLatin1String(name));
        connect(target, &QAction::triggered, this, slot);
    };
    auto all = [&] {
        action(MarkAll1, "MarkAll1", QStringLiteral("Mark All"), &PriceChangeWindow::MarkAll1Click);
        action(ClearAll1, "ClearAll1", QStringLiteral("Clear All"), &PriceChangeWindow::ClearAll1Click);
        action(MarkCodes1, "MarkCodes1", QStringLiteral("Mark Codes..."), &PriceChangeWindow::MarkCodes1Click);
    };
    auto highlighted = [&] {
        action(MarkHighlighted1, "MarkHighlighted1", QStringLiteral("Mark Highlighted"),
               &PriceChangeWindow::MarkHighlighted1Click);
        action(ClearHighlighted1, "ClearHighlighted1", QStringLiteral("Clear Highlighted"),
               &PriceChangeWindow::ClearHighlighted1Click);
    };
    // The same two groups of actions in either order; only the window's choice of order differs.
    if (order == MenuOrder::AllFirst) {
        all();
        PopupMenu1->addSeparator();
        highlighted();
    } else {
        highlighted();
        PopupMenu1->addSeparator();
        all();
    }
    tvMain->setPopupMenu(PopupMenu1);

    // Every letter of "Find" answers another control of the window already: Ctrl+F, as
    // elsewhere, takes the user to the box from anywhere in the window.
    findBox = new GridFindBox(QStringLiteral("Find:"), tvMain, findFields);
    findBox->setObjectName(QStringLiteral("findBox"));
    setHint(findBox->editor(), QStringLiteral("Goes to the first row whose code or name holds the text (Ctrl+F); "
                                              "Enter or F3 to the next, Shift+F3 back"));
    findBox->setEnabled(false); // until there is a listing
    // The shortcut works only while the focus is in this window or its children, so several open
    // windows can each have their own Ctrl+F.
    auto* toFind = new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(toFind, &QShortcut::activated, this, [this] {
        if (findBox->isEnabled()) {
            findBox->editor()->setFocus(Qt::ShortcutFocusReason);
            // With the old text selected, typing replaces it.
            findBox->editor()->selectAll();
        }
    });
}

// Builds the calculator and, beside it, the discount and validity dates. The panel has no parent
// yet and takes one when the caller places it.
QWidget* PriceChangeWindow::buildStep2()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("pnStep2"));
    lbStep2 = new QLabel(QStringLiteral("Step 2"), panel);
    lbStep2->setObjectName(QStringLiteral("lbStep2"));
    QFont heading = lbStep2->font();
    heading.setBold(true);
    lbStep2->setFont(heading);

    frPriceCalc = new TfrPriceCalc(panel);
    frPriceCalc->setFrameShape(QFrame::StyledPanel);

    cxDisc = new QLineEdit(panel);
    cxDisc->setObjectName(QStringLiteral("cxDisc"));
    cxDisc->setMaxLength(kDiscountWidth);
    edDateFrom = new DateEditor(panel);
    edDateFrom->setObjectName(QStringLiteral("edDateFrom"));
    edDateTo = new DateEditor(panel);
    edDateTo->setObjectName(QStringLiteral("edDateTo"));
    // Measured with the editor's own font, one digit wider than a date needs, plus room for the
    // button; the discount takes the same width so that the column lines up.
    const int editorWidth = edDateFrom->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 40;
    for (QWidget* w : std::initializer_list<QWidget*>{cxDisc, edDateFrom, edDateTo})
        w->setFixedWidth(editorWidth);
    auto label = [panel](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, panel);
        l->setBuddy(buddy);
        return l;
    };

    // Written into the price-list rows: discount and validity dates.
    auto* terms = new QGridLayout;
    terms->setContentsMargins(0, 8, 0, 0);
    terms->setHorizontalSpacing(6);
    terms->setVerticalSpacing(6);
    terms->addWidget(label(QStringLiteral("Di&sc"), cxDisc), 0, 0);
    terms->addWidget(cxDisc, 0, 1);
    terms->addWidget(label(QStringLiteral("Date &From"), edDateFrom), 1, 0);
    terms->addWidget(edDateFrom, 1, 1);
    terms->addWidget(label(QStringLiteral("Date &To"), edDateTo), 2, 0);
    terms->addWidget(edDateTo, 2, 1);
    // The empty fourth row takes the spare height, which keeps the three editors together at the
    // top.
    terms->setRowStretch(3, 1);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(frPriceCalc);
    row->addLayout(terms);
    row->addStretch(1);

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(lbStep2);
    layout->addLayout(row);
    return panel;
}

// The Change button and the timer label are created here but not put into the returned layout, so
// each window can place them where it likes.
QVBoxLayout* PriceChangeWindow::buildRunOptions(QWidget* g, const QString& marginHint)
{
    edBaseRefCost = checkBox(QStringLiteral("edBaseRefCost"), QStringLiteral("Base On Ref Cost"), g);
    edUpdateBy = checkBox(QStringLiteral("edUpdateBy"), QStringLiteral("Update Only with"), g);
    edUpType = new QComboBox(g);
    edUpType->setObjectName(QStringLiteral("edUpType"));
    edUpType->addItems({QStringLiteral("UOM"), QStringLiteral("RATE")});
    // No unit is chosen at first; the box and its value stay disabled until edUpdateBy is ticked.
    edUpType->setCurrentIndex(-1);
    edUpType->setEnabled(false);
    edUpType->setMinimumContentsLength(5);
    edUpValue = new QLineEdit(g);
    edUpValue->setObjectName(QStringLiteral("edUpValue"));
    edUpValue->setEnabled(false);
    edUpValue->setFixedWidth(edUpValue->fontMetrics().horizontalAdvance(QStringLiteral("MMMMMMM")) + 12);
    edUpdateNote = checkBox(QStringLiteral("edUpdateNote"), QStringLiteral("Record Change History"), g);
    setHint(edUpdateNote, QStringLiteral("Will update to Note field..."));
    btnChange = new QPushButton(QStringLiteral("&Change"), g);
    btnChange->setObjectName(QStringLiteral("btnChange"));
    btnChange->setMinimumWidth(120);
    btnChange->setEnabled(false);
    lbTimer = new QLabel(g);
    lbTimer->setObjectName(QStringLiteral("lbTimer"));
    lbTimer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Its room is kept while it is hidden, so that Change does not move when it shows.
    QSizePolicy timerPolicy = lbTimer->sizePolicy();
    timerPolicy.setRetainSizeWhenHidden(true);
    lbTimer->setSizePolicy(timerPolicy);
    lbTimer->hide();
    // toggled follows every change of state, also one made by the program. The note box below uses
    // clicked instead, so that initialiseSteps can set it from the options file without writing
    // the same option back.
    connect(edUpdateBy, &QCheckBox::toggled, this, &PriceChangeWindow::edUpdateByClick);
    connect(edUpdateNote, &QCheckBox::clicked, this, &PriceChangeWindow::edUpdateNoteClick);

    auto* updateBy = new QHBoxLayout;
    updateBy->setSpacing(4);
    updateBy->addWidget(edUpdateBy);
    updateBy->addWidget(edUpType);
    updateBy->addWidget(edUpValue);
    updateBy->addStretch(1);

    auto* options = new QVBoxLayout;
    options->setSpacing(3);
    options->addWidget(edBaseRefCost);
    options->addLayout(updateBy);
    options->addWidget(edUpdateNote);
    options->addLayout(buildMarginGuard(g, marginHint));
    options->addStretch(1);
    return options;
}

// Runs after buildStep2 and buildRunOptions, whose controls it fills.
void PriceChangeWindow::initialiseSteps()
{
    frPriceCalc->setInputValue(12345.1234);
    frPriceCalc->setDecimals(4);
    // Only "1" ticks the box; any other text, an empty one included, leaves it clear.
    edUpdateNote->setChecked(ReadOption(OptionsFileName(), kRecordChangeHistory) == QLatin1String("1"));
}

void PriceChangeWindow::edUpdateByClick()
{
    const bool on = edUpdateBy->isChecked();
    edUpType->setEnabled(on);
    edUpValue->setEnabled(on);
}

// Saves the choice at once, so the next window opened starts with it.
void PriceChangeWindow::edUpdateNoteClick()
{
    runGuarded([this] {
        WriteOption(OptionsFileName(), kRecordChangeHistory,
                    edUpdateNote->isChecked() ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("Memo"));
    });
}

// Only informs the user; the mode itself is handed to the grid by the next listing.
void PriceChangeWindow::edGridModeClick(bool checked)
{
    if (checked)
        userMessages().information(GridModeMessage);
}

// The percent is editable only while the box is ticked. Its value stays in the disabled editor, so
// unticking and ticking again brings the same figure back.
QHBoxLayout* PriceChangeWindow::buildMarginGuard(QWidget* parent, const QString& hint)
{
    edMinMargin = checkBox(QStringLiteral("edMinMargin"), QStringLiteral("Keep a margin of at least"), parent);
    setHint(edMinMargin, hint);
    edMarginPct = new QDoubleSpinBox(parent);
    edMarginPct->setObjectName(QStringLiteral("edMarginPct"));
    // MarginRule sets the upper limit, so what can be typed here stays in the range that
    // minMarginSetting passes on to it.
    edMarginPct->setRange(0, MarginRule::MaxPercent);
    edMarginPct->setDecimals(2);
    edMarginPct->setValue(20);
    edMarginPct->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edMarginPct->setEnabled(false);
    lbMarginPct = new QLabel(QStringLiteral("% over Ref. Cost"), parent);
    lbMarginPct->setObjectName(QStringLiteral("lbMarginPct"));
    lbMarginPct->setBuddy(edMarginPct);
    connect(edMinMargin, &QCheckBox::toggled, this, &PriceChangeWindow::edMinMarginClick);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(edMinMargin);
    row->addWidget(edMarginPct);
    row->addWidget(lbMarginPct);
    row->addStretch(1);
    return row;
}

// The chart and the legend get the same caption for flagged prices and should change together. The
// chart has no parent yet; the caller places it.
void PriceChangeWindow::buildPreview(QWidget* body)
{
    pnPreview = new ChangeChartPanel;
    pnPreview->setObjectName(QStringLiteral("pnPreview"));
    pnPreview->setFlaggedCaption(QStringLiteral("Below margin"));
    btnPost = new QPushButton(QStringLiteral("&Post To A/c"), body);
    btnPost->setObjectName(QStringLiteral("btnPost"));
    btnPost->setMinimumWidth(120);
    // Post and Export start disabled, as there is nothing to post or export before a listing.
    btnPost->setEnabled(false);
    lgPreview = new ChangeLegend(body);
    lgPreview->setObjectName(QStringLiteral("lgPreview"));
    lgPreview->setFlaggedCaption(QStringLiteral("Below margin"));
    btnExportPreview = new QPushButton(QStringLiteral("Export Preview..."), body);
    btnExportPreview->setObjectName(QStringLiteral("btnExportPreview"));
    btnExportPreview->setEnabled(false);
    connect(btnExportPreview, &QPushButton::clicked, this, &PriceChangeWindow::btnExportPreviewClick);
}

// Uses the widgets made by buildPreview, which must have run before.
QHBoxLayout* PriceChangeWindow::buildBottomBar()
{
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lgPreview);
    bottom->addStretch(1);
    bottom->addWidget(btnExportPreview);
    bottom->addSpacing(12);
    bottom->addWidget(btnPost);
    return bottom;
}

// Tab follows the order of the work: filters, calculator, options, Change, the grids, then Export
// and Post. All these widgets must exist by now.
void PriceChangeWindow::orderTabs(const QList<QWidget*>& step1, QWidget* step2, QWidget* step3,
                                  const QList<QWidget*>& grids)
{
    QList<QWidget*> parts = step1;
    parts << step2 << step3 << btnChange << grids << btnExportPreview << btnPost;
    setTabChain(parts);
}

// No value means that no guard is wanted, which is not the same as a margin of 0 percent. The
// editor's own two decimals go along, so the rule gets the figure as shown and not its binary
// approximation.
std::optional<MarginRule> PriceChangeWindow::minMarginSetting() const
{
    if (!edMinMargin->isChecked())
        return std::nullopt;
    return MarginRule::fromPercent(Decimal::fromDouble(edMarginPct->value(), edMarginPct->decimals()));
}

void PriceChangeWindow::edMinMarginClick()
{
    edMarginPct->setEnabled(edMinMargin->isChecked());
}

// ------------------------------------------------------------------------------------------
// Operations

PriceChangeWindow::GridsFrozen::GridsFrozen(std::vector<GridView*> grids, std::vector<DataSet*> details)
    : m_grids(std::move(grids)), m_details(std::move(details))
{
    // The grids are held first and the data sets silenced after them, so a run over many rows does
    // not redraw for each one.
    for (GridView* grid : m_grids)
        grid->beginUpdate();
    for (DataSet* ds : m_details)
        ds->disableControls();
}

// Undoes the constructor in reverse: the data sets speak up again while the grids are still held,
// and the grids are let go last. This also happens when a run ends in an exception.
PriceChangeWindow::GridsFrozen::~GridsFrozen()
{
    for (DataSet* ds : m_details)
        ds->enableControls();
    for (GridView* grid : m_grids)
        grid->endUpdate();
}

// The frame around every listing, change and import. It refuses a second run, remembers focus and
// position, runs the operation under an input hold, then restores all of it and only at the end
// shows messages and any error. An exception is kept rather than passed through, so none of the
// closing steps is skipped.
void PriceChangeWindow::runOperation(const std::function<void()>& operation)
{
    // The progress window lets the application handle input while the operation runs:
    // nothing that starts another operation, moves through the workspace or closes the
    // window may run meanwhile.
    if (m_running)
        return;
    // A guarded pointer, as the widget may be gone by the end of the run. Focus outside this
    // window is not this window's to give back and is forgotten.
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (focus && !isAncestorOf(focus))
        focus = nullptr;
    // Set before the commands are updated, so that they are seen as unavailable for the whole run.
    m_running = true;
    updateCommandStates();
    std::exception_ptr error;
    {
        // Input anywhere in the program while the run works is dropped, not replayed
        // after it (a menu clicked during a listing would open its window at the end).
        const InputHold hold;
        // Taken before the operation moves through the data sets.
        WorkspacePosition position = workspacePosition();
        try {
            operation();
        } catch (...) {
            // Caught here so that position, flags and focus are restored first; it is thrown again
            // at the very end.
            error = std::current_exception();
        }
        // The user comes back to the row (and detail row) chosen before the run; the grids
        // follow, so the rows shown are the rows an edit reaches.
        runGuarded([&] { position.restore(); });
        // Input that reached the program since it last handled events (a click during a
        // long server call, a key typed as the run ended) is still waiting: it meets the
        // hold now rather than the program as it is afterwards.
        QCoreApplication::processEvents();
    }
    // Cleared only after the block above, when the input hold is gone and the waiting events have
    // been dropped.
    m_running = false;
    updateCommandStates();
    operationEnded();
    // The run may have left the old widget disabled or hidden, and then the focus stays where it
    // is.
    if (focus && focus->isEnabled() && focus->isVisible())
        focus->setFocus();
    // Messages of the run wait for its end: the progress window is gone by then, and the
    // time shown measures the run, not how long a message stayed open.
    const QStringList messages = std::exchange(m_pendingMessages, {});
    for (const QString& text : messages)
        userMessages().information(text);
    // Comes after the messages, so the user reads what was done before reading why it stopped.
    if (error)
        runGuarded([&] { std::rethrow_exception(error); });
}

// Marks the window as unposted when the user types into a grid. Ticks in the Checked column select
// rows and are no price change; values written by a run do not count here, as changeEnded sets the
// flag for those.
void PriceChangeWindow::watchTypedValues(const std::vector<GridView*>& grids)
{
    for (GridView* grid : grids) {
        connect(grid->model(), &DataSetTableModel::valueEdited, this, [this](const QString& field) {
            if (!m_running && field.compare(QLatin1String("Checked"), Qt::CaseInsensitive) != 0)
                m_unposted = true;
        });
    }
}

void PriceChangeWindow::btnGetFileClick()
{
    // A new listing replaces the workspace: changes not posted would be lost unasked.
    if (!m_running && m_unposted &&
        !userMessages().confirm(QStringLiteral("The prices changed in this window are not posted. List again and "
                                               "discard them?")))
        return;
    runOperation([this] {
        // The mode is switched before the rows are loaded, so the listing already comes in under
        // it.
        tvMain->setGridMode(edGridMode->isChecked());
        // Change follows the formula rule after every listing, also a failed one.
        ScopeExit rule([this] {
            frPriceCalccxTEFormulaPropertiesChange();
            listingEnded();
        });
        // Declared after `rule`, so it is destroyed first: the grids are live again when the
        // formula rule and listingEnded run.
        const GridsFrozen frozen = freezeGrids();
        listWorkspace();
    });
}

void PriceChangeWindow::btnChangeClick()
{
    runChange([this] { changeWorkspace(); });
}

// Shared by the Change button and the import. The closing step runs even if the change throws,
// because rows altered before the failure are still unposted.
void PriceChangeWindow::runChange(const std::function<void()>& change)
{
    runOperation([this, &change] {
        // The margin setting is read now, before the run, while the summary is worked out at its
        // end. As `frozen` is declared later, the grids are released before changeEnded is called.
        ScopeExit done([this, guarded = minMarginSetting().has_value()] { changeEnded(guarded, changeSummary()); });
        const GridsFrozen frozen = freezeGrids();
        change();
    });
}

namespace {

// One chooser for all windows, created on first use. While it is empty, importPriceList shows the
// usual file dialog.
PriceChangeWindow::FileChooser& importChooser()
{
    static PriceChangeWindow::FileChooser chooser;
    return chooser;
}

} // namespace

// Applies to every window from the next import on; passing an empty chooser brings the file dialog
// back.
void PriceChangeWindow::setImportFileChooser(FileChooser chooser)
{
    importChooser() = std::move(chooser);
}

// Goes from file to sheet, mapping, match report and finally the run. Each dialog can be
// cancelled, and until the report is accepted steps.apply is not called. It needs a listing,
// because the file is matched against the listed rows.
void PriceChangeWindow::importPriceList(const PriceListImport& steps)
{
    if (m_running || !listed())
        return;
    const QString path =
        importChooser() ? importChooser()(this)
                        : chooseFileToRead(this, QStringLiteral("Import Price List"), QString(),
                                           QStringLiteral("Price lists (*.csv *.txt *.xlsx *.ods);;All files (*)"));
    if (path.isEmpty())
        return;
    // The dialogs come and go: the user comes back to where the import started, not to
    // whatever the window system gives the focus to when the last of them closes.
    QPointer<QWidget> back = QApplication::focusWidget();
    // If the focus was outside the window, the import button gets it at the end.
    if (!back || !isAncestorOf(back))
        back = btnImport;
    // Runs on every way out below: cancelled, failed or imported.
    ScopeExit refocus([&] {
        if (back)
            back->setFocus();
    });
    runGuarded([&] {
        // A workbook of several sheets: the user says which.
        QString sheet;
        // With a single sheet no question is asked and the name stays empty.
        const QStringList sheets = priceListSheets(path);
        if (sheets.size() > 1) {
            bool chosen = false;
            sheet = QInputDialog::getItem(this, QStringLiteral("Import Price List"),
                                          QStringLiteral("The sheet of %1:").arg(QFileInfo(path).fileName()), sheets, 0,
                                          false, &chosen);
            // Leaves only the lambda; the focus still goes back afterwards.
            if (!chosen)
                return;
        }
        const PriceList list = readPriceListFile(path, sheet);
        // The companies a file's prices may belong to, offered when no column names one.
        QStringList companies;
        for (DataSet* lookup : {&dmSQL().cdsCustomer, &dmSQL().cdsSupplier}) {
            // A lookup that is not open has no rows to offer, so its companies are left out.
            if (!lookup->active())
                continue;
            // The column's position is looked up once and then used for every row.
            const int code = lookup->fieldByName(QStringLiteral("Code"))->index();
            lookup->visitVisibleRows([&](const Value* row) { companies.append(row[code].toString()); });
        }
        TfmPriceListMapping mappingDialog(path, list, companies, this);
        if (mappingDialog.exec() != QDialog::Accepted)
            return;
        const PriceListMapping mapping = mappingDialog.mapping();
        // Matching comes before the report so that the user sees what was found and can still
        // decline.
        const ImportReport found = steps.match(list, mapping, path);
        TfmImportReport report(path, found, this);
        if (report.exec() != QDialog::Accepted)
            return;
        // The import run: the values the file brings, in the fields it brings, as a change
        // run writes them (grids, preview, history lines, margin guard); Change works on
        // top of them afterwards.
        runChange([&] { steps.apply(mapping); });
    });
}

// Change needs both a formula that is not blank and a listing. The result is kept in
// m_changeAllowed, and updateCommandStates carries it to the button.
void PriceChangeWindow::frPriceCalccxTEFormulaPropertiesChange()
{
    m_changeAllowed = !frPriceCalc->cxTEFormula->text().trimmed().isEmpty() && listed();
    updateCommandStates();
}

// With the box ticked there is something to change even without a formula, so a listing is enough.
// Unticking it goes back to the formula rule.
void PriceChangeWindow::edCustDiscPropertiesEditValueChanged(QCheckBox* sender)
{
    if (!sender->isChecked()) {
        frPriceCalccxTEFormulaPropertiesChange();
        return;
    }
    m_changeAllowed = listed();
    updateCommandStates();
}

// Like the three handlers after it, this does nothing during a run: the progress window lets
// events through, and marking rows would disturb the run that walks them.
void PriceChangeWindow::MarkAll1Click()
{
    if (!m_running)
        runGuarded([this] { markAllRows(true); });
}

void PriceChangeWindow::ClearAll1Click()
{
    if (!m_running)
        runGuarded([this] { markAllRows(false); });
}

void PriceChangeWindow::MarkHighlighted1Click()
{
    if (!m_running)
        runGuarded([this] { markHighlightedRows(true); });
}

void PriceChangeWindow::ClearHighlighted1Click()
{
    if (!m_running)
        runGuarded([this] { markHighlightedRows(false); });
}

// Asks for codes, marks the listed rows that carry them and reports which were not found. The
// dialog and the report both use the kind given to setUpListGrid.
void PriceChangeWindow::MarkCodes1Click()
{
    if (m_running || !listed())
        return;
    TfmMarkCodes ask(m_rowKind, this);
    if (ask.exec() != QDialog::Accepted)
        return;
    const QStringList codes = ask.codes();
    if (codes.isEmpty())
        return;
    runGuarded([&] { userMessages().information(markCodesReport(markListedCodes(codes), m_rowKind)); });
}

// Back to a fresh state: nothing unposted, no change run and no guard, so a following export holds
// no flags, and the chart is cleared. btnGetFileClick calls it after a failed listing too.
void PriceChangeWindow::listingEnded()
{
    m_unposted = false;
    m_changedSinceListing = false;
    m_guardedRun = false;
    pnPreview->clear();
}

// Remembers whether the margin guard was on, because the export adds its flag column only after a
// guarded run.
void PriceChangeWindow::changeEnded(bool guarded, const ChangeSummary& summary)
{
    m_postAllowed = true;
    m_changedSinceListing = true;
    m_unposted = true;
    m_guardedRun = guarded;
    pnPreview->setSummary(summary);
}

void PriceChangeWindow::postAfterAsking(const PostingPreview& preview, const QString& kind,
                                        const std::function<void(PostingJournal& journal)>& post)
{
    // Rows that are held back still lead to the question, even with nothing to post, so that the
    // user learns about them.
    if (preview.items == 0 && preview.held.isEmpty()) {
        userMessages().information(nothingToPostMessage());
        return;
    }
    std::vector<std::pair<QString, int>> perField;
    for (const auto& [field, count] : preview.fields)
        perField.emplace_back(QString::fromLatin1(field->caption), count);
    // Notes are counted apart from the price fields and come last in the question.
    perField.emplace_back(QStringLiteral("Note"), preview.notes);
    if (!userMessages().confirm(postingQuestion(companyName(ComServer), preview.items, perField, preview.held)))
        return;
    // Every value written is journaled first: without the journal, nothing is posted.
    JournalStore store;
    // Opened only after the user has agreed, so a refusal starts no journal.
    PostingJournal journal(store, postingRunInfo(kind, ComServer, companyIdentity(configuredBizAppBackend())));
    const GridsFrozen frozen = freezeGrids();
    post(journal);
    // Reached only when posting returned normally; after an exception the window still counts as
    // unposted and asks before it closes.
    m_unposted = false;
}

void PriceChangeWindow::btnExportPreviewClick()
{
    if (m_running)
        return;
    const QString path = chooseFileToSave(this, QStringLiteral("Export Preview"), QStringLiteral("preview.csv"),
                                          QStringLiteral("CSV files (*.csv);;Excel workbooks (*.xlsx);;All files (*)"));
    if (path.isEmpty())
        return;
    // The name's ending, not the filter chosen in the dialog, decides the format.
    runGuarded([&] { exportPreview(path); });
}

// Writes a workbook when the name ends in xlsx, in any case, and CSV otherwise: "prices.XLSX"
// gives a workbook, "prices.txt" gives CSV. Both ways feed the same rows from writePreview to a
// writer.
void PriceChangeWindow::exportPreview(const QString& path)
{
    // Flags mean something only for a change run made with the margin guard on; otherwise the
    // column is left out.
    const bool flags = m_changedSinceListing && m_guardedRun;
    if (QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0) {
        PreviewWorkbookWriter writer(path, flags);
        writePreview([&](const PreviewRow& row) { writer.write(row); }, !m_changedSinceListing, flags);
        // If writePreview throws, this is not reached and the writer drops its unfinished file.
        writer.finish();
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("Cannot write the preview to %1: %2").arg(path, file.errorString()));
    QTextStream out(&file);
    PreviewRowWriter writer(false, flags, out);
    writePreview([&](const PreviewRow& row) { writer.write(row); }, !m_changedSinceListing, flags);
    writer.finish();
    // The stream keeps text of its own, which has to be in the file before the commit.
    out.flush();
    // QSaveFile remembers an earlier write error and refuses the commit, so a full disk is noticed
    // here at the latest.
    if (!file.commit())
        throw AppError(QStringLiteral("Cannot write the preview to %1: %2").arg(path, file.errorString()));
}

namespace {

const QString kRecentRunSettings = QStringLiteral("RunSettings/recent");
constexpr int kRecentCount = 6;

// Keeps the newest first and each file once. With a to f stored, using c again gives c, a, b, d,
// e, f; using a new g drops f.
void rememberRunSettings(const QString& path)
{
    QStringList recent = QSettings().value(kRecentRunSettings).toStringList();
    // The full path makes the same file count as one entry, however it was named.
    const QString full = QFileInfo(path).absoluteFilePath();
    recent.removeAll(full);
    recent.prepend(full);
    QSettings().setValue(kRecentRunSettings, recent.mid(0, kRecentCount));
}

} // namespace

QStringList PriceChangeWindow::recentRunSettings()
{
    return QSettings().value(kRecentRunSettings).toStringList();
}

// An empty path asks the user; a given one is used without asking.
void PriceChangeWindow::saveRunSettings(QString path)
{
    if (m_running)
        return;
    if (path.isEmpty())
        path = chooseFileToSave(this, QStringLiteral("Save Run Settings"), QStringLiteral("run.json"),
                                QStringLiteral("Run settings (*.json);;All files (*)"));
    if (path.isEmpty())
        return;
    runGuarded([&] {
        // The settings are collected before the file is opened, so a failure here leaves any older
        // file alone.
        const QByteArray json = runSettingsJson();
        QSaveFile file(path);
        // Each step runs only if the one before it succeeded, and the commit comes last, so a
        // partly written file never replaces the old one.
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
            throw AppError(QStringLiteral("Cannot write the run settings to %1: %2").arg(path, file.errorString()));
        // Only a file that was really written enters the recent list.
        rememberRunSettings(path);
    });
}

void PriceChangeWindow::openRunSettings(QString path)
{
    if (m_running)
        return;
    if (path.isEmpty())
        path = chooseFileToRead(this, QStringLiteral("Open Run Settings"), QString(),
                                QStringLiteral("Run settings (*.json);;All files (*)"));
    if (path.isEmpty())
        return;
    runGuarded([&] {
        // The notes tell what could not be taken over, such as codes this company does not have.
        // If applying throws, the file is not remembered either.
        const QStringList notes = applyRunSettings(path);
        rememberRunSettings(path);
        if (!notes.isEmpty())
            userMessages().information(QFileInfo(path).fileName() + QStringLiteral(":\n") + notes.join(u'\n'));
    });
}

// click does nothing on a disabled box, so there the state is set directly. For a box that listens
// to clicked, such as edUpdateNote, a changed state also runs its handler and so saves the option.
void PriceChangeWindow::setChecked(QCheckBox* box, bool checked)
{
    // As the user's click, so that what follows a box (enabled controls) follows.
    if (box->isChecked() != checked && box->isEnabled())
        box->click();
    else
        box->setChecked(checked);
}

// Gives a list of one line or none, so that callers can simply append the result.
QStringList PriceChangeWindow::missingCodes(const QString& what, const QStringList& codes)
{
    if (codes.isEmpty())
        return {};
    return {QStringLiteral("%1 not in this company, left out: %2").arg(what, codes.join(QStringLiteral(", ")))};
}

// The counterpart of itemRange. Codes the selectors could not take come back as notes and do not
// stop the rest from being applied.
QStringList PriceChangeWindow::applyItemRange(const ItemRange& range)
{
    QStringList notes;
    notes += missingCodes(QStringLiteral("Stock groups"), frRSStockGroup->setCodes(range.stockGroups.codes));
    notes += missingCodes(QStringLiteral("Categories"), frRSCategory->setCodes(range.categories.codes));
    frDS->setSelectDate(range.selectDate);
    // An invalid date stands for none and empties the editor, which itemRange in turn reads back
    // as no date.
    range.dateFrom.isValid() ? frDS->edDateFrom->setDate(range.dateFrom) : frDS->edDateFrom->clear();
    range.dateTo.isValid() ? frDS->edDateTo->setDate(range.dateTo) : frDS->edDateTo->clear();
    setChecked(edPrintStockControlItem, range.printStockControl);
    setChecked(edPrintNonStockControlItem, range.printNonStockControl);
    setChecked(edPrintActiveItem, range.printActive);
    setChecked(edPrintInActiveItem, range.printInActive);
    return notes;
}

// Sets the controls of Steps 2 and 3 as if the user had done so, so the next change run reads them
// as usual.
void PriceChangeWindow::applyChangeSettings(const ChangeSettings& s)
{
    TfrPriceCalc* calc = frPriceCalc;
    // The enum's value serves as the button's id in the group, so the two must keep the same
    // numbering. A click, unlike setting the state, also runs whatever listens for one.
    calc->cxRGMethod->button(int(s.calc.method))->click();
    calc->cxRGOutput->button(int(s.calc.output))->click();
    calc->setDecimals(s.calc.decimals);
    calc->cb5Cents->setChecked(s.calc.fiveCentsTicked);
    calc->setEnding(s.calc.ending);
    calc->cxTEFormula->setText(s.calc.formula);
    cxDisc->setText(s.disc);
    s.dateFrom.isValid() ? edDateFrom->setDate(s.dateFrom) : edDateFrom->clear();
    s.dateTo.isValid() ? edDateTo->setDate(s.dateTo) : edDateTo->clear();
    setChecked(edBaseRefCost, s.baseRefCost);
    setChecked(edUpdateBy, s.updateBy);
    // An empty type leaves the box as it is; a text that is not among the entries clears the
    // choice, as findText then gives -1.
    if (!s.upType.isEmpty())
        edUpType->setCurrentIndex(edUpType->findText(s.upType));
    edUpValue->setText(s.upValue);
    setChecked(edUpdateNote, s.updateNote);
    // Ticking the box enables the percent editor through edMinMarginClick. Without a margin in the
    // settings, the editor keeps its old figure.
    setChecked(edMinMargin, s.minMargin.has_value());
    if (s.minMargin)
        edMarginPct->setValue(s.minMargin->percent().toString().toDouble());
}

// During a run the text is queued, and runOperation shows it once the run is over; otherwise it
// appears at once.
void PriceChangeWindow::information(const QString& text)
{
    if (m_running)
        m_pendingMessages.append(text);
    else
        userMessages().information(text);
}

ProgressSink& PriceChangeWindow::progress()
{
    return fmProgressBar();
}

// The label is hidden until the first time is shown; its room was reserved by buildRunOptions.
void PriceChangeWindow::elapsed(const QString& text)
{
    lbTimer->setText(text);
    lbTimer->show();
}

// ------------------------------------------------------------------------------------------
// Window events

bool PriceChangeWindow::event(QEvent* e)
{
    // Moving into an MDI sub-window, or out of one, changes which widget has to carry the minimum
    // size.
    if (e->type() == QEvent::ParentChange)
        fitMinimumSize();
    return MdiChildWindow::event(e);
}

QSize PriceChangeWindow::sizeHint() const
{
    // Before setBody there is no scroll area and the design minimum is the answer. Later each
    // dimension is the larger of the body's hint and that minimum.
    return m_scroll ? m_scroll->widget()->sizeHint().expandedTo(m_designMinimum) : m_designMinimum;
}

void PriceChangeWindow::showEvent(QShowEvent* e)
{
    fitMinimumSize();
    MdiChildWindow::showEvent(e);
    // Only the first showing sets focus and scroll position; a window hidden and shown again stays
    // where the user left it.
    if (!m_shownOnce) {
        m_shownOnce = true;
        // The work starts at Step 1, top left, also when the window is smaller than its
        // contents and they scroll.
        if (QWidget* first = firstFocus())
            first->setFocus();
        // Setting the focus can make the area scroll to that control, so the bars are reset once
        // the pending events are through. Tied to this window, the call is dropped if the window
        // goes first.
        QTimer::singleShot(0, this, [this] {
            m_scroll->horizontalScrollBar()->setValue(0);
            m_scroll->verticalScrollBar()->setValue(0);
        });
    }
}

bool PriceChangeWindow::eventFilter(QObject* watched, QEvent* e)
{
    // The cap on the minimum size depends on the area's size, so it is worked out again whenever
    // the area changes.
    if (watched == m_viewport && e->type() == QEvent::Resize)
        fitMinimumSize();
    return MdiChildWindow::eventFilter(watched, e);
}

void PriceChangeWindow::closeEvent(QCloseEvent* e)
{
    // The running operation still walks this window's workspace.
    if (m_running) {
        e->ignore();
        return;
    }
    // Asked only for unposted changes; declining keeps the window and its workspace open.
    if (m_unposted && !userMessages().confirm(QStringLiteral("The prices changed in this window are not posted. Close "
                                                             "it and discard them?"))) {
        e->ignore();
        return;
    }
    MdiChildWindow::closeEvent(e);
}

// The minimum belongs to the outer window: the MDI sub-window once the window sits in
// one (capped by the MDI area, so that maximising can still fill the area and the
// contents scroll instead), the window itself while it stands alone.
void PriceChangeWindow::fitMinimumSize()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    m_subWindow = sub;
    QWidget* viewport = sub && sub->mdiArea() ? sub->mdiArea()->viewport() : nullptr;
    // The filter moves along with the window: off the old viewport, if there was one, and onto the
    // new one.
    if (viewport != m_viewport) {
        if (m_viewport)
            m_viewport->removeEventFilter(this);
        m_viewport = viewport;
        if (viewport)
            viewport->installEventFilter(this);
    }
    if (sub) {
        // The inner window gives up its own minimum, which would otherwise keep the sub-window
        // from shrinking to the area.
        setMinimumSize(0, 0);
        QSize minimum = m_designMinimum;
        // A design minimum of 900 by 600 in an area of 800 by 700 becomes 800 by 600.
        if (viewport)
            minimum = minimum.boundedTo(viewport->size());
        sub->setMinimumSize(minimum);
        // An area that has no size yet is skipped; fitting to it would shrink the window to
        // nothing.
        if (viewport && viewport->width() > 0 && viewport->height() > 0) {
            // A window sized before the area reached its own size must still fit in it,
            // rather than hang over its edges behind the area's scroll bars.
            const QSize fit = sub->size().boundedTo(viewport->size());
            // As `fit` is never larger than the viewport, the upper bounds are never below 0,
            // which clamp requires. A window 600 wide at x 300 in an area 800 wide moves to x 200.
            const QPoint at(std::clamp(sub->x(), 0, viewport->width() - fit.width()),
                            std::clamp(sub->y(), 0, viewport->height() - fit.height()));
            // A window that already fits is left untouched.
            if (fit != sub->size() || at != sub->pos())
                sub->setGeometry(QRect(at, fit));
        }
    } else if (isWindow()) {
        setMinimumSize(m_designMinimum);
    }
}

} // namespace gpc
