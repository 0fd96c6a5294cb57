#pragma once

#include "platform/dataset/field.h"
#include "platform/dataset/filterexpr.h"
#include "platform/dataset/value.h"
#include "platform/scope_exit.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace gpc {

class DataSet;
class DataSource;

enum class DataSetState { Inactive, Browse, Edit, Insert };

enum class DataEvent {
    ActiveChanged,  // opened or closed
    DataSetChanged, // rows, order, filter or range changed: show everything again
    RecordChanged,  // the values of the current row changed (posted)
    Scrolled,       // the current row moved
    StateChanged,   // browse / edit / insert
};

// Receives a dataset's notifications (grids, data-aware controls, tests).
class DataSetObserver {
public:
    virtual ~DataSetObserver();
    virtual void dataSetEvent(DataSet& dataSet, DataEvent event) = 0;
    // The dataset is being destroyed; drop every pointer to it.
    virtual void dataSetDestroyed(DataSet& dataSet);
};

enum class LocateOption : unsigned { None = 0, CaseInsensitive = 1, PartialKey = 2 };
inline LocateOption operator|(LocateOption a, LocateOption b)
{
    return LocateOption(unsigned(a) | unsigned(b));
}
inline bool hasOption(LocateOption set, LocateOption o)
{
    return (unsigned(set) & unsigned(o)) != 0;
}

// In-memory table with a cursor: field definitions, rows, an optional index that orders
// every walk, an optional filter, an optional master-detail range, locate, a switchable
// change log and notifications that can be frozen around bulk work.
//
// Record numbers are 1-based positions among the rows the dataset lets through (range
// and filter), in index order. Field names match without regard to case everywhere.
class DataSet {
public:
    DataSet();
    ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // --- structure -------------------------------------------------------------------
    const std::vector<FieldDef>& fieldDefs() const { return m_defs; }
    void addFieldDef(const QString& name, FieldType type, int size = 0, bool required = false);
    void addFieldDef(const FieldDef& def);
    void clearFieldDefs();
    // Copies the field definitions of another dataset (its defs, or its fields when open).
    void assignFieldDefs(const DataSet& other);
    // Builds the fields from the definitions and opens the dataset empty.
    void createDataSet();

    int fieldCount() const { return int(m_fields.size()); }
    Field* field(int index) const { return m_fields[std::size_t(index)].get(); }
    Field* findField(const QString& name) const;
    Field* fieldByName(const QString& name) const; // throws DataSetError when missing
    int fieldIndex(const QString& name) const;     // -1 when missing
    QStringList fieldNames() const;

    // --- open / close ----------------------------------------------------------------
    bool active() const { return m_active; }
    void close();        // drops the rows; the field definitions stay
    void emptyDataSet(); // drops the rows; stays open
    // Makes room for this many rows in all, so that a bulk load appends without regrowing.
    void reserve(int rows);
    // Replaces fields and rows with those of a loaded table (used by the packet reader).
    struct Table {
        std::vector<FieldDef> defs;
        std::vector<Value> cells; // row-major, defs.size() values a row
    };
    void loadTable(Table&& table);
    // Every row in insertion order, ignoring filter, range and index (packet writers).
    void visitRows(const std::function<void(const Value* row)>& visitor) const;
    int liveRowCount() const;
    // The rows the dataset lets through, in index order, without moving the cursor.
    void visitVisibleRows(const std::function<void(const Value* row)>& visitor);
    // One value of the visible row at a 0-based position, without moving the cursor (the
    // edit buffer for the row being edited). Grids read through this.
    const Value& valueAt(int position, int column);

    // --- cursor ----------------------------------------------------------------------
    DataSetState state() const { return m_state; }
    int recordCount();
    bool isEmpty();
    int recNo();              // 1-based, -1 when there is no current row
    void setRecNo(int recNo); // moves to that row; out-of-range numbers are clamped
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }

    // --- editing ---------------------------------------------------------------------
    void edit();
    void append();
    void insert();
    void post();
    void cancel();
    void deleteRecord();
    bool modified() const { return m_modified; }

    // Values of the current row (the edit buffer while editing).
    const Value& value(int column);
    void setValue(int column, const Value& value); // converts to the field's type

    // --- change log ------------------------------------------------------------------
    bool logChanges() const { return m_logChanges; }
    void setLogChanges(bool on);
    int changeCount() const { return int(m_changeLog.size()); }
    void mergeChangeLog();
    void cancelUpdates(); // undoes every logged change

    // --- index, filter, master-detail -----------------------------------------------------
    // "CODE;Rate": ascending on each field in turn, each compared by its type.
    void setIndexFieldNames(const QString& names);
    const QString& indexFieldNames() const { return m_indexFieldNames; }

    // The filter applies while filtered() is true. The text is parsed when set (a text
    // that does not parse raises FilterSyntaxError and leaves the old filter) and bound to
    // the fields when it takes effect (an unknown field raises as well).
    void setFilter(const QString& text);
    const QString& filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }
    // Sets the text and switches filtering on (empty text: switches it off).
    void applyFilter(const QString& text);
    void removeFilter();

    // Detail of the master source's dataset: the detail's first index fields (as many as
    // there are master fields) must equal the master fields of the master's current row;
    // without an index, fields of the same names are compared.
    void setMasterSource(DataSource* source);
    DataSource* masterSource() const { return m_masterSource; }
    void setMasterFields(const QString& names);
    const QString& masterFields() const { return m_masterFieldNames; }

    // Finds the first visible row whose fields equal the values; it becomes current.
    bool locate(const QString& fieldNames, const std::vector<Value>& values, LocateOption options = LocateOption::None);

    // --- notifications -------------------------------------------------------------------
    void addObserver(DataSetObserver* observer);
    void removeObserver(DataSetObserver* observer);
    void disableControls();
    void enableControls(); // one DataSetChanged when anything happened while disabled
    bool controlsDisabled() const { return m_disableCount > 0; }

