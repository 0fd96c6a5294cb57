/*
 * Calls one shared handler with true when a BusyCursor is built and false when it is destroyed;
 * with an empty handler both do nothing.
 */
#include "platform/services/busy_cursor.h"

namespace gpc {

namespace {
BusyCursorHandler& handlerStorage()
{
    static BusyCursorHandler handler;
    return handler;
}
} // namespace

void setBusyCursorHandler(BusyCursorHandler handler)
{
    handlerStorage() = std::move(handler);
}

BusyCursor::BusyCursor()
{
    if (handlerStorage())
        handlerStorage()(true);
}

BusyCursor::~BusyCursor()
{
    if (handlerStorage())
        handlerStorage()(false);
}

} // namespace gpc
