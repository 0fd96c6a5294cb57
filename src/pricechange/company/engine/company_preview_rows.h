#pragma once

#include "pricechange/common/preview_rows.h"
#include "pricechange/company/engine/company_engine.h"

#include <functional>

namespace gpc {

// The rows `corlex-price companies` prints and the by-company "Export Preview..." saves:
// company by company, each company's price rows in item order, one per changed value (one
// per listed value with listingOnly), kind cust or supp after the listed type, `rate` the
// rate of the row's unit in its item; with flags, each value's margin-guard flag. The
// workspace is left as it was.
void forEachCompanyPreviewRow(CompanyPriceEngine& engine, bool listingOnly, bool flags,
                              const std::function<void(const PreviewRow&)>& sink);

} // namespace gpc
