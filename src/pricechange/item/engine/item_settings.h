#pragma once

#include "pricechange/common/change_settings.h"
#include "pricechange/common/code_selection.h"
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
struct ItemChangeSettings : ChangeSettings {
    // "Reference Price" alone at first.
    ItemChangeSettings() { fields = PriceFieldSet{PriceFieldId::RefPrice}; }

    bool hasSellingPrice = false; // the Step 1 box "Customer Price"
};

} // namespace gpc
