#pragma once

#include "refserver/companyrecords.h"
#include "server/variant.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace gpc::test {

// An exact decimal from its text ("12.50"); a test bug (not a number) aborts.
Decimal money(const char* text);

class CompanyBuilder;

// A unit of measure for ItemBuilder::unit: UnitRow("BOX", "12").refPrice("27.00").minPrice("25").
// Amounts are decimal texts; unset ones are 0.
class UnitRow {
public:
    UnitRow(const QString& uom, const char* rate);
    UnitRow& refCost(const char* amount);
    UnitRow& refPrice(const char* amount);
    UnitRow& minCost(const char* amount);
    UnitRow& maxCost(const char* amount);
    UnitRow& minPrice(const char* amount);
    UnitRow& maxPrice(const char* amount);
    UnitRow& barcode(const QString& code);
    const refserver::UnitRecord& record() const { return m_record; }

private:
    refserver::UnitRecord m_record;
};

// A price-list row for ItemBuilder::customerPrice / supplierPrice: its unit and unit
// price, then either a price tag or a company (a customer or a supplier):
//   PriceRow("PCS", "2.40").key(101).tag("RETAIL").discount("5%").dates({2024, 1, 1}, {2024, 12, 31})
//   PriceRow("BOX", "26.00").key(102).company("C1")
// Without key() the row gets the next free DtlKey; without seq() its position in the list.
class PriceRow {
public:
    PriceRow(const QString& uom, const char* unitPrice);
    PriceRow& key(qint64 dtlKey);
    PriceRow& seq(int seq);
    PriceRow& tag(const QString& priceTag);
    PriceRow& company(const QString& code);
    PriceRow& qty(const char* quantity);
    PriceRow& discount(const QString& text);
    PriceRow& dates(const QDate& from, const QDate& to);
    PriceRow& note(const QString& text);
    PriceRow& supplierCode(const QString& code);
    const refserver::PriceRecord& record() const { return m_record; }

private:
    refserver::PriceRecord m_record;
};

// One stock item of a CompanyBuilder. Every setter returns the item, so an item reads
// as one expression; item(...) and build() hand over to the company again.
//
//   company.item("A1", "Apple").group("FRUIT").taxes("SR", "TX")
//          .unit("PCS", "1", "2.50", "1.80").unit("BOX", "12", "27.00", "20.00")
//          .customerPrice(PriceRow("PCS", "2.40").key(11).tag("RETAIL"))
//          .supplierPrice(PriceRow("BOX", "19.50").company("S1"))
//          .note("plain note");
class ItemBuilder {
public:
    ItemBuilder(CompanyBuilder& company, const QString& code, const QString& description);

    ItemBuilder& docKey(qint64 key);
    ItemBuilder& description(const QString& text);
    ItemBuilder& group(const QString& code);
    ItemBuilder& taxes(const QString& salesTax, const QString& purchaseTax);
    ItemBuilder& stockControl(bool on);
    ItemBuilder& active(bool on);
    ItemBuilder& created(const QDate& date);
    ItemBuilder& note(const QString& text); // a null QString stores NULL
    ItemBuilder& categories(const QStringList& codes);
    // A unit with its rate, reference price and reference cost as decimal texts; the
    // minimum and maximum prices and costs are 0.
    ItemBuilder& unit(const QString& uom, const char* rate, const char* refPrice = "0", const char* refCost = "0");
    ItemBuilder& unit(const UnitRow& unit);
    ItemBuilder& unit(const refserver::UnitRecord& unit);
    ItemBuilder& customerPrice(const PriceRow& row);
    ItemBuilder& customerPrice(const refserver::PriceRecord& row);
    ItemBuilder& supplierPrice(const PriceRow& row);
    ItemBuilder& supplierPrice(const refserver::PriceRecord& row);

    ItemBuilder& item(const QString& code, const QString& description = QString());
    CompanyBuilder& company() { return m_company; }
    QString build();

    const refserver::ItemRecord& record() const { return m_record; }

private:
    CompanyBuilder& m_company;
    refserver::ItemRecord m_record;
};

