#pragma once

#include "pricechange/common/preview_rows.h"
#include "pricechange/item/engine/item_engine.h"

#include <functional>

namespace gpc {

// The rows `corlex-price items` prints and "Export Preview..." saves: one per changed
// value of the workspace (one per listed value with listingOnly), in item order, then
// units, customer and supplier rows; with notes, a note row for every marked item; with
// flags, each value's margin-guard flag. Each row is handed to `sink` as it is made;
// the workspace is left as it was.
void forEachItemPreviewRow(ItemPriceEngine& engine, bool listingOnly, bool notes, bool flags,
                           const std::function<void(const PreviewRow&)>& sink);

} // namespace gpc
