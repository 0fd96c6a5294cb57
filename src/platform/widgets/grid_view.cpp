/*
 * Shows a dataset as a table with optional column fitting, filter row, footer, row indicator and
 * type-to-find search. DataSetTableModel feeds the table either directly (grid mode) or through a
 * filter and sort proxy, so the code deals in two row numberings, view rows and model rows, with
 * sourceRow and viewRow converting between them. The focused row and the dataset's current row
 * follow each other; m_syncing stops a move in one direction from coming back in the other.
 * m_fitting likewise keeps widths set by code from being taken for widths the user dragged. The
 * small helper classes carry mouse, key, paint and geometry events back to GridView, which keeps
 * the shared state and lines the two bands up with the table's columns.
 */
#include "platform/widgets/grid_view.h"

#include "platform/widgets/user_messages.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace gpc {

// ----------------------------------------------------------------------------------------
// Helpers of the grid. They reach into GridView, which names them as friends.

// The filter/sort layer used outside grid mode.
class GridFilterProxy : public QSortFilterProxyModel {
public:
    explicit GridFilterProxy(GridView* owner) : QSortFilterProxyModel(owner), m_owner(owner) {}

    // Entry i of the list belongs to column i, so a column without a filter needs an empty entry
    // to keep the later ones in place. An equal list returns early and spares testing every row
    // again.
    void setFilters(const QStringList& filters)
    {
        if (filters == m_filters)
            return;
        m_filters = filters;
        invalidateFilter();
    }
    // A list made of empty entries counts as no filter, the same as an empty list.
    bool active() const
    {
        return std::any_of(m_filters.begin(), m_filters.end(), [](const QString& f) { return !f.isEmpty(); });
    }

protected:
    // A row stays when each non-empty filter is found somewhere in its own column, letter case
    // ignored. With the filters "" and "ab", a row with "Cab" in column 1 passes and column 0 is
    // not looked at.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        const QAbstractItemModel* source = sourceModel();
        // The second bound matters when the source has fewer columns than there are filters: the
        // surplus filters are then ignored.
        for (int c = 0; c < m_filters.size() && c < source->columnCount(parent); ++c) {
            if (m_filters[c].isEmpty())
                continue;
            const QString text = source->index(row, c, parent).data(Qt::EditRole).toString();
            if (!text.contains(m_filters[c], Qt::CaseInsensitive))
                return false;
        }
        return true;
    }

    // Values compare by their kind (numbers as numbers, dates as dates), not as text.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        // Qt hands over indexes of the source model here, not of the proxy, so row() is used
        // directly as the dataset's row. Returning false for both orders of a pair makes the two
        // rows count as equal, which is what happens without an active dataset or a known field.
        DataSet* ds = m_owner->dataSet();
        if (!ds || !ds->active() || left.column() >= m_owner->columnCount())
            return false;
        if (m_owner->m_columns[left.column()].change) {
            // Percentages; a value without one sorts first.
            const QVariant a = left.data(DataSetTableModel::ChangePercentRole);
            const QVariant b = right.data(DataSetTableModel::ChangePercentRole);
            // Two missing values give false both ways and so count as equal. The sort needs that:
            // answering true for both orders would break the strict ordering it relies on.
            if (!a.isValid() || !b.isValid())
                return !a.isValid() && b.isValid();
            return a.toDouble() < b.toDouble();
        }
        const int field = ds->fieldIndex(m_owner->m_columns[left.column()].field);
        if (field < 0)
            return false;
        return Value::compare(ds->valueAt(left.row(), field), ds->valueAt(right.row(), field)) < 0;
    }

private:
    GridView* m_owner;
    QStringList m_filters;
};

// Paints centred check boxes, applies the owner's cell look and toggles check boxes on a
// plain left click or Space (clicks with Shift, Ctrl or Alt are for highlighting rows).
class GridItemDelegate : public QStyledItemDelegate {
public:
    explicit GridItemDelegate(GridView* owner) : QStyledItemDelegate(owner), m_owner(owner) {}

    // Set by the table around the release of the mouse when the owner's click handler has taken
    // the click, and cleared right after. It keeps one click from both running the handler and
    // switching the check box.
    bool suppressToggle = false;

    // The look of a cell as it is painted.
    QStyleOptionViewItem optionFor(const QModelIndex& index) const
    {
        // Builds an option outside any painting, for readers of the cell's final text. Its rect is
        // the viewport's, not the cell's, so it is of no use for placing things.
        QStyleOptionViewItem option;
        option.initFrom(m_owner->tableView()->viewport());
        option.widget = m_owner->tableView();
        initStyleOption(&option, index);
        return option;
    }

    // A check box cell is drawn in two steps: first the item without indicator, text and icon,
    // which leaves background, highlight and focus frame, then the box alone in the middle. The
    // style would otherwise put the box at the edge where text begins.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!isCheckColumn(index)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const bool on = opt.checkState == Qt::Checked;
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        opt.text.clear();
        opt.icon = QIcon();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        QStyleOptionViewItem box = opt;
        box.rect = checkRect(opt);
        // The item's own check flags are removed before one is set, so that exactly one of On and
        // Off reaches the style. The focus flag goes too, as the first step has already drawn the
        // focus for the whole cell.
        box.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange | QStyle::State_HasFocus);
        box.state |= on ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
    }

    // Returning true tells the table that the event is used up, so that it does not go on to open
    // an editor. False leaves the event to the table's ordinary handling.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (!isCheckColumn(index))
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        const Qt::ItemFlags flags = index.flags();
        if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
            return false;
        const Qt::KeyboardModifiers highlightKeys = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
        switch (event->type()) {
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(event);
            // A double click inside the box is used up without switching anything here; switching
            // is done on the release. This keeps the double click from starting an edit or
            // activating the row.
            return me->button() == Qt::LeftButton && checkRect(option).contains(me->position().toPoint());
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (suppressToggle || me->button() != Qt::LeftButton || (me->modifiers() & highlightKeys) ||
                !checkRect(option).contains(me->position().toPoint()))
                return false;
            toggle(model, index);
            return true;
        }
        case QEvent::KeyPress: {
            auto* ke = static_cast<QKeyEvent*>(event);
            if ((ke->key() != Qt::Key_Space && ke->key() != Qt::Key_Select) || (ke->modifiers() & highlightKeys))
                return false;
            toggle(model, index);
            return true;
        }
        default:
            return false;
        }
    }

