/*
 * Drives the server's stock item business object through properties and methods called by name.
 * The constructor looks up the datasets once; open loads an item into them, locate makes a row
 * current, and read, write and dtlKey then act on that current row. Field objects are cached per
 * open document, and array builders for as long as the writer lives. save uses the update counter
 * remembered by open to tell a lost update from other refusals.
 */
#include "pricechange/common/stock_item_writer.h"

#include "platform/apperror.h"

#include <exception>
#include <tuple>

namespace gpc {

StockItemWriter::StockItemWriter(const Variant& bizApp) : m_bizApp(bizApp)
{
    m_bizObject = bizApp.get(QStringLiteral("BizObjects")).call(QStringLiteral("Find"), {QStringLiteral("ST_ITEM")});
    const Variant dataSets = m_bizObject.get(QStringLiteral("DataSets"));
    auto find = [&](const char* name) { return dataSets.call(QStringLiteral("Find"), {QString::fromLatin1(name)}); };
    m_master = find("MainDataSet");
    m_units = find("cdsUOM");
    m_customerPrices = find("cdsCustomerPrice");
    m_supplierPrices = find("cdsSupplierPrice");
    m_docKey = m_bizObject.get(QStringLiteral("Params")).call(QStringLiteral("Find"), {QStringLiteral("DocKey")});
}

std::optional<qint64> StockItemWriter::findKey(const QString& code) const
{
    const Variant key = m_bizObject.call(QStringLiteral("FindKeyByRef"), {QStringLiteral("Code"), code});
    if (key.isNull())
        return std::nullopt;
    return key.toInt64();
}

void StockItemWriter::open(qint64 docKey)
{
    m_docKey.put(QStringLiteral("Value"), QString::number(docKey));
    // The cached field objects belong to the document opened before, so they go before the next
    // one is loaded. The counter read below then looks its field up afresh.
    m_fields.clear();
    m_bizObject.call(QStringLiteral("Open"));
    // Set only once Open has succeeded, so after a failed open the key still names the earlier
    // item.
    m_openKey = docKey;
    m_openedCount = updateCount();
}

Value StockItemWriter::updateCount()
{
    // A server without the counter tells a lost update by no other sign: every refusal
    // then passes on as it is.
    if (m_hasCounter == Counter::Unknown) {
        // The probe runs once per writer and its answer is kept. A failed FindField leaves no
        // entry in the cache, because the entry is added only after the call returns.
        try {
            field(m_master, "UpdateCount");
            m_hasCounter = Counter::Yes;
        } catch (const AppError&) {
            m_hasCounter = Counter::No;
        }
    }
    if (m_hasCounter == Counter::No)
        return Value();
    return field(m_master, "UpdateCount").get(QStringLiteral("Value")).toValue();
}

// Must return the members themselves and not copies: field() uses the address of the dataset as
// part of its cache key.
const Variant& StockItemWriter::document(PriceLevel level) const
{
    switch (level) {
    case PriceLevel::Unit:
        return m_units;
    case PriceLevel::Customer:
        return m_customerPrices;
    case PriceLevel::Supplier:
        break;
    }
    return m_supplierPrices;
}

Variant StockItemWriter::field(const Variant& doc, const char* name)
{
    // Names come from the same literals and table entries: their addresses tell them apart.
    for (const auto& [d, n, f] : m_fields) {
        if (d == &doc && n == name)
            return f;
    }
    // A name met at another address merely gets a second entry through one more FindField. The
    // result is returned by value, since a later entry may move the vector's contents.
    m_fields.emplace_back(&doc, name, doc.call(QStringLiteral("FindField"), {QString::fromLatin1(name)}));
    return std::get<2>(m_fields.back());
}

Variant StockItemWriter::keyArray(const VariantList& values)
{
    // A length met for the first time yields an empty Variant, and its builder is created then.
    // Unit and rate share the builder of length 2, a DtlKey uses that of length 1.
    Variant& builder = m_builders[values.size()];
    if (builder.isEmpty())
        builder = m_bizApp.call(QStringLiteral("CreateOleVariantArray"), {int(values.size())});
    for (int i = 0; i < values.size(); ++i)
        builder.call(QStringLiteral("SetItem"), {i, values[i]});
    return builder.get(QStringLiteral("AsOleVariant"));
}

bool StockItemWriter::locate(const DocumentRowKey& key)
{
    switch (key.kind) {
    case DocumentRowKey::Kind::Master:
        return true;
    // The two key values must stand in the order of the column names, unit first and rate second.
    case DocumentRowKey::Kind::UnitAndRate:
        return m_units
            .call(QStringLiteral("Locate"), {QStringLiteral("UOM;Rate"), keyArray({key.uom, key.rate}), false, false})
            .toBool();
    case DocumentRowKey::Kind::DtlKey:
        break;
    }
    // A blank key is answered here without asking the server.
    if (key.dtlKey.isNull())
        return false;
    return document(key.level)
        .call(QStringLiteral("Locate"),
              {QStringLiteral("Dtlkey"), keyArray({Variant::fromValue(key.dtlKey)}), false, false})
        .toBool();
}

std::optional<qint64> StockItemWriter::dtlKey(PriceLevel level)
{
    const Value key = field(document(level), "DtlKey").get(QStringLiteral("Value")).toValue();
    if (key.isNull())
        return std::nullopt;
    return key.toInt64();
}

Value StockItemWriter::read(PriceLevel level, const PriceField& f)
{
    return field(document(level), f.column).get(QStringLiteral("Value")).toValue();
}

Value StockItemWriter::note()
{
    return field(m_master, "Note").get(QStringLiteral("Value")).toValue();
}

void StockItemWriter::edit()
{
    m_bizObject.call(QStringLiteral("Edit"));
    m_master.call(QStringLiteral("Edit"));
}

void StockItemWriter::editRow(PriceLevel level)
{
    document(level).call(QStringLiteral("Edit"));
}

void StockItemWriter::postRow(PriceLevel level)
{
    document(level).call(QStringLiteral("Post"));
}

// Has to stay in step with write(): whatever conversion a kind gets there, it gets here, so that a
// comparison sees the value as it was put.
Value StockItemWriter::asWritten(const PriceField& f, const Value& v)
{
    switch (f.value) {
    case PriceValue::Amount:
        return Value(v.toDouble());
    case PriceValue::Discount:
        return Value(v.toString());
    case PriceValue::DateFrom:
    case PriceValue::DateTo:
        break;
    }
    return v;
}

// Gives the same form as asWritten, but takes it straight from the column's typed accessors.
Value StockItemWriter::workspaceValue(const PriceField& f, const Field& column)
{
    switch (f.value) {
    case PriceValue::Amount:
        return Value(column.asFloat());
    case PriceValue::Discount:
        return Value(column.asString());
    case PriceValue::DateFrom:
    case PriceValue::DateTo:
        break;
    }
    return column.value();
}

void StockItemWriter::write(PriceLevel level, const PriceField& f, const Value& v, bool asValue)
{
    const Variant target = field(document(level), f.column);
    // Skips the conversion by kind. A float cannot express a blank, so a value that has to go back
    // exactly as it was takes this way.
    if (asValue) {
        target.put(QStringLiteral("Value"), Variant::fromValue(v));
        return;
    }
    switch (f.value) {
    case PriceValue::Amount:
        target.put(QStringLiteral("AsFloat"), v.toDouble());
        break;
    case PriceValue::Discount:
        target.put(QStringLiteral("AsString"), v.toString());
        break;
    case PriceValue::DateFrom:
    case PriceValue::DateTo:
        target.put(QStringLiteral("Value"), Variant::fromValue(v));
        break;
    }
}

void StockItemWriter::writeNote(const std::optional<QString>& note, bool asValue)
{
    const Variant target = field(m_master, "Note");
    // Only the Value property tells a missing note from an empty one; through AsString both become
    // empty text.
    if (asValue)
        target.put(QStringLiteral("Value"), note ? Variant(*note) : Variant::null());
    else
        target.put(QStringLiteral("AsString"), note.value_or(QString()));
}

StockItemWriter::SaveResult StockItemWriter::save()
{
    // Outside the try block, so an error in posting the master passes straight on and is never
    // examined as a lost update.
    m_master.call(QStringLiteral("Post"));
    // Kept for later because reopening the document may raise an error of its own, and the caller
    // should get the first one.
    std::exception_ptr refused;
    try {
        m_bizObject.call(QStringLiteral("Save"));
        return SaveResult::Saved;
    } catch (const AppError&) {
        refused = std::current_exception();
    }
    // Refused: a lost update when the item's update counter moved since it was opened.
    // When it cannot even be opened again, the refusal is what the user needs to see.
    const Value before = m_openedCount;
    // The old counter was copied just above because open() overwrites m_openedCount.
    bool reopened = false;
    try {
        // Reopening loads the server's state, so the edits made so far are gone. After LostUpdate
        // the caller has to locate, edit and write its rows again.
        open(m_openKey);
        reopened = true;
    } catch (const AppError&) {
    }
    // Opened at counter 7 and found at 8, the item was saved by someone else and the result is
    // LostUpdate. Found at 7 again, the refusal had another cause and is raised as it came, as it
    // is when there is no counter.
    if (!reopened || before.isNull() || Value::compare(before, m_openedCount) == 0)
        std::rethrow_exception(refused);
    return SaveResult::LostUpdate;
}

} // namespace gpc
