/*
 * Keeps a table in memory as one flat run of values, a fixed number per row, and gives it a
 * cursor, an edit buffer, sorting, filtering, master/detail ranges and an undo log. Three lists of
 * row numbers lead from storage to what a caller sees: insertion order, sorted order, and the view
 * left after range and filter. Changes mostly just mark the sorted order or the view as stale, and
 * ensureView rebuilds what is needed at the next access. Edits go into a buffer that post writes
 * back and cancel drops. A cursor serial, raised when the current row or its data may have
 * changed, tells detail datasets to fetch their key again.
 */
#include "platform/dataset/dataset.h"

#include "platform/dataset/errors.h"

#include <QHash>
#include <QVarLengthArray>
#include <algorithm>
#include <limits>

namespace gpc {

namespace {

// Returned by reference where there is no row to read, so it has to outlive every call.
const Value kNullValue;

// Blank parts are dropped: "A; B;;" gives A and B.
QStringList splitNames(const QString& names)
{
    QStringList out;
    for (const QString& part : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

// Returns the position in defs or -1. As the second pass ignores case, addFieldDef also refuses a
// name that differs from an existing one only in case.
int findColumn(const std::vector<FieldDef>& defs, const QString& name)
{
    // Names come mostly as defined; the exact pass skips case folding every column.
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].name == name)
            return int(i);
    }
    // Folding case keeps the length, so only names of the same length are compared.
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].name.size() == name.size() && defs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// Resolves every name or throws, so a caller never receives a partial list. The result follows the
// order of the names; purpose only goes into the message.
std::vector<int> resolveColumns(const std::vector<FieldDef>& defs, const QStringList& names, const char* purpose)
{
    std::vector<int> cols;
    for (const QString& n : names) {
        const int c = findColumn(defs, n);
        if (c < 0)
            throw DataSetError(QStringLiteral("Field '%1' not found (%2)").arg(n, QLatin1String(purpose)));
        cols.push_back(c);
    }
    return cols;
}

bool containsColumn(const std::vector<int>& cols, int c)
{
    return std::find(cols.begin(), cols.end(), c) != cols.end();
}

} // namespace

DataSetObserver::~DataSetObserver() = default;

// Empty by default, so an observer that holds no pointer to the dataset need not override it.
void DataSetObserver::dataSetDestroyed(DataSet&) {}

DataSet::DataSet()
{
    // The link is what gets registered with the master; its callbacks reach this dataset through
    // this pointer.
    m_masterLink.detail = this;
}

DataSet::~DataSet()
{
    // Leave the master first, so that it keeps no pointer to a link that is about to go.
    m_masterLink.attach(nullptr);
    // The list is copied and emptied before the calls: an observer that detaches itself in its
    // callback then changes the empty member list, not the one being walked.
    const auto observers = m_observers;
    m_observers.clear();
    for (DataSetObserver* o : observers)
        o->dataSetDestroyed(*this);
}

void DataSet::MasterLink::attach(DataSet* newMaster)
{
    // Attaching the same master again does nothing, which lets syncMaster call this on every pass.
    if (newMaster == master)
        return;
    if (master)
        master->removeObserver(this);
    master = newMaster;
    if (master)
        master->addObserver(this);
}

DataSet::MasterLink::~MasterLink()
{
    attach(nullptr);
}

void DataSet::MasterLink::dataSetEvent(DataSet&, DataEvent event)
{
    // StateChanged only reports that editing began or ended. The other events may mean a new
    // current row or new key values, so the range is checked again.
    if (event != DataEvent::StateChanged && detail->m_active)
        detail->syncMaster();
}

void DataSet::MasterLink::dataSetDestroyed(DataSet&)
{
    // Set directly instead of through attach: the master has already emptied its observer list, so
    // there is nothing to take the link out of.
    master = nullptr;
    detail->m_seenMaster = nullptr;
    detail->m_masterSource = nullptr;
    detail->m_rangeEmpty = true;
    detail->invalidateView();
}

// ----------------------------------------------------------------------------------------
// Structure

void DataSet::addFieldDef(const QString& name, FieldType type, int size, bool required)
{
    addFieldDef(FieldDef{name, type, size, required});
}

void DataSet::addFieldDef(const FieldDef& def)
{
    // The number of definitions is the width of a stored row, so it must not change while rows
    // exist.
    if (m_active)
        throw DataSetError(QStringLiteral("Cannot change the fields of an open dataset"));
    if (def.name.trimmed().isEmpty())
        throw DataSetError(QStringLiteral("A field needs a name"));
    if (findColumn(m_defs, def.name) >= 0)
        throw DataSetError(QStringLiteral("Duplicate field name '%1'").arg(def.name));
    // For a Fixed field, size is the scale, allowed from 0 to Decimal::MaxScale. The sizes of
    // other types are not checked here.
    if (def.type == FieldType::Fixed && (def.size < 0 || def.size > Decimal::MaxScale))
        throw DataSetError(QStringLiteral("Field '%1': scale %2 is out of range").arg(def.name).arg(def.size));
    m_defs.push_back(def);
    // The columns remembered by locate are positions in m_defs; clearing the name makes the next
    // locate look them up again.
    m_locateNames.clear();
}

void DataSet::clearFieldDefs()
{
    if (m_active)
        throw DataSetError(QStringLiteral("Cannot change the fields of an open dataset"));
    m_defs.clear();
    // This destroys the Field objects, so pointers obtained from findField or fieldByName end
    // here.
    m_fields.clear();
    m_locateNames.clear();
}

void DataSet::assignFieldDefs(const DataSet& other)
{
    if (m_active)
        throw DataSetError(QStringLiteral("Cannot change the fields of an open dataset"));
    m_defs = other.m_defs;
    m_fields.clear();
    m_locateNames.clear();
}

void DataSet::createDataSet()
{
    if (m_defs.empty())
        throw DataSetError(QStringLiteral("Cannot create a dataset without field definitions"));
    // An empty table takes the same path as a loaded one, so fields, index, filter and cursor are
    // set up in one place. The definitions are copied because loadTable moves them out of the
    // table.
    Table table;
    table.defs = m_defs;
    loadTable(std::move(table));
}

Field* DataSet::findField(const QString& name) const
{
    const int i = fieldIndex(name);
    return i < 0 ? nullptr : m_fields[std::size_t(i)].get();
}

