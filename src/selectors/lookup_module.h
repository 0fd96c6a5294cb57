#pragma once

#include "platform/dataset/dataset.h"
#include "server/variant.h"

namespace gpc {

// The six code lists the selection controls offer, read from the accounting server by
// plain SQL. Created once at start-up, empty until the first GetData; every price-change
// window reloads them when it opens, and every open window sees the reload.
class TdmSQL {
public:
    TdmSQL();
    TdmSQL(const TdmSQL&) = delete;
    TdmSQL& operator=(const TdmSQL&) = delete;

    // Reloads all six lists through a new application object. The first failing step
    // raises; the lists loaded before it hold the new data, the later ones the old.
    void GetData();

    DataSet cdsStockGroup;
    DataSet cdsCategory;
    DataSet cdsPriceTag;
    DataSet cdsCustomer;
    DataSet cdsSupplier;
    DataSet cdsTax;
    DataSource dsStockGroup{&cdsStockGroup};
    DataSource dsCategory{&cdsCategory};
    DataSource dsPriceTag{&cdsPriceTag};
    DataSource dsCustomer{&cdsCustomer};
    DataSource dsSupplier{&cdsSupplier};
    DataSource dsTax{&cdsTax};

private:
    Variant m_bizApp;
};

// The program's one lookup module (created by the start-up, or on first use).
TdmSQL& dmSQL();

} // namespace gpc
