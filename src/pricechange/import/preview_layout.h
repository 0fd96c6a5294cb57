#pragma once

#include "pricechange/import/price_list.h"

namespace gpc {

// A saved preview (CSV or workbook, as "Export Preview..." writes it) holds one value per
// row: kind, code, uom, company, dtlkey, field, old, new. Imported back, each row brings
// its "new" value for its field to the unit or price row it names; the rest of the row is
// only there to read.

// Whether a header is a preview's: it has kind, code, field and new columns.
bool isPreviewLayout(const QStringList& header);

// The same rows laid out as a price list: columns code, uom, company, dtlkey and one
// column per field the file names, each row holding its one value there (and its own
// line). Note rows are left out. Raises PriceListError naming the file and the line for
// a field name no price field has.
PriceList widenPreviewLayout(const PriceList& preview, const QString& fileName);

} // namespace gpc