Field* DataSet::fieldByName(const QString& name) const
{
    Field* f = findField(name);
    if (!f)
        throw DataSetError(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

int DataSet::fieldIndex(const QString& name) const
{
    // Field objects are made by loadTable. Before the first load there are definitions but no
    // objects, and -1 keeps findField from indexing an empty list.
    if (m_fields.empty())
        return -1;
    return findColumn(m_defs, name);
}

QStringList DataSet::fieldNames() const
{
    QStringList names;
    for (const FieldDef& d : m_defs)
        names.append(d.name);
    return names;
}

// ----------------------------------------------------------------------------------------
// Open / close / load

void DataSet::checkActive() const
{
    if (!m_active)
        throw DataSetError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void DataSet::resetData()
{
    // The storage goes with the rows: an emptied dataset of many rows holds no memory for
    // them while it waits to be filled again.
    std::vector<Value>().swap(m_cells);
    // Swapping with an empty temporary frees the capacity, which clear() would keep.
    std::vector<std::uint8_t>().swap(m_live);
    std::vector<RowId>().swap(m_natural);
    std::vector<RowId>().swap(m_order);
    std::vector<RowId>().swap(m_view);
    // An empty order is already right for no rows, so only the view is marked stale.
    m_orderDirty = false;
    m_viewDirty = true;
    m_current = -1;
    m_pos = -1;
    m_eof = m_bof = true;
    m_buffer.clear();
    m_modified = false;
    m_changeLog.clear();
    // Details linked to this dataset compare this number and so notice that their master row is
    // gone.
    ++m_cursorSerial;
}

void DataSet::close()
{
    // An edit in progress is dropped, not posted. Definitions and Field objects stay, so names
    // still resolve on the closed dataset.
    if (!m_active)
        return;
    m_state = DataSetState::Inactive;
    resetData();
    m_active = false;
    m_filterBound = false;
    notify(DataEvent::ActiveChanged);
}

void DataSet::emptyDataSet()
{
    checkActive();
    // A pending edit is cancelled instead of posted, as its row is about to be removed anyway. The
    // dataset stays open.
    if (m_state != DataSetState::Browse)
        cancel();
    resetData();
    notify(DataEvent::DataSetChanged);
}

void DataSet::reserve(int rows)
{
    // Only useful once the dataset is open: resetData gives the storage back and loadTable
    // replaces it. For 500 rows of 12 fields this makes room for 6000 values.
    if (rows <= 0)
        return;
    m_cells.reserve(std::size_t(rows) * m_defs.size());
    m_live.reserve(std::size_t(rows));
    m_natural.reserve(std::size_t(rows));
}

void DataSet::loadTable(Table&& table)
{
    // The cells come row after row in field order, so 3 fields and 12 cells make 4 rows; a
    // remainder would mean an incomplete row.
    const std::size_t width = table.defs.size();
    if (width == 0)
        throw DataSetError(QStringLiteral("A dataset needs at least one field"));
    if (table.cells.size() % width != 0)
        throw DataSetError(QStringLiteral("Row data does not match the field count"));
    // Loaded again with the fields it has (a document opened item after item), the names
    // were checked when they came and the fields stay as they are.
    const bool sameFields = m_fields.size() == width && m_defs.size() == width &&
                            std::equal(table.defs.begin(), table.defs.end(), m_defs.begin(),
                                       [](const FieldDef& a, const FieldDef& b) { return a.name == b.name; });
    // Each pair is compared once, ignoring case, because findColumn falls back to a match that
    // ignores case.
    for (std::size_t i = 0; i < width && !sameFields; ++i) {
        for (std::size_t j = i + 1; j < width; ++j) {
            if (table.defs[i].name.compare(table.defs[j].name, Qt::CaseInsensitive) == 0)
                throw DataSetError(QStringLiteral("Duplicate field name '%1'").arg(table.defs[j].name));
        }
    }
    // Check what depends on field names before anything changes, so a failure keeps the
    // old state.
    resolveColumns(table.defs, splitNames(m_indexFieldNames), "index");
    if (m_masterSource)
        resolveColumns(table.defs, splitNames(m_masterFieldNames), "master fields");

    // An open edit belongs to a row that is about to be replaced, so it is dropped without
    // posting.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        cancel();
    const bool wasActive = m_active;
    resetData();
    m_defs = std::move(table.defs);
    // With the same names the Field objects are kept and pointers to them stay valid. They read
    // their definition by index, so a changed type or size shows at once.
    if (!sameFields) {
        m_locateNames.clear();
        m_fields.clear();
        for (std::size_t i = 0; i < m_defs.size(); ++i)
            m_fields.push_back(std::make_unique<Field>(this, int(i)));
    }
    m_cells = std::move(table.cells);
    const std::size_t rows = m_cells.size() / width;
    if (rows > std::size_t(std::numeric_limits<RowId>::max()))
        throw DataSetError(QStringLiteral("Too many rows"));
    m_live.assign(rows, 1);
    m_natural.resize(rows);
    // Loaded rows are numbered as they come, so insertion order starts out as 0, 1, 2 and so on.
    for (std::size_t r = 0; r < rows; ++r)
        m_natural[r] = RowId(r);
    // Must be set before resolveIndex and ensureView, both of which return early on a closed
    // dataset.
    m_active = true;
    m_state = DataSetState::Browse;
    // A bound filter holds column numbers of the previous fields, so it has to be bound again.
    m_filterBound = false;
    m_sortResolved = false;
    resolveIndex();
    invalidateOrder();
    if (m_filtered && !m_filterText.isEmpty())
        bindFilter();
    ensureView();
    if (!m_view.empty())
        placeCursor(0);
    // An opened dataset stands on its first row with Bof set; without rows both Bof and Eof are
    // set.
    m_bof = true;
    m_eof = m_view.empty();
    // Observers are told either that the dataset opened or that the contents of an open one were
    // replaced.
    notify(wasActive ? DataEvent::DataSetChanged : DataEvent::ActiveChanged);
}

void DataSet::visitRows(const std::function<void(const Value*)>& visitor) const
{
    // Passes pointers straight into the row storage, so the visitor must not add rows or keep the
    // pointer. Values still in the edit buffer are not seen.
    for (RowId r : m_natural)
        visitor(rowValues(r));
}

int DataSet::liveRowCount() const
{
    // Counts every row that is not deleted, whatever the range or filter hides; recordCount gives
    // the visible ones.
    return int(m_natural.size());
}

const Value& DataSet::valueAt(int position, int column)
{
    checkActive();
    ensureView();
    // position counts from 0 within the view. Anything out of range reads as null instead of
    // raising an error.
    if (position < 0 || position >= int(m_view.size()) || column < 0 || column >= int(m_defs.size()))
        return kNullValue;
    const RowId row = m_view[std::size_t(position)];
    // The row being edited shows its unsaved values. A row being inserted is not in the view yet,
    // so Insert needs no case here.
    if (m_state == DataSetState::Edit && row == m_current)
        return m_buffer[std::size_t(column)];
    return rowValues(row)[column];
}

void DataSet::visitVisibleRows(const std::function<void(const Value*)>& visitor)
{
    checkActive();
    ensureView();
    for (RowId r : m_view)
        visitor(rowValues(r));
}

// ----------------------------------------------------------------------------------------
// Ordering, ranges, filters

void DataSet::resolveIndex()
{
    // Names cannot be checked against a closed dataset; loadTable resolves them when it opens.
    if (!m_active) {
        m_sortResolved = false;
        return;
    }
    m_indexColumns = resolveColumns(m_defs, splitNames(m_indexFieldNames), "index");
    m_masterColumns.clear();
    m_detailColumns.clear();
    DataSet* master = m_masterSource ? m_masterSource->dataSet() : nullptr;
    const QStringList masterNames = splitNames(m_masterFieldNames);
    if (m_masterSource && !masterNames.isEmpty()) {
        // With enough index fields, the leading ones pair with the master fields by position, so
        // the names may differ: index "DOC;LINE" with master field "ID" matches DOC against ID.
        // With fewer, the master field names are looked up in this dataset too.
        if (m_indexColumns.size() >= std::size_t(masterNames.size())) {
            m_detailColumns.assign(m_indexColumns.begin(), m_indexColumns.begin() + masterNames.size());
        } else {
            m_detailColumns = resolveColumns(m_defs, masterNames, "master fields");
        }
        // While the master is closed its columns stay empty; syncMaster fills them in once it is
        // open.
        if (master && master->active())
            m_masterColumns = resolveColumns(master->m_defs, masterNames, "master fields");
    }
    // The link columns sort first, so the details of one master row stand together and can be
    // found by binary search. Index columns follow without repeats: master fields "A;B" with index
    // "C" sort by A, B, C.
    m_sortColumns = m_detailColumns;
    for (int c : m_indexColumns) {
        if (!containsColumn(m_sortColumns, c))
            m_sortColumns.push_back(c);
    }
    m_sortResolved = true;
    // Stands for "nothing seen yet": it differs from any serial reached by counting, so the next
    // syncMaster computes the key anew.
    m_seenMasterSerial = ~std::uint64_t(0);
}

void DataSet::setIndexFieldNames(const QString& names)
{
    // Posts a modified edit first, and that may throw, so it comes before anything is changed.
    checkBrowseModeIfActive();
    const QString old = m_indexFieldNames;
    m_indexFieldNames = names;
    // If a name does not resolve, resolveIndex throws and this guard puts the old names and their
    // columns back. On a closed dataset nothing is resolved yet, and a wrong name shows up in
    // loadTable.
    ScopeExit restored([&] {
        m_indexFieldNames = old;
        resolveIndex();
    });
    resolveIndex();
    restored.dismiss();
    invalidateOrder();
    notify(DataEvent::DataSetChanged);
}

void DataSet::setMasterSource(DataSource* source)
{
    checkBrowseModeIfActive();
    m_masterSource = source;
    // Follows the dataset the source has now; syncMaster attaches again if the source later points
    // to another one.
    m_masterLink.attach(source ? source->dataSet() : nullptr);
    relink();
}

void DataSet::setMasterFields(const QString& names)
{
    checkBrowseModeIfActive();
    const QString old = m_masterFieldNames;
    m_masterFieldNames = names;
    // Unknown names make relink throw; the guard then restores the old link together with its
    // resolved columns.
    ScopeExit restored([&] {
        m_masterFieldNames = old;
        relink();
    });
    relink();
    restored.dismiss();
}

void DataSet::relink()
{
    // Resolving comes first because it can throw, and at that point the order and cursor are still
    // untouched.
    resolveIndex();
    invalidateOrder();
    // Forgetting both row and position makes the next view start at its first row.
    m_current = -1;
    m_pos = -1;
    notify(DataEvent::DataSetChanged);
}

bool DataSet::linkedToMaster() const
{
    // A source without master fields does not restrict the rows.
    return m_masterSource && !m_detailColumns.empty();
}

void DataSet::syncMaster()
{
    // Brings the range key in line with the master's current row. It runs on each ensureView as
    // well as on master events, so it is built to return early when nothing has moved.
    if (!m_active || !m_masterSource || m_masterFieldNames.isEmpty())
        return;
    DataSet* master = m_masterSource->dataSet();
    m_masterLink.attach(master);
    // Column numbers and serial belong to one particular master, so a different one discards both.
    if (master != m_seenMaster) {
        m_seenMaster = master;
        m_seenMasterSerial = ~std::uint64_t(0);
        m_sortResolved = false;
    }
    if (!m_sortResolved)
        resolveIndex();
    if (!master) {
        if (!m_rangeEmpty) {
            // A source without a dataset has no master row, so no detail rows are shown.
            m_rangeEmpty = true;
            invalidateView();
        }
        return;
    }
    // An equal serial means the master has neither moved nor posted since the key was taken.
    if (master->m_cursorSerial == m_seenMasterSerial)
        return;
    m_seenMasterSerial = master->m_cursorSerial;
    // The master was closed when the index was resolved and has been opened since.
    if (master->active() && m_masterColumns.empty())
        m_masterColumns = resolveColumns(master->m_defs, splitNames(m_masterFieldNames), "master fields");
    const RowId masterRow = master->active() ? master->m_current : -1;
    std::vector<Value> key;
    if (masterRow >= 0) {
        // While the master is being edited, its buffer holds the row's latest values, so the key
        // is read from there.
        const Value* row =
            (master->m_state == DataSetState::Browse) ? master->rowValues(masterRow) : master->m_buffer.data();
        // Converted to the detail field's type so that it compares like the stored values: a
        // master text longer than the detail field is cut in the same way.
        for (std::size_t i = 0; i < m_masterColumns.size(); ++i)
            key.push_back(coerce(m_detailColumns[i], row[m_masterColumns[i]]));
    }
    const bool empty = masterRow < 0;
    // Master rows with the same key share their details, so moving between them keeps the detail
    // cursor and view.
    if (empty == m_rangeEmpty && key == m_rangeKey)
        return;
    m_rangeEmpty = empty;
    m_rangeKey = std::move(key);
    // A new master row shows its details from the first one.
    m_current = -1;
    m_pos = -1;
    invalidateView();
    // This dataset may be the master of another one, which must follow in turn.
    ++m_cursorSerial;
    notify(DataEvent::DataSetChanged);
}

void DataSet::invalidateOrder()
{
    // Nothing is sorted here, so a run of changes costs one sort at the next access.
    m_orderDirty = true;
    m_viewDirty = true;
    ++m_cursorSerial;
}

void DataSet::invalidateView()
{
    m_viewDirty = true;
}

int DataSet::compareRows(RowId a, RowId b) const
{
    const Value* ra = rowValues(a);
    const Value* rb = rowValues(b);
    // The first differing column decides. Rows equal in all sort columns give 0, and the stable
    // sort keeps them in insertion order.
    for (int c : m_sortColumns) {
        const int r = Value::compare(ra[c], rb[c]);
        if (r != 0)
            return r;
    }
    return 0;
}

int DataSet::compareRowKey(RowId row, const std::vector<int>& columns, const std::vector<Value>& key) const
{
    const Value* r = rowValues(row);
    // key[i] belongs to columns[i]. Comparing only the leading sort columns gives 0 for a whole
    // run of rows, which is what the range searches rely on.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int c = Value::compare(r[columns[i]], key[i]);
        if (c != 0)
            return c;
    }
    return 0;
}

void DataSet::ensureOrder()
{
    if (!m_orderDirty)
        return;
    if (!m_sortResolved)
        resolveIndex();
    // Starting from insertion order, not from the previous sort, is what places rows with equal
    // keys in insertion order.
    m_order = m_natural;
    // Rows loaded in key order (as reports hand them) are left as they are: one pass to
    // see it instead of a sort.
    auto less = [this](RowId a, RowId b) { return compareRows(a, b) < 0; };
    if (!m_sortColumns.empty() && !std::is_sorted(m_order.begin(), m_order.end(), less))
        std::stable_sort(m_order.begin(), m_order.end(), less);
    // The remembered range end is a position in the previous order and means nothing in the new
    // one.
    m_rangeEnd = 0;
    m_orderDirty = false;
    m_viewDirty = true;
}

void DataSet::bindFilter()
{
    m_filterExpr.bind([this](const QString& name) -> std::optional<std::pair<int, FieldType>> {
        const int c = findColumn(m_defs, name);
        if (c < 0)
            return std::nullopt;
        return std::make_pair(c, m_defs[std::size_t(c)].type);
    });
    // post uses this list to tell whether an edited column can change which rows are visible.
    m_filterColumns.clear();
    for (std::size_t c = 0; c < m_defs.size(); ++c) {
        // A column matters to the filter when its name appears in the text; cheap and
        // conservative (a name inside a literal only costs an extra re-evaluation).
        if (m_filterText.contains(m_defs[c].name, Qt::CaseInsensitive))
            m_filterColumns.push_back(int(c));
    }
    // Set last, so a filter that fails to bind is not taken for a bound one.
    m_filterBound = true;
}

bool DataSet::filterActive() const
{
    return m_filtered && !m_filterText.isEmpty();
}

void DataSet::ensureView()
{
    if (!m_active)
        return;
    // Comes before the test of the flags because a moved master marks the view stale.
    syncMaster();
    if (!m_viewDirty && !m_orderDirty)
        return;
    ensureOrder();
    if (filterActive() && !m_filterBound)
        bindFilter();

    // lo and hi enclose the part of the sorted order that can still be visible; range and filter
    // equalities narrow it before any row is tested.
    auto lo = m_order.begin();
    auto hi = m_order.end();
    std::size_t keyed = 0; // leading sort columns fixed by the range
    std::vector<Value> key;
    if (linkedToMaster()) {
        if (m_rangeEmpty) {
            lo = hi;
        } else {
            key = m_rangeKey;
            keyed = m_detailColumns.size();
        }
    }
    if (filterActive() && lo != hi) {
        // Equalities of the filter on the next sort columns narrow the search, so that a
        // lookup such as "UOM='PCS'" inside a range never walks the whole table.
        const auto terms = m_filterExpr.requiredEqualities();
        // Stops at the first sort column without an equality, as only a leading run of columns
        // keeps the matching rows together. Sorted by A, B, C with a range on A, a filter that
        // requires B='x' fixes two columns; one that only requires C='x' adds none.
        for (std::size_t i = keyed; i < m_sortColumns.size(); ++i) {
            const int col = m_sortColumns[i];
            auto it = std::find_if(terms.begin(), terms.end(), [col](const auto& t) { return t.column == col; });
            if (it == terms.end())
                break;
            key.push_back(it->constant);
            ++keyed;
        }
    }
    if (keyed > 0 && lo != hi) {
        const std::vector<int> cols(m_sortColumns.begin(), m_sortColumns.begin() + keyed);
        // below is true for the rows ahead of the range, atOrBelow for those up to its end. In
        // sorted order each turns from true to false once, as partition_point needs.
        auto below = [&](RowId r) { return compareRowKey(r, cols, key) < 0; };
        auto atOrBelow = [&](RowId r) { return compareRowKey(r, cols, key) <= 0; };
        // A detail that follows its master row by row finds its next range where the last
        // one ended: two comparisons prove it, and the end is found by galloping, so that a
        // walk over every master row costs a few comparisons a row, not a search each.
        const auto hint = m_order.begin() + std::ptrdiff_t(std::min(m_rangeEnd, m_order.size()));
        // If the row before the hint is below the key and the row at the hint is not, the hint is
        // exactly where the range starts. This also makes a hint left over from before a deletion
        // harmless.
        if ((hint == m_order.begin() || below(*(hint - 1))) && (hint == m_order.end() || !below(*hint))) {
            lo = hint;
            // The step doubles while the probed row still belongs. For a range at positions 10 to
            // 14 it accepts 11 and 13 and refuses 17; the search between 13 and 17 then gives 15
            // as the end.
            std::size_t step = 1;
            auto from = lo;
            while (std::size_t(m_order.end() - from) > step && atOrBelow(*(from + std::ptrdiff_t(step)))) {
                from += std::ptrdiff_t(step);
                step *= 2;
            }
            // The bound lies one past the refused row, or at the end of the order when the next
            // probe would fall outside it.
            const auto to = std::size_t(m_order.end() - from) > step ? from + std::ptrdiff_t(step) + 1 : m_order.end();
            hi = std::partition_point(from, to, atOrBelow);
        } else {
            // The hint did not fit, as after a jump of the master, so both ends are found by
            // binary search over the sorted order.
            lo = std::partition_point(m_order.begin(), m_order.end(), below);
            hi = std::partition_point(lo, m_order.end(), atOrBelow);
        }
        m_rangeEnd = std::size_t(hi - m_order.begin());
    }

    m_view.clear();
    if (filterActive()) {
        // The whole filter still runs on each remaining row, since the equalities may be only part
        // of it. Rows are taken in sorted order, so the view is sorted too.
        for (auto it = lo; it != hi; ++it) {
            if (m_filterExpr.matches(rowValues(*it)))
                m_view.push_back(*it);
        }
    } else {
        m_view.assign(lo, hi);
    }
    m_viewDirty = false;

    // Keep the current row when it is still visible; otherwise keep the position, so
    // that the row after a vanished one becomes current.
    int pos = -1;
    if (m_current >= 0) {
        const auto it = std::find(m_view.begin(), m_view.end(), m_current);
        if (it != m_view.end())
            pos = int(it - m_view.begin());
    }
    if (pos < 0 && !m_view.empty()) {
        // If the row at position 4 vanishes and 4 rows remain, position 3 becomes current. Without
        // an earlier position the cursor starts at the first row with Bof set.
        pos = m_pos < 0 ? 0 : std::min<int>(m_pos, int(m_view.size()) - 1);
        if (m_pos < 0)
            m_bof = true;
    }
    placeCursor(pos);
    if (m_view.empty())
        m_eof = m_bof = true;
}

void DataSet::placeCursor(int position)
{
    // A position outside the view means no current row, and both m_pos and m_current become -1.
    const RowId row = position >= 0 && position < int(m_view.size()) ? m_view[std::size_t(position)] : -1;
    m_pos = row >= 0 ? position : -1;
    // The serial rises only when the row itself changes, so a rebuilt view that keeps its row does
    // not make details reload.
    if (row != m_current) {
        m_current = row;
        ++m_cursorSerial;
    }
}

void DataSet::setFilter(const QString& text)
{
    if (text == m_filterText)
        return;
    // Parsed before anything else happens: a syntax error leaves the old filter and any open edit
    // as they were.
    FilterExpression parsed;
    if (!text.trimmed().isEmpty())
        parsed = FilterExpression::parse(text);
    checkBrowseModeIfActive();
    m_filterText = text;
    m_filterExpr = std::move(parsed);
    m_filterBound = false;
    // With filtering off the text is just stored; it is bound to the fields when filtering is
    // switched on.
    if (m_filtered)
        filterChanged();
}

void DataSet::setFiltered(bool on)
{
    if (on == m_filtered)
        return;
    checkBrowseModeIfActive();
    m_filtered = on;
    filterChanged();
}

void DataSet::filterChanged()
{
    if (!m_active)
        return;
    if (filterActive()) {
        // An expression that does not fit the fields must not stay half applied.
        ScopeExit unfiltered([this] {
            m_filtered = false;
            invalidateView();
        });
        bindFilter();
        unfiltered.dismiss();
    }
    invalidateView();
    // A changed filter starts again at its first row instead of staying on the current one.
    m_current = -1;
    m_pos = -1;
    ensureView();
    m_bof = true;
    m_eof = m_view.empty();
    notify(DataEvent::DataSetChanged);
}

void DataSet::applyFilter(const QString& text)
{
    // The text goes first: with filtering off it is only stored, and switching on then builds the
    // view once. Blank text switches filtering off.
    setFilter(text);
    setFiltered(!text.trimmed().isEmpty());
}

void DataSet::removeFilter()
{
    // The filter text is kept, so setFiltered(true) brings the same filter back.
    setFiltered(false);
}

// ----------------------------------------------------------------------------------------
// Cursor

int DataSet::recordCount()
{
    // A closed dataset counts as empty here instead of raising an error.
    if (!m_active)
        return 0;
    ensureView();
    return int(m_view.size());
}

bool DataSet::isEmpty()
{
    return recordCount() == 0;
}

int DataSet::recNo()
{
    // Record numbers start at 1. The result is -1 when closed, while inserting and when no row is
    // visible.
    if (!m_active || m_state == DataSetState::Insert)
        return -1;
    ensureView();
    return m_pos < 0 ? -1 : m_pos + 1;
}

void DataSet::moveTo(int position)
{
    const RowId before = m_current;
    placeCursor(position);
    // Observers hear of a move only if the row differs; first() on the first row stays silent.
    if (m_current != before)
        notify(DataEvent::Scrolled);
}

void DataSet::setRecNo(int recNo)
{
    checkActive();
    checkBrowseMode();
    ensureView();
    if (m_view.empty())
        return;
    // Numbers outside the view are clamped: in a view of 10 rows, 0 goes to the first and 99 to
    // the last.
    moveTo(std::clamp(recNo, 1, int(m_view.size())) - 1);
    m_bof = m_eof = false;
}

void DataSet::first()
{
    checkActive();
    checkBrowseMode();
    ensureView();
    moveTo(m_view.empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_view.empty();
}

void DataSet::last()
{
    checkActive();
    checkBrowseMode();
    ensureView();
    moveTo(int(m_view.size()) - 1);
    m_eof = true;
    m_bof = m_view.empty();
}

void DataSet::next()
{
    checkActive();
    // Posting a modified edit can reorder or hide rows, so the view is brought up to date after
    // this, not before.
    checkBrowseMode();
    ensureView();
    if (m_pos >= 0 && m_pos + 1 < int(m_view.size())) {
        moveTo(m_pos + 1);
        m_bof = m_eof = false;
    } else {
        // At the last row the cursor stays and only Eof is set. A loop that tests Eof before each
        // next() therefore sees the last row once.
        m_eof = true;
    }
}

void DataSet::prior()
{
    checkActive();
    checkBrowseMode();
    ensureView();
    if (m_pos > 0) {
        moveTo(m_pos - 1);
        m_bof = m_eof = false;
    } else {
        // As in next(), the cursor stays on its row and only the flag changes.
        m_bof = true;
    }
}

// ----------------------------------------------------------------------------------------
// Editing

void DataSet::checkBrowseMode()
{
    // Leaving a row saves it if something was put into it and drops it otherwise. post may throw,
    // for instance on an empty required field, and the caller's move then does not happen.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        if (m_modified)
            post();
        else
            cancel();
    }
}

void DataSet::checkBrowseModeIfActive()
{
    if (m_active)
        checkBrowseMode();
}

void DataSet::requireEditing() const
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw DataSetError(QStringLiteral("Dataset not in edit or insert mode"));
}

void DataSet::edit()
{
    checkActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    ensureView();
    if (m_current < 0) {
        append(); // editing an empty dataset starts a new row, as users expect
        return;
    }
    const Value* row = rowValues(m_current);
    // Editing works on a copy, so cancel has nothing to restore in the stored row.
    m_buffer.assign(row, row + m_defs.size());
    m_touched.assign(m_defs.size(), 0);
    m_modified = false;
    m_state = DataSetState::Edit;
    notify(DataEvent::StateChanged);
}

void DataSet::startInsert(bool atEnd)
{
    checkActive();
    // Saves the row being worked on, so a run of append and setValue calls posts each row when the
    // next one starts.
    checkBrowseMode();
    // Appending needs no view: bulk loads append row after row without sorting between.
    if (atEnd)
        syncMaster();
    else
        ensureView();
    // -1 means the end of the insertion order; otherwise the new row goes in front of the current
    // one.
    m_insertAt = -1;
    if (!atEnd && m_current >= 0) {
        const auto it = std::find(m_natural.begin(), m_natural.end(), m_current);
        m_insertAt = int(it - m_natural.begin());
    }
    m_buffer.assign(m_defs.size(), Value());
    m_touched.assign(m_defs.size(), 0);
    // A new detail row belongs to the master's current row.
    if (linkedToMaster() && !m_rangeEmpty) {
        // These values do not count as a modification: a detail row into which nothing else is put
        // is dropped, not posted, when the cursor leaves it.
        for (std::size_t i = 0; i < m_detailColumns.size() && i < m_rangeKey.size(); ++i)
            m_buffer[std::size_t(m_detailColumns[i])] = m_rangeKey[i];
    }
    m_modified = false;
    m_state = DataSetState::Insert;
    notify(DataEvent::StateChanged);
}

void DataSet::append()
{
    startInsert(true);
}

void DataSet::insert()
{
    startInsert(false);
}

const Value& DataSet::value(int column)
{
    // column must be a valid field number here; valueAt is the one that accepts any. During an
    // edit or insert the unsaved values are read.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return m_buffer[std::size_t(column)];
    checkActive();
    // With a master the view is checked on every read, because the master may have moved while its
    // events were held back by disableControls.
    if (m_viewDirty || m_orderDirty || m_masterSource)
        ensureView();
    if (m_current < 0)
        return kNullValue;
    return rowValues(m_current)[column];
}

void DataSet::setValue(int column, const Value& value)
{
    requireEditing();
    // The conversion can throw; then neither the buffer nor the modified flag has changed.
    m_buffer[std::size_t(column)] = coerce(column, value);
    m_touched[std::size_t(column)] = 1;
    m_modified = true;
}

Value DataSet::coerce(int column, const Value& v) const
{
    const FieldDef& def = m_defs[std::size_t(column)];
    // Null fits every type. Whether a field may be empty is checked in post, so a row can be
    // incomplete while it is edited.
    if (v.isNull())
        return v;
    try {
        switch (def.type) {
        case FieldType::String:
        case FieldType::WideString: {
            QString text = v.toString();
            // Text that is too long is cut, not refused: "ABCDEF" in a field of size 4 becomes
            // "ABCD". Size 0 means no limit.
            if (def.size > 0 && text.size() > def.size)
                text.truncate(def.size);
            return Value(std::move(text));
        }
        case FieldType::Memo:
            return v.kind() == Value::Kind::Text ? v : Value(v.toString());
        case FieldType::Blob: {
            if (v.kind() == Value::Kind::Bytes)
                return v;
            if (v.kind() == Value::Kind::Text && QtPrivate::isAscii(QStringView(v.textValue()))) {
                // Plain ASCII text (most notes) is copied into bytes of its exact size, by
                // Qt's vectorised check and conversion.
                return Value(v.textValue().toLatin1());
            }
            // Text turned into bytes keeps the converter's worst-case room; a table of
            // notes would hold three times their size.
            QByteArray bytes = v.toBytes();
            bytes.squeeze();
            return Value(std::move(bytes));
        }
        default:
            break;
        }
        // Blank text clears a number, boolean or date field.
        if (v.kind() == Value::Kind::Text && v.textValue().trimmed().isEmpty())
            return Value();
        switch (def.type) {
        case FieldType::Integer: {
            // The value is read in 64 bits so that the limit can be tested: 3000000000 raises an
            // error instead of wrapping round.
            const std::int64_t i = v.toInt64();
            if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
                throw DataSetError(QStringLiteral("%1 is out of range for a 32-bit integer").arg(i));
            return Value(i);
        }
        case FieldType::LargeInt:
            return v.kind() == Value::Kind::Int ? v : Value(v.toInt64());
        case FieldType::Float:
            return v.kind() == Value::Kind::Float ? v : Value(v.toDouble());
        case FieldType::Fixed:
            // For a Fixed field the size is the scale that the value is brought to.
            return Value(v.toDecimal(def.size));
        case FieldType::Boolean:
            return v.kind() == Value::Kind::Bool ? v : Value(v.toBool());
        case FieldType::Date:
            return Value(v.toDate());
        case FieldType::DateTime:
            return Value(v.toDateTime());
        default:
            return v;
        }
    } catch (const DataSetError& e) {
        // Conversion errors do not know the field, so its name is put in front here.
        throw DataSetError(QStringLiteral("Field '%1': %2").arg(def.name, e.message()));
    }
}

void DataSet::post()
{
    checkActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    // Checked before anything is written: a missing value leaves the dataset in its edit or insert
    // state with the buffer intact.
    for (std::size_t c = 0; c < m_defs.size(); ++c) {
        if (m_defs[c].required && m_buffer[c].isNull())
            throw DataSetError(QStringLiteral("Field '%1' must have a value").arg(m_defs[c].name));
    }
    const bool inserting = m_state == DataSetState::Insert;
    if (inserting) {
        // The new row takes the next storage slot. Slots of deleted rows are not used again, so
        // row numbers in the change log keep their meaning.
        const RowId row = RowId(m_live.size());
        for (Value& v : m_buffer)
            m_cells.push_back(std::move(v));
        m_live.push_back(1);
        // Inserting in the middle shifts the insertion order, which decides between equal sort
        // keys, so the sorted order has to be rebuilt.
        if (m_insertAt >= 0 && m_insertAt < int(m_natural.size())) {
            m_natural.insert(m_natural.begin() + m_insertAt, row);
            invalidateOrder();
        } else {
            m_natural.push_back(row);
            // Appending in key order keeps the sorted order valid; anything else is
            // sorted once when the order is next needed.
            if (!m_orderDirty) {
                // A tie may go at the end too: the new row is last in insertion order, just where
                // the stable sort would put it.
                if (m_sortColumns.empty() || m_order.empty() || compareRows(m_order.back(), row) <= 0)
                    m_order.push_back(row);
                else
                    m_orderDirty = true;
            }
            m_viewDirty = true;
        }
        if (m_logChanges)
            m_changeLog.push_back({ChangeEntry::Kind::Inserted, row, {}, 0});
        // The new row's position is unknown until the view is rebuilt; ensureView looks it up. If
        // range or filter hides the row, the cursor goes to the first visible one.
        m_current = row;
        m_pos = -1;
        ++m_cursorSerial;
        m_state = DataSetState::Browse;
        m_buffer.clear();
        m_modified = false;
        m_bof = m_eof = false;
        notify(DataEvent::DataSetChanged);
        return;
    }

    Value* row = rowValues(m_current);
    bool orderChanged = false;
    bool viewChanged = false;
    std::vector<Value> before;
    // Copied before the loop overwrites the row, so that cancelUpdates can put the old values
    // back.
    if (m_logChanges)
        before.assign(row, row + m_defs.size());
    for (std::size_t c = 0; c < m_defs.size(); ++c) {
        // A column nothing was put into still holds the row's own value.
        if (!m_touched[c] || (row[c] == m_buffer[c] && row[c].kind() == m_buffer[c].kind()))
            continue;
        // The link columns are sort columns too, so changing one can move a row out of the
        // master's range. Rebuilding the order rebuilds the view as well, hence the filter test is
        // needed only for other columns.
        if (containsColumn(m_sortColumns, int(c)))
            orderChanged = true;
        else if (containsColumn(m_filterColumns, int(c)) && filterActive())
            viewChanged = true;
        row[c] = std::move(m_buffer[c]);
    }
    if (m_logChanges)
        m_changeLog.push_back({ChangeEntry::Kind::Modified, m_current, std::move(before), 0});
    m_state = DataSetState::Browse;
    m_buffer.clear();
    m_modified = false;
    // The same row stays current but its link values may differ, so details must fetch their key
    // again.
    ++m_cursorSerial;
    if (orderChanged) {
        invalidateOrder();
    } else if (viewChanged) {
        invalidateView();
    }
    notify(orderChanged || viewChanged ? DataEvent::DataSetChanged : DataEvent::RecordChanged);
}

void DataSet::cancel()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    // Starting an insert did not move the cursor, so the row that was current before is current
    // again.
    m_state = DataSetState::Browse;
    m_buffer.clear();
    m_modified = false;
    notify(DataEvent::StateChanged);
}

