/*
 * Gathers a company's records in memory through chained setters and writes them to a SQLite file
 * in one pass. CompanyBuilder holds the codes, parties and items; each ItemBuilder keeps a
 * reference back to its company, so a chain can move on to another item or end in build(). Nothing
 * reaches the disk before build() or buildAt(), which feeds the records to a CompanyWriter and
 * commits. ScopedBizApp then directs the server to that file through an environment variable,
 * while queryRows() and queryValue() read the file without the server.
 */
#include "support/company_builder.h"

#include "refserver/backend.h"
#include "refserver/companywriter.h"
#include "refserver/database.h"
#include "refserver/demogenerator.h"
#include "refserver/queryresult.h"
#include "server/ole.h"

#include <QDir>
#include <cstdio>
#include <cstdlib>

namespace gpc::test {

// The abort ends the whole test program, so a mistyped amount cannot reach a record or be caught
// as an ordinary exception.
Decimal money(const char* text)
{
    const std::optional<Decimal> d = Decimal::parse(QString::fromUtf8(text));
    if (!d) {
        std::fprintf(stderr, "money(): \"%s\" is not a decimal number\n", text);
        std::abort();
    }
    return *d;
}

// ----------------------------------------------------------------------------------------
// UnitRow, PriceRow

UnitRow::UnitRow(const QString& uom, const char* rate)
{
    m_record.uom = uom;
    m_record.rate = money(rate);
}

UnitRow& UnitRow::refCost(const char* amount)
{
    m_record.refCost = money(amount);
    return *this;
}

UnitRow& UnitRow::refPrice(const char* amount)
{
    m_record.refPrice = money(amount);
    return *this;
}

UnitRow& UnitRow::minCost(const char* amount)
{
    m_record.minCost = money(amount);
    return *this;
}

UnitRow& UnitRow::maxCost(const char* amount)
{
    m_record.maxCost = money(amount);
    return *this;
}

UnitRow& UnitRow::minPrice(const char* amount)
{
    m_record.minPrice = money(amount);
    return *this;
}

UnitRow& UnitRow::maxPrice(const char* amount)
{
    m_record.maxPrice = money(amount);
    return *this;
}

UnitRow& UnitRow::barcode(const QString& code)
{
    m_record.barcode = code;
    return *this;
}

PriceRow::PriceRow(const QString& uom, const char* unitPrice)
{
    m_record.uom = uom;
    // The unit price is kept in stockValue; qty() and discount() fill fields of their own and
    // leave it as given.
    m_record.stockValue = money(unitPrice);
}

PriceRow& PriceRow::key(qint64 dtlKey)
{
    m_record.dtlKey = dtlKey;
    return *this;
}

PriceRow& PriceRow::seq(int seq)
{
    m_record.seq = seq;
    return *this;
}

PriceRow& PriceRow::tag(const QString& priceTag)
{
    m_record.priceTag = priceTag;
    return *this;
}

// Does not clear a tag set earlier, nor does tag() clear the company: a row given both keeps both.
PriceRow& PriceRow::company(const QString& code)
{
    m_record.company = code;
    return *this;
}

PriceRow& PriceRow::qty(const char* quantity)
{
    m_record.qty = money(quantity);
    return *this;
}

PriceRow& PriceRow::discount(const QString& text)
{
    m_record.discount = text;
    return *this;
}

PriceRow& PriceRow::dates(const QDate& from, const QDate& to)
{
    m_record.dateFrom = from;
    m_record.dateTo = to;
    return *this;
}

PriceRow& PriceRow::note(const QString& text)
{
    m_record.note = text;
    return *this;
}

PriceRow& PriceRow::supplierCode(const QString& code)
{
    m_record.supplierItemCode = code;
    return *this;
}

// ----------------------------------------------------------------------------------------
// ItemBuilder

ItemBuilder::ItemBuilder(CompanyBuilder& company, const QString& code, const QString& description) : m_company(company)
{
    m_record.code = code;
    // Tests for null, not for empty: item("A1") is described as "A1", while item("A1", "") keeps
    // an empty description.
    m_record.description = description.isNull() ? code : description;
    // A fixed day rather than today keeps the written data the same from run to run; created()
    // replaces it.
    m_record.creationDate = QDate(2024, 1, 15);
}

ItemBuilder& ItemBuilder::docKey(qint64 key)
{
    m_record.docKey = key;
    return *this;
}

ItemBuilder& ItemBuilder::description(const QString& text)
{
    m_record.description = text;
    return *this;
}

ItemBuilder& ItemBuilder::group(const QString& code)
{
    m_record.stockGroup = code;
    return *this;
}

ItemBuilder& ItemBuilder::taxes(const QString& salesTax, const QString& purchaseTax)
{
    m_record.slTax = salesTax;
    m_record.phTax = purchaseTax;
    return *this;
}

ItemBuilder& ItemBuilder::stockControl(bool on)
{
    m_record.stockControl = on;
    return *this;
}

ItemBuilder& ItemBuilder::active(bool on)
{
    m_record.active = on;
    return *this;
}

ItemBuilder& ItemBuilder::created(const QDate& date)
{
    m_record.creationDate = date;
    return *this;
}

ItemBuilder& ItemBuilder::note(const QString& text)
{
    m_record.note = text;
    return *this;
}

// Replaces the whole list, unlike unit(), customerPrice() and supplierPrice(), which append one
// entry for each call.
ItemBuilder& ItemBuilder::categories(const QStringList& codes)
{
    m_record.categories = codes;
    return *this;
}

ItemBuilder& ItemBuilder::unit(const QString& uom, const char* rate, const char* refPrice, const char* refCost)
{
    refserver::UnitRecord u;
    u.uom = uom;
    u.rate = money(rate);
    u.refPrice = money(refPrice);
    u.refCost = money(refCost);
    return unit(u);
}

ItemBuilder& ItemBuilder::unit(const UnitRow& unit)
{
    // The parameter hides the method of the same name, so the call needs this-> to reach the
    // record overload.
    return this->unit(unit.record());
}

ItemBuilder& ItemBuilder::unit(const refserver::UnitRecord& unit)
{
    // Stores a copy, so changing the UnitRow afterwards does not affect the item. Units keep the
    // order of the calls.
    m_record.units.push_back(unit);
    return *this;
}

ItemBuilder& ItemBuilder::customerPrice(const PriceRow& row)
{
    return customerPrice(row.record());
}

ItemBuilder& ItemBuilder::customerPrice(const refserver::PriceRecord& row)
{
    m_record.customerPrices.push_back(row);
    return *this;
}

ItemBuilder& ItemBuilder::supplierPrice(const PriceRow& row)
{
    return supplierPrice(row.record());
}

ItemBuilder& ItemBuilder::supplierPrice(const refserver::PriceRecord& row)
{
    m_record.supplierPrices.push_back(row);
    return *this;
}

// Returns a new item of the same company, not this one: the setters that follow in the chain act
// on the new item.
ItemBuilder& ItemBuilder::item(const QString& code, const QString& description)
{
    return m_company.item(code, description);
}

QString ItemBuilder::build()
{
    return m_company.build();
}

// ----------------------------------------------------------------------------------------
// CompanyBuilder

CompanyBuilder::CompanyBuilder()
{
    m_profile.companyName = QStringLiteral("Test Company");
}

// Destroying m_dir deletes the temporary folder, so a path from build() is valid only while the
// builder lives. A file written by buildAt() at the caller's own path stays.
CompanyBuilder::~CompanyBuilder() = default;

// Changes just these two fields. Others set by an earlier profile(record) call survive, whereas
// that overload replaces the whole record, including the default name from the constructor.
CompanyBuilder& CompanyBuilder::profile(const QString& companyName, const QString& remark)
{
    m_profile.companyName = companyName;
    m_profile.remark = remark;
    return *this;
}

CompanyBuilder& CompanyBuilder::profile(const refserver::ProfileRecord& profile)
{
    m_profile = profile;
    return *this;
}

CompanyBuilder& CompanyBuilder::legacyProfile(bool on)
{
    m_legacyProfile = on;
    return *this;
}

CompanyBuilder& CompanyBuilder::user(const QString& code, bool active)
{
    m_user.code = code;
    m_user.active = active;
    return *this;
}

CompanyBuilder& CompanyBuilder::loggedIn(bool on)
{
    m_loggedIn = on;
    return *this;
}

CompanyBuilder& CompanyBuilder::group(const QString& code, const QString& description, bool active)
{
    // As with items, a null description becomes the code and an empty one stays empty. Duplicate
    // codes are not checked here; they go to the writer as they are.
    m_groups.push_back({code, description.isNull() ? code : description, active});
    return *this;
}

CompanyBuilder& CompanyBuilder::category(const QString& code, const QString& description)
{
    m_categories.push_back({code, description.isNull() ? code : description});
    return *this;
}

CompanyBuilder& CompanyBuilder::priceTag(const QString& code, const QString& description)
{
    m_priceTags.push_back({code, description.isNull() ? code : description});
    return *this;
}

CompanyBuilder& CompanyBuilder::tax(const QString& code, const QString& description, bool active)
{
    // The Decimal member keeps its default value, as this builder offers no way to set it.
    m_taxes.push_back({code, description.isNull() ? code : description, Decimal(), active});
    return *this;
}

CompanyBuilder& CompanyBuilder::customer(const QString& code, const QString& name, QChar status,
                                         const QString& currency)
{
    // The record takes the currency before the status, the reverse of the parameter order.
    m_customers.push_back({code, name.isNull() ? code : name, currency, status});
    return *this;
}

CompanyBuilder& CompanyBuilder::supplier(const QString& code, const QString& name, QChar status,
                                         const QString& currency)
{
    m_suppliers.push_back({code, name.isNull() ? code : name, currency, status});
    return *this;
}

ItemBuilder& CompanyBuilder::item(const QString& code, const QString& description)
{
    // A deque leaves references to its elements valid when it grows at the end, so a test may hold
    // on to one item while adding more. A vector could move the items and leave such references
    // dangling.
    return m_items.emplace_back(*this, code, description);
}

CompanyBuilder& CompanyBuilder::demoData(int items, quint64 seed)
{
    // Only remembers the request; the data is generated in buildAt(). A second call replaces the
    // first.
    m_demo = std::make_pair(items, seed);
    return *this;
}

QString CompanyBuilder::build()
{
    // m_path is set only after a commit, so a non-empty path means the file is complete. Records
    // added after that are not written. After a failed build the path is still empty, and the next
    // call starts again in a new folder.
    if (!m_path.isEmpty())
        return m_path;
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid())
        throw refserver::DatabaseError(QStringLiteral("Cannot make a temporary folder for a test company"));
    return buildAt(m_dir->filePath(QStringLiteral("company.db")));
}

