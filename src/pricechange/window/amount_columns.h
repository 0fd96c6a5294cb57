#pragma once

#include "platform/widgets/grid_view.h"

#include <QString>

namespace gpc {

// Number columns of a price grid show their amounts with two or more decimals; a change
// column keeps its percentage.
void showAmounts(GridView* grid);

// A read-only "Change" column for a price column: the percentage from its listed value
// (`originalField`) to its value (`field`), named after the field, wide enough for
// "+000.00%".
GridView::Column changePercentColumn(const QWidget* grid, const QString& field, const QString& originalField,
                                     bool visible = true);

} // namespace gpc