void DataSet::deleteRecord()
{
    checkActive();
    // A row still being inserted is not stored yet; dropping the buffer is all there is to delete.
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (m_state == DataSetState::Edit)
        cancel();
    ensureView();
    if (m_current < 0)
        throw DataSetError(QStringLiteral("Cannot delete from an empty dataset"));
    const RowId row = m_current;
    if (m_logChanges) {
        const Value* values = rowValues(row);
        // The place in insertion order is taken before the row leaves the list, so that
        // cancelUpdates can put it back there.
        const auto naturalPos = std::find(m_natural.begin(), m_natural.end(), row) - m_natural.begin();
        m_changeLog.push_back(
            {ChangeEntry::Kind::Deleted, row, std::vector<Value>(values, values + m_defs.size()), int(naturalPos)});
    }
    // The slot and its values stay in m_cells; the row only disappears from the lists.
    m_live[std::size_t(row)] = 0;
    m_natural.erase(std::find(m_natural.begin(), m_natural.end(), row));
    if (!m_orderDirty)
        m_order.erase(std::find(m_order.begin(), m_order.end(), row));
    const int pos = m_pos;
    // Taking out one row leaves the rest sorted, so order and view are patched without a rebuild.
    // ensureView above has made m_pos the place of the current row.
    m_view.erase(m_view.begin() + pos);
    m_current = -1;
    m_pos = pos;
    if (m_view.empty()) {
        placeCursor(-1);
        m_eof = m_bof = true;
    } else {
        // The following row moves up and becomes current. After deleting the last of 5 rows,
        // min(4, 3) selects the new last one.
        placeCursor(std::min(pos, int(m_view.size()) - 1));
        m_eof = m_bof = false;
    }
    ++m_cursorSerial;
    notify(DataEvent::DataSetChanged);
}

