#pragma once

#include "pricechange/common/imported_values.h"
#include "pricechange/import/import_report.h"
#include "pricechange/import/price_list_mapping.h"

#include <QSet>

namespace gpc {

class CompanyPriceEngine;

// A price list on a by-company listing: each row names an item (by its code), a company
// (its column, else the mapping's company for every row) and, where that company has
// rows of several units of the item, the unit; its values (the listed type's price,
// discount and dates) go to that price row. The report and the values are made first
// (nothing changes); applying them hands the values to the engine and marks exactly the
// rows the file names.
struct CompanyImportMatch {
    ImportReport report;
    ImportedValues values;
    QSet<QString> named; // the DTLKEYs of the rows the file names
};
CompanyImportMatch matchCompanyPriceList(CompanyPriceEngine& engine, const PriceList& list,
                                         const PriceListMapping& mapping, const QString& fileName);
void applyCompanyImport(CompanyPriceEngine& engine, CompanyImportMatch match);
// Both at once; returns the report.
ImportReport importCompanyPriceList(CompanyPriceEngine& engine, const PriceList& list, const PriceListMapping& mapping,
                                    const QString& fileName);

} // namespace gpc
