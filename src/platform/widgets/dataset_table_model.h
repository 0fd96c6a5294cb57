#pragma once

#include "platform/dataset/dataset.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <functional>
#include <optional>

namespace gpc {

// How a grid previews a change: a value that went up or down is drawn in its colour,
// a value flagged by a check of the caller's (such as a margin) on a warning
// background, and a change column shows the percentage from the old value.
struct ChangePreviewColors {
    static QColor up() { return QColor(0x1b, 0x7a, 0x34); }
    static QColor down() { return QColor(0xc0, 0x1c, 0x28); }
    static QColor flagged() { return QColor(0xff, 0xd8, 0x80); }
};

// The "data source" of a grid: a table model over the rows a dataset lets through, in
// its order. It reads rows without moving the dataset's cursor, follows the dataset's
// notifications (one reset per bulk change, as the dataset batches them while its
// controls are frozen) and reports the dataset's current row.
class DataSetTableModel : public QAbstractTableModel, private DataSetObserver {
    Q_OBJECT
public:
    struct Column {
        Column(QString fieldName = QString(), QString columnCaption = QString(), bool isReadOnly = false,
               bool isCheckBox = false)
            : field(std::move(fieldName)), caption(std::move(columnCaption)), readOnly(isReadOnly), checkBox(isCheckBox)
        {
        }
        QString field;
        QString caption; // empty: the field name
        bool readOnly = false;
        // A check box column: ticked when the value equals checkedValue (or is true).
        bool checkBox = false;
        QString checkedValue = QStringLiteral("T");
        QString uncheckedValue = QStringLiteral("F");
        std::function<QString(const Value&)> format; // display text; default: plain text
        // Preview of a change. With originalField set, a value column is drawn in the up
        // or down colour where its value differs from the original's; a change column
        // shows, read-only, the percentage from originalField to field instead.
        QString originalField;
        bool change = false;
        // A cell the caller flags (such as a price below a margin): warning background.
        std::function<bool(DataSet& dataSet, int row)> flagged;
    };

    // Roles of the change preview, beside the colours it gives through
    // Qt::ForegroundRole and Qt::BackgroundRole.
    enum PreviewRole {
        DirectionRole = Qt::UserRole + 1, // int: 1 up, -1 down, 0 unchanged (columns with an original)
        ChangePercentRole,                // double: percent from the original (when the original is not 0)
        FlaggedRole,                      // bool: the column's flag holds for the row
    };

    explicit DataSetTableModel(QObject* parent = nullptr);
    ~DataSetTableModel() override;

    void setDataSet(DataSet* dataSet);
    DataSet* dataSet() const { return m_dataSet; }
    // Columns to show; without a call, one per field of the dataset.
    void setColumns(const QList<Column>& columns);
    const QList<Column>& columns() const { return m_columns; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // Buffered editing, for grids with Edit, Post and Cancel commands: an edit goes into
    // the dataset's edit buffer and stays there until the dataset posts it (a Post
    // command, or moving to another row), and a row being appended shows as the last
    // row. Off by default: every edit is posted at once.
    void setBufferedEditing(bool on);
    bool bufferedEditing() const { return m_buffered; }
    // Ends the edit of the current row as moving to another row does: what the user
    // changed is posted, a new row the user has not touched is dropped.
    void endRowEdit();
    // The current row's edit buffer was changed on the dataset itself: show it again.
    void currentRowValuesChanged();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The dataset's current row (0-based, -1 when none) and moving it.
    int currentRow() const;
    void setCurrentRow(int row);

    static QString displayText(const Value& value, FieldType type);

signals:
    void currentRowChanged(int row);
    // The user put a value into a field through the view (setData), a mark included.
    void valueEdited(const QString& fieldName);

private:
    void dataSetEvent(DataSet& dataSet, DataEvent event) override;
    void dataSetDestroyed(DataSet& dataSet) override;
    void reset();
    void syncInsertRow();
    bool showsInsertRow(int row) const { return m_insertShown && row == m_rowCount; }
    int fieldIndex(int column) const;
    int originalIndex(int column) const;
    // -1, 0 or 1; nullopt when the column has no original to compare with.
    std::optional<int> direction(int column, const Value& value, int row) const;
    std::optional<double> percent(int column, const Value& value, int row) const;

    DataSet* m_dataSet = nullptr;
    QList<Column> m_columns;
    bool m_explicitColumns = false;
    std::vector<int> m_fieldIndexes;
    std::vector<int> m_originalIndexes;
    int m_rowCount = 0;
    bool m_readOnly = false;
    bool m_resetting = false;
    bool m_buffered = false;
    bool m_insertShown = false;   // the row being appended is shown after the others
    bool m_insertTouched = false; // the user has edited that row
    bool m_removingInsertRow = false;
    unsigned m_resets = 0;
};

} // namespace gpc
