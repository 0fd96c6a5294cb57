/*
 * Serves a small, fixed company in-process and gives tests short ways to question it by name, as a
 * client would. The test class fills a builder, writes the company file, starts a server on its
 * path and creates the application object, in that order. Statements then go out through
 * DBManager.Execute, and the packet that returns is loaded into a DataSet that the caller owns.
 * Expected failures are turned into their message text for comparison. Tests count on the exact
 * contents, such as 5 items, 3 groups and 6 units, so a change to the data reaches many
 * expectations.
 */
#pragma once

#include "platform/dataset/datapacket.h"
#include "platform/dataset/dataset.h"
#include "server/dispatch.h"
#include "server/ole.h"
#include "support/company_builder.h"
#include "support/dataset_fixture.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

namespace gpc::test {

// The small company most reference-server tests use:
//
//   item       group   active  stock ctl  created     units                      prices
//   A1         FRUIT   yes     yes        2023-03-01  PCS 1, BOX 12              C 101 RETAIL, C 102 by C1, S 201 by S1
//   B2         FRUIT   yes     no         2024-06-15  PCS 1, BUNCH 0.33333333    C 103 WHOLESALE
//   N1         -       yes     yes        2024-01-15  PCS 1 (money with 8 places)
//   O'NEIL-1   VEG     no      yes        2022-12-31  PCS 1                      C 104 by C4, S 202 by S3
//   ÉCLAIR     OLD     yes     yes        2025-01-01  none
inline void addStandardCompany(CompanyBuilder& company)
{
    company.profile(QStringLiteral("ACME"), QStringLiteral("HQ"))
        .group(QStringLiteral("FRUIT"), QStringLiteral("Fruit"))
        .group(QStringLiteral("VEG"), QStringLiteral("Vegetables"))
        .group(QStringLiteral("OLD"), QStringLiteral("Old stock"), false)
        .category(QStringLiteral("FRESH"), QStringLiteral("Fresh"))
        .category(QStringLiteral("IMPORT"), QStringLiteral("Imported"))
        .priceTag(QStringLiteral("RETAIL"), QStringLiteral("Retail"))
        .priceTag(QStringLiteral("WHOLESALE"), QStringLiteral("Wholesale"))
        .tax(QStringLiteral("SR"), QStringLiteral("Standard"))
        .tax(QStringLiteral("ZR"), QStringLiteral("Zero"))
        .tax(QStringLiteral("OLD"), QStringLiteral("Old rate"), false)
        .customer(QStringLiteral("C1"), QStringLiteral("Cash Sales"))
        .customer(QStringLiteral("C2"), QStringLiteral("Gone Ltd"), QLatin1Char('I'))
        .customer(QStringLiteral("C3"), QStringLiteral("Held Ltd"), QLatin1Char('S'))
        .customer(QStringLiteral("C4"), QStringLiteral("Comma, \"Quote\" Co"), QLatin1Char('A'), QStringLiteral("SGD"))
        .supplier(QStringLiteral("S1"), QStringLiteral("Fruit Farm"))
        .supplier(QStringLiteral("S2"), QStringLiteral("Held Farm"), QLatin1Char('S'))
        .supplier(QStringLiteral("S3"), QStringLiteral("Veg Farm"));

    // The document keys are set by hand because tests name them in SQL, such as DocKey = 1. Price
    // rows have fixed keys as well, from 101 for customers and from 201 for suppliers, unique
    // across the items.
    company.item(QStringLiteral("A1"), QStringLiteral("Apple"))
        .docKey(1)
        .group(QStringLiteral("FRUIT"))
        .taxes(QStringLiteral("SR"), QStringLiteral("ZR"))
        .created(QDate(2023, 3, 1))
        .categories({QStringLiteral("FRESH")})
        .note(QStringLiteral("Crisp"))
        .unit(QStringLiteral("PCS"), "1", "2.50", "1.80")
        .unit(QStringLiteral("BOX"), "12", "27.00", "20.00")
        .customerPrice(PriceRow(QStringLiteral("PCS"), "2.40")
                           .key(101)
                           .tag(QStringLiteral("RETAIL"))
                           .discount(QStringLiteral("5%"))
                           .dates(QDate(2024, 1, 1), QDate(2024, 12, 31)))
        .customerPrice(PriceRow(QStringLiteral("BOX"), "26.00").key(102).company(QStringLiteral("C1")))
        .supplierPrice(PriceRow(QStringLiteral("BOX"), "19.50").key(201).company(QStringLiteral("S1")));
    // The item with stock control off, two categories, a note in RTF and a unit rate that uses
    // eight decimal places.
    company.item(QStringLiteral("B2"), QStringLiteral("Banana"))
        .docKey(2)
        .group(QStringLiteral("FRUIT"))
        .taxes(QStringLiteral("ZR"), QStringLiteral("SR"))
        .stockControl(false)
        .created(QDate(2024, 6, 15))
        .categories({QStringLiteral("FRESH"), QStringLiteral("IMPORT")})
        .note(QStringLiteral("{\\rtf1\\ansi Ripe \\b yellow\\b0\\par}"))
        .unit(QStringLiteral("PCS"), "1", "0.90", "0.50")
        .unit(QStringLiteral("BUNCH"), "0.33333333", "0.30", "0.20")
        .customerPrice(PriceRow(QStringLiteral("PCS"), "0.80").key(103).tag(QStringLiteral("WHOLESALE")));
    // Group and note are left out on purpose for the tests: the note reads as null, unlike the
    // empty one of ÉCLAIR.
    company.item(QStringLiteral("N1"), QStringLiteral("Nut"))
        .docKey(3)
        .unit(UnitRow(QStringLiteral("PCS"), "1").refCost("0.00000001").refPrice("12345678.12345678"));
    // The quote in the code makes statements escape it, and this is the inactive item of the
    // company.
    company.item(QStringLiteral("O'NEIL-1"), QStringLiteral("O'Neil Pear"))
        .docKey(4)
        .group(QStringLiteral("VEG"))
        .active(false)
        .created(QDate(2022, 12, 31))
        .note(QStringLiteral("Quote's note"))
        .unit(QStringLiteral("PCS"), "1", "3.00", "2.00")
        .customerPrice(PriceRow(QStringLiteral("PCS"), "2.90").key(104).company(QStringLiteral("C4")))
        .supplierPrice(PriceRow(QStringLiteral("PCS"), "1.95").key(202).company(QStringLiteral("S3")));
    // A code outside ASCII, an empty note and no units, so an inner join with the units leaves
    // this item out.
    company.item(QStringLiteral("ÉCLAIR"), QStringLiteral("Éclair au chocolat"))
        .docKey(5)
        .group(QStringLiteral("OLD"))
        .created(QDate(2025, 1, 1))
        .note(QStringLiteral(""));
}

// A dataset loaded from a packet (binary or XML).
inline std::unique_ptr<DataSet> loadPacket(const Variant& packet)
{
    auto ds = std::make_unique<DataSet>();
    // The variant's type picks the format: text is read as XML, and anything else is taken as the
    // bytes of a binary packet.
    if (packet.type() == Variant::Type::Text)
        loadFromXmlText(*ds, packet.toString());
    else
        loadFromPacket(*ds, packet.toBytes());
    return ds;
}

inline std::unique_ptr<DataSet> execute(const Variant& app, const QString& sql)
{
    // An AutomationError raised by the call is passed on, which is why tests wrap this in errorOf
    // when they expect a refusal.
    return loadPacket(app.get(QStringLiteral("DBManager")).call(QStringLiteral("Execute"), {Variant(sql)}));
}

// The message of the AutomationError a call raises; fails the test when it raises none.
template <typename F> QString errorOf(F&& call)
{
    // Other exception types are not caught and fail the test by escaping.
    try {
        call();
    } catch (const AutomationError& e) {
        return e.message();
    }
    // ADD_FAILURE records the failure and goes on. FAIL and the ASSERT macros return without a
    // value, which does not compile in a function that returns a QString.
    ADD_FAILURE() << "no AutomationError was raised";
    return QString();
}

// A test with the standard company on the in-process server.
class StandardCompanyTest : public ::testing::Test {
protected:
    // Each step needs the one before: the file is built from the filled builder, the server gets
    // its path, and the object comes from the server.
    void SetUp() override
    {
        addStandardCompany(m_company);
        m_path = m_company.build();
        m_server = std::make_unique<ScopedBizApp>(m_path);
        m_app = m_server->create();
    }

    // Members are destroyed in reverse order, so the object is released first, then the server,
    // and the builder last. Keep this order when adding members.
    CompanyBuilder m_company;
    QString m_path;
    std::unique_ptr<ScopedBizApp> m_server;
    Variant m_app;
};

} // namespace gpc::test

// Lets gtest print Qt strings in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
// gtest finds PrintTo through the namespace of the argument's type, so the overloads stand in Qt's
// namespace and not in gpc::test. A list of FRUIT and VEG prints as [FRUIT | VEG].
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}
QT_END_NAMESPACE
