#pragma once

#include "platform/dataset/decimal.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace gpc::refserver {

// The records a company database is made of, as the writer takes them. Money,
// quantities and rates are exact decimals (8 places are kept).

struct ProfileRecord {
    QString companyName = QStringLiteral("Demo Company Sdn Bhd");
    QString remark;
    QString registerNo;
    QString address1;
    QString address2;
    QString city;
    QString country;
    QString phone;
    QString baseCurrency = QStringLiteral("MYR");
    QDate financialYearStart;
};

struct UserRecord {
    QString code = QStringLiteral("ADMIN");
    QString name = QStringLiteral("Administrator");
    bool active = true;
};

struct GroupRecord {
    QString code;
    QString description;
    bool active = true;
};

// Stock categories and price tags.
struct CodeRecord {
    QString code;
    QString description;
};

struct TaxRecord {
    QString code;
    QString description;
    Decimal rate;
    bool active = true;
};

// Customers and suppliers. Status: 'A' active, 'I' inactive, 'S' suspended.
struct CompanyRecord {
    QString code;
    QString companyName;
    QString currencyCode = QStringLiteral("MYR");
    QChar status = QLatin1Char('A');
};

struct UnitRecord {
    QString uom;
    Decimal rate = Decimal(1, 0);
    Decimal refCost;
    Decimal refPrice;
    Decimal minCost;
    Decimal maxCost;
    Decimal minPrice;
    Decimal maxPrice;
    QString barcode; // empty: none; not unique (a shop may give a barcode to another item)
};

// A price-list row: by price tag (priceTag set) or by company (company set, a customer
// for selling prices, a supplier for purchase prices).
struct PriceRecord {
    qint64 dtlKey = 0; // 0: the next free key
    int seq = 0;       // 0: its position in the item's list, from 1
    QString priceTag;
    QString company;
    QString uom;
    Decimal qty;
    Decimal stockValue;
    QString discount;
    QDate dateFrom;
    QDate dateTo;
    QString note;
    QString supplierItemCode; // a supplier row's code of the item in the supplier's own list
};

struct ItemRecord {
    qint64 docKey = 0; // 0: the next free key
    QString code;
    QString description;
    QString stockGroup; // empty: none
    bool stockControl = true;
    bool active = true;
    QString slTax; // empty: none
    QString phTax;
    QString note;       // plain text or RTF; a null string stores NULL
    QDate creationDate; // invalid: today
    QStringList categories;
    std::vector<UnitRecord> units;
    std::vector<PriceRecord> customerPrices; // selling prices
    std::vector<PriceRecord> supplierPrices; // purchase prices
};

} // namespace gpc::refserver
