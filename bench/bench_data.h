#pragma once

#include "platform/dataset/dataset.h"

#include <memory>

namespace gpc::bench {

// Stock items ("I000001"...) with a mark flag and tax codes, in random order.
std::unique_ptr<DataSet> makeItems(int count);
// Units of those items, `perItem` each (PCS 1, BOX 12, CTN 24), in random order.
std::unique_ptr<DataSet> makeUnits(int items, int perItem);
// A table of `rows` rows by 10 columns of mixed types, like a report's price rows.
std::unique_ptr<DataSet> makeWideTable(int rows);

} // namespace gpc::bench
