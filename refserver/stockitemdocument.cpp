/*
 * Loads one stock item, its master row and its unit and price rows, from SQLite into in-memory
 * data sets and writes edited values back. load keeps a copy of the cells it read; save compares
 * the data sets with that copy and updates only columns that differ, using the master's
 * UpdateCount to notice a save made elsewhere. open leads to Browse, edit to Edit, and save or
 * cancel back to Browse. After a save the item is read again only when edit or dataSet next needs
 * it. A part's number indexes its specification, data set and update texts alike, so these must
 * keep one order.
 */
#include "refserver/stockitemdocument.h"

#include "platform/dataset/errors.h"
#include "platform/scope_exit.h"
#include "refserver/companydatabase.h"
#include "refserver/queryresult.h"
#include "refserver/schema.h"

#include <sqlite3.h>

namespace gpc::refserver {

namespace {

const QString kObject = QStringLiteral("ST_ITEM");

// The fixed SQL facts of one document part. The SELECT decides which columns the part's data set
// has; the other members steer the UPDATE.
struct PartSpec {
    const char* name;
    const char* select; // ?1: DocKey
    const char* table;
    // The rest of an UPDATE's WHERE clause after the row's key (master: DocKey, then
    // UpdateCount; details: DtlKey, then DocKey), with ?A and ?B for those two.
    const char* where;
    // A column's position here is its bit in the update mask and its place in the order of
    // placeholders. Columns not listed are never written by a save.
    std::vector<const char*> writable;
};

// The unit rows carry their barcode and the supplier rows the supplier's own item code,
// read only. A company file made before those columns reads them as empty: the stand-in is
// a text column of a row that never exists, so the column keeps its declared type.
#define UOM_SELECT(barcode, join)                                                                                      \
    "SELECT U.DtlKey, U.DocKey, U.UOM, U.Rate, U.RefCost, U.RefPrice, U.MinCost, U.MaxCost, U.MinPrice, "              \
    "U.MaxPrice, " barcode " AS Barcode FROM ST_ITEM_UOM U" join " WHERE U.DocKey = ?1 ORDER BY U.Rate, U.UOM"
// Customer and supplier prices share one table and are told apart by PriceType. The arguments are
// joined to the text by the preprocessor, so they must be string literals. The type given here
// must agree with the one in the part's UPDATE condition.
#define PRICE_SELECT(type, supplierCode, join)                                                                         \
    "SELECT P.DtlKey, P.DocKey, P.Seq, P.PriceTag, P.TagType, P.Company, P.UOM, P.Qty, P.StockValue, P.Discount, "     \
    "P.DateFrom, P.DateTo, P.Note" supplierCode " FROM ST_ITEM_PRICE P" join                                           \
    " WHERE P.DocKey = ?1 AND P.PriceType = '" type "' ORDER BY P.Seq"
// It has to be a LEFT JOIN: the condition matches nothing, so an inner join would drop every unit
// or price row, whereas this one keeps them and gives NULL for NONE.Code.
#define NONE_JOIN " LEFT JOIN ST_ITEM NONE ON NONE.DocKey = -1"

// Picks the specifications for a company file with or without the two added columns. The sets
// differ only in the SELECTs of cdsUOM and cdsSupplierPrice, and even those return the same column
// names in the same order, so the code that handles rows need not know which one was used.
const std::array<PartSpec, StockItemDocument::kPartCount>& partSpecs(bool newColumns)
{
    static const PartSpec master = {
        "MainDataSet",
        "SELECT DocKey, Code, Description, StockGroup, StockControl, IsActive, SLTax, PHTax, Note, CreationDate, "
        "UpdateCount FROM ST_ITEM WHERE DocKey = ?1",
        "ST_ITEM",
        "DocKey = ?A AND UpdateCount = ?B",
        {"Description", "StockGroup", "StockControl", "IsActive", "SLTax", "PHTax", "Note"}};
    const std::vector<const char*> uomWritable{"Rate",    "RefCost",  "RefPrice", "MinCost",
                                               "MaxCost", "MinPrice", "MaxPrice"};
    const std::vector<const char*> priceWritable{"UOM", "Qty", "StockValue", "Discount", "DateFrom", "DateTo", "Note"};
    static const std::array<PartSpec, StockItemDocument::kPartCount> current = {{
        master,
        {"cdsUOM", UOM_SELECT("U.Barcode", ""), "ST_ITEM_UOM", "DtlKey = ?A AND DocKey = ?B", uomWritable},
        {"cdsCustomerPrice", PRICE_SELECT("S", "", ""), "ST_ITEM_PRICE",
         "DtlKey = ?A AND DocKey = ?B AND PriceType = 'S'", priceWritable},
        {"cdsSupplierPrice", PRICE_SELECT("P", ", P.SupplierItemCode", ""), "ST_ITEM_PRICE",
         "DtlKey = ?A AND DocKey = ?B AND PriceType = 'P'", priceWritable},
    }};
    static const std::array<PartSpec, StockItemDocument::kPartCount> older = {{
        master,
        {"cdsUOM", UOM_SELECT("NONE.Code", NONE_JOIN), "ST_ITEM_UOM", "DtlKey = ?A AND DocKey = ?B", uomWritable},
        {"cdsCustomerPrice", PRICE_SELECT("S", "", ""), "ST_ITEM_PRICE",
         "DtlKey = ?A AND DocKey = ?B AND PriceType = 'S'", priceWritable},
        {"cdsSupplierPrice", PRICE_SELECT("P", ", NONE.Code AS SupplierItemCode", NONE_JOIN), "ST_ITEM_PRICE",
         "DtlKey = ?A AND DocKey = ?B AND PriceType = 'P'", priceWritable},
    }};
    return newColumns ? current : older;
}

const std::array<PartSpec, StockItemDocument::kPartCount>& partSpecs()
{
    return partSpecs(true); // the writable columns are the same in both
}

// Seven bits give 128 masks for each part. A longer list of writable columns needs a higher limit,
// and each step up doubles the number of texts built.
constexpr std::size_t kMaxWritable = 7;

// The UPDATE of a part that sets the writable columns in the mask (bit i: writable[i]),
// in their order as ?1, ?2, ..., followed by the two keys of the WHERE clause. A save
// sets only the columns that changed: an index or a foreign key over a column it leaves
// alone then costs nothing. The texts live as long as the program, since a connection
// keeps its prepared statements by the text's address.
const char* updateText(StockItemDocument::Part part, unsigned mask)
{
    // All texts are built together on the first call and the vector is not changed afterwards,
    // which keeps the returned addresses stable.
    static const std::vector<QByteArray> texts = [] {
        std::vector<QByteArray> all;
        for (std::size_t part = 0; part < partSpecs().size(); ++part) {
            const PartSpec& ps = partSpecs()[part];
            Q_ASSERT(ps.writable.size() <= kMaxWritable);
            // For a detail part, mask 0 yields an UPDATE with nothing after SET, which SQLite
            // cannot prepare. Callers must not ask for it; writeChanges leaves unchanged detail
            // rows before it gets here.
            for (unsigned m = 0; m < (1u << kMaxWritable); ++m) {
                QByteArray sql = QByteArray("UPDATE ") + ps.table + " SET ";
                int placeholder = 0;
                for (std::size_t c = 0; c < ps.writable.size(); ++c) {
                    if (m & (1u << c)) {
                        if (placeholder > 0)
                            sql += ", ";
                        sql += QByteArray(ps.writable[c]) + " = ?" + QByteArray::number(++placeholder);
                    }
                }
                // The counter is raised by SQL itself and takes no placeholder, so the numbering
                // of the keys is unaffected. It also makes mask 0 a valid statement for the
                // master.
                if (part == std::size_t(StockItemDocument::Part::Master))
                    sql += QByteArray(placeholder > 0 ? ", " : "") + "UpdateCount = UpdateCount + 1";
                // The keys take the two numbers after the last column. For cdsUOM with mask 6
                // (RefCost and RefPrice) the text is UPDATE ST_ITEM_UOM SET RefCost = ?1, RefPrice
                // = ?2 WHERE DtlKey = ?3 AND DocKey = ?4.
                QByteArray where = QByteArray(" WHERE ") + ps.where;
                where.replace("?A", "?" + QByteArray::number(placeholder + 1));
                where.replace("?B", "?" + QByteArray::number(placeholder + 2));
                all.push_back(sql + where);
            }
        }
        return all;
    }();
    // Each part owns a block of 128 texts in mask order, so part 1 with mask 6 is entry 134.
    return texts[std::size_t(part) * (1u << kMaxWritable) + mask].constData();
}

// Gives the specification for newer files whatever file is open, so its select must not be run
// from here; load chooses the SELECT with partSpecs(newColumns).
const PartSpec& spec(StockItemDocument::Part part)
{
    return partSpecs()[std::size_t(part)];
}

// Two nulls count as equal, and null against a value, even 0 or empty text, counts as a change.
// compare runs only when both sides hold a value.
bool valueChanged(const Value& now, const Value& before)
{
    return now.isNull() != before.isNull() || (!now.isNull() && Value::compare(now, before) != 0);
}

} // namespace

StockItemDocument::StockItemDocument(std::shared_ptr<CompanyDatabase> database) : m_database(std::move(database))
{
    // The variable reads as 0 when it is unset or not a number. The setting lives in the shared
    // database object, so each new document applies it again.
    m_database->setSaveFault(qEnvironmentVariableIntValue("CORLEX_REFSERVER_FAIL_SAVE"));
    // The data sets are created once and refilled by every load, so a reference from dataSet()
    // still points to the same object after another item is opened.
    for (PartData& p : m_parts)
        p.dataSet = std::make_unique<DataSet>();
}

StockItemDocument::~StockItemDocument() = default;

QString StockItemDocument::partName(Part part)
{
    return QString::fromLatin1(spec(part).name);
}

// The answer depends on the part: UOM may be changed in a price row but not in a unit row, and the
// master's Code not at all. Case is ignored.
bool StockItemDocument::isWritable(Part part, const QString& fieldName)
{
    for (const char* name : spec(part).writable) {
        if (fieldName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Needs no open document and leaves the current one alone. The key is taken before the reset,
// because a column can be read only while the statement stands on its row.
std::optional<qint64> StockItemDocument::findKeyByCode(const QString& code)
{
    Statement& st = m_database->connection().cached("SELECT DocKey FROM ST_ITEM WHERE Code = ?");
    st.bind(1, code);
    std::optional<qint64> key;
    if (st.step())
        key = st.int64(0);
    st.reset();
    return key;
}

void StockItemDocument::requireOpen(const QString& action) const
{
    if (m_state == State::Closed)
        throw AutomationError(QStringLiteral("%1.%2: no document is open; call Open first").arg(kObject, action));
}

// Joins the two names only when the check is going to fail, so the usual successful call builds no
// string. The one-argument form then repeats the check and raises the error.
void StockItemDocument::requireOpen(const QString& object, const QString& member) const
{
    if (m_state == State::Closed)
        requireOpen(object + QLatin1Char('.') + member);
}

void StockItemDocument::requireEditing(const QString& object, const QString& member) const
{
    if (m_state != State::Edit)
        requireEditing(object + QLatin1Char('.') + member);
}

// Checks for an open document first, so that a caller with a closed one is told to call Open
// rather than Edit.
void StockItemDocument::requireEditing(const QString& action) const
{
    requireOpen(action);
    if (m_state != State::Edit)
        throw AutomationError(
            QStringLiteral("%1.%2: the document is not being edited; call Edit on the business object first")
                .arg(kObject, action));
}

// Reads every part into local tables first and replaces the document's data sets, key and counter
// only afterwards. A failed read or an unknown DocKey therefore raises its error while the
// previous rows are still in place. It does not touch m_state; the callers set that once it has
// returned.
void StockItemDocument::load(qint64 docKey, bool checkLogin)
{
    Connection& connection = m_database->connection();
    std::array<DataSet::Table, kPartCount> tables;
    // One read transaction, so that the parts agree with each other (and with the login).
    Transaction read(connection, Transaction::Kind::Read);
    if (!m_newColumns) // asked once: a posting opens every item it writes
        m_newColumns = m_database->hasColumn(QStringLiteral("ST_ITEM_UOM"), QStringLiteral("Barcode")) &&
                       m_database->hasColumn(QStringLiteral("ST_ITEM_PRICE"), QStringLiteral("SupplierItemCode"));
    const bool newColumns = *m_newColumns;
    if (checkLogin)
        m_database->requireLogin(QStringLiteral("%1.Open").arg(kObject));
    for (int i = 0; i < kPartCount; ++i) {
        Statement& st = connection.cached(partSpecs(newColumns)[std::size_t(i)].select);
        st.bind(1, std::int64_t(docKey));
        // Runs at the end of each pass and also when reading throws; otherwise the cached
        // statement would stay active on the connection after a failure.
        ScopeExit reset([&] { st.reset(); });
        std::vector<FieldDef>& defs = m_fieldDefs[std::size_t(i)];
        // The field types are worked out on the first load and reused, which works because this
        // document keeps using the same SELECT for each part.
        if (defs.empty())
            defs = typedColumns(st.get());
        tables[std::size_t(i)] = readTypedRows(st.get(), defs, 4);
    }
    read.commit();

    DataSet::Table& master = tables[0];
    if (master.cells.empty())
        throw AutomationError(
            QStringLiteral("%1.Open: there is no stock item with DocKey %2").arg(kObject).arg(docKey));
    // The cells lie row after row and the master has one row, so a column's index is also its
    // cell's index. A name that is not found gives 0, the DocKey column, so ask only for names in
    // the master SELECT.
    const auto column = [&](const char* name) {
        for (std::size_t c = 0; c < master.defs.size(); ++c) {
            if (master.defs[c].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return c;
        }
        return std::size_t(0);
    };
    m_code = master.cells[column("Code")].toString();
    m_updateCount = master.cells[column("UpdateCount")].toInt64();
    m_docKey = docKey;
    for (int i = 0; i < kPartCount; ++i) {
        PartData& part = m_parts[std::size_t(i)];
        // The copy must be taken before the next line moves the table away. It is the state that
        // writeChanges compares with, so the data set needs no change log of its own.
        part.loaded = tables[std::size_t(i)].cells;
        part.dataSet->loadTable(std::move(tables[std::size_t(i)]));
        part.dataSet->setLogChanges(false);
        part.dataSet->first();
    }
}

// Accepts any state and replaces whatever was open. The pending re-read is dropped first because
// it concerns the former document.
void StockItemDocument::open(qint64 docKey)
{
    m_reloadPending = false;
    load(docKey, true);
    m_state = State::Browse;
}

void StockItemDocument::edit()
{
    // Must come first. A save raises UpdateCount in the database, say from 5 to 6, while
    // m_updateCount still holds 5; without the re-read the next save would look for 5 and report a
    // change by someone else. If the re-read fails the document is closed, which the check below
    // then reports.
    refreshAfterSave();
    requireOpen(QStringLiteral("Edit"));
    m_database->requireWritable(QStringLiteral("%1.Edit").arg(kObject));
    m_state = State::Edit;
}

// Reads the item again instead of restoring the loaded copy, so changes saved by others in the
// meantime show up too. It is also allowed in Browse, where it acts as a refresh.
void StockItemDocument::cancel()
{
    m_reloadPending = false;
    requireOpen(QStringLiteral("Cancel"));
    load(m_docKey);
    m_state = State::Browse;
}

// Any access to the rows goes through the pending re-read, so a caller sees saved values as the
// database holds them. If that re-read fails, the data set returned is a closed one.
DataSet& StockItemDocument::dataSet(Part part)
{
    refreshAfterSave();
    return *m_parts[std::size_t(part)].dataSet;
}

void StockItemDocument::refreshAfterSave()
{
    if (!m_reloadPending)
        return;
    // Cleared before the attempt, so a failing read is not tried again on every later access.
    m_reloadPending = false;
    // Show what the database now holds, cascades and counters included; should that read
    // fail, the save still stands and must not be reported as failed.
    try {
        load(m_docKey);
        m_state = State::Browse;
    } catch (const AppError&) {
        close();
    }
}

// Can be called in any state, also when nothing is open. A row still in Edit or Insert is
// cancelled before its data set closes. Field types and column positions are kept for the next
// open.
void StockItemDocument::close()
{
    m_reloadPending = false;
    for (PartData& p : m_parts) {
        if (p.dataSet->active()) {
            if (p.dataSet->state() == DataSetState::Edit || p.dataSet->state() == DataSetState::Insert)
                p.dataSet->cancel();
            p.dataSet->close();
        }
        p.loaded.clear();
    }
    m_state = State::Closed;
}

// Refuses unposted rows, then checks the login, writes and commits within one transaction. Every
// failure leaves by an exception before m_state changes, so the document stays in Edit and the
// caller can try again or cancel.
void StockItemDocument::save()
{
    requireEditing(QStringLiteral("Save"));
    for (int i = 0; i < kPartCount; ++i) {
        const DataSetState s = m_parts[std::size_t(i)].dataSet->state();
        if (s == DataSetState::Edit || s == DataSetState::Insert)
            throw AutomationError(QStringLiteral("%1.Save: the row being edited in %2 is not posted; call Post first")
                                      .arg(kObject, partName(Part(i))));
    }
    auto notSaved = [&](const AppError& e) {
        return DatabaseError(
            QStringLiteral("%1.Save: the stock item \"%2\" was not saved: %3").arg(kObject, m_code, e.message()));
    };
    // Optional so that starting the transaction can have its own try block while the object lives
    // on until the end of the function.
    std::optional<Transaction> transaction;
    try {
        transaction.emplace(m_database->connection());
    } catch (const AppError& e) {
        throw notSaved(e);
    }
    // Inside the write transaction: no read of its own, and the login cannot end between
    // the check and the writes.
    m_database->requireLogin(QStringLiteral("%1.Save").arg(kObject));
    if (m_database->saveFaultDue())
        throw DatabaseError(QStringLiteral("%1.Save: the stock item \"%2\" was not saved: fault injected at save %3 "
                                           "(CORLEX_REFSERVER_FAIL_SAVE)")
                                .arg(kObject, m_code)
                                .arg(m_database->saveFaultAt()));
    try {
        writeChanges();
        transaction->commit();
    } catch (const AppError& e) {
        throw notSaved(e);
    }
    // Reached only after the commit. The loaded copy and m_updateCount are now out of date, which
    // the pending flag records until refreshAfterSave runs.
    m_state = State::Browse;
    m_reloadPending = true;
}

// Issues UPDATEs only; no row is added or deleted. Rows are matched with the loaded copy by
// position, so the data sets must keep the order and number of rows they were loaded with. The
// master is part 0 and goes first, so a conflict over UpdateCount ends the save before a detail
// row is written.
void StockItemDocument::writeChanges()
{
    Connection& connection = m_database->connection();
    for (int i = 0; i < kPartCount; ++i) {
        const Part part = Part(i);
        const PartSpec& ps = spec(part);
        PartData& data = m_parts[std::size_t(i)];
        DataSet& ds = *data.dataSet;
        const std::vector<FieldDef>& defs = ds.fieldDefs();
        const std::size_t width = defs.size();
        // The part's columns stay from load to load (the SELECT's): found on the first save.
        std::vector<int>& columns = data.writableColumns;
        if (columns.empty()) {
            for (const char* name : ps.writable)
                columns.push_back(ds.fieldIndex(QLatin1String(name)));
            data.keyColumn = part == Part::Master ? ds.fieldIndex(QStringLiteral("DocKey"))
                                                  : ds.fieldIndex(QStringLiteral("DtlKey"));
        }
        const int keyColumn = data.keyColumn;

        std::size_t rowIndex = 0;
        // Filled by the row callback in place of throwing. Once it is set the callback returns at
        // once for the remaining rows, and the error is raised after the visit.
        std::optional<QString> failure;
        ds.visitRows([&](const Value* row) {
            if (failure)
                return;
            // The copy is one flat array: with the 11 columns of cdsUOM, the third row starts at
            // cell 22.
            const Value* before = &data.loaded[rowIndex * width];
            ++rowIndex;
            // Example for cdsUOM: a changed Rate (bit 0) and MinPrice (bit 5) give mask 33. They
            // are bound as ?1 and ?2, then DtlKey as ?3 and DocKey as ?4.
            unsigned mask = 0;
            for (std::size_t w = 0; w < columns.size(); ++w) {
                const int c = columns[w];
                if (valueChanged(row[c], before[c]))
                    mask |= 1u << w;
            }
            // The master row is always written: its UpdateCount check is what detects
            // a save by someone else since this document was loaded.
            if (part != Part::Master && mask == 0)
                return;
            Statement& st = connection.cached(updateText(part, mask));
            int index = 1;
            // Walks the bits in the same ascending order as updateText, which is what makes index
            // agree with the placeholders.
            for (std::size_t w = 0; w < columns.size(); ++w) {
                if (mask & (1u << w))
                    bindColumn(st.get(), index++, defs[std::size_t(columns[w])], row[columns[w]]);
            }
            if (part == Part::Master) {
                st.bind(index++, std::int64_t(m_docKey));
                st.bind(index++, std::int64_t(m_updateCount));
            } else {
                // The key comes from the loaded copy, not from the current row, so the UPDATE aims
                // at the row that was read. The DocKey condition confines it to this item.
                st.bind(index++, before[keyColumn].toInt64());
                st.bind(index++, std::int64_t(m_docKey));
            }
            try {
                st.run();
            } catch (const DatabaseError& e) {
                failure = QStringLiteral("%1: %2").arg(partName(part), e.message());
                return;
            }
            // An UPDATE that matches no row is not an error to SQLite, so the count is the only
            // sign that the key or the expected UpdateCount was not found.
            if (connection.changes() != 1) {
                failure = part == Part::Master
                              ? QStringLiteral("it was changed or deleted by someone else since it was opened; open "
                                               "it again")
                              : QStringLiteral("a row of %1 (DtlKey %2) no longer exists; open the item again")
                                    .arg(partName(part))
                                    .arg(before[keyColumn].toInt64());
            }
        });
        // Tested before the row count: rowIndex stops advancing after a failure, so the count
        // would usually differ as well and hide the real message.
        if (failure)
            throw DatabaseError(*failure);
        if (rowIndex * width != data.loaded.size())
            throw DatabaseError(
                QStringLiteral("%1 has a different number of rows than the document had").arg(partName(part)));
    }
}

} // namespace gpc::refserver
