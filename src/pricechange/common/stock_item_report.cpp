/*
 * Prepares the server's stock item report from the choices of Step 1 and fetches datasets out of
 * it. prepareStockItemReport only sets parameters; the caller has to calculate the report before
 * reportDataSetPacket can read its rows.
 */
#include "pricechange/common/stock_item_report.h"

#include "platform/dataset/datapacket.h"
#include "platform/dataset/dataset.h"
#include "platform/dates/serial_date.h"
#include "util/filtered_data.h"

namespace gpc {

Variant prepareStockItemReport(const Variant& comServer, const ItemRange& s, const ReportPriceLists& prices)
{
    // Stays inactive unless categories are ticked, and the parameter below is then sent as empty
    // text.
    DataSet categories;
    if (s.categories.ticked) {
        const QString sql = QStringLiteral("SELECT CATEGORY, CODE FROM ST_ITEM_CATEGORY WHERE CATEGORY IN (") +
                            GetFilteredData(selectionText(s.categories)) + QStringLiteral(") ");
        // The category rows come from a query of their own, because the report takes them as the
        // XML text of a dataset and not as a list of codes.
        loadFromPacket(categories,
                       comServer.get(QStringLiteral("DBManager")).call(QStringLiteral("Execute"), {sql}).toBytes());
    }
    const Variant report =
        comServer.get(QStringLiteral("RptObjects")).call(QStringLiteral("Find"), {QStringLiteral("Stock.Item.RO")});
    const Variant params = report.get(QStringLiteral("Params"));
    auto param = [&](const char* name) { return params.call(QStringLiteral("Find"), {QString::fromLatin1(name)}); };
    auto setBool = [&](const char* name, bool v) { param(name).put(QStringLiteral("AsBoolean"), v); };
    auto setBlob = [&](const char* name, const QString& v) { param(name).put(QStringLiteral("AsBlob"), v); };
    auto setDate = [&](const char* name, double v) { param(name).put(QStringLiteral("AsDate"), Variant::fromDate(v)); };

    // Items are not chosen by code here; the groups, categories, dates and item kinds below do the
    // narrowing.
    setBool("AllItem", true);
    // The "All" parameters are the reverse of the tick: an unticked selection means every group or
    // tag, whatever its list holds.
    setBool("AllStockGroup", !s.stockGroups.ticked);
    setBool("AllCustomerPriceTag", !prices.customerTags.ticked);
    setBool("AllSupplierPriceTag", !prices.supplierTags.ticked);
    setBlob("CustomerPriceTagData", selectionText(prices.customerTags));
    setBlob("SupplierPriceTagData", selectionText(prices.supplierTags));
    // Both dates are sent even when the date choice is off; SelectDate below tells the report
    // whether they count.
    setDate("DateFrom", dateToSerial(s.dateFrom));
    setDate("DateTo", dateToSerial(s.dateTo));
    setBool("HasAltStockItem", false);
    setBool("HasBarcode", false);
    setBool("HasBOM", false);
    setBool("HasCategory", false);
    setBool("HasCustomerItem", false);
    setBool("HasOpeningBalance", false);
    setBool("HasPurchasePrice", prices.purchase);
    setBool("HasSellingPrice", prices.selling);
    setBool("HasSupplierItem", false);
    setBlob("ItemCategoryData", categories.active() ? saveToXmlText(categories) : QString());
    setBool("PrintActive", s.printActive);
    setBool("PrintInActive", s.printInActive);
    setBool("PrintNonStockControl", s.printNonStockControl);
    setBool("PrintStockControl", s.printStockControl);
    setBool("SelectCategory", s.categories.ticked);
    setBool("SelectDate", s.selectDate);
    setBlob("StockGroupData", selectionText(s.stockGroups));
    return report;
}

QByteArray reportDataSetPacket(const Variant& report, const QString& name)
{
    return report.get(QStringLiteral("DataSets"))
        .call(QStringLiteral("Find"), {name})
        .get(QStringLiteral("Data"))
        .toBytes();
}

} // namespace gpc
