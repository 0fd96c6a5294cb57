#pragma once

#include "pricechange/common/imported_values.h"
#include "pricechange/import/import_report.h"
#include "pricechange/import/price_list_mapping.h"

#include <QSet>

namespace gpc {

class ItemPriceEngine;

// "Import Price List..." on a by-item listing: matches each row of the price list to a
// listed item (by its code, a unit's barcode, or a supplier's own code of the item in one
// of its supplier price rows, with the company column where two suppliers use one code),
// its unit (the named one, else the
// item's base unit, the one of rate 1) and, for a customer or supplier price, its price
// row (the row of that unit and company); hands the engine every value that differs from
// the listed one (see ImportedValues) and marks exactly the items the file names. A later
// row for the same value wins; the earlier ones are reported as duplicates. Returns the
// match report. Raises PriceListError when the listing lacks what the key needs.
ImportReport importItemPriceList(ItemPriceEngine& engine, const PriceList& list, const PriceListMapping& mapping,
                                 const QString& fileName);

// The same in two steps, so that the report can be shown before anything changes: the
// matching, which changes nothing, and handing its values to the engine with the marks.
struct ItemImportMatch {
    ImportReport report;
    ImportedValues values;
    QSet<QString> named; // the items the file names
};
ItemImportMatch matchItemPriceList(ItemPriceEngine& engine, const PriceList& list, const PriceListMapping& mapping,
                                   const QString& fileName);
void applyItemImport(ItemPriceEngine& engine, ItemImportMatch match);

} // namespace gpc
