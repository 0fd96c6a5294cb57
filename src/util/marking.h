#pragma once

#include "platform/services/highlighted_rows_view.h"

#include <QString>
#include <vector>

namespace gpc {

class DataSource;

// Sets the mark flag CHECKED of every row the dataset lets through to value ("T" or "F").
// Does nothing when the dataset is closed. The cursor, the notifications and the busy
// cursor are restored in every case, also when the dataset raises an error.
void MarkAllRows(const QString& value, DataSource* dataSource);

// Sets CHECKED on each highlighted row of the view; then, back on the row that was
// current, also on that row when the view's focused index is its record number minus one.
void MarkHighlightedRows(const QString& value, DataSource* dataSource, HighlightedRowsView& view);

} // namespace gpc
