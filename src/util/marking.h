#pragma once

#include <QString>
#include <vector>

namespace gpc {

class DataSource;

// What the marking routines need of a grid view: its highlighted rows and focused row,
// and a way to stop its painting while rows change.
class HighlightedRowsView {
public:
    virtual ~HighlightedRowsView();
    // Record numbers of the highlighted rows, in the view's order.
    virtual std::vector<int> highlightedRecNos() const = 0;
    // Index of the focused row in the view (0 for the first), -1 when none.
    virtual int focusedRowIndex() const = 0;
    virtual void beginUpdate() = 0;
    virtual void endUpdate() = 0;
};

// Sets the mark flag CHECKED of every row the dataset lets through to value ("T" or "F").
// Does nothing when the dataset is closed. The cursor, the notifications and the busy
// cursor are restored in every case, also when the dataset raises an error.
void MarkAllRows(const QString& value, DataSource* dataSource);

// Sets CHECKED on each highlighted row of the view; then, back on the row that was
// current, also on that row when the view's focused index is its record number minus one.
void MarkHighlightedRows(const QString& value, DataSource* dataSource, HighlightedRowsView& view);

} // namespace gpc
