#pragma once

#include "platform/dataset/field.h"
#include "platform/dataset/value.h"
#include "pricechange/common/price_fields.h"
#include "server/variant.h"

#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace gpc {

// How a row of a stock item document is found: a unit row by its unit and rate (as the
// workspace knows it), any row by its DtlKey, or the document's master.
struct DocumentRowKey {
    enum class Kind { Master, UnitAndRate, DtlKey };
    Kind kind = Kind::Master;
    PriceLevel level = PriceLevel::Unit;
    QString uom;
    double rate = 0;
    Value dtlKey;

    static DocumentRowKey master() { return {}; }
    static DocumentRowKey unit(const QString& uom, double rate)
    {
        return {Kind::UnitAndRate, PriceLevel::Unit, uom, rate, Value()};
    }
    static DocumentRowKey row(PriceLevel level, const Value& dtlKey)
    {
        return {Kind::DtlKey, level, QString(), 0, dtlKey};
    }
};

// The stock item business object ("ST_ITEM") as every posting uses it: open an item's
// document by its code and DocKey, find its rows, read and write a price field as its row
// in the table of price fields says, write the note, save. One document at a time; a run
// that keeps several open has one writer each. Server errors pass on as they come.
class StockItemWriter {
public:
    // bizApp: the caller's own application object.
    explicit StockItemWriter(const Variant& bizApp);

    // The DocKey of the item with this code; none when the server has no such item.
    std::optional<qint64> findKey(const QString& code) const;
    // Loads the item's document (as it is on the server now).
    void open(qint64 docKey);
    qint64 openKey() const { return m_openKey; }

    // Makes the document's row current; false when the document has none (the master is
    // always there).
    bool locate(const DocumentRowKey& key);
    // The current row's DtlKey (of the level's document rows); none when blank.
    std::optional<qint64> dtlKey(PriceLevel level);
    // A field of the current row, as its Value property gives it.
    Value read(PriceLevel level, const PriceField& field);
    Value note();

    // Editing: edit() the document, then per row editRow(), write()s, postRow(); then
    // writeNote(), then save().
    void edit();
    void editRow(PriceLevel level);
    // The value as the field's kind writes it: an amount as a float, a discount as text,
    // a date as it is. asValue: through the Value property, whatever the kind (a value
    // written back exactly as it was).
    void write(PriceLevel level, const PriceField& field, const Value& value, bool asValue = false);
    void postRow(PriceLevel level);
    // As text; asValue: through the Value property, a blank note as blank.
    void writeNote(const std::optional<QString>& note, bool asValue = false);

    enum class SaveResult { Saved, LostUpdate };
    // Posts the master and saves the document. When the server refuses the save because
    // someone else saved the item since it was opened (its update counter moved), the
    // document is opened again as the server now holds it and LostUpdate is returned;
    // any other refusal passes on.
    SaveResult save();

    // The value a write puts, as the field's property makes it (an amount as a float).
    static Value asWritten(const PriceField& field, const Value& value);
    // The value a posting writes from a workspace column, in that form.
    static Value workspaceValue(const PriceField& field, const Field& column);

private:
    const Variant& document(PriceLevel level) const;
    Variant field(const Variant& document, const char* name);
    Value updateCount();
    Variant keyArray(const VariantList& values);

    Variant m_bizApp;
    Variant m_bizObject;
    Variant m_docKey;
    Variant m_master;
    Variant m_units;
    Variant m_customerPrices;
    Variant m_supplierPrices;
    qint64 m_openKey = 0;
    Value m_openedCount; // the master's UpdateCount when opened, where the server has one
    enum class Counter { Unknown, Yes, No };
    Counter m_hasCounter = Counter::Unknown;
    // The field objects of the open document, each found once: forgotten on open.
    std::vector<std::tuple<const Variant*, const char*, Variant>> m_fields;
    // One array builder per key length serves the run: every key sets all of its items.
    std::map<qsizetype, Variant> m_builders;
};

} // namespace gpc
