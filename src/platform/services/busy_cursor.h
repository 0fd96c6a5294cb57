#pragma once

#include <functional>

namespace gpc {

// The hourglass shown while rows are marked or long operations run. Without a window
// system nothing is shown; the widget layer installs a handler (and tests a recorder).
using BusyCursorHandler = std::function<void(bool busy)>;
void setBusyCursorHandler(BusyCursorHandler handler);

// Shows the busy cursor for its lifetime; the default cursor returns in every case.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace gpc