protected:
    // Both painting and optionFor come through here. The owner's look is applied after Qt has
    // filled the option from the model, so it can replace text, colours or alignment; the other
    // way round Qt would overwrite it.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        m_owner->styleCell(*option, index);
    }

private:
    bool isCheckColumn(const QModelIndex& index) const
    {
        return index.isValid() && index.column() < m_owner->columnCount() &&
               m_owner->m_columns[index.column()].checkBox;
    }

    // Painting and hit testing share this rectangle, so the area that reacts to a click is the box
    // the user sees. It depends on option.rect being the cell's.
    static QRect checkRect(const QStyleOptionViewItem& option)
    {
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, &option, widget),
                         style->pixelMetric(QStyle::PM_IndicatorHeight, &option, widget));
        return QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect);
    }

    // Any state other than Checked, a partial one included, becomes Checked. The value goes
    // through the model's setData, not into the view.
    static void toggle(QAbstractItemModel* model, const QModelIndex& index)
    {
        const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

    GridView* m_owner;
};

// The table itself: incremental search instead of Qt's keyboard search, and cell clicks
// reported to the owner before the table acts on them.
class GridTableView : public QTableView {
public:
    explicit GridTableView(GridView* owner) : QTableView(owner), m_owner(owner) {}

protected:
    // Qt's own search is not called, even when incrementalKey declines the text. With incremental
    // search off, typing letters therefore moves nothing.
    void keyboardSearch(const QString& text) override { m_owner->incrementalKey(text); }

    // Backspace and Escape are taken only while there is a search text. Otherwise they go on to
    // the table, and from there to whatever else in the window reacts to them.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Backspace && m_owner->incrementalBackspace()) {
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape && !m_owner->m_searchText.isEmpty()) {
            m_owner->setIncrementalSearchText(QString());
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Noted before the base class acts on the press, since that moves the focused row and with
        // it the dataset, which may change the rows.
        m_pressed = indexAt(event->position().toPoint());
        QTableView::mousePressEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // The second click of a double click is a click too.
        m_pressed = indexAt(event->position().toPoint());
        QTableView::mouseDoubleClickEvent(event);
    }

    // A click counts only when the button goes down and up on the same cell. The owner's handler
    // runs before the table sees the release, because its answer decides whether the delegate may
    // switch a check box.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        bool handled = false;
        if (index.isValid() && index == m_pressed)
            handled = m_owner->cellClicked(index, event->button(), event->modifiers());
        m_pressed = QPersistentModelIndex();
        if (!isVisible())
            return; // the click closed the window the grid lives in
        m_owner->m_delegate->suppressToggle = handled;
        QTableView::mouseReleaseEvent(event);
        m_owner->m_delegate->suppressToggle = false;
    }

    void scrollContentsBy(int dx, int dy) override
    {
        QTableView::scrollContentsBy(dx, dy);
        // The bands have no rows, so only a sideways scroll moves their cells.
        if (dx != 0)
            m_owner->layoutBands();
    }

    // Qt calls this when headers, scroll bars or the viewport change their measures, for instance
    // when the row indicator appears and pushes the columns right. The bands must then be lined up
    // anew.
    void updateGeometries() override
    {
        QTableView::updateGeometries();
        m_owner->layoutBands();
    }

private:
    GridView* m_owner;
    // A persistent index follows its row when rows are inserted or sorted and becomes invalid on a
    // reset. A press on a cell that is gone by the release thus gives no click.
    QPersistentModelIndex m_pressed;
};

// A narrow row indicator: a triangle at the focused row instead of row numbers.
class RowIndicatorHeader : public QHeaderView {
public:
    explicit RowIndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

    QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
        // Fixed at 16 pixels: without row numbers the width need not grow with the number of rows.
        size.setWidth(16);
        return size;
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        opt.text.clear();
        opt.position = QStyleOptionHeader::Middle;
        // The style's header drawing puts back the clip it found with setClipRegion: with no
        // clip set that is an empty region, which would clip the arrow away.
        painter->save();
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        painter->restore();
        const QModelIndex current = selectionModel() ? selectionModel()->currentIndex() : QModelIndex();
        // The arrow is drawn only in the section of the current row. A move of that row must
        // therefore repaint the header, which onViewCurrentChanged asks for.
        if (!current.isValid() || current.row() != logicalIndex)
            return;
        const QPointF c = QRectF(rect).center();
        QPainterPath arrow;
        // The triangle is 5 pixels wide and 9 high around the section's centre. With the centre at
        // (8, 11) its corners are (5.5, 6.5), (10.5, 11) and (5.5, 15.5).
        arrow.moveTo(c.x() - 2.5, c.y() - 4.5);
        arrow.lineTo(c.x() + 2.5, c.y());
        arrow.lineTo(c.x() - 2.5, c.y() + 4.5);
        arrow.closeSubpath();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(arrow, palette().color(QPalette::WindowText));
        painter->restore();
    }
};

// The strips above (filter row) and below (footer) the table.
class GridBand : public QWidget {
public:
    enum class Kind { Filter, Footer };
    GridBand(GridView* owner, Kind kind) : QWidget(owner), m_owner(owner), m_kind(kind)
    {
        setAutoFillBackground(false);
    }

    QSize sizeHint() const override
    {
        // The filter row takes its height from a throwaway editor, so it follows style and font.
        // An editor hint of 22 gives a band of 24; layoutBands then trims 1 above and 2 below,
        // which leaves the editor 21 and room for the line at the bottom.
        const int h = m_kind == Kind::Footer ? fontMetrics().height() + 10 : QLineEdit().sizeHint().height() + 2;
        return QSize(100, h);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.setPen(palette().color(QPalette::Mid));
        if (m_kind == Kind::Footer) {
            p.drawLine(rect().topLeft(), rect().topRight());
            m_owner->paintFooter(p);
        } else {
            p.drawLine(rect().bottomLeft(), rect().bottomRight());
        }
    }

private:
    GridView* m_owner;
    Kind m_kind;
};