// Shares the write-once rule with build(): once a file has been written, a call with a different
// path writes nothing and returns the first path.
QString CompanyBuilder::buildAt(const QString& path)
{
    if (!m_path.isEmpty())
        return m_path;
    refserver::CompanyOptions options;
    options.profile = m_profile;
    options.legacyProfile = m_legacyProfile;
    options.user = m_user;
    options.loggedIn = m_loggedIn;
    refserver::CompanyWriter writer(path, options);
    // The codes go in ahead of the items that refer to them, because the foreign keys refuse
    // unknown ones.
    for (const auto& g : m_groups)
        writer.addGroup(g);
    for (const auto& c : m_categories)
        writer.addCategory(c);
    for (const auto& t : m_priceTags)
        writer.addPriceTag(t);
    for (const auto& t : m_taxes)
        writer.addTax(t);
    for (const auto& c : m_customers)
        writer.addCustomer(c);
    for (const auto& s : m_suppliers)
        writer.addSupplier(s);
    // Demo data comes after the test's own codes and before its items, so those items can refer to
    // demo codes as well.
    if (m_demo)
        refserver::fillDemoCompany(writer, {m_demo->first, m_demo->second});
    // Records are read only now, so setters called on a held ItemBuilder count up to this moment.
    for (const ItemBuilder& item : m_items)
        writer.addItem(item.record());
    writer.commit();
    m_path = path;
    return m_path;
}

