#pragma once

#include "pricechange/common/price_fields.h"
#include "pricechange/import/price_list.h"

#include <optional>
#include <utility>
#include <vector>

namespace gpc {

// What a price list's key column holds.
enum class ImportKey { Code, Barcode, SupplierCode };

// Which column of a price list holds what (columns counted from 0; -1: none).
struct PriceListMapping {
    ImportKey keyKind = ImportKey::Code;
    int key = -1;
    int unit = -1;        // the unit's name; none: the item's base unit
    int company = -1;     // the company of a customer or supplier price
    QString fixedCompany; // the company for every row, where no column names it
    int rowKey = -1;      // the price row's own key (dtlkey), as a saved preview has it
    std::vector<std::pair<const PriceField*, int>> fields;
};

// Maps a header: first what `mapText` says ("COLUMN=FIELD,...": COLUMN a header text,
// letter case aside, or a column number from 1; FIELD a field's command-line name, or
// code, barcode, supplier-code, unit, company, row-key, or - for a column not imported), then every other column whose
// header names a field (its command-line name, caption or grid caption) or a key, unit or company column. `key` chooses
// the key's kind where the header offers several. Raises PriceListError (naming `fileName`) for a map text that names
// no column or no field, or a header left without a key column or without a field.
PriceListMapping mapPriceListColumns(const QStringList& header, const QString& mapText, std::optional<ImportKey> key,
                                     const QString& fileName);
// The same without the last check: the key or the fields may be missing (-1, empty).
PriceListMapping guessPriceListColumns(const QStringList& header, const QString& mapText, std::optional<ImportKey> key,
                                       const QString& fileName);

// "code", "barcode", "supplier-code".
QString importKeyName(ImportKey key);
std::optional<ImportKey> importKeyByName(const QString& name);

} // namespace gpc