private:
    friend class Field;
    using RowId = std::int32_t;

    struct ChangeEntry {
        enum class Kind { Inserted, Modified, Deleted } kind;
        RowId row;
        std::vector<Value> before; // Modified, Deleted
        int naturalPos;            // Deleted: where the row stood in insertion order
    };

    void checkActive() const;
    void checkBrowseMode();
    void checkBrowseModeIfActive();
    void requireEditing() const;
    void startInsert(bool atEnd);
    void relink();
    bool linkedToMaster() const;
    bool filterActive() const;
    void filterChanged();
    const Value* rowValues(RowId row) const { return &m_cells[std::size_t(row) * m_defs.size()]; }
    Value* rowValues(RowId row) { return &m_cells[std::size_t(row) * m_defs.size()]; }
    Value coerce(int column, const Value& value) const;

    void syncMaster();
    void invalidateOrder();
    void invalidateView();
    void ensureOrder();
    void ensureView();
    int compareRows(RowId a, RowId b) const;
    int compareRowKey(RowId row, const std::vector<int>& columns, const std::vector<Value>& key) const;
    void resolveIndex();
    void bindFilter();
    void placeCursor(int position);
    void moveTo(int position);
    void notify(DataEvent event);
    void resetData();

    std::vector<FieldDef> m_defs;
    std::vector<std::unique_ptr<Field>> m_fields;
    bool m_active = false;

    std::vector<Value> m_cells;       // row-major storage, rows never move
    std::vector<std::uint8_t> m_live; // per row id: 1 while the row exists
    std::vector<RowId> m_natural;     // live rows in insertion order
    std::vector<RowId> m_order;       // live rows in sort order (valid unless m_orderDirty)
    std::vector<RowId> m_view;        // visible rows in sort order (valid unless m_viewDirty)
    bool m_orderDirty = false;
    bool m_viewDirty = false;
    std::size_t m_rangeEnd = 0; // in m_order: where the last master-detail range ended

    // Sort key: master link fields first, then the index fields.
    QString m_indexFieldNames;
    std::vector<int> m_indexColumns;
    std::vector<int> m_sortColumns;
    bool m_sortResolved = true;

    QString m_filterText;
    bool m_filtered = false;
    FilterExpression m_filterExpr;
    bool m_filterBound = false;
    std::vector<int> m_filterColumns; // columns whose change may change visibility

    DataSource* m_masterSource = nullptr;
    QString m_masterFieldNames;
    std::vector<int> m_masterColumns; // in the master dataset
    std::vector<int> m_detailColumns; // in this dataset
    std::uint64_t m_seenMasterSerial = ~std::uint64_t(0);
    DataSet* m_seenMaster = nullptr;
    std::vector<Value> m_rangeKey;
    bool m_rangeEmpty = false; // master closed or without a current row

    // Cursor.
    RowId m_current = -1;
    int m_pos = -1; // position in m_view, valid unless m_viewDirty
    bool m_eof = true;
    bool m_bof = true;
    DataSetState m_state = DataSetState::Inactive;
    QString m_locateNames;               // the fields of the last locate ...
    std::vector<int> m_locateColumns;    // ... and their columns
    std::vector<Value> m_buffer;         // edit / insert buffer
    std::vector<std::uint8_t> m_touched; // per column of the buffer: a value was put into it
    bool m_modified = false;
    int m_insertAt = -1; // natural position for insert(), -1 for append()
    // Grows whenever the current row, the rows or their order change; detail datasets
    // compare it to follow their master.
    std::uint64_t m_cursorSerial = 0;

    bool m_logChanges = true;
    std::vector<ChangeEntry> m_changeLog;

    // Follows the master's moves so that the detail's own observers hear of them.
    struct MasterLink : DataSetObserver {
        DataSet* detail = nullptr;
        DataSet* master = nullptr;
        void dataSetEvent(DataSet& dataSet, DataEvent event) override;
        void dataSetDestroyed(DataSet& dataSet) override;
        void attach(DataSet* newMaster);
        ~MasterLink() override;
    };
    MasterLink m_masterLink;

    std::vector<DataSetObserver*> m_observers;
    int m_disableCount = 0;
    bool m_pendingEvent = false;
};

// A named link to a dataset, as grids and master-detail links use it.
class DataSource {
public:
    explicit DataSource(DataSet* dataSet = nullptr) : m_dataSet(dataSet) {}
    DataSet* dataSet() const { return m_dataSet; }
    void setDataSet(DataSet* dataSet) { m_dataSet = dataSet; }

private:
    DataSet* m_dataSet;
};

// Keeps the dataset's controls disabled until the returned guard goes.
[[nodiscard]] inline auto holdControls(DataSet& ds)
{
    ds.disableControls();
    return ScopeExit([&ds] { ds.enableControls(); });
}

} // namespace gpc