// ----------------------------------------------------------------------------------------

GridView::GridView(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);

    // Models, delegate and bands are made before anything is connected or attached, since the
    // handlers connected below use them without asking whether they exist.
    m_model = new DataSetTableModel(this);
    m_proxy = new GridFilterProxy(this);
    m_proxy->setDynamicSortFilter(true);
    m_table = new GridTableView(this);
    m_delegate = new GridItemDelegate(this);
    m_filterBand = new GridBand(this, GridBand::Kind::Filter);
    m_footer = new GridBand(this, GridBand::Kind::Footer);

    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setItemDelegate(m_delegate);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    // Tab moves on to the window's next control, as in every other control: arrows and
    // Enter move between cells. Tab through the cells would keep the user in a grid of
    // thousands of rows.
    m_table->setTabKeyNavigation(false);
    m_table->setVerticalHeader(new RowIndicatorHeader(m_table));
    QHeaderView* rows = m_table->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 6);
    rows->hide();
    QHeaderView* header = m_table->horizontalHeader();
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(16);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // The column widths depend on the viewport's width, so its resize events are watched in
    // eventFilter.
    m_table->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_filterBand);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_footer);
    m_filterBand->hide();
    m_footer->hide();
    setFocusProxy(m_table);
    // A stop of its own in a window's Tab order, which then moves the grid with its table.
    setFocusPolicy(m_table->focusPolicy());

    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int) { onSectionResized(column); });
    connect(header, &QHeaderView::sectionMoved, this, [this] { layoutBands(); });
    connect(header, &QHeaderView::customContextMenuRequested, this, &GridView::showHeaderMenu);
    connect(m_table->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutBands(); });
    connect(m_model, &DataSetTableModel::currentRowChanged, this, &GridView::onModelCurrentRowChanged);
    connect(m_table, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        // The row sent out is a view row; a receiver that wants the dataset's row has to convert
        // it with sourceRow or recNoOfRow.
        if (index.isValid())
            emit rowActivated(index.row());
    });
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (m_popupMenu)
            m_popupMenu->exec(m_table->viewport()->mapToGlobal(pos));
    });

    m_proxy->setSourceModel(m_model);
    // Comes last: it picks the model for the current mode and makes the connections that depend on
    // that model and its selection model.
    attachViewModel();
}

GridView::~GridView()
{
    // Children are deleted after this object has stopped being a GridView; nothing they
    // send on the way out may reach it.
    m_table->viewport()->removeEventFilter(this);
    for (QObject* sender : std::initializer_list<QObject*>{m_model, m_proxy, m_table, m_table->horizontalHeader(),
                                                           m_table->horizontalScrollBar(), m_table->selectionModel()})
        disconnect(sender, nullptr, this, nullptr);
    // Check box columns have a null entry in this list.
    for (QLineEdit* edit : m_filterEditors) {
        if (edit)
            disconnect(edit, nullptr, this, nullptr);
    }
    // The table's overrides call back into this object, so the table is deleted here, while the
    // members they use still exist, and not later by QObject with the other children. The null
    // pointer then tells layoutBands and eventFilter that the table is gone.
    delete m_table;
    m_table = nullptr;
}

QTableView* GridView::tableView() const
{
    return m_table;
}

DataSet* GridView::dataSet() const
{
    return m_model->dataSet();
}

void GridView::setDataSource(DataSource* source)
{
    setDataSet(source ? source->dataSet() : nullptr);
}

void GridView::setDataSet(DataSet* dataSet)
{
    m_model->setDataSet(dataSet);
    // The dataset already stands on some row when it is attached, so its position is fetched here
    // without waiting for its next move.
    onModelCurrentRowChanged(m_model->currentRow());
    updateFooter();
}

// The model the table shows. View row numbers refer to this one, whereas m_model numbers the
// dataset's rows; the two agree in grid mode only.
QAbstractItemModel* GridView::viewModel() const
{
    return m_gridMode ? static_cast<QAbstractItemModel*>(m_model) : static_cast<QAbstractItemModel*>(m_proxy);
}

void GridView::attachViewModel()
{
    QAbstractItemModel* model = viewModel();
    if (m_table->model() == model)
        return;
    if (QAbstractItemModel* old = m_table->model())
        disconnect(old, nullptr, this, nullptr);
    // setModel gives the table a new selection model and leaves the old one to the caller. It has
    // to be fetched beforehand and deleted afterwards, or each change of mode would leave one
    // behind.
    QItemSelectionModel* oldSelection = m_table->selectionModel();
    // A new model makes the header build its sections again. The flag keeps the sizes reported
    // meanwhile from being stored as the columns' widths.
    m_fitting = true;
    m_table->setModel(model);
    m_fitting = false;
    delete oldSelection;
    // The selection model is new after each setModel, so this connection has to be made again
    // every time.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { onViewCurrentChanged(current); });
    // Made after setModel, so the table's own connections to the model run first. When onReset is
    // called the table has already dropped its selection, and the highlight put back there is not
    // wiped again.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &GridView::onAboutToReset);
    connect(model, &QAbstractItemModel::modelReset, this, &GridView::onReset);
    connect(model, &QAbstractItemModel::rowsInserted, this, &GridView::updateFooter);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &GridView::updateFooter);
    connect(model, &QAbstractItemModel::layoutChanged, this, &GridView::updateFooter);
    connect(model, &QAbstractItemModel::dataChanged, this, &GridView::updateFooter);
    // Disconnecting the old model may have cut this one when it was the dataset model.
    connect(m_model, &DataSetTableModel::currentRowChanged, this, &GridView::onModelCurrentRowChanged,
            Qt::UniqueConnection);
    // The order matters: setSortingEnabled(true) sorts at once by the column the header marks.
    // With the mark at -1 the rows keep the dataset's order until the user clicks a header.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->setSortingEnabled(!m_gridMode && m_sortingAllowed);
    applyColumnLayout();
}

