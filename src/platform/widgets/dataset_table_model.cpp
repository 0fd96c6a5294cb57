/*
 * Presents a dataset as a table for Qt views and carries cell edits and row moves back to it.
 * reset() caches the columns, their field positions and the row count, while cell values are read
 * from the dataset on demand. Dataset notifications come in through dataSetEvent and become model
 * signals or a new reset. In buffered mode an edit waits in the dataset's edit buffer until
 * endRowEdit posts or cancels it, and a record being inserted appears as an extra last row;
 * otherwise an edit is posted at once.
 */
#include "platform/widgets/dataset_table_model.h"

#include "platform/services/change_percent.h"
#include "platform/widgets/user_messages.h"

#include <QTimer>

namespace gpc {

DataSetTableModel::DataSetTableModel(QObject* parent) : QAbstractTableModel(parent) {}

DataSetTableModel::~DataSetTableModel()
{
    // The dataset must not go on notifying a model that is gone.
    if (m_dataSet)
        m_dataSet->removeObserver(this);
}

void DataSetTableModel::setDataSet(DataSet* dataSet)
{
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->removeObserver(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->addObserver(this);
    reset();
}

void DataSetTableModel::setColumns(const QList<Column>& columns)
{
    // From here on the list is used as given, even when empty; reset() no longer derives columns
    // from the dataset's fields.
    m_columns = columns;
    m_explicitColumns = true;
    reset();
}

void DataSetTableModel::setBufferedEditing(bool on)
{
    if (m_buffered == on)
        return;
    m_buffered = on;
    // The extra insert row exists only in buffered mode, so switching the mode can change the row
    // count.
    reset();
}

void DataSetTableModel::reset()
{
    // Reading the dataset may make it catch up with its master and notify again; that
    // news is already in what is read here.
    if (m_resetting)
        return;
    m_resetting = true;
    const bool open = m_dataSet && m_dataSet->active();
    QList<Column> columns = m_columns;
    // Derived columns are rebuilt on each reset because a reopened dataset may have other fields.
    // A closed dataset gives none.
    if (!m_explicitColumns) {
        columns.clear();
        if (open) {
            for (const FieldDef& d : m_dataSet->fieldDefs())
                columns.append(Column(d.name));
        }
    }
    std::vector<int> indexes;
    std::vector<int> originals;
    for (const Column& c : columns) {
        // While the dataset is closed the index is -1, which makes a column show no data and
        // refuse edits.
        indexes.push_back(open ? m_dataSet->fieldIndex(c.field) : -1);
        originals.push_back(open && !c.originalField.isEmpty() ? m_dataSet->fieldIndex(c.originalField) : -1);
    }
    const int rows = open ? m_dataSet->recordCount() : 0;
    const bool inserting = m_buffered && open && m_dataSet->state() == DataSetState::Insert;
    // Everything has been read from the dataset by now, so between begin and end only members
    // change and a view never sees new columns with old indexes or rows.
    beginResetModel();
    m_columns = std::move(columns);
    m_fieldIndexes = std::move(indexes);
    m_originalIndexes = std::move(originals);
    m_rowCount = rows;
    // A reset in the middle of an insert keeps the record of what the user typed; a newly shown
    // insert row starts untouched.
    if (!inserting || !m_insertShown)
        m_insertTouched = false;
    m_insertShown = inserting;
    // setData and setCurrentRow compare this count before and after a step to learn whether the
    // rows were rebuilt meanwhile.
    ++m_resets;
    endResetModel();
    m_resetting = false;
}

int DataSetTableModel::fieldIndex(int column) const
{
    // An invalid model index has column -1 and gets -1 here, so callers may ask before they check
    // the index.
    return column >= 0 && column < int(m_fieldIndexes.size()) ? m_fieldIndexes[std::size_t(column)] : -1;
}

int DataSetTableModel::originalIndex(int column) const
{
    return column >= 0 && column < int(m_originalIndexes.size()) ? m_originalIndexes[std::size_t(column)] : -1;
}

// Compares the shown value with the one in the column's original field: 12 against 10 gives 1, 8
// against 10 gives -1, equal values give 0. There is no answer without an original field or on the
// insert row, which has no stored record to read.
std::optional<int> DataSetTableModel::direction(int column, const Value& value, int row) const
{
    const int original = originalIndex(column);
    if (original < 0 || showsInsertRow(row))
        return std::nullopt;
    const Value& old = m_dataSet->valueAt(row, original);
    // An empty text and no text at all read the same: a listed copy of an empty
    // discount is the one, the untouched value the other.
    auto blank = [](const Value& v) { return v.isNull() || (v.kind() == Value::Kind::Text && v.toString().isEmpty()); };
    if (blank(value) && blank(old))
        return 0;
    const int order = Value::compare(value, old);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

std::optional<double> DataSetTableModel::percent(int column, const Value& value, int row) const
{
    const int original = originalIndex(column);
    if (original < 0 || showsInsertRow(row))
        return std::nullopt;
    const Value& old = m_dataSet->valueAt(row, original);
    if (!value.isNumeric() || !old.isNumeric())
        return std::nullopt;
    return changePercent(old.toDouble(), value.toDouble());
}

int DataSetTableModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gives 0. m_rowCount counts stored records; the
    // insert row comes on top.
    return parent.isValid() ? 0 : m_rowCount + (m_insertShown ? 1 : 0);
}

int DataSetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString DataSetTableModel::displayText(const Value& value, FieldType type)
{
    if (value.isNull())
        return QString();
    if (type == FieldType::Blob)
        return QString::fromUtf8(value.bytesValue());
    return value.toString();
}

QVariant DataSetTableModel::data(const QModelIndex& index, int role) const
{
    const int field = fieldIndex(index.column());
    // A field index of 0 or more means the last reset found an open dataset, which is why
    // m_dataSet is used below without a null check.
    if (!index.isValid() || field < 0 || index.row() >= rowCount())
        return QVariant();
    const Column& column = m_columns[index.column()];
    const FieldType type = m_dataSet->fieldDefs()[std::size_t(field)].type;
    // The row being appended lives in the dataset's edit buffer.
    const Value& value = showsInsertRow(index.row()) ? m_dataSet->value(field) : m_dataSet->valueAt(index.row(), field);
    if (column.change) {
        // The percentage stands in for the value; an unchanged value shows nothing.
        const std::optional<int> dir = direction(index.column(), value, index.row());
        const std::optional<double> pct = percent(index.column(), value, index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // The direction is tested as well as the percentage, so an unchanged value gives empty
            // text rather than a zero percentage.
            return pct && dir && *dir != 0 ? changePercentText(*pct) : QString();
        case Qt::TextAlignmentRole:
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            if (dir && *dir != 0)
                return *dir > 0 ? ChangePreviewColors::up() : ChangePreviewColors::down();
            return QVariant();
        case DirectionRole:
            return dir ? QVariant(*dir) : QVariant();
        case ChangePercentRole:
            return pct ? QVariant(*pct) : QVariant();
        case FlaggedRole:
        case Qt::BackgroundRole:
            // Flagging works the same in a change column, so these two roles leave this switch and
            // are answered by the general one below.
            break;
        default:
            return QVariant();
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        if (column.checkBox)
            return QVariant();
        return column.format ? column.format(value) : displayText(value, type);
    case Qt::EditRole:
        return displayText(value, type);
    case Qt::ForegroundRole: {
        const std::optional<int> dir = direction(index.column(), value, index.row());
        if (dir && *dir != 0)
            return *dir > 0 ? ChangePreviewColors::up() : ChangePreviewColors::down();
        return QVariant();
    }
    case Qt::BackgroundRole:
        // The check takes the number of a stored row, and the insert row has none.
        if (column.flagged && !showsInsertRow(index.row()) && column.flagged(*m_dataSet, index.row()))
            return ChangePreviewColors::flagged();
        return QVariant();
    case DirectionRole: {
        const std::optional<int> dir = direction(index.column(), value, index.row());
        return dir ? QVariant(*dir) : QVariant();
    }
    case ChangePercentRole: {
        const std::optional<double> pct = percent(index.column(), value, index.row());
        return pct ? QVariant(*pct) : QVariant();
    }
    case FlaggedRole:
        // A column without a check gives an invalid value, which tells it apart from one whose
        // check did not flag the row.
        if (!column.flagged)
            return QVariant();
        return !showsInsertRow(index.row()) && column.flagged(*m_dataSet, index.row());
    case Qt::CheckStateRole:
        if (!column.checkBox)
            return QVariant();
        if (value.kind() == Value::Kind::Bool)
            return value.boolValue() ? Qt::Checked : Qt::Unchecked;
        // Any text other than checkedValue shows as unchecked, not just uncheckedValue.
        return value.toString() == column.checkedValue ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (isNumericType(type))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return section + 1;
        return QVariant();
    }
    if (section < 0 || section >= m_columns.size())
        return QVariant();
    if (role == Qt::DisplayRole) {
        const Column& c = m_columns[section];
        // Only a null caption falls back to the field name; an empty one that is not null gives a
        // blank header.
        return c.caption.isNull() ? c.field : c.caption;
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter);
    return QVariant();
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Column& c = m_columns[index.column()];
    if (m_readOnly || c.readOnly || c.change || fieldIndex(index.column()) < 0)
        return f;
    // A check box column is toggled and never opens a text editor.
    if (c.checkBox)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

bool DataSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int field = fieldIndex(index.column());
    if (!index.isValid() || field < 0 || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const Column& c = m_columns[index.column()];
    Value v;
    if (role == Qt::CheckStateRole && c.checkBox) {
        const bool on = value.toInt() == Qt::Checked;
        // A Boolean field takes the state itself; other types store the column's checked or
        // unchecked text.
        if (m_dataSet->fieldDefs()[std::size_t(field)].type == FieldType::Boolean)
            v = Value(on);
        else
            v = Value(on ? c.checkedValue : c.uncheckedValue);
    } else if (role == Qt::EditRole && value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        // Bytes go in without a detour through text. Empty input, here and for text below, is
        // stored as null.
        v = bytes.isEmpty() ? Value() : Value(bytes);
    } else if (role == Qt::EditRole) {
        const QString text = value.toString();
        v = text.isEmpty() ? Value() : Value(text);
    } else {
        return false;
    }
    const QString fieldName = m_dataSet->fieldDefs()[std::size_t(field)].name;
    auto told = [&](bool ok) {
        if (ok)
            emit valueEdited(fieldName);
        return ok;
    };
    if (m_buffered) {
        // The value goes into the row's edit buffer; the dataset posts it later.
        return told(runGuarded([&] {
            const bool insertRow = showsInsertRow(index.row());
            // A row already in edit keeps its buffer, so several cells can be changed before one
            // post. Otherwise the dataset first moves to this row, which ends the edit of the row
            // it leaves.
            if (!insertRow && (m_dataSet->state() != DataSetState::Edit || currentRow() != index.row())) {
                const unsigned resets = m_resets;
                setCurrentRow(index.row());
                if (resets != m_resets || currentRow() != index.row())
                    return; // leaving the edited row moved the rows: this one is elsewhere now
                m_dataSet->edit();
            }
            m_dataSet->setValue(field, v);
            if (insertRow)
                m_insertTouched = true;
            emit dataChanged(index, index);
        }));
    }
    // Editing through the grid edits the dataset's row and posts it at once; a value the
    // field refuses is reported and the row keeps its old value.
    return told(runGuarded([&] {
        // Record numbers start at 1 and model rows at 0.
        m_dataSet->setRecNo(index.row() + 1);
        m_dataSet->edit();
        ScopeExit unchanged([this] { m_dataSet->cancel(); }); // after the post, nothing is left to cancel
        m_dataSet->setValue(field, v);
        m_dataSet->post();
    }));
}

int DataSetTableModel::currentRow() const
{
    if (!m_dataSet || !m_dataSet->active())
        return -1;
    // With 5 stored records the insert row is row 5, just after record 5 in row 4.
    if (m_insertShown && m_dataSet->state() == DataSetState::Insert)
        return m_rowCount;
    const int recNo = m_dataSet->recNo();
    return recNo > 0 ? recNo - 1 : -1;
}

void DataSetTableModel::setCurrentRow(int row)
{
    // Ignoring the row that is already current ends the loop in which a dataset move makes the
    // view follow and the view reports the row back. While the insert row is being removed, the
    // view's own cell move must not reach the dataset.
    if (!m_dataSet || !m_dataSet->active() || row < 0 || row >= rowCount() || row == currentRow() ||
        m_removingInsertRow)
        return;
    if (m_buffered) {
        const unsigned resets = m_resets;
        // The edited row is finished before the move, and posting it may reorder the rows, so the
        // requested row number may then mean another record.
        endRowEdit();
        if (resets != m_resets) {
            // The posted row took its place in the order and the rows moved under the
            // view; the view follows the dataset once it is done with the move.
            QTimer::singleShot(0, this, [this] { emit currentRowChanged(currentRow()); });
            return;
        }
        // The insert row is no stored record, so there is nothing to move to.
        if (row >= m_rowCount)
            return;
    }
    m_dataSet->setRecNo(row + 1);
}

void DataSetTableModel::endRowEdit()
{
    if (!m_dataSet || !m_dataSet->active())
        return;
    switch (m_dataSet->state()) {
    case DataSetState::Edit:
        // An edit without changes is cancelled, so merely entering a row does not post it.
        if (m_dataSet->modified())
            m_dataSet->post();
        else
            m_dataSet->cancel();
        break;
    case DataSetState::Insert:
        // Values the program set on a new row (its number, defaults) do not count.
        if (m_insertTouched)
            m_dataSet->post();
        else
            m_dataSet->cancel();
        break;
    default:
        break;
    }
}

void DataSetTableModel::currentRowValuesChanged()
{
    const int row = currentRow();
    if (row >= 0 && row < rowCount() && !m_columns.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void DataSetTableModel::syncInsertRow()
{
    const bool inserting = m_buffered && m_dataSet && m_dataSet->active() && m_dataSet->state() == DataSetState::Insert;
    // State changes also come for ordinary edits; only the start or end of an insert alters the
    // rows.
    if (inserting == m_insertShown)
        return;
    if (inserting) {
        // First and last are the same because one row is added, at the index just past the stored
        // records. m_rowCount stays as it is.
        beginInsertRows(QModelIndex(), m_rowCount, m_rowCount);
        m_insertShown = true;
        m_insertTouched = false;
        endInsertRows();
    } else {
        // The view moves its current cell off the removed row; the dataset stays where
        // the cancel left it.
        m_removingInsertRow = true;
        beginRemoveRows(QModelIndex(), m_rowCount, m_rowCount);
        // Cleared between begin and end so that rowCount() drops by one exactly when the view
        // expects it.
        m_insertShown = false;
        m_insertTouched = false;
        endRemoveRows();
        m_removingInsertRow = false;
    }
    emit currentRowChanged(currentRow());
}

void DataSetTableModel::dataSetEvent(DataSet&, DataEvent event)
{
    switch (event) {
    case DataEvent::ActiveChanged:
    case DataEvent::DataSetChanged:
        reset();
        // A model reset makes a view lose its current cell, so the row is announced again
        // afterwards.
        emit currentRowChanged(currentRow());
        break;
    case DataEvent::RecordChanged: {
        const int row = currentRow();
        // A different count means that records came or went, and then all rows are rebuilt. With
        // the same count, refreshing the current row is enough.
        if (m_dataSet->recordCount() != m_rowCount) {
            reset();
        } else if (row >= 0 && !m_columns.isEmpty()) {
            emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
        }
        break;
    }
    case DataEvent::Scrolled:
        emit currentRowChanged(currentRow());
        break;
    case DataEvent::StateChanged:
        // Edit started or cancelled: the row shows its stored values again.
        if (m_buffered) {
            syncInsertRow();
            currentRowValuesChanged();
        }
        break;
    }
}

void DataSetTableModel::dataSetDestroyed(DataSet&)
{
    // Cleared before the reset, which then treats the dataset as closed and empties the model
    // without touching the dying object.
    m_dataSet = nullptr;
    reset();
}

} // namespace gpc
