#pragma once

#include "platform/apperror.h"
#include "pricecalc/rules/price_rules.h"
#include "pricechange/common/margin_guard.h"
#include "pricechange/common/price_fields.h"

#include <QDate>
#include <QString>
#include <optional>

namespace gpc {

// A change run or a posting cannot go on with what it was given: nothing has changed yet
// when it says so before the first row, and the rows before the failing one keep their
// values otherwise.
class ChangeRunError : public AppError {
public:
    using AppError::AppError;
};

// Steps 2 and 3 of a price-change window at the moment "Change" or "Post To A/c" is
// pressed: what both windows' settings share.
struct ChangeSettings {
    PriceCalcSettings calc; // GetNewPrice

    QString disc;   // cxDisc
    QDate dateFrom; // edDateFrom (invalid: empty)
    QDate dateTo;   // edDateTo

    // The Step 3 boxes ticked.
    PriceFieldSet fields;
    bool ticked(PriceFieldId id) const { return fields.test(id); }

    bool baseRefCost = false;
    bool updateBy = false; // "Update Only with"
    QString upType;        // "UOM", "RATE" or nothing chosen
    QString upValue;
    bool updateNote = false; // "Record Change History"
    // "Keep a margin of at least [ ] % over Ref. Cost": none when the box is not ticked.
    std::optional<MarginRule> minMargin;

    // Raises ChangeRunError for what a run must not write: a discount longer than a price
    // row keeps (when it writes discounts), or a validity that ends before it starts (when
    // it writes both dates of one price list).
    void checkWrites(bool writesDiscount, bool writesBothDates) const;
};

} // namespace gpc