// ----------------------------------------------------------------------------------------
// Columns

void GridView::setColumns(const QList<Column>& columns)
{
    // Replaced before the model's columns change, so that handlers and cell styling that run
    // during the change already read the new list.
    m_columns = columns;
    QList<DataSetTableModel::Column> modelColumns;
    for (const Column& c : m_columns) {
        DataSetTableModel::Column mc(c.field, c.caption, c.readOnly, c.checkBox);
        mc.checkedValue = c.checkedValue;
        mc.uncheckedValue = c.uncheckedValue;
        mc.originalField = c.originalField;
        mc.change = c.change;
        mc.flagged = c.flagged;
        modelColumns.append(mc);
    }
    m_fitting = true;
    m_model->setColumns(modelColumns);
    m_fitting = false;
    // The editors are matched to columns by position, so a new column list needs new editors. This
    // also drops the old filter, whose entries belonged to the former columns.
    rebuildFilterEditors();
    applyColumnLayout();
    onModelCurrentRowChanged(m_model->currentRow());
}

// Two passes make a name win over a field wherever it stands. If column 0 has the field "ID" and
// column 1 the name "id", then "ID" gives 1. Unnamed columns are passed over in the first pass; -1
// means no match.
int GridView::columnIndex(const QString& nameOrField) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (!m_columns[i].name.isEmpty() && m_columns[i].name.compare(nameOrField, Qt::CaseInsensitive) == 0)
            return i;
    }
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].field.compare(nameOrField, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void GridView::setColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= m_columns.size())
        return;
    // Kept in the column as well as in the header, because applyColumnLayout restores the header
    // from m_columns when the model or the columns change.
    m_columns[column].visible = visible;
    m_table->horizontalHeader()->setSectionHidden(column, !visible);
    fitColumns();
    layoutBands();
}

bool GridView::isColumnVisible(int column) const
{
    return column >= 0 && column < m_columns.size() && m_columns[column].visible;
}

void GridView::setColumnAutoWidth(bool on)
{
    m_autoWidth = on;
    // Fitted columns share out the viewport's width, so there is nothing to scroll to. When
    // fitting is switched off, applyColumnLayout brings back the stored widths.
    m_table->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    applyColumnLayout();
}