// ----------------------------------------------------------------------------------------
// Change log

void DataSet::setLogChanges(bool on)
{
    // Applies to changes from now on; entries already logged stay when logging is switched off.
    m_logChanges = on;
}

void DataSet::mergeChangeLog()
{
    // Posts a modified edit first, so that it is accepted together with the rest. The rows already
    // hold the new values, and forgetting the log makes them final.
    checkBrowseModeIfActive();
    m_changeLog.clear();
}

void DataSet::cancelUpdates()
{
    checkActive();
    cancel();
    // Undone from the newest to the oldest, as each entry describes the state just before its own
    // change. A value changed from 1 to 2 and then to 3 goes back to 2, then to 1.
    for (auto it = m_changeLog.rbegin(); it != m_changeLog.rend(); ++it) {
        switch (it->kind) {
        case ChangeEntry::Kind::Inserted:
            m_live[std::size_t(it->row)] = 0;
            m_natural.erase(std::find(m_natural.begin(), m_natural.end(), it->row));
            break;
        case ChangeEntry::Kind::Modified:
            std::move(it->before.begin(), it->before.end(), rowValues(it->row));
            break;
        case ChangeEntry::Kind::Deleted:
            std::move(it->before.begin(), it->before.end(), rowValues(it->row));
            m_live[std::size_t(it->row)] = 1;
            // The position is limited to the list's size, which puts the row at the end if the
            // list has become shorter.
            m_natural.insert(m_natural.begin() + std::min<std::size_t>(std::size_t(it->naturalPos), m_natural.size()),
                             it->row);
            break;
        }
    }
    m_changeLog.clear();
    m_current = -1;
    m_pos = -1;
    invalidateOrder();
    ensureView();
    notify(DataEvent::DataSetChanged);
}

