/*
 * Shows a copy of a lookup list with a check mark on each row and writes the marked keys back to
 * the caller's selection table. The caller sets the view, then the list to copy, then the
 * selection, and runs the dialog. Showing it posts an event that starts the fetch thread, and when
 * that thread is done FetchDone marks the rows already selected. Mouse clicks and the actions
 * change marks in the copy only. Accepting runs FormClose, which rebuilds the selection table from
 * the marked rows; cancelling leaves that table as it was.
 */
#include "selectors/record_selector_dialog.h"

#include "platform/dataset/errors.h"
#include "platform/services/busy_cursor.h"
#include "platform/widgets/grid_view.h"
#include "platform/widgets/user_messages.h"
#include "selectors/inc_fetch_data_thread.h"
#include "selectors/lookup_view_repository.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace gpc {

namespace {

// Posted by the dialog to itself when it is shown; its handler starts the loading, so
// the thread runs only once the dialog is on screen and its event loop turns.
const QEvent::Type StartLoadingEvent = QEvent::Type(QEvent::User + 0x2710);

// The mark is always field 0 of the grid's table, ahead of the copied fields. FormClose spells the
// same name out in its filter text, so the two must change together.
const QString CheckedField = QStringLiteral("Checked");

enum class Glyph { MarkAll, ClearAll, Pause, FastSelect };

// Small pictures for the tool buttons, drawn at twice the size for sharp edges.
QIcon glyphIcon(Glyph glyph)
{
    // Shapes are given in a 16 by 16 space: the painter doubles them onto 32 by 32 pixels, and the
    // pixel ratio set at the end makes the picture count as 16 by 16 again.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    const QColor frame(70, 70, 70);
    auto box = [&](const QRectF& r) {
        p.setPen(QPen(frame, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(r, 1.5, 1.5);
    };
    switch (glyph) {
    case Glyph::MarkAll:
    case Glyph::ClearAll: {
        // Two stacked check boxes, ticked or empty.
        box(QRectF(4.5, 1.5, 10, 10));
        box(QRectF(1.5, 4.5, 10, 10));
        if (glyph == Glyph::MarkAll) {
            QPainterPath tick;
            tick.moveTo(3.5, 9.5);
            tick.lineTo(6, 12);
            tick.lineTo(10, 6.5);
            p.setPen(QPen(QColor(0, 128, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // Without this the white brush left by the boxes would fill the area inside the tick.
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        } else {
            p.setPen(QPen(QColor(200, 30, 30), 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(4, 7), QPointF(9, 12));
            p.drawLine(QPointF(9, 7), QPointF(4, 12));
        }
        break;
    }
    case Glyph::Pause:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 80, 160));
        p.drawRoundedRect(QRectF(3.5, 2.5, 3.5, 11), 1, 1);
        p.drawRoundedRect(QRectF(9, 2.5, 3.5, 11), 1, 1);
        break;
    case Glyph::FastSelect: {
        QPainterPath bolt;
        bolt.moveTo(9.5, 0.8);
        bolt.lineTo(3, 9);
        bolt.lineTo(7.5, 9);
        bolt.lineTo(6, 15.2);
        bolt.lineTo(13, 6.5);
        bolt.lineTo(8.5, 6.5);
        bolt.closeSubpath();
        p.setPen(QPen(QColor(150, 90, 0), 0.8));
        p.setBrush(QColor(255, 190, 20));
        p.drawPath(bolt);
        break;
    }
    }
    // Painting has to end before the pixmap is changed. The ratio is set only now because a
    // painter started on a pixmap with ratio 2 would scale by itself, on top of the scale above.
    p.end();
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

QToolButton* speedButton(QWidget* parent, QAction* action)
{
    auto* button = new QToolButton(parent);
    // The button takes its icon, tool tip and checked state from the action, so btnFastSelect and
    // actFastSelect always agree.
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setFixedSize(25, 25);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

} // namespace

// Builds the grid with the mark column alone; SetGridView adds the list's own columns later. The
// fetch thread is created here but not started, and its three callbacks run methods of this
// dialog, so the destructor has to end the thread before the dialog goes.
TfmRecordSelector::TfmRecordSelector(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Record Selector"));
    resize(458, 323);

    actMarkHighlighted = new QAction(QStringLiteral("Mark Highlighted"), this);
    actSelectAll = new QAction(glyphIcon(Glyph::MarkAll), QStringLiteral("&Mark All"), this);
    actSelectAll->setToolTip(QStringLiteral("Mark All"));
    actClearAll = new QAction(glyphIcon(Glyph::ClearAll), QStringLiteral("Clear All"), this);
    actClearAll->setToolTip(QStringLiteral("Clear All"));
    actPause = new QAction(glyphIcon(Glyph::Pause), QString(), this);
    actPause->setToolTip(QStringLiteral("Pause"));
    actPause->setCheckable(true);
    actFastSelect = new QAction(glyphIcon(Glyph::FastSelect), QString(), this);
    actFastSelect->setToolTip(QStringLiteral("Fast Select"));
    actFastSelect->setCheckable(true);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(actMarkHighlighted);
    PopupMenu1->addAction(actSelectAll);
    PopupMenu1->addAction(actClearAll);

    gvRecord = new GridView(this);
    gvRecord->setFilterBoxVisible(true);
    gvRecord->setFooterVisible(true);
    gvRecord->setIncrementalSearch(true);
    gvRecord->setColumnHidingByUser(true);
    gvRecord->setMultiSelect(true);
    gvRecord->setColumnAutoWidth(true);
    gvRecord->setPopupMenu(PopupMenu1);
    gvRecord->setCellClickHandler([this](int row, int column, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
        return gvRecordCellClick(row, column, button, mods);
    });
    gvRecord->setCellStyleHook(
        [this](QStyleOptionViewItem& option, int row, int column) { gvRecordCustomDrawCell(option, row, column); });
    GridView::Column checked;
    checked.name = QStringLiteral("gvRecordDBChecked");
    checked.caption = QStringLiteral(" ");
    checked.field = CheckedField;
    checked.width = 76;
    checked.checkBox = true;
    checked.alignment = Qt::AlignCenter;
    gvRecord->setColumns({checked});
    gvRecord->setFooterText(0, [this](const GridView&) { return gvRecordFooterCountText(); });
    gvRecord->setDataSource(&dsData);
    connect(gvRecord, &GridView::filterChanged, this, [this] { gvRecordDataControllerFilterChanged(); });

    edAutoMark = new QCheckBox(QStringLiteral("&Auto mark"), this);
    edAutoMark->setChecked(true);
    SpBtnCheckAllCmds = speedButton(this, actSelectAll);
    SpBtnUncheckAllCmds = speedButton(this, actClearAll);
    SpeedButton1 = speedButton(this, actPause);
    btnFastSelect = speedButton(this, actFastSelect);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(2);
    strip->addWidget(edAutoMark);
    strip->addSpacing(8);
    strip->addWidget(SpBtnCheckAllCmds);
    strip->addWidget(SpBtnUncheckAllCmds);
    strip->addWidget(SpeedButton1);
    strip->addWidget(btnFastSelect);
    strip->addStretch(1);
    strip->addWidget(Button1);
    strip->addSpacing(4);
    strip->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    layout->addWidget(gvRecord, 1);
    layout->addLayout(strip);

    connect(actMarkHighlighted, &QAction::triggered, this, [this] { actMarkHighlightedExecute(); });
    connect(actSelectAll, &QAction::triggered, this, [this] { actSelectAllExecute(); });
    connect(actClearAll, &QAction::triggered, this, [this] { actClearAllExecute(); });
    connect(actPause, &QAction::triggered, this, [this] { actPauseExecute(); });
    connect(actFastSelect, &QAction::triggered, this, [this] { actFastSelectExecute(); });

    // ResourceFormCreate: grid mode while loading; the thread waits to be started.
    gvRecord->setGridMode(true);
    FIncFetchThread = new TIncFetchDataThread(true);
    // The search text is saved before the thread's update of the table and put back after it, so a
    // search the user has begun while rows are loading carries on.
    FIncFetchThread->setOnBeforeUpdateDataSet([this](QObject* sender) { SaveIncSearchText(sender); });
    FIncFetchThread->setOnAfterUpdateDataSet([this](QObject* sender) { RestoreIncSearchText(sender); });
    FIncFetchThread->setOnExecuteDone([this](QObject* sender) { FetchDone(sender); });
    FIncFetchThread->setDataSet(&cdsData);
    FIncFetchThread->setThreadPriority(QThread::LowPriority);
}

TfmRecordSelector::~TfmRecordSelector()
{
    // ResourceFormDestroy. The end event may still be due: the wait serves it (with no
    // handler, the dialog is going) so a thread that never ran, or is paused, still ends.
    FIncFetchThread->setOnExecuteDone(nullptr);
    if (!FIncFetchThread->isFinished()) {
        FIncFetchThread->Resume();
        FIncFetchThread->Terminate();
        FIncFetchThread->WaitFor();
    }
    // Deleted in the body because the thread works on cdsData, a member that is destroyed only
    // after the body ends.
    delete FIncFetchThread;
}

bool TfmRecordSelector::FastSelect() const
{
    return btnFastSelect->isChecked();
}

// The table's index, the thread and the dialog must all use the same key. MarkSelected and
// FormClose look the text up as one field name, so it has to name a single field.
void TfmRecordSelector::SetKeyField(const QString& keyField)
{
    FKeyField = keyField;
    cdsData.setIndexFieldNames(keyField);
    FIncFetchThread->setKeyField(keyField);
}

int TfmRecordSelector::RecordCount()
{
    return cdsData.active() ? cdsData.recordCount() : 0;
}

void TfmRecordSelector::SetGridView(const TLookupView& view)
{
    QList<GridView::Column> columns;
    // The first column is the check mark made in the constructor. It is carried over, and the
    // columns of an earlier view are dropped, so this can be called again. The view's footer
    // settings are not used.
    columns.append(gvRecord->columns().first());
    for (GridView::Column c : view.columns) {
        c.readOnly = true;
        columns.append(c);
    }
    gvRecord->setColumns(columns);
    SetKeyField(view.keyFieldNames);
}

// Rebuilds the grid's table with the mark field followed by the fields of the lookup list, then
// copies the rows if that list is open. With a closed list the table has the right fields but no
// rows. The walk moves the lookup list's current row and leaves it at the end.
void TfmRecordSelector::SetClietDataSet(gpc::DataSet* lcdsData)
{
    cdsData.close();
    cdsData.clearFieldDefs();
    cdsData.addFieldDef(CheckedField, FieldType::Boolean);
    if (lcdsData) {
        for (const FieldDef& def : lcdsData->fieldDefs())
            cdsData.addFieldDef(def.name, def.type, def.size);
    }
    cdsData.setLogChanges(false);
    cdsData.createDataSet();
    if (!lcdsData || !lcdsData->active())
        return;
    // The lookup list is shared with other grids; they hear of the walk once, at its end.
    auto held = holdControls(cdsData);
    {
        auto heldLookup = holdControls(*lcdsData);
        ScopeExit undone([this] { cdsData.cancel(); }); // a row an error left half-made
        const int fields = lcdsData->fieldCount();
        for (lcdsData->first(); !lcdsData->eof(); lcdsData->next()) {
            cdsData.append();
            // The mark takes position 0, so each value moves up by one: CODE at 0 goes to 1 and
            // DESCRIPTION at 1 goes to 2. The mark itself is left unset, which the cell drawing
            // treats as not marked.
            for (int i = 0; i < fields; ++i)
                cdsData.setValue(i + 1, lcdsData->value(i));
            cdsData.post();
        }
    }
    cdsData.first();
}

// Only adds marks and never removes one. A selected code that is not in the list gets no mark, and
// as FormClose writes marked rows only, it is gone from the selection after OK.
void TfmRecordSelector::MarkSelected()
{
    if (!FSelectedDataSet || !FSelectedDataSet->active() || !cdsData.active())
        return;
    auto held = holdControls(cdsData);
    gvRecord->beginUpdate();
    // Runs on errors too: it drops a row left in edit, goes back to the first row and lets the
    // grid redraw. An endUpdate left out would leave the beginUpdate above unmatched.
    ScopeExit release([this] {
        cdsData.cancel();
        cdsData.first();
        gvRecord->endUpdate();
    });
    Field* selected = FSelectedDataSet->fieldByName(FKeyField);
    Field* key = cdsData.fieldByName(FKeyField);
    for (FSelectedDataSet->first(); !FSelectedDataSet->eof(); FSelectedDataSet->next()) {
        const QString code = selected->asString();
        // locate cuts a value to the field's width; the second test keeps it exact.
        if (cdsData.locate(FKeyField, {Value(code)}) && key->asString() == code)
            setChecked(true);
    }
}

// Works on the current row, so the caller has to move to the right one first. If the edit or post
// raises, the row stays half-edited and the caller's exit step cancels it.
void TfmRecordSelector::setChecked(bool on)
{
    cdsData.edit();
    cdsData.fieldByName(CheckedField)->setAsBoolean(on);
    cdsData.post();
}

void TfmRecordSelector::FetchDone(QObject*)
{
    BusyCursor busy;
    // The marks wait for this moment because a code can be found only once its row is in the
    // table.
    MarkSelected();
    // Loading always runs in grid mode. Afterwards the Fast Select button decides, including a
    // press made while rows were still loading.
    gvRecord->setGridMode(FastSelect());
    m_loaded = true;
    // The fetch is over, so the footer has to change from a text such as 250 loaded to the plain
    // number.
    gvRecord->updateFooter();
    emit loadingFinished();
}

void TfmRecordSelector::actMarkHighlightedExecute()
{
    runGuarded([this] {
        if (!cdsData.active())
            return;
        // The highlighted rows are read first, before moving the current row can disturb the
        // highlight.
        const std::vector<int> rows = gvRecord->highlightedRecNos();
        auto held = holdControls(cdsData);
        gvRecord->beginUpdate();
        ScopeExit updated([this] { gvRecord->endUpdate(); });
        const int recNo = cdsData.recNo();
        BusyCursor busy;
        // Exit steps run in reverse order, so this one returns to the old row while the grid is
        // still frozen, and the redraw comes after it.
        ScopeExit back([&] {
            cdsData.cancel();
            if (recNo > 0) {
                cdsData.setRecNo(recNo);
                // Record numbers start at 1 and grid rows at 0, so record 5 matches grid row 4.
                // When the old row is also the focused one it is marked too, even if it was not
                // among the highlighted rows.
                if (gvRecord->focusedRowIndex() == recNo - 1)
                    setChecked(true);
            }
        });
        for (int row : rows) {
            cdsData.setRecNo(row);
            setChecked(true);
        }
    });
}

// Marks rows of the grid table with its controls frozen and the hourglass shown, back on
// the row that was current in every case.
void TfmRecordSelector::markFrozen(const std::function<void()>& mark)
{
    if (!cdsData.active())
        return;
    auto held = holdControls(cdsData);
    const int recNo = cdsData.recNo();
    BusyCursor busy;
    ScopeExit back([&] {
        cdsData.cancel();
        // A record number of 0 means there was no current row to return to.
        if (recNo > 0)
            cdsData.setRecNo(recNo);
    });
    mark();
}

void TfmRecordSelector::actSelectAllExecute()
{
    runGuarded([this] {
        markFrozen([this] {
            // Equal counts mean the grid hides nothing, so the table can be walked directly. With
            // 200 records and 12 rows shown, only those 12 are marked.
            if (cdsData.recordCount() == gvRecord->rowCount()) {
                for (cdsData.first(); !cdsData.eof(); cdsData.next())
                    setChecked(true);
                return;
            }
            // The grid shows fewer rows (a filter): only those; hidden rows keep their marks.
            std::vector<int> shown;
            // The record numbers are collected before the first mark is set, so that moving and
            // posting cannot affect which rows are taken.
            for (int row = 0; row < gvRecord->rowCount(); ++row)
                shown.push_back(gvRecord->recNoOfRow(row));
            for (int row : shown) {
                cdsData.setRecNo(row);
                setChecked(true);
            }
        });
    });
}

// Clears the mark on each row of the table, including rows the grid's filter hides, unlike Mark
// All, which leaves hidden rows alone.
void TfmRecordSelector::actClearAllExecute()
{
    runGuarded([this] {
        markFrozen([this] {
            for (cdsData.first(); !cdsData.eof(); cdsData.next())
                setChecked(false);
        });
    });
}

void TfmRecordSelector::actPauseExecute()
{
    if (FIncFetchThread->Suspended()) {
        // The flag is cleared before the thread is woken, so it does not find a pause request
        // still standing. In the other branch only the flag is set; the thread is not stopped from
        // here.
        FIncFetchThread->setPaused(false);
        FIncFetchThread->Resume();
    } else {
        FIncFetchThread->setPaused(true);
    }
}

// Takes effect at once, even during loading, and FetchDone reads the button again at the end.
void TfmRecordSelector::actFastSelectExecute()
{
    gvRecord->setGridMode(btnFastSelect->isChecked());
}

bool TfmRecordSelector::gvRecordCellClick(int row, int, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // With Shift, Ctrl or Alt held, with another mouse button, or with Auto mark off, the click is
    // not used for marking, which leaves the usual ways of highlighting several rows free.
    if (!edAutoMark->isChecked() || button != Qt::LeftButton ||
        (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        return false;
    runGuarded([&] {
        const int recNo = gvRecord->recNoOfRow(row);
        // Record numbers start at 1, so a lower number means the clicked row has no record to
        // mark.
        if (recNo < 1)
            return;
        cdsData.setRecNo(recNo);
        cdsData.edit();
        Field* checked = cdsData.fieldByName(CheckedField);
        // Flips the mark whichever column was clicked, so the user does not need to hit the check
        // box.
        checked->setAsBoolean(!checked->asBoolean());
        cdsData.post();
    });
    return true;
}

void TfmRecordSelector::gvRecordCustomDrawCell(QStyleOptionViewItem& option, int row, int)
{
    const int checked = cdsData.active() ? cdsData.fieldIndex(CheckedField) : -1;
    if (checked < 0 || row < 0)
        return;
    const Value& value = cdsData.valueAt(row, checked);
    // The kind is tested first because the mark of a freshly copied row is unset and holds no
    // Boolean.
    if (value.kind() != Value::Kind::Bool || !value.boolValue())
        return;
    option.font.setBold(true);
    // A highlighted row keeps its own colours so the highlight stays visible, and only the bold
    // font shows its mark. Other marked rows get the tool tip background, with black text set
    // explicitly because the theme's text colour may not be readable on it.
    if (!(option.state & QStyle::State_Selected)) {
        option.backgroundBrush = option.palette.brush(QPalette::ToolTipBase);
        option.palette.setColor(QPalette::Text, Qt::black);
    }
}

// Setting or changing a filter drops all marks, hidden ones included. Removing the filter keeps
// them, so a user can filter, use Mark All and then show the full list with those marks still set.
void TfmRecordSelector::gvRecordDataControllerFilterChanged()
{
    if (gvRecord->filterActive())
        actClearAllExecute();
}

QString TfmRecordSelector::gvRecordFooterCountText()
{
    const int count = RecordCount();
    // The pointer is tested because the constructor installs this footer text before it creates
    // the thread. Until the thread is done, 250 rows read as 250 loaded.
    if (FIncFetchThread && !FIncFetchThread->Done())
        return QStringLiteral("%1 loaded").arg(count);
    return QString::number(count);
}

void TfmRecordSelector::SaveIncSearchText(QObject*)
{
    FLastIncSearchText = gvRecord->incrementalSearchText();
}

void TfmRecordSelector::RestoreIncSearchText(QObject*)
{
    gvRecord->setIncrementalSearchText(FLastIncSearchText);
}

void TfmRecordSelector::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once, and after the first time it stays where the user put
    // it. Half the frame size is taken off the screen centre: a frame 458 wide starts 229 to the
    // left of it.
    if (!m_centred) {
        m_centred = true;
        if (const QScreen* s = screen())
            move(s->availableGeometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
    QCoreApplication::postEvent(this, new QEvent(StartLoadingEvent));
}

void TfmRecordSelector::customEvent(QEvent* event)
{
    if (event->type() == StartLoadingEvent) {
        FIncFetchThread->Resume();
        return;
    }
    QDialog::customEvent(event);
}

// OK, Cancel, Escape and the close button all end here, so this is the one place where the
// selection is written, and only for an accepted dialog.
void TfmRecordSelector::done(int result)
{
    if (result == QDialog::Accepted) {
        try {
            FormClose();
        } catch (...) {
            // An exception must not pass through Qt's event loop. It is stored and the dialog ends
            // as rejected; the frame that opened it reads closeError after exec and throws it
            // again.
            m_closeError = std::current_exception();
            QDialog::done(QDialog::Rejected);
            return;
        }
    }
    QDialog::done(result);
}

// Exit steps run last to first: the selection's unfinished row is cancelled, the grid table loses
// its filter and rows, its controls are released, and then it is closed. This also holds when an
// error leaves the method early.
void TfmRecordSelector::FormClose()
{
    ScopeExit closed([this] { cdsData.close(); });
    auto held = holdControls(cdsData);
    ScopeExit emptied([this] {
        cdsData.cancel();
        if (cdsData.active()) {
            cdsData.removeFilter();
            cdsData.emptyDataSet();
        }
    });
    // A row an error left half-made in the selection goes; after a post there is none.
    ScopeExit undone([this] {
        if (FSelectedDataSet)
            FSelectedDataSet->cancel();
    });
    if (!FSelectedDataSet)
        return;
    if (FSelectedDataSet->active()) {
        FSelectedDataSet->emptyDataSet();
        FSelectedDataSet->close(); // the frame unticks its check box
        std::vector<FieldDef> defs = FSelectedDataSet->fieldDefs();
        FSelectedDataSet->clearFieldDefs();
        // Starts at 1 because the first field, the old key, is replaced by the one added below.
        // For the frames' one-column table nothing is copied, and the new key becomes its only
        // field.
        for (std::size_t i = 1; i < defs.size(); ++i)
            FSelectedDataSet->addFieldDef(defs[i]);
    }
    Field* key = cdsData.fieldByName(FKeyField);
    // The key's name, type and size come from the lookup list, so the column can afterwards be
    // wider or narrower than the 20 characters the frame started with.
    FSelectedDataSet->addFieldDef(key->fieldName(), key->dataType(), key->size());
    FSelectedDataSet->createDataSet();
    // Fetched only now, because the table was rebuilt just above and an earlier field would belong
    // to its old shape.
    Field* target = FSelectedDataSet->fieldByName(key->fieldName());
    // The filter hides the unmarked rows, so the loop copies marked ones only. With no marks the
    // selection stays open but empty, which the frame reads as no filter.
    cdsData.applyFilter(QStringLiteral("Checked=True"));
    for (cdsData.first(); !cdsData.eof(); cdsData.next()) {
        FSelectedDataSet->append();
        target->setValue(key->value());
        FSelectedDataSet->post();
    }
}

} // namespace gpc
