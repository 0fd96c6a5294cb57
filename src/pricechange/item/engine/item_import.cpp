/*
 * Matches the rows of a price list against the items listed in the workspace, then hands the
 * values found to the engine and marks the items they belong to. Matching first copies the listing
 * into hash tables in a single walk, then resolves file cells against those copies, so it needs a
 * finished listing and leaves values and marks as they were. A key leads to an item and unit,
 * these lead to a target row, and a collector gathers the report and the values. Applying is a
 * separate step, so a caller can look at a match before anything in the engine changes.
 */
#include "pricechange/item/engine/item_import.h"

#include "platform/scope_exit.h"
#include "pricechange/common/margin_guard.h"
#include "pricechange/item/engine/item_engine.h"

#include <QHash>

namespace gpc {

namespace {

// One listed row a value can go to: a unit, or a customer or supplier price row.
struct Target {
    PriceLevel level = PriceLevel::Unit;
    // MarginFlags::unitRowKey for a unit, the DTLKEY text for a price row; this is the key an
    // imported value is filed under.
    QString rowKey;
    QString unit;
    double rate = 0; // units only
    QString company;
    // Indexed by field id; slots of fields belonging to other levels stay default values.
    std::array<Value, kPriceFieldCount> listed; // the listed value of each field of its level
};

struct ListedItem {
    std::vector<Target> units;
    std::vector<Target> prices; // customer and supplier rows
};

// Copies the row the dataset currently stands on, so the caller positions it first. Prices come
// from the originalName() columns, which keep the listed value apart from one a change run
// computed.
Target readTarget(DataSet& rows, PriceLevel level, const QString& rowKey)
{
    Target t;
    t.level = level;
    t.rowKey = rowKey;
    t.unit = rows.fieldByName(QStringLiteral("UOM"))->asString();
    if (level == PriceLevel::Unit)
        t.rate = rows.fieldByName(QStringLiteral("RATE"))->asFloat();
    else
        t.company = rows.fieldByName(QStringLiteral("COMPANY"))->asString();
    for (const PriceField* f : priceFieldsOf(level))
        t.listed[std::size_t(f->id)] = rows.fieldByName(f->originalName())->value();
    return t;
}

} // namespace

// Throws PriceListError before reading anything when the listing lacks what the key kind needs.
// After that, a row that cannot be placed becomes a report status, not an exception, so one bad
// row does not stop the others.
ItemImportMatch matchItemPriceList(ItemPriceEngine& engine, const PriceList& list, const PriceListMapping& mapping,
                                   const QString& fileName)
{
    DataSet& main = engine.MainDataSet;
    if (!main.active())
        throw PriceListError(QStringLiteral("%1: list the items first").arg(fileName));
    if (mapping.keyKind == ImportKey::Barcode &&
        (!engine.cdsUOM.active() || !engine.cdsUOM.findField(QStringLiteral("BARCODE"))))
        throw PriceListError(QStringLiteral("%1: the listed items carry no barcode").arg(fileName));
    if (mapping.keyKind == ImportKey::SupplierCode &&
        (!engine.cdsSupplierPrice.active() || !engine.cdsSupplierPrice.findField(QStringLiteral("SUPPLIERITEMCODE"))))
        throw PriceListError(
            QStringLiteral("%1: matching by the supplier's item code needs the supplier price rows: list them too")
                .arg(fileName));

    // The listing as the matching needs it, read once without moving the grids.
    QHash<QString, ListedItem> items;
    // Both maps keep a list per key so that duplicates show up as ambiguous instead of one
    // overwriting another. They hold indexes, not pointers, because the vectors still grow during
    // the walk.
    QHash<QString, std::vector<std::pair<QString, int>>> barcodes;      // barcode -> (item, unit index)
    QHash<QString, std::vector<std::pair<QString, int>>> supplierCodes; // its code -> (item, price row index)
    engine.walkWorkspace([&] {
        Field* code = main.fieldByName(QStringLiteral("CODE"));
        for (main.first(); !main.eof(); main.next()) {
            // Creates the entry even for an item without units or price rows, so its code is still
            // found later. The reference holds for this pass because nothing else is inserted into
            // items meanwhile.
            ListedItem& item = items[code->asString()];
            DataSet& units = engine.cdsUOM;
            if (units.active()) {
                Field* barcode = units.findField(QStringLiteral("BARCODE"));
                for (units.first(); !units.eof(); units.next()) {
                    const QString key =
                        MarginFlags::unitRowKey(code->asString(), units.fieldByName(QStringLiteral("UOM"))->asString(),
                                                units.fieldByName(QStringLiteral("RATE"))->asString());
                    item.units.push_back(readTarget(units, PriceLevel::Unit, key));
                    if (barcode && !barcode->asString().isEmpty())
                        barcodes[barcode->asString()].emplace_back(code->asString(), int(item.units.size()) - 1);
                }
            }
            // Customer rows go into prices before supplier rows, and the stored index counts both:
            // with two customer rows, the first supplier row gets index 2.
            for (auto [rows, level] : {std::pair{&engine.cdsCustomerPrice, PriceLevel::Customer},
                                       std::pair{&engine.cdsSupplierPrice, PriceLevel::Supplier}}) {
                if (!rows->active())
                    continue;
                Field* supplierCode =
                    level == PriceLevel::Supplier ? rows->findField(QStringLiteral("SUPPLIERITEMCODE")) : nullptr;
                for (rows->first(); !rows->eof(); rows->next()) {
                    item.prices.push_back(
                        readTarget(*rows, level, rows->fieldByName(QStringLiteral("DTLKEY"))->asString()));
                    if (supplierCode && !supplierCode->asString().isEmpty())
                        supplierCodes[supplierCode->asString()].emplace_back(code->asString(),
                                                                             int(item.prices.size()) - 1);
                }
            }
        }
    });
    ImportCollector collected;
    QSet<QString> named; // items the file names
    for (const PriceListRow& row : list.rows) {
        const QString key = row.cell(mapping.key).trimmed();
        const QString unitName = row.cell(mapping.unit).trimmed();
        const QString company = mapping.company >= 0 ? row.cell(mapping.company).trimmed() : mapping.fixedCompany;
        const QString rowKey = row.cell(mapping.rowKey).trimmed();
        // One file row yields a separate report row per filled field, and the key is resolved anew
        // for each, so one field may match while another in the same row does not.
        for (const auto& [field, column] : mapping.fields) {
            if (row.cell(column).trimmed().isEmpty())
                continue; // an empty cell changes nothing
            ImportReportRow out;
            out.key = key;
            out.unit = unitName;
            out.company = field->level == PriceLevel::Unit ? QString() : company;
            ImportStatus status = ImportStatus::Matched;
            const std::optional<Value> value = collected.read(row, column, *field, status, out);

            // The item and unit of the key.
            QString itemCode;
            // These point into the vectors of items. They stay valid because items gains no
            // entries once the walk is over; the lookups with [] below use codes already in it.
            const Target* unit = nullptr;
            const Target* keyRow = nullptr; // the supplier row a supplier's item code names
            if (mapping.keyKind == ImportKey::SupplierCode) {
                std::vector<const Target*> fits;
                QString fitItem;
                for (const auto& [item, index] : supplierCodes.value(key)) {
                    const Target& p = items[item].prices[std::size_t(index)];
                    if (company.isEmpty() || p.company == company) {
                        fits.push_back(&p);
                        fitItem = item;
                    }
                }
                // A code shared by suppliers A and B gives two fits when the file names no
                // company, hence ambiguous; with company A it gives one.
                if (fits.size() > 1) {
                    status = ImportStatus::Ambiguous;
                } else if (fits.size() == 1) {
                    keyRow = fits.front();
                    itemCode = fitItem;
                    // The unit comes from the supplier row found, not from the file's unit column.
                    // It is what lets unit and customer fields be placed from a supplier's code.
                    for (const Target& u : items[itemCode].units)
                        if (u.unit == keyRow->unit)
                            unit = &u;
                }
            } else if (mapping.keyKind == ImportKey::Code) {
                const auto it = items.constFind(key);
                if (it != items.constEnd()) {
                    itemCode = key;
                    std::vector<const Target*> fits;
                    // Without a unit name the unit with rate 1 is meant: given PCS at rate 1 and
                    // BOX at rate 12, a blank cell picks PCS and "BOX" picks BOX. If nothing fits,
                    // unit stays null and the value gets no target.
                    for (const Target& u : it->units)
                        if (unitName.isEmpty() ? u.rate == 1 : u.unit == unitName)
                            fits.push_back(&u);
                    if (fits.size() == 1)
                        unit = fits.front();
                    else if (fits.size() > 1)
                        status = ImportStatus::Ambiguous;
                }
            } else {
                // A barcode settles item and unit together, so the file's unit name plays no part
                // in the match.
                const auto hits = barcodes.value(key);
                if (hits.size() > 1) {
                    status = ImportStatus::Ambiguous;
                } else if (hits.size() == 1) {
                    itemCode = hits.front().first;
                    unit = &items[itemCode].units[std::size_t(hits.front().second)];
                }
            }
            // The row of the field.
            const Target* target = nullptr;
            // The supplier row the key named is taken directly; searching again by unit and
            // company could find several rows.
            if (keyRow && field->level == keyRow->level) {
                target = keyRow;
            } else if (unit && field->level == PriceLevel::Unit) {
                target = unit;
            } else if (unit) {
                // Company and row key narrow the search only when given. Two rows for the same
                // unit and company stay ambiguous until a row key picks one.
                std::vector<const Target*> fits;
                for (const Target& p : items[itemCode].prices)
                    if (p.level == field->level && p.unit == unit->unit &&
                        (company.isEmpty() || p.company == company) && (rowKey.isEmpty() || p.rowKey == rowKey))
                        fits.push_back(&p);
                // Ambiguity replaces only Matched here, so a status set earlier is kept.
                if (fits.size() == 1)
                    target = fits.front();
                else if (fits.size() > 1 && status == ImportStatus::Matched)
                    status = ImportStatus::Ambiguous;
            }
            // The report shows the unit actually resolved, which matters when the file left it
            // blank or gave a barcode.
            if (unit)
                out.unit = unit->unit;
            // An item is named by a value that can go to it; a row the program could not
            // read names nothing.
            if (collected.add(std::move(out), status, *field, value, target ? target->level : field->level,
                              target ? target->rowKey : QString(),
                              target ? &target->listed[std::size_t(field->id)] : nullptr))
                named.insert(itemCode);
        }
    }
    return {std::move(collected.report), std::move(collected.values), std::move(named)};
}

// Takes the match by value because its values are moved into the engine, replacing those of an
// earlier import.
void applyItemImport(ItemPriceEngine& engine, ItemImportMatch match)
{
    engine.setImportedValues(std::move(match.values));
    // Exactly the items the file names go on to the change run and the posting.
    DataSet& main = engine.MainDataSet;
    Field* code = main.fieldByName(QStringLiteral("CODE"));
    Field* checked = main.fieldByName(QStringLiteral("Checked"));
    engine.walkWorkspace([&] {
        // Marks are rewritten for the whole listing: an item the file does not name loses its mark
        // even if the user had set it, and a match naming no items unmarks everything.
        for (main.first(); !main.eof(); main.next()) {
            main.edit();
            checked->setAsString(match.named.contains(code->asString()) ? QStringLiteral("T") : QStringLiteral("F"));
            main.post();
        }
    });
}

ImportReport importItemPriceList(ItemPriceEngine& engine, const PriceList& list, const PriceListMapping& mapping,
                                 const QString& fileName)
{
    ItemImportMatch match = matchItemPriceList(engine, list, mapping, fileName);
    // Copied before the match is moved away. If matching throws, the engine's imported values and
    // marks have not been touched yet.
    ImportReport report = match.report;
    applyItemImport(engine, std::move(match));
    return report;
}

} // namespace gpc