// ----------------------------------------------------------------------------------------
// Locate

bool DataSet::locate(const QString& fieldNames, const std::vector<Value>& values, LocateOption options)
{
    checkActive();
    checkBrowseMode();
    // A document's rows are located by the same fields row after row: their columns are
    // found once, until the fields change.
    if (m_locateNames.isEmpty() || fieldNames != m_locateNames) {
        // Resolved before the name is stored, so a failed lookup leaves the remembered name and
        // columns matching each other.
        m_locateColumns = resolveColumns(m_defs, splitNames(fieldNames), "locate");
        m_locateNames = fieldNames;
    }
    const std::vector<int>& cols = m_locateColumns;
    if (cols.empty() || cols.size() != values.size())
        throw DataSetError(QStringLiteral("Locate needs one value for each of the fields \"%1\"").arg(fieldNames));
    ensureView();

    const bool caseInsensitive = hasOption(options, LocateOption::CaseInsensitive);
    const bool partial = hasOption(options, LocateOption::PartialKey);
    std::vector<Value> key(cols.size());
    for (std::size_t i = 0; i < cols.size(); ++i) {
        try {
            // Converted to the field's type, so the text "12" finds the number 12 in an integer
            // field.
            key[i] = coerce(cols[i], values[i]);
        } catch (const DataSetError&) {
            return false; // a value the field cannot hold matches no row
        }
    }

    auto matches = [&](RowId r) {
        const Value* row = rowValues(r);
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const Value& v = row[cols[i]];
            // Null matches only null, and a null key does find rows without a value.
            if (key[i].isNull() != v.isNull())
                return false;
            if (key[i].isNull())
                continue;
            // Both options concern text only; numbers, dates and other kinds are compared by
            // value.
            if ((caseInsensitive || partial) && v.kind() == Value::Kind::Text) {
                const QString& text = v.textValue();
                const QString& want = key[i].textValue();
                const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
                if (partial ? !text.startsWith(want, cs) : text.compare(want, cs) != 0)
                    return false;
            } else if (Value::compare(v, key[i]) != 0) {
                return false;
            }
        }
        return true;
    };

    int found = -1;
    // Binary search needs an exact key on the leading sort columns in the same order. Sorted by A,
    // B, C, "A;B" is searched that way, while "B;A" or a partial key walks the view.
    const bool sortedPrefix = !caseInsensitive && !partial && cols.size() <= m_sortColumns.size() &&
                              std::equal(cols.begin(), cols.end(), m_sortColumns.begin());
    if (sortedPrefix) {
        // The 0 is a placeholder that the comparison ignores; the key comes from the capture. The
        // row found is just the first one not below the key, so it still has to match.
        const auto it = std::lower_bound(m_view.begin(), m_view.end(), 0,
                                         [&](RowId r, int) { return compareRowKey(r, cols, key) < 0; });
        if (it != m_view.end() && matches(*it))
            found = int(it - m_view.begin());
    } else {
        // Starts at the first visible row, not at the cursor, so repeating a call finds the same
        // row.
        for (std::size_t i = 0; i < m_view.size(); ++i) {
            if (matches(m_view[i])) {
                found = int(i);
                break;
            }
        }
    }
    // Without a match the cursor stays where it is.
    if (found < 0)
        return false;
    moveTo(found);
    m_bof = m_eof = false;
    return true;
}

