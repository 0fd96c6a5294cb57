#pragma once

#include "pricechange/import/price_list.h"

namespace gpc {

// A sheet of an Office Open XML workbook (.xlsx) or an OpenDocument spreadsheet (.ods) as
// a price list: its first non-empty row is the header. `sheet` names the sheet (empty:
// the first). A cell shows as its text; a number as short as it is exact, with a point; a
// number formatted as a percent as its percent ("10%"); a date as YYYY-MM-DD; a formula
// as its last result. Raises PriceListError naming the file for a file that is no such
// spreadsheet, is damaged, has no such sheet or no rows, or a part that expands past
// 256 MB.
PriceList readPriceListXlsx(const QString& path, const QString& sheet = QString());
// The names of a workbook's or spreadsheet's sheets in their order; none for a CSV file.
// Raises PriceListError as the readers do.
QStringList priceListSheets(const QString& path);
PriceList readPriceListOds(const QString& path, const QString& sheet = QString());

} // namespace gpc