// A small company database for a test, written as a real SQLite file in a temporary
// folder that lives as long as the builder:
//
//   CompanyBuilder company;
//   company.profile("ACME", "HQ").group("FRUIT").group("OLD", "Old stock", false)
//          .tax("SR").customer("C1", "Cash Sales").supplier("S1", "Fruit Farm");
//   company.item("A1", "Apple").group("FRUIT").unit("PCS", "1", "2.50");
//   const QString path = company.build();
//   ScopedBizApp server(path); // CreateOleObject("Corlex.BizApp") now opens it
//
// Codes that items, units and price rows refer to must be added too (the database's
// foreign keys refuse anything else, which build() reports).
class CompanyBuilder {
public:
    CompanyBuilder();
    ~CompanyBuilder();
    CompanyBuilder(const CompanyBuilder&) = delete;
    CompanyBuilder& operator=(const CompanyBuilder&) = delete;

    CompanyBuilder& profile(const QString& companyName, const QString& remark = QString());
    CompanyBuilder& profile(const refserver::ProfileRecord& profile);
    // Only the older PROFILE table (no SY_PROFILE).
    CompanyBuilder& legacyProfile(bool on = true);
    // The company's user (default ADMIN, active) and whether it starts logged in.
    CompanyBuilder& user(const QString& code, bool active = true);
    CompanyBuilder& loggedIn(bool on);

    CompanyBuilder& group(const QString& code, const QString& description = QString(), bool active = true);
    CompanyBuilder& category(const QString& code, const QString& description = QString());
    CompanyBuilder& priceTag(const QString& code, const QString& description = QString());
    CompanyBuilder& tax(const QString& code, const QString& description = QString(), bool active = true);
    // Status 'A' active, 'I' inactive, 'S' suspended.
    CompanyBuilder& customer(const QString& code, const QString& name = QString(), QChar status = QLatin1Char('A'),
                             const QString& currency = QStringLiteral("MYR"));
    CompanyBuilder& supplier(const QString& code, const QString& name = QString(), QChar status = QLatin1Char('A'),
                             const QString& currency = QStringLiteral("MYR"));
    ItemBuilder& item(const QString& code, const QString& description = QString());
    // Adds the demo generator's data (groups, tags, taxes, companies, items) as well.
    CompanyBuilder& demoData(int items, quint64 seed = 1);

    // Writes the database once (later calls return the same path) and returns its path.
    // Raises refserver::DatabaseError when a record is refused.
    QString build();
    // Writes it at a path of the caller's choice (which must not exist).
    QString buildAt(const QString& path);
    QString path() const { return m_path; }

private:
    refserver::ProfileRecord m_profile;
    bool m_legacyProfile = false;
    refserver::UserRecord m_user;
    bool m_loggedIn = true;
    std::vector<refserver::GroupRecord> m_groups;
    std::vector<refserver::CodeRecord> m_categories;
    std::vector<refserver::CodeRecord> m_priceTags;
    std::vector<refserver::TaxRecord> m_taxes;
    std::vector<refserver::CompanyRecord> m_customers;
    std::vector<refserver::CompanyRecord> m_suppliers;
    std::deque<ItemBuilder> m_items;
    std::optional<std::pair<int, quint64>> m_demo;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// Points "Corlex.BizApp" at a company database for the life of the object: registers
// the in-process backend and sets CORLEX_BIZAPP=sqlite:<path>, restoring the previous
// value afterwards.
class ScopedBizApp {
public:
    explicit ScopedBizApp(const QString& companyPath);
    ~ScopedBizApp();
    ScopedBizApp(const ScopedBizApp&) = delete;
    ScopedBizApp& operator=(const ScopedBizApp&) = delete;

    // CreateOleObject("Corlex.BizApp").
    Variant create() const;

private:
    std::optional<QByteArray> m_previous;
};

// What a company database holds, read straight from the file (not through the server):
// every row of the statement, each cell as text (null as a null QString; money as its
// exact decimal, dates as yyyy-MM-dd).
std::vector<QStringList> queryRows(const QString& path, const QString& sql);
// The first column of the first row, or a null QString when there is no row.
QString queryValue(const QString& path, const QString& sql);

} // namespace gpc::test
