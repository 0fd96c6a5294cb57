#pragma once

#include "server/dispatch.h"

#include <memory>

namespace gpc::refserver {

class CompanyDatabase;
class StockItemDocument;

// The business object "ST_ITEM": one stock item document at a time.
//   FindKeyByRef("Code", code)  the item's DocKey, or Null when there is no such item
//   Params.Find("DocKey")       the key Open loads: Value / AsString / AsInteger
//   Open, Edit, Save, Cancel, Close
//   DataSets.Find(name)         "MainDataSet", "cdsUOM", "cdsCustomerPrice",
//                               "cdsSupplierPrice": the same objects for the life of
//                               this business object, always showing the open document
//   State                       "Closed", "Browse" or "Edit"
// Calls out of order (Edit before Open, Save without Edit, ...) raise AutomationError, and
// so does Edit in a company open for reading only (its file or folder cannot be written).
class StockItemBizObject : public AutomationObject {
public:
    explicit StockItemBizObject(std::shared_ptr<CompanyDatabase> database);
    ~StockItemBizObject() override;

private:
    qint64 docKeyParam() const;

    std::shared_ptr<CompanyDatabase> m_database;
    std::shared_ptr<StockItemDocument> m_document;
    std::shared_ptr<Variant> m_docKey;
    DispatchPtr m_params;
    DispatchPtr m_dataSets;
};

} // namespace gpc::refserver
