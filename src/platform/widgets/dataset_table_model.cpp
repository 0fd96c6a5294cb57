#include "platform/widgets/dataset_table_model.h"

#include "platform/widgets/user_messages.h"

namespace gpc {

DataSetTableModel::DataSetTableModel(QObject* parent) : QAbstractTableModel(parent) {}

DataSetTableModel::~DataSetTableModel()
{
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
    m_columns = columns;
    m_explicitColumns = true;
    reset();
}

int DataSetTableModel::columnOfField(const QString& field) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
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
    if (!m_explicitColumns) {
        columns.clear();
        if (open) {
            for (const FieldDef& d : m_dataSet->fieldDefs())
                columns.append(Column(d.name));
        }
    }
    std::vector<int> indexes;
    for (const Column& c : columns)
        indexes.push_back(open ? m_dataSet->fieldIndex(c.field) : -1);
    const int rows = open ? m_dataSet->recordCount() : 0;
    beginResetModel();
    m_columns = std::move(columns);
    m_fieldIndexes = std::move(indexes);
    m_rowCount = rows;
    endResetModel();
    m_resetting = false;
}

int DataSetTableModel::fieldIndex(int column) const
{
    return column >= 0 && column < int(m_fieldIndexes.size()) ? m_fieldIndexes[std::size_t(column)] : -1;
}

int DataSetTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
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
    if (!index.isValid() || field < 0 || index.row() >= m_rowCount)
        return QVariant();
    const Column& column = m_columns[index.column()];
    const FieldType type = m_dataSet->fieldDefs()[std::size_t(field)].type;
    const Value& value = m_dataSet->valueAt(index.row(), field);
    switch (role) {
    case Qt::DisplayRole:
        if (column.checkBox)
            return QVariant();
        return column.format ? column.format(value) : displayText(value, type);
    case Qt::EditRole:
        return displayText(value, type);
    case Qt::CheckStateRole:
        if (!column.checkBox)
            return QVariant();
        if (value.kind() == Value::Kind::Bool)
            return value.boolValue() ? Qt::Checked : Qt::Unchecked;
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
    if (m_readOnly || c.readOnly || fieldIndex(index.column()) < 0)
        return f;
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
        if (m_dataSet->fieldDefs()[std::size_t(field)].type == FieldType::Boolean)
            v = Value(on);
        else
            v = Value(on ? c.checkedValue : c.uncheckedValue);
    } else if (role == Qt::EditRole) {
        const QString text = value.toString();
        v = text.isEmpty() ? Value() : Value(text);
    } else {
        return false;
    }
    // Editing through the grid edits the dataset's row and posts it at once; a value the
    // field refuses is reported and the row keeps its old value.
    return runGuarded([&] {
        m_dataSet->setRecNo(index.row() + 1);
        m_dataSet->edit();
        try {
            m_dataSet->setValue(field, v);
            m_dataSet->post();
        } catch (...) {
            m_dataSet->cancel();
            throw;
        }
    });
}

int DataSetTableModel::currentRow() const
{
    if (!m_dataSet || !m_dataSet->active())
        return -1;
    const int recNo = m_dataSet->recNo();
    return recNo > 0 ? recNo - 1 : -1;
}

void DataSetTableModel::setCurrentRow(int row)
{
    if (m_dataSet && m_dataSet->active() && row >= 0 && row < m_rowCount && row != currentRow())
        m_dataSet->setRecNo(row + 1);
}

void DataSetTableModel::dataSetEvent(DataSet&, DataEvent event)
{
    switch (event) {
    case DataEvent::ActiveChanged:
    case DataEvent::DataSetChanged:
        reset();
        emit currentRowChanged(currentRow());
        break;
    case DataEvent::RecordChanged: {
        const int row = currentRow();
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
        break;
    }
}

void DataSetTableModel::dataSetDestroyed(DataSet&)
{
    m_dataSet = nullptr;
    reset();
}

} // namespace gpc
