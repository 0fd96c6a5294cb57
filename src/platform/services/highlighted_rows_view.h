#pragma once

#include <vector>

namespace gpc {

// What the marking routines need of a grid view: its highlighted rows and focused row,
// and a way to stop its painting while rows change.
class HighlightedRowsView {
public:
    virtual ~HighlightedRowsView() = default;
    // Record numbers of the highlighted rows, in the view's order.
    virtual std::vector<int> highlightedRecNos() const = 0;
    // Index of the focused row in the view (0 for the first), -1 when none.
    virtual int focusedRowIndex() const = 0;
    virtual void beginUpdate() = 0;
    virtual void endUpdate() = 0;
};

} // namespace gpc
