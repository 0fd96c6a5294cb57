#pragma once

#include "pricechange/common/code_selection.h"
#include "server/variant.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace gpc {

// The items of Step 1 that both price-change windows choose alike: stock groups,
// categories, the creation date and the four kinds of item.
struct ItemRange {
    CodeSelection stockGroups;
    CodeSelection categories;
    // "Date Item Created": whether ticked, and its two dates (invalid when an editor is
    // empty).
    bool selectDate = false;
    QDate dateFrom;
    QDate dateTo;
    bool printStockControl = true;
    bool printNonStockControl = true;
    bool printActive = true;
    bool printInActive = true;
};

// The price lists a listing loads with the items: whether each comes, and the price tags
// that narrow it (not ticked: every tag).
struct ReportPriceLists {
    bool selling = false;
    bool purchase = false;
    CodeSelection customerTags;
    CodeSelection supplierTags;
};

// The "Stock.Item.RO" report of the server, its parameters set for the items and price
// lists, ready to be calculated.
Variant prepareStockItemReport(const Variant& comServer, const ItemRange& items, const ReportPriceLists& prices);

// A dataset of a calculated report ("cdsMain", "cdsUOM", ...) as its binary data packet:
// the same rows and columns as its XML text, without writing and reading the XML of some
// hundred thousand rows.
QByteArray reportDataSetPacket(const Variant& report, const QString& name);

} // namespace gpc