void GridView::setColumnHidingByUser(bool on)
{
    m_table->horizontalHeader()->setContextMenuPolicy(on ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
}

void GridView::applyColumnLayout()
{
    QHeaderView* header = m_table->horizontalHeader();
    // Without the flag, resizing the first section would make onSectionResized read the sizes of
    // all sections, those not yet restored among them, and overwrite the stored widths. It must be
    // false again before fitColumns, which does nothing while it is set.
    m_fitting = true;
    for (int i = 0; i < m_columns.size() && i < header->count(); ++i) {
        header->setSectionHidden(i, !m_columns[i].visible);
        header->resizeSection(i, std::max(16, m_columns[i].width));
    }
    m_fitting = false;
    fitColumns();
    layoutBands();
}

void GridView::fitColumns()
{
    if (!m_autoWidth || m_fitting)
        return;
    QHeaderView* header = m_table->horizontalHeader();
    const int available = m_table->viewport()->width();
    // Before the first layout the viewport can be nearly without width. Nothing is shared out
    // then; the resize that follows comes back here.
    if (available < 32)
        return;
    QList<int> shown;
    for (int i = 0; i < m_columns.size() && i < header->count(); ++i) {
        if (m_columns[i].visible)
            shown.append(i);
    }
    if (shown.isEmpty())
        return;
    // Shares in proportion to the widths, but never narrower than the caption (or the
    // column's least width): a column whose share is too small takes that width, the
    // others share the rest.
    QList<int> least(shown.size());
    QList<bool> atLeast(shown.size(), false);
    for (int k = 0; k < shown.size(); ++k)
        least[k] = std::max({16, header->sectionSizeHint(shown[k]), m_columns[shown[k]].minWidth});
    QList<int> widths(shown.size());
    // Example: 300 pixels, widths 100, 100, 200 and least widths 90, 40, 40. The first pass gives
    // 75, 75, 150; 75 is below 90, so column 0 is fixed at 90. The second shares 210 by 100 to
    // 200, giving 90, 70, 140. Each further pass has fixed at least one more column, so the loop
    // ends.
    for (bool settled = false; !settled;) {
        settled = true;
        long weights = 0;
        int rest = available;
        for (int k = 0; k < shown.size(); ++k) {
            if (atLeast[k])
                rest -= least[k];
            else
                weights += std::max(1, m_columns[shown[k]].width);
        }
        for (int k = 0; k < shown.size(); ++k) {
            if (atLeast[k]) {
                widths[k] = least[k];
                continue;
            }
            // If the least widths already need more than the viewport, the rest is negative and
            // counts as 0. The remaining columns then fall back to their least widths as well, and
            // the sum exceeds the viewport.
            widths[k] =
                weights > 0 ? int(std::max(1, m_columns[shown[k]].width) * long(std::max(0, rest)) / weights) : 0;
            if (widths[k] < least[k]) {
                atLeast[k] = true;
                settled = false;
            }
        }
    }
    // The last column takes what rounding left over.
    int used = 0;
    for (int k = 0; k + 1 < shown.size(); ++k)
        used += widths[k];
    // Three equal columns in 100 pixels get 33 each; the first two use 66, so the last becomes 34.
    // The maximum keeps it from shrinking when the others have already used up the width.
    widths.last() = std::max(widths.last(), available - used);
    // The widths set here are shares of the present viewport. Storing them would replace the
    // proportions from which the next fit has to start.
    m_fitting = true;
    for (int k = 0; k < shown.size(); ++k)
        header->resizeSection(shown[k], widths[k]);
    m_fitting = false;
    layoutBands();
}

void GridView::onSectionResized(int)
{
    if (!m_fitting) {
        // A width the user dragged becomes the column's width; shares follow from it.
        QHeaderView* header = m_table->horizontalHeader();
        for (int i = 0; i < m_columns.size() && i < header->count(); ++i) {
            // Hidden columns are left out because the header gives their size as 0, which would
            // lose the width they return with. All shown columns are stored together, so after a
            // drag from 100 to 150 beside a column of 200 the proportions are 150 to 200. They
            // take effect at the next fitColumns.
            if (m_columns[i].visible)
                m_columns[i].width = header->sectionSize(i);
        }
    }
    layoutBands();
}

void GridView::showHeaderMenu(const QPoint& pos)
{
    QMenu menu(this);
    int shown = 0;
    for (const Column& c : m_columns)
        shown += c.visible ? 1 : 0;
    for (int i = 0; i < m_columns.size(); ++i) {
        const Column& c = m_columns[i];
        // A null caption means none was given, and the field stands in for it. A caption that is
        // given but blank falls back to the name first and then to the field, so the entry has
        // something to show.
        QString text = (c.caption.isNull() ? c.field : c.caption).trimmed();
        if (text.isEmpty())
            text = c.name.isEmpty() ? c.field : c.name;
        QAction* action = menu.addAction(text);
        action->setCheckable(true);
        action->setChecked(c.visible);
        action->setEnabled(!(c.visible && shown == 1)); // one column always stays
        connect(action, &QAction::toggled, this, [this, i](bool on) { setColumnVisible(i, on); });
    }
    // exec returns when the menu closes, so the menu can live on the stack and the actions'
    // connections end with it.
    menu.exec(m_table->horizontalHeader()->mapToGlobal(pos));
}

// ----------------------------------------------------------------------------------------
// Rows

int GridView::rowCount() const
{
    return viewModel()->rowCount();
}

void GridView::setMinimumRows(int rows)
{
    m_minimumRows = rows;
    updateGeometry();
}

// Adds up what the wanted rows need. With a section height of 22, five rows take 110 pixels, to
// which header, both frames, the scroll bar if it may appear and the shown bands are added. Zero
// or fewer rows leave Qt's own minimum.
QSize GridView::minimumSizeHint() const
{
    QSize size = QFrame::minimumSizeHint();
    if (m_minimumRows <= 0)
        return size;
    int height = m_table->horizontalHeader()->sizeHint().height() +
                 m_minimumRows * m_table->verticalHeader()->defaultSectionSize() + 2 * m_table->frameWidth() +
                 2 * frameWidth();
    if (m_table->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        height += m_table->horizontalScrollBar()->sizeHint().height();
    for (const QWidget* band : {static_cast<QWidget*>(m_filterBand), static_cast<QWidget*>(m_footer)}) {
        // isHidden is asked instead of isVisible because it is also right before the window is
        // shown, when nothing is visible yet.
        if (!band->isHidden())
            height += band->sizeHint().height();
    }
    size.setHeight(std::max(size.height(), height));
    return size;
}

// Turns a row of the view into a row of the model, or -1 when out of range. If sorting puts model
// row 4 on top, sourceRow(0) is 4.
int GridView::sourceRow(int viewRow) const
{
    if (viewRow < 0 || viewRow >= rowCount())
        return -1;
    if (m_gridMode)
        return viewRow;
    return m_proxy->mapToSource(m_proxy->index(viewRow, 0)).row();
}

// The reverse of sourceRow. Besides out of range, -1 also means that the row exists but the filter
// hides it.
int GridView::viewRow(int sourceRow) const
{
    if (sourceRow < 0 || sourceRow >= m_model->rowCount())
        return -1;
    if (m_gridMode)
        return sourceRow;
    const QModelIndex index = m_proxy->mapFromSource(m_model->index(sourceRow, 0));
    return index.isValid() ? index.row() : -1;
}

// Record numbers count the model's rows from 1, whatever the sort order: a view row that shows
// model row 4 has number 5. Because of this shift rowOfRecNo(0) asks for row -1 and gives -1.
int GridView::recNoOfRow(int row) const
{
    const int source = sourceRow(row);
    return source < 0 ? -1 : source + 1;
}

int GridView::rowOfRecNo(int recNo) const
{
    return viewRow(recNo - 1);
}

int GridView::focusedRow() const
{
    const QModelIndex current = m_table->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void GridView::setFocusedRow(int row)
{
    focusRow(row, false);
}

int GridView::focusedColumn() const
{
    const QModelIndex current = m_table->currentIndex();
    return current.isValid() ? current.column() : -1;
}

void GridView::setFocusedColumn(int column)
{
    // Without a focused row the first one is used. In an empty grid that row 0 fails the check
    // below. NoUpdate leaves the highlighted rows as they are.
    const int row = std::max(0, focusedRow());
    if (row >= rowCount() || column < 0 || column >= columnCount())
        return;
    m_table->selectionModel()->setCurrentIndex(viewModel()->index(row, column), QItemSelectionModel::NoUpdate);
}

// Moves the focus to a view row and keeps the column if it is shown, else takes the first shown
// one. A row out of range is ignored, so callers may pass on the -1 of a failed search or
// conversion. The move runs through onViewCurrentChanged before this returns, which takes the
// dataset along unless m_syncing is set.
void GridView::focusRow(int row, bool keepHighlight)
{
    if (row < 0 || row >= rowCount())
        return;
    int column = focusedColumn();
    if (column < 0 || !isColumnVisible(column)) {
        column = 0;
        while (column + 1 < columnCount() && !isColumnVisible(column))
            ++column;
    }
    const QModelIndex index = viewModel()->index(row, std::max(0, column));
    const auto flags =
        keepHighlight ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    m_table->selectionModel()->setCurrentIndex(index, flags);
    // No scrolling while painting is frozen; a pending follow scrolls when endUpdate comes back
    // here.
    if (m_updateDepth == 0)
        m_table->scrollTo(index);
}

void GridView::setMultiSelect(bool on)
{
    m_table->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

QList<int> GridView::highlightedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection lists its rows in the order of its ranges, so they are sorted for callers and
    // for the comparison by position.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Replaces the whole highlight without moving the focused row. Rows out of range are skipped, and
// an empty list clears the highlight.
void GridView::setHighlightedRows(const QList<int>& rows)
{
    QItemSelection selection;
    const int last = std::max(0, columnCount() - 1);
    for (int row : rows) {
        if (row >= 0 && row < rowCount())
            selection.select(viewModel()->index(row, 0), viewModel()->index(row, last));
    }
    m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void GridView::setRowIndicatorVisible(bool on)
{
    m_table->verticalHeader()->setVisible(on);
}

std::vector<int> GridView::highlightedRecNos() const
{
    std::vector<int> recNos;
    // The numbers come in view order, not ascending: view rows 0 and 1 showing model rows 7 and 2
    // give 8 and 3.
    for (int row : highlightedRows()) {
        const int recNo = recNoOfRow(row);
        if (recNo > 0)
            recNos.push_back(recNo);
    }
    return recNos;
}

int GridView::focusedRowIndex() const
{
    return focusedRow();
}

void GridView::beginUpdate()
{
    // Calls may be nested; only the outermost pair freezes and releases the table.
    if (m_updateDepth++ == 0)
        m_table->setUpdatesEnabled(false);
}

void GridView::endUpdate()
{
    // An endUpdate without its beginUpdate is ignored, which keeps the depth from going below
    // zero.
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth == 0) {
        m_table->setUpdatesEnabled(true);
        // The rows walked while frozen were not followed; the grid now stands where the
        // dataset stands, with that row highlighted.
        if (m_followPending) {
            m_followPending = false;
            onModelCurrentRowChanged(m_model->currentRow());
        }
        m_table->viewport()->update();
        updateFooter();
    }
}

void GridView::onViewCurrentChanged(const QModelIndex& current)
{
    // Moving the focus by arrow keys, mouse or dataset ends the search. The search's own moves set
    // m_searching first and so keep their text.
    if (!m_searching && !m_searchText.isEmpty()) {
        m_searchText.clear();
        emit incrementalSearchChanged(m_searchText);
        updateFooter();
    }
    m_table->verticalHeader()->viewport()->update();
    const int row = current.isValid() ? current.row() : -1;
    // When the dataset caused the move, m_syncing is already set and nothing is written back.
    // Otherwise it is set during setCurrentRow, so that the model's currentRowChanged does not
    // focus the row a second time.
    if (!m_syncing && row >= 0) {
        const int source = sourceRow(row);
        m_syncing = true;
        runGuarded([&] { m_model->setCurrentRow(source); });
        m_syncing = false;
    }
    // Sent for moves from either side, after the dataset was told to move; -1 means that no row is
    // focused.
    emit focusedRowChanged(row);
}

void GridView::onModelCurrentRowChanged(int source)
{
    if (m_syncing)
        return;
    if (m_updateDepth > 0) {
        // A walk over the rows (a run, marking) is followed once, when it ends.
        m_followPending = true;
        return;
    }
    const int row = viewRow(source);
    if (row < 0)
        return; // not shown (filtered out by the grid)
    // The focused row follows the dataset; a row inside the highlight keeps the highlight
    // (several highlighted rows stay so), a row outside it becomes the only one.
    const bool inHighlight = m_table->selectionModel()->isRowSelected(row, QModelIndex());
    const QModelIndex current = m_table->currentIndex();
    // Nothing is left to do, and returning also avoids scrolling a row back into view that the
    // user has scrolled away from.
    if (current.isValid() && current.row() == row && inHighlight)
        return;
    // Keeps onViewCurrentChanged from writing the row back to the dataset it has just come from.
    m_syncing = true;
    focusRow(row, inHighlight);
    m_syncing = false;
}

void GridView::onAboutToReset()
{
    // Highlight and count must be read before the reset, which empties the table's selection.
    m_savedRowCount = rowCount();
    m_savedHighlight = highlightedRows();
}

void GridView::onReset()
{
    // A reset that leaves the rows where they were (marking, a reload of the same rows)
    // keeps the highlight.
    if (!m_savedHighlight.isEmpty() && rowCount() == m_savedRowCount)
        setHighlightedRows(m_savedHighlight);
    m_savedHighlight.clear();
    m_savedRowCount = -1;
    // Comes after the highlight is restored, because it looks whether the dataset's row lies
    // inside it. In the other order that row would be highlighted alone first.
    onModelCurrentRowChanged(m_model->currentRow());
    updateFooter();
}

// ----------------------------------------------------------------------------------------
// Footer and filter row

void GridView::setFooterVisible(bool on)
{
    m_footer->setVisible(on);
    updateGeometry();
    layoutBands();
}

bool GridView::footerVisible() const
{
    return !m_footer->isHidden();
}

// An empty function removes the column's text. The function is called again at each paint, so a
// repaint is enough to show new totals.
void GridView::setFooterText(int column, FooterTextFn text)
{
    if (text)
        m_footerTexts.insert(column, std::move(text));
    else
        m_footerTexts.remove(column);
    updateFooter();
}

void GridView::setFooterPainter(int column, FooterPaintFn painter)
{
    if (painter)
        m_footerPainters.insert(column, std::move(painter));
    else
        m_footerPainters.remove(column);
    updateFooter();
}

QString GridView::footerText(int column) const
{
    const auto it = m_footerTexts.constFind(column);
    return it == m_footerTexts.constEnd() ? QString() : it.value()(*this);
}

void GridView::updateFooter()
{
    if (!m_footer->isHidden())
        m_footer->update();
}

// Gives the column's cell in the band's own coordinates, cut to the part the viewport shows. With
// the viewport 16 pixels in and 300 wide, a column of 100 scrolled to -30 begins at -14 and is cut
// to 70 pixels from 16 on. Hidden or unknown columns give an empty rectangle.
QRect GridView::bandCellRect(const GridBand* band, int column) const
{
    QHeaderView* header = m_table->horizontalHeader();
    if (column < 0 || column >= header->count() || header->isSectionHidden(column))
        return QRect();
    const QPoint viewport = m_table->viewport()->mapTo(this, QPoint(0, 0));
    const QPoint origin = band->mapTo(this, QPoint(0, 0));
    const int left = viewport.x() - origin.x();
    const QRect cell(left + header->sectionViewportPosition(column), 0, header->sectionSize(column), band->height());
    return cell.intersected(QRect(left, 0, m_table->viewport()->width(), band->height()));
}

void GridView::paintFooter(QPainter& p)
{
    const QPalette pal = palette();
    for (int i = 0; i < m_columns.size(); ++i) {
        const QRect cell = bandCellRect(m_footer, i);
        // Also skips hidden columns and those scrolled out, whose rectangles have no width.
        if (cell.width() < 4)
            continue;
        const QRect bounds = cell.adjusted(1, 3, -1, -3);
        // A cell 100 wide leaves 98 for the frame and 90 for the text.
        FooterCell fc{this, i, bounds, bounds.adjusted(4, 0, -4, 0), footerText(i)};
        const auto painter = m_footerPainters.constFind(i);
        if (painter != m_footerPainters.constEnd()) {
            p.save();
            p.setClipRect(bounds);
            // The column's painter may draw the cell itself and return true. On false the usual
            // frame and text follow on top of what it drew; the save and restore around it undo
            // its pen and clip.
            const bool done = painter.value()(p, fc);
            p.restore();
            if (done)
                continue;
        }
        if (fc.text.isEmpty())
            continue;
        p.save();
        p.setPen(pal.color(QPalette::Mid));
        p.drawLine(bounds.topLeft(), bounds.topRight());
        p.drawLine(bounds.topLeft(), bounds.bottomLeft());
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(bounds.bottomLeft(), bounds.bottomRight());
        p.drawLine(bounds.topRight(), bounds.bottomRight());
        p.setPen(pal.color(QPalette::WindowText));
        // Only the sideways part of the column's alignment is used, left if there is none; the
        // text is centred vertically in any case.
        Qt::Alignment align = m_columns[i].alignment & Qt::AlignHorizontal_Mask;
        if (!align)
            align = Qt::AlignLeft;
        p.drawText(fc.textRect, int(align | Qt::AlignVCenter),
                   fontMetrics().elidedText(fc.text, Qt::ElideRight, fc.textRect.width()));
        p.restore();
    }
}

void GridView::setFilterBoxVisible(bool on)
{
    m_filterBoxWanted = on;
    m_filterBand->setVisible(on);
    updateGeometry();
    layoutBands();
}

bool GridView::filterBoxVisible() const
{
    return !m_filterBand->isHidden();
}

void GridView::rebuildFilterEditors()
{
    qDeleteAll(m_filterEditors);
    m_filterEditors.clear();
    for (const Column& c : m_columns) {
        if (c.checkBox) {
            // The null entry keeps positions equal to column numbers, on which layoutBands,
            // filterEditor and the proxy's filter list depend.
            m_filterEditors.append(nullptr);
            continue;
        }
        auto* edit = new QLineEdit(m_filterBand);
        const QString caption = (c.caption.isNull() ? c.field : c.caption).trimmed();
        edit->setPlaceholderText(caption);
        edit->setToolTip(tr("Show only rows whose %1 contains this text").arg(caption));
        edit->setEnabled(!m_gridMode);
        connect(edit, &QLineEdit::textChanged, this, &GridView::onFilterEdited);
        m_filterEditors.append(edit);
    }
    // The new editors are empty, so the proxy has to forget the old texts too.
    m_proxy->setFilters(QStringList());
}

void GridView::layoutBands()
{
    if (!m_table)
        return;
    if (!m_filterBand->isHidden()) {
        for (int i = 0; i < m_filterEditors.size(); ++i) {
            QLineEdit* edit = m_filterEditors[i];
            if (!edit)
                continue;
            const QRect cell = bandCellRect(m_filterBand, i);
            // Too narrow to type in. Hidden columns and those scrolled out end up here as well, as
            // their rectangle is empty.
            if (cell.width() < 12) {
                edit->hide();
                continue;
            }
            edit->setGeometry(cell.adjusted(1, 1, -1, -2));
            edit->show();
        }
        m_filterBand->update();
    }
    updateFooter();
}

void GridView::onFilterEdited()
{
    if (m_gridMode)
        return;
    QStringList filters;
    for (QLineEdit* edit : m_filterEditors)
        filters.append(edit ? edit->text() : QString());
    // The filter is in force before filterChanged goes out, so receivers that count rows see the
    // new number.
    m_proxy->setFilters(filters);
    emit filterChanged();
    updateFooter();
}

void GridView::setFilterText(int column, const QString& text)
{
    // Going through the editor keeps the shown text and the filter the same: its textChanged leads
    // to onFilterEdited. Check box columns and grid mode have no filter to set, so the call does
    // nothing there.
    if (QLineEdit* edit = filterEditor(column); edit && !m_gridMode)
        edit->setText(text);
}

QLineEdit* GridView::filterEditor(int column) const
{
    return column >= 0 && column < m_filterEditors.size() ? m_filterEditors[column] : nullptr;
}

void GridView::clearFilter()
{
    if (!filterActive())
        return;
    for (QLineEdit* edit : m_filterEditors) {
        if (edit) {
            // With the signals blocked the rows are filtered once, by the call after the loop, and
            // not once for each emptied editor.
            const QSignalBlocker block(edit);
            edit->clear();
        }
    }
    onFilterEdited();
}

bool GridView::filterActive() const
{
    return !m_gridMode && m_proxy->active();
}

// ----------------------------------------------------------------------------------------
// Incremental search

void GridView::setIncrementalSearch(bool on)
{
    m_incSearch = on;
    if (!on)
        setIncrementalSearchText(QString());
}

// Changes the text and tells listeners, but moves no row; the moves are made by incrementalKey and
// incrementalBackspace.
void GridView::setIncrementalSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit incrementalSearchChanged(m_searchText);
    updateFooter();
}

// The focused column is searched if it is shown and holds text, otherwise the first such column.
// -1 goes on to findRowStartingWith, which then finds nothing.
int GridView::searchColumn() const
{
    const int current = focusedColumn();
    if (current >= 0 && isColumnVisible(current) && !m_columns[current].checkBox)
        return current;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].visible && !m_columns[i].checkBox)
            return i;
    }
    return -1;
}