// ----------------------------------------------------------------------------------------
// ScopedBizApp

namespace {
const char* const kVariable = "CORLEX_BIZAPP";
}

// The variable belongs to the whole process, so nested objects must end in reverse order for each
// to restore the right value. A path of /tmp/t/company.db gives "sqlite:/tmp/t/company.db".
ScopedBizApp::ScopedBizApp(const QString& companyPath)
{
    refserver::registerInProcessBackend();
    // An empty optional means the variable was not set, which qgetenv() alone cannot tell from an
    // empty value; the destructor then unsets it again.
    if (qEnvironmentVariableIsSet(kVariable))
        m_previous = qgetenv(kVariable);
    qputenv(kVariable, QByteArray("sqlite:") + companyPath.toUtf8());
}

ScopedBizApp::~ScopedBizApp()
{
    if (m_previous)
        qputenv(kVariable, *m_previous);
    else
        qunsetenv(kVariable);
}

Variant ScopedBizApp::create() const
{
    return CreateOleObject(QStringLiteral("Corlex.BizApp"));
}

// ----------------------------------------------------------------------------------------
// Reading the file directly

std::vector<QStringList> queryRows(const QString& path, const QString& sql)
{
    refserver::Connection connection(path, refserver::Connection::Mode::ReadOnly);
    // Declared after the connection and so destroyed before it, which finalizes the statement
    // while its database is still open.
    refserver::Statement st(connection.handle(), sql.toUtf8());
    const DataSet::Table table = refserver::readResult(st.get());
    std::vector<QStringList> rows;
    const std::size_t width = table.defs.size();
    // The cells lie in one flat list, row after row: with a width of 3, cell 7 is row 2, column 1,
    // both counted from 0. The width test matters for a statement without columns, where a step of
    // 0 would never end the loop.
    for (std::size_t i = 0; width > 0 && i < table.cells.size(); i += width) {
        QStringList row;
        for (std::size_t c = 0; c < width; ++c) {
            const Value& v = table.cells[i + c];
            // A null QString compares equal to an empty one, so a test that must tell NULL from
            // empty text has to use isNull().
            if (v.isNull())
                row.append(QString());
            else if (v.kind() == Value::Kind::Date)
                row.append(v.dateValue().toString(Qt::ISODate));
            else
                row.append(v.toString());
        }
        rows.push_back(row);
    }
    return rows;
}

QString queryValue(const QString& path, const QString& sql)
{
    const std::vector<QStringList> rows = queryRows(path, sql);
    // No row and a NULL in the first cell both give a null QString; use queryRows() where the
    // difference matters.
    return rows.empty() || rows.front().isEmpty() ? QString() : rows.front().front();
}

} // namespace gpc::test
