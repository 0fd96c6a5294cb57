#pragma once

#include "pricecalc/price_rules.h"
#include "pricechange/common/margin_guard.h"
#include "pricechange/common/price_fields.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace gpc {

// The longest discount text the server keeps in a price row.
inline constexpr int kDiscountWidth = 20;

// A record selector of Step 1: whether ticked, and the codes it selects (none when it
// selects every record).
struct CodeSelection {
    bool ticked = false;
    QStringList codes;
};

// Step 1 of the by-item window at the moment "Get Stock Items List" is pressed.
struct ItemSelection {
    // The record selectors.
    CodeSelection stockGroups;
    CodeSelection categories;
    CodeSelection customerPriceTags;
    CodeSelection supplierPriceTags;
    CodeSelection taxes;

    // "Date Item Created": whether ticked, and its two dates (invalid when an editor is
    // empty).
    bool selectDate = false;
    QDate dateFrom;
    QDate dateTo;

    bool printStockControl = true;
    bool printNonStockControl = true;
    bool printActive = true;
    bool printInActive = true;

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