// Walks the rows in view order from the top, so the first match is the uppermost one under the
// present sort and filter. It compares the model's display text for the field's type; changes made
// by the cell style hook are not seen.
int GridView::findRowStartingWith(const QString& text, int column) const
{
    DataSet* ds = dataSet();
    if (!ds || !ds->active() || column < 0)
        return -1;
    const int field = ds->fieldIndex(m_columns[column].field);
    if (field < 0)
        return -1;
    const FieldType type = ds->fieldDefs()[std::size_t(field)].type;
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        const QString value = DataSetTableModel::displayText(ds->valueAt(sourceRow(row), field), type);
        if (value.startsWith(text, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}

bool GridView::incrementalKey(const QString& text)
{
    if (!m_incSearch || text.isEmpty() || !text.at(0).isPrint())
        return false;
    // The longer text is tried before it is kept. With "ab" entered and no row starting with
    // "abc", a typed c leaves "ab" and the focused row as they are, and the key still counts as
    // handled.
    const QString candidate = m_searchText + text;
    const int row = findRowStartingWith(candidate, searchColumn());
    if (row < 0)
        return true; // a letter that matches nothing is not taken
    m_searchText = candidate;
    // Without the flag, the focus change would reach onViewCurrentChanged as a move by the user
    // and wipe the text just stored.
    m_searching = true;
    focusRow(row, false);
    m_searching = false;
    emit incrementalSearchChanged(m_searchText);
    updateFooter();
    return true;
}

bool GridView::incrementalBackspace()
{
    // False tells keyPressEvent to hand the key on to the table.
    if (m_searchText.isEmpty())
        return false;
    m_searchText.chop(1);
    // A shorter text may match a row further up: with rows "abc" and "acd", going back from "ac"
    // to "a" moves from the second to the first. Once the text is empty, the focus stays where it
    // is.
    if (!m_searchText.isEmpty()) {
        const int row = findRowStartingWith(m_searchText, searchColumn());
        m_searching = true;
        focusRow(row, false);
        m_searching = false;
    }
    emit incrementalSearchChanged(m_searchText);
    updateFooter();
    return true;
}

// ----------------------------------------------------------------------------------------
// Modes and hooks

void GridView::setGridMode(bool on)
{
    if (on == m_gridMode)
        return;
    // Both are read before the switch: filterActive depends on m_gridMode, and the current row
    // could change while the models are exchanged.
    const int source = m_model->currentRow();
    const bool hadFilter = filterActive();
    m_gridMode = on;
    if (on) {
        for (QLineEdit* edit : m_filterEditors) {
            if (edit) {
                const QSignalBlocker block(edit);
                edit->clear();
            }
        }
        m_proxy->setFilters(QStringList());
        m_proxy->sort(-1);
        // Without a source the unused proxy no longer follows the dataset's changes, which would
        // cost time with many rows.
        m_proxy->setSourceModel(nullptr);
    } else {
        m_proxy->setSourceModel(m_model);
    }
    for (QLineEdit* edit : m_filterEditors) {
        if (edit)
            edit->setEnabled(!on);
    }
    attachViewModel();
    // The new selection model starts without a current row, so the focus is set again from the row
    // noted above.
    onModelCurrentRowChanged(source);
    updateFooter();
    if (hadFilter)
        emit filterChanged();
}

void GridView::setSortingAllowed(bool on)
{
    m_sortingAllowed = on;
    // The mark is taken away first, so that enabling sorting does not at once sort by a column
    // clicked earlier.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->setSortingEnabled(!m_gridMode && m_sortingAllowed);
    // Column -1 puts the proxy's rows back into the dataset's order.
    if (!m_gridMode && !on)
        m_proxy->sort(-1);
}

void GridView::setCellStyleHook(CellStyleFn hook)
{
    m_cellStyle = std::move(hook);
    m_table->viewport()->update();
}

void GridView::setCellClickHandler(CellClickFn handler)
{
    m_cellClick = std::move(handler);
}

void GridView::setPopupMenu(QMenu* menu)
{
    m_popupMenu = menu;
    m_table->setContextMenuPolicy(menu ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
}

// True means the handler has dealt with the click, and a check box under it is not switched. Row
// and column are those of the view.
bool GridView::cellClicked(const QModelIndex& index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    return m_cellClick ? m_cellClick(index.row(), index.column(), button, modifiers) : false;
}

// Asks the delegate and not the model, so the text includes what the cell style hook changes.
QString GridView::shownText(int viewRow, int column) const
{
    const QModelIndex index = viewModel()->index(viewRow, column);
    return index.isValid() ? m_delegate->optionFor(index).text : QString();
}

void GridView::styleCell(QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int column = index.column();
    if (column < 0 || column >= m_columns.size())
        return;
    // A column without an alignment keeps the one from the model. One that names just a side, such
    // as AlignRight, also gets AlignVCenter, since the text would otherwise stick to the top of
    // the cell.
    if (const Qt::Alignment align = m_columns[column].alignment) {
        option.displayAlignment = align;
        if (!(align & Qt::AlignVertical_Mask))
            option.displayAlignment |= Qt::AlignVCenter;
    }
    // The hook comes last and can override the alignment too. It gets the row of the model, not of
    // the view, so it can look up the record directly under any sort or filter.
    if (m_cellStyle)
        m_cellStyle(option, sourceRow(index.row()), column);
}

bool GridView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_table && watched == m_table->viewport() && event->type() == QEvent::Resize) {
        fitColumns();
        layoutBands();
    }
    // The resize is only observed; the viewport still has to receive it.
    return QFrame::eventFilter(watched, event);
}

} // namespace gpc
