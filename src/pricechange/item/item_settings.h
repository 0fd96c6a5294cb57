#pragma once

#include "platform/dates/serial_date.h"
#include "pricecalc/price_rules.h"
#include "pricechange/common/margin_guard.h"
#include "pricechange/common/price_fields.h"

#include <QDate>
#include <QString>

namespace gpc {

// The longest discount text the server keeps in a price row.
inline constexpr int kDiscountWidth = 20;

// Step 1 of the by-item window at the moment "Get Stock Items List" is pressed.
struct ItemSelection {
    // Record selectors: whether ticked, and their Selection text (one code a line,
    // empty when nothing applies) or, for the tax selector, the XML selection packet.
    bool stockGroupTicked = false;
    QString stockGroupText;
    bool categoryTicked = false;
    QString categoryText;
    bool customerPriceTagTicked = false;
    QString customerPriceTagText;
    bool supplierPriceTagTicked = false;
    QString supplierPriceTagText;
    bool taxTicked = false;
    QString taxPacket;

    // "Date Item Created": whether ticked, and the two editors as serial dates
    // (NullDateSerial when an editor is empty).
    bool selectDate = false;
    double dateFrom = NullDateSerial;
    double dateTo = NullDateSerial;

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
