#pragma once

#include "pricecalc/price_rules.h"
#include "pricechange/common/code_selection.h"
#include "pricechange/common/margin_guard.h"
#include "pricechange/common/price_fields.h"
#include "pricechange/common/stock_item_report.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace gpc {

// Step 1 of the by-item window at the moment "Get Stock Items List" is pressed.
struct ItemSelection : ItemRange {
    // The record selectors beside the item range's.
    CodeSelection customerPriceTags;
    CodeSelection supplierPriceTags;
    CodeSelection taxes;

    bool hasSellingPrice = false;  // "Customer Price"
    bool hasPurchasePrice = false; // "Supplier Price"
};

// Steps 2 and 3 of the by-item window at the moment "Change" or "Post To A/c" is pressed.
struct ItemChangeSettings {
    PriceCalcSettings calc; // GetNewPrice

    QString disc;   // cxDisc
    QDate dateFrom; // edDateFrom (invalid: empty)
    QDate dateTo;   // edDateTo

    // The Step 3 boxes ticked: "Reference Price" alone at first.
    PriceFieldSet fields{PriceFieldId::RefPrice};
    bool ticked(PriceFieldId id) const { return fields.test(id); }

    bool baseRefCost = false;
    bool updateBy = false; // "Update Only with"
    QString upType;        // "UOM", "RATE" or nothing chosen
    QString upValue;
    bool updateNote = false; // "Record Change History"
    // "Keep a margin of at least [ ] % over Ref. Cost": none when the box is not ticked.
    std::optional<MarginRule> minMargin;

    bool hasSellingPrice = false; // the Step 1 box "Customer Price"
};

} // namespace gpc
