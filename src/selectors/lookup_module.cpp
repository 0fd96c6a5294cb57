/*
 * Fills six lookup tables from the accounting server and ties them to the drop-down views. GetData
 * runs one query per table through an OLE application object and loads each result packet into the
 * existing table. dmSQL hands the addresses of the module's data sources to the view repository
 * once, so a later GetData needs no new binding.
 */
#include "selectors/lookup_module.h"

#include "platform/dataset/datapacket.h"
#include "selectors/lookup_view_repository.h"
#include "server/ole.h"

namespace gpc {

TdmSQL::TdmSQL() = default;

void TdmSQL::GetData()
{
    m_bizApp = CreateOleObject(QStringLiteral("Corlex.BizApp"));
    const Variant db = m_bizApp.get(QStringLiteral("DBManager"));
    const struct {
        DataSet* dataSet;
        const char* sql;
    } lists[] = {
        {&cdsStockGroup, "SELECT Code, Description FROM ST_GROUP WHERE IsActive ='T' ORDER BY Code"},
        {&cdsCategory, "SELECT Code, Description FROM ST_Category ORDER BY Code"},
        {&cdsPriceTag, "SELECT Code, Description FROM ST_PriceTag ORDER BY Code"},
        {&cdsCustomer,
         "SELECT Code, CompanyName,CurrencyCode FROM AR_Customer WHERE Status NOT IN ('I', 'S') ORDER BY Code"},
        {&cdsSupplier,
         "SELECT Code, CompanyName,CurrencyCode FROM AP_Supplier WHERE Status NOT IN ('I', 'S') ORDER BY Code"},
        {&cdsTax, "SELECT Code, Description FROM TAX WHERE IsActive=1 ORDER BY Code"},
    };
    for (const auto& list : lists) {
        const Variant packet = db.call(QStringLiteral("Execute"), {QString::fromLatin1(list.sql)});
        loadFromPacket(*list.dataSet, packet.toBytes());
    }
}

TdmSQL& dmSQL()
{
    // The module is built before the binding below takes its addresses. Both are function-local
    // statics, so this happens on the first call only and the addresses hold until the program
    // ends.
    static TdmSQL module;
    // The selectors' drop-down views show these lists.
    static const bool bound = [] {
        LookupViewRepository().setDataSources({&module.dsStockGroup, &module.dsCategory, &module.dsPriceTag,
                                               &module.dsCustomer, &module.dsSupplier, &module.dsTax});
        return true;
    }();
    Q_UNUSED(bound);
    return module;
}

} // namespace gpc
