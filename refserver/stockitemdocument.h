#pragma once

#include "platform/dataset/dataset.h"

#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace gpc::refserver {

class CompanyDatabase;

// One stock item document as the business object "ST_ITEM" holds it: the item's master
// row and its unit, customer price and supplier price rows, each part an in-memory
// dataset, plus the state of the document (closed, opened, being edited).
//
// Rows can be changed but not added or removed. Save writes every changed row and the
// master row in one transaction; the master row's UpdateCount guards against a save over
// someone else's newer save. Raises AutomationError (DatabaseError for the database's
// own refusals) with the business object's name in front.
class StockItemDocument {
public:
    enum class Part { Master, Units, CustomerPrices, SupplierPrices };
    static constexpr int kPartCount = 4;
    enum class State { Closed, Browse, Edit };

    explicit StockItemDocument(std::shared_ptr<CompanyDatabase> database);
    ~StockItemDocument();

    static QString partName(Part part); // "MainDataSet", "cdsUOM", ...

    // The DocKey of the item with that code, or nullopt.
    std::optional<qint64> findKeyByCode(const QString& code);

    // Loads the item; the previous document is dropped (unsaved changes are lost).
    // Raises when there is no item with that key; the previous document then stays.
    void open(qint64 docKey);
    void edit();   // the document must be open
    void save();   // the document must be in edit; every part posted
    void cancel(); // drops unsaved changes: the document as it was last loaded or saved
    void close();

    State state() const { return m_state; }
    qint64 docKey() const { return m_docKey; }
    QString code() const { return m_code; }
    // A part's rows; after a save, the first access reads the saved document back.
    DataSet& dataSet(Part part);

    // Raise a clear error unless the document is open / being edited. The two-part form
    // names "object.member" in the error, joined only when there is one: these checks
    // run on every field read and write.
    void requireOpen(const QString& action) const;
    void requireEditing(const QString& action) const;
    void requireOpen(const QString& object, const QString& member) const;
    void requireEditing(const QString& object, const QString& member) const;
    // Whether the document lets callers write this field of this part.
    static bool isWritable(Part part, const QString& fieldName);

private:
    struct PartData {
        std::unique_ptr<DataSet> dataSet;
        std::vector<Value> loaded;        // the rows as last loaded, to find what changed
        std::vector<int> writableColumns; // of the part's writable fields, once known
        int keyColumn = -1;
    };
    // checkLogin: also check, inside the same read, that a user is logged in (Open).
    void load(qint64 docKey, bool checkLogin = false);
    void writeChanges();
    void refreshAfterSave();

    std::shared_ptr<CompanyDatabase> m_database;
    std::array<PartData, kPartCount> m_parts;
    std::array<std::vector<FieldDef>, kPartCount> m_fieldDefs; // of each part's SELECT, once known
    std::optional<bool> m_newColumns; // whether the file has the barcode and supplier-code columns
    State m_state = State::Closed;
    qint64 m_docKey = 0;
    qint64 m_updateCount = 0;
    QString m_code;
    // Saved, not read back yet: a posting run saves and at once opens the next item, so
    // the read-back waits until somebody looks at this document again.
    bool m_reloadPending = false;
};

} // namespace gpc::refserver