// ----------------------------------------------------------------------------------------
// Notifications

void DataSet::addObserver(DataSetObserver* observer)
{
    // A second registration is ignored, so an observer gets each event once.
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void DataSet::removeObserver(DataSetObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void DataSet::disableControls()
{
    // Calls nest: events are held back until enableControls has been called as often as this.
    ++m_disableCount;
}

void DataSet::enableControls()
{
    if (m_disableCount == 0)
        return;
    // However many events were held back, observers get one DataSetChanged, which stands for all
    // of them. With none held back they get nothing.
    if (--m_disableCount == 0 && m_pendingEvent) {
        m_pendingEvent = false;
        notify(DataEvent::DataSetChanged);
    }
}

void DataSet::notify(DataEvent event)
{
    if (m_disableCount > 0) {
        m_pendingEvent = true;
        return;
    }
    if (m_observers.empty())
        return;
    // A copy, as an observer may detach itself; on the stack, as this runs on every move.
    const QVarLengthArray<DataSetObserver*, 8> observers(m_observers.begin(), m_observers.end());
    for (DataSetObserver* o : observers) {
        // An earlier observer's handler may have removed, or even destroyed, a later one, so each
        // is looked up in the current list before it is called.
        if (std::find(m_observers.begin(), m_observers.end(), o) != m_observers.end())
            o->dataSetEvent(*this, event);
    }
}

// ----------------------------------------------------------------------------------------
// Field

const FieldDef& Field::def() const
{
    // A Field holds just its dataset and index and reads the definition on demand, so it stays
    // right when a load with the same names brings another type.
    return m_dataSet->m_defs[std::size_t(m_index)];
}

const Value& Field::value() const
{
    // Gives the unsaved value during an edit, otherwise that of the current row, or null without
    // one. The reference points into the dataset, so use it before changing or moving anything.
    return m_dataSet->value(m_index);
}

QString Field::asString() const
{
    return value().toString();
}

double Field::asFloat() const
{
    return value().toDouble();
}

int Field::asInteger() const
{
    const std::int64_t v = value().toInt64();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw DataSetError(QStringLiteral("Field '%1': %2 is out of range for an integer").arg(fieldName()).arg(v));
    return int(v);
}

std::int64_t Field::asLargeInt() const
{
    return value().toInt64();
}

bool Field::asBoolean() const
{
    return value().toBool();
}

Decimal Field::asDecimal() const
{
    const Value& v = value();
    // A value that is already a Decimal keeps its own scale. Others are converted with the field's
    // scale if it is Fixed, else with 8.
    return v.kind() == Value::Kind::Decimal ? v.decimalValue()
                                            : v.toDecimal(dataType() == FieldType::Fixed ? size() : 8);
}

QDate Field::asDate() const
{
    return value().toDate();
}

QDateTime Field::asDateTime() const
{
    return value().toDateTime();
}

QByteArray Field::asBytes() const
{
    return value().toBytes();
}

void Field::setValue(const Value& v)
{
    // The dataset must be in edit or insert mode; the value is converted to the field's type on
    // the way into the buffer.
    m_dataSet->setValue(m_index, v);
}

} // namespace gpc
