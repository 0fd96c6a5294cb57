/*
 * Builds a new company database record by record, and logs users in to or out of an existing one.
 * The CompanyWriter constructor creates a temporary file, opens one transaction on it and writes
 * the schema, the profile, the first user and the session row. The add methods then insert into
 * that same transaction through statements cached on the connection, and commit() ends it and
 * renames the file to its final path. Until the rename succeeds m_committed stays false, and the
 * destructor deletes the temporary file. loginUser and logoutUser need no writer: each opens its
 * own connection and changes the session table.
 */
#include "refserver/companywriter.h"

#include "platform/scope_exit.h"
#include "refserver/database.h"
#include "refserver/schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace gpc::refserver {

namespace {

// Binds a text that is NULL when empty (optional codes).
void bindOptional(Statement& st, int index, const QString& text)
{
    if (text.isEmpty())
        st.bindNull(index);
    else
        st.bind(index, text);
}

// Stores a decimal as a whole number, its mantissa at the fixed kMoneyScale, so no binary rounding
// creeps in. With the 8 places the records promise, 1.5 is stored as 150000000.
void bindMoney(Statement& st, int index, const Decimal& value)
{
    st.bind(index, value.rescaled(kMoneyScale).mantissa());
}

// An invalid date is stored as NULL. A valid one becomes text such as 2024-03-01, which sorts in
// date order.
void bindDate(Statement& st, int index, const QDate& date)
{
    if (date.isValid())
        st.bind(index, date.toString(Qt::ISODate));
    else
        st.bindNull(index);
}

// Flags are the texts T and F; loginUser compares against T, so both must change together.
const char* flag(bool on)
{
    return on ? "T" : "F";
}

// Runs a statement, naming the record in the error.
void runFor(Statement& st, const QString& what)
{
    try {
        st.run();
    } catch (const DatabaseError& e) {
        throw DatabaseError(QStringLiteral("Cannot add %1: %2").arg(what, e.message()));
    }
}

// A name for the company while it is written: hidden, in the same folder (so that the
// final rename stays on one file system), and not taken.
QString temporaryPathFor(const QString& path)
{
    const QFileInfo info(path);
    for (;;) {
        // The random 64-bit number is written in base 36, which adds at most 13 characters to the
        // name.
        const QString candidate = info.dir().filePath(
            QStringLiteral(".%1.init-%2").arg(info.fileName()).arg(QRandomGenerator::global()->generate64(), 0, 36));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

} // namespace

CompanyWriter::CompanyWriter(const QString& path, const CompanyOptions& options)
    : m_path(path), m_temporaryPath(temporaryPathFor(path)), m_replace(options.replace)
{
    // Fails before anything is built. commit() checks again, because a file can appear at the path
    // while the company is being written.
    if (!m_replace && QFileInfo::exists(path))
        throw DatabaseError(QStringLiteral("The file %1 already exists").arg(path));
    m_connection = std::make_unique<Connection>(m_temporaryPath, Connection::Mode::Create);
    // A company that could not be begun leaves no file behind.
    ScopeExit undo([&] {
        // The destructor does not run when a constructor throws, so this guard does the same work.
        // The connection closes before its files are deleted, and the statements declared below
        // are destroyed before the guard runs.
        m_connection.reset();
        removeCompanyFiles(m_temporaryPath);
    });
    // A new file that is removed on failure needs no journal on disk; the one
    // transaction is synced when it commits.
    m_connection->exec("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = FULL");
    // Stays open through all the add calls until commit(). The journal mode is set before it
    // because SQLite does not change that mode inside a transaction.
    m_connection->exec("BEGIN IMMEDIATE");
    createSchema(*m_connection, options.legacyProfile ? ProfileTable::Legacy : ProfileTable::Current);

    const ProfileRecord& p = options.profile;
    if (options.legacyProfile) {
        Statement st(m_connection->handle(), "INSERT INTO PROFILE (CompanyName, Remark, Address) VALUES (?, ?, ?)");
        QStringList address;
        // Only the parts that are filled in are joined: "1 Main Road", "", "Ipoh", "" gives "1
        // Main Road, Ipoh". With no part at all a null string is bound, which stores NULL.
        for (const QString& part : {p.address1, p.address2, p.city, p.country}) {
            if (!part.isEmpty())
                address.append(part);
        }
        st.bind(1, p.companyName).bind(2, p.remark).bind(3, address.isEmpty() ? QString() : address.join(", "));
        runFor(st, QStringLiteral("the company profile"));
    } else {
        Statement st(m_connection->handle(),
                     "INSERT INTO SY_PROFILE (CompanyName, Remark, RegisterNo, Address1, Address2, City, Country, "
                     "Phone, BaseCurrency, FinancialYearStart) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        st.bind(1, p.companyName).bind(2, p.remark).bind(3, p.registerNo).bind(4, p.address1);
        st.bind(5, p.address2).bind(6, p.city).bind(7, p.country).bind(8, p.phone).bind(9, p.baseCurrency);
        bindDate(st, 10, p.financialYearStart);
        runFor(st, QStringLiteral("the company profile"));
    }
    addUser(options.user);
    Statement session(m_connection->handle(),
                      "INSERT INTO SY_SESSION (SessionKey, LoginUser, LoginTime) VALUES (1, ?, ?)");
    // The row with key 1 is written in either case. Parameters left unbound are NULL, so a company
    // that starts logged out has the same empty session that logoutUser leaves.
    if (options.loggedIn) {
        session.bind(1, options.user.code);
        session.bind(2, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    }
    runFor(session, QStringLiteral("the session"));
    // From here the object is complete and its destructor takes over the cleaning up.
    undo.dismiss();
}

CompanyWriter::~CompanyWriter()
{
    // Also true after a commit() that threw part way. The connection may already be closed by
    // then, and resetting it again does nothing.
    if (!m_committed) {
        m_connection.reset();
        removeCompanyFiles(m_temporaryPath);
    }
}

void CompanyWriter::addUser(const UserRecord& user)
{
    // The cache compiles this text once and hands it back with its old bindings cleared, so adding
    // many records costs one preparation per kind of record.
    Statement& st = m_connection->cached("INSERT INTO SY_USER (Code, Name, IsActive) VALUES (?, ?, ?)");
    st.bind(1, user.code).bind(2, user.name).bind(3, flag(user.active));
    runFor(st, QStringLiteral("the user %1").arg(user.code));
}

void CompanyWriter::addGroup(const GroupRecord& group)
{
    Statement& st = m_connection->cached("INSERT INTO ST_GROUP (Code, Description, IsActive) VALUES (?, ?, ?)");
    st.bind(1, group.code).bind(2, group.description).bind(3, flag(group.active));
    runFor(st, QStringLiteral("the stock group %1").arg(group.code));
}

void CompanyWriter::addCategory(const CodeRecord& category)
{
    Statement& st = m_connection->cached("INSERT INTO ST_Category (Code, Description) VALUES (?, ?)");
    st.bind(1, category.code).bind(2, category.description);
    runFor(st, QStringLiteral("the category %1").arg(category.code));
}

void CompanyWriter::addPriceTag(const CodeRecord& priceTag)
{
    Statement& st = m_connection->cached("INSERT INTO ST_PriceTag (Code, Description) VALUES (?, ?)");
    st.bind(1, priceTag.code).bind(2, priceTag.description);
    runFor(st, QStringLiteral("the price tag %1").arg(priceTag.code));
}

void CompanyWriter::addTax(const TaxRecord& tax)
{
    Statement& st = m_connection->cached("INSERT INTO TAX (Code, Description, TaxRate, IsActive) VALUES (?, ?, ?, ?)");
    st.bind(1, tax.code).bind(2, tax.description);
    bindMoney(st, 3, tax.rate);
    // This table takes its flag as the number 1 or 0, not as the T or F used for users, groups and
    // items.
    st.bind(4, tax.active ? 1 : 0);
    runFor(st, QStringLiteral("the tax code %1").arg(tax.code));
}

void CompanyWriter::addCustomer(const CompanyRecord& customer)
{
    Statement& st =
        m_connection->cached("INSERT INTO AR_Customer (Code, CompanyName, CurrencyCode, Status) VALUES (?, ?, ?, ?)");
    st.bind(1, customer.code).bind(2, customer.companyName).bind(3, customer.currencyCode);
    st.bind(4, QString(customer.status));
    runFor(st, QStringLiteral("the customer %1").arg(customer.code));
}

void CompanyWriter::addSupplier(const CompanyRecord& supplier)
{
    Statement& st =
        m_connection->cached("INSERT INTO AP_Supplier (Code, CompanyName, CurrencyCode, Status) VALUES (?, ?, ?, ?)");
    st.bind(1, supplier.code).bind(2, supplier.companyName).bind(3, supplier.currencyCode);
    st.bind(4, QString(supplier.status));
    runFor(st, QStringLiteral("the supplier %1").arg(supplier.code));
}

// Inserts the item first, because its units and prices carry the DocKey that this insert yields.
// All the rows belong to the writer's open transaction.
qint64 CompanyWriter::addItem(const ItemRecord& item)
{
    const QString what = QStringLiteral("the stock item %1").arg(item.code);
    Statement& st = m_connection->cached(
        "INSERT INTO ST_ITEM (DocKey, Code, Description, StockGroup, StockControl, IsActive, SLTax, PHTax, Note, "
        "CreationDate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Without a given key the parameter stays unbound, thus NULL, and SQLite chooses the key.
    if (item.docKey > 0)
        st.bind(1, std::int64_t(item.docKey));
    // A null string would be bound as NULL, so a missing description is turned into an empty text.
    st.bind(2, item.code).bind(3, item.description.isNull() ? QStringLiteral("") : item.description);
    bindOptional(st, 4, item.stockGroup);
    st.bind(5, flag(item.stockControl)).bind(6, flag(item.active));
    bindOptional(st, 7, item.slTax);
    bindOptional(st, 8, item.phTax);
    st.bind(9, item.note);
    bindDate(st, 10, item.creationDate.isValid() ? item.creationDate : QDate::currentDate());
    runFor(st, what);
    // Read before the next insert, since each unit or price row may replace the value. It holds
    // for a given key as well as for a chosen one.
    const qint64 docKey = m_connection->lastInsertRowId();

    Statement& unit = m_connection->cached(
        "INSERT INTO ST_ITEM_UOM (DocKey, UOM, Rate, RefCost, RefPrice, MinCost, MaxCost, MinPrice, MaxPrice, Barcode) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // run() clears the bindings after each row, so no value of one unit can slip into the next.
    for (const UnitRecord& u : item.units) {
        unit.bind(1, std::int64_t(docKey)).bind(2, u.uom);
        bindMoney(unit, 3, u.rate);
        bindMoney(unit, 4, u.refCost);
        bindMoney(unit, 5, u.refPrice);
        bindMoney(unit, 6, u.minCost);
        bindMoney(unit, 7, u.maxCost);
        bindMoney(unit, 8, u.minPrice);
        bindMoney(unit, 9, u.maxPrice);
        bindOptional(unit, 10, u.barcode);
        runFor(unit, QStringLiteral("the unit %1 of %2").arg(u.uom, what));
    }

    Statement& category = m_connection->cached("INSERT INTO ST_ITEM_CATEGORY (Category, Code) VALUES (?, ?)");
    for (const QString& c : item.categories) {
        // Categories are tied to the item by its code, whereas units and prices use the DocKey.
        category.bind(1, c).bind(2, item.code);
        runFor(category, QStringLiteral("the category %1 of %2").arg(c, what));
    }

    addPrices(docKey, item.customerPrices, "S");
    addPrices(docKey, item.supplierPrices, "P");
    return docKey;
}

// Writes one price list of an item; priceType is S for selling prices and P for purchase prices,
// and also picks the wording of an error.
void CompanyWriter::addPrices(qint64 docKey, const std::vector<PriceRecord>& prices, const char* priceType)
{
    Statement& st = m_connection->cached(
        "INSERT INTO ST_ITEM_PRICE (DtlKey, DocKey, PriceType, Seq, TagType, PriceTag, Company, UOM, Qty, StockValue, "
        "Discount, DateFrom, DateTo, Note, SupplierItemCode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    int position = 0;
    for (const PriceRecord& p : prices) {
        // Counts every row, including those that bring their own seq: rows with seq 0, 7, 0 are
        // stored as 1, 7, 3.
        ++position;
        if (p.dtlKey > 0)
            st.bind(1, std::int64_t(p.dtlKey));
        st.bind(2, std::int64_t(docKey)).bind(3, priceType).bind(4, p.seq > 0 ? p.seq : position);
        // The company decides the kind of row: with one set it is C, even if a price tag is set
        // too, and otherwise T.
        st.bind(5, p.company.isEmpty() ? "T" : "C");
        bindOptional(st, 6, p.priceTag);
        bindOptional(st, 7, p.company);
        st.bind(8, p.uom);
        bindMoney(st, 9, p.qty);
        bindMoney(st, 10, p.stockValue);
        bindOptional(st, 11, p.discount);
        bindDate(st, 12, p.dateFrom);
        bindDate(st, 13, p.dateTo);
        bindOptional(st, 14, p.note);
        bindOptional(st, 15, p.supplierItemCode);
        runFor(st, QStringLiteral("a %1 price row of the item with DocKey %2")
                       .arg(QLatin1String(*priceType == 'S' ? "customer" : "supplier"))
                       .arg(docKey));
    }
}

void CompanyWriter::commit()
{
    // The order matters: the journal mode can change only once the transaction has ended, and
    // closing the last connection folds the log back into the database, so that a single file is
    // left to rename.
    m_connection->exec("COMMIT");
    m_connection->exec("PRAGMA journal_mode = WAL");
    m_connection.reset();
    if (!m_replace && QFileInfo::exists(m_path))
        throw DatabaseError(QStringLiteral("The file %1 already exists").arg(m_path));
    // A log left beside the old company would be read into the new one.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(m_path + QLatin1String(suffix));
    // Replaces an existing file in one step, which QFile::rename would refuse to do.
    if (std::rename(QFile::encodeName(m_temporaryPath).constData(), QFile::encodeName(m_path).constData()) != 0) {
        // Saved at once, because building the message could change errno.
        const int error = errno;
        throw DatabaseError(QStringLiteral("Cannot give the new company the name %1: %2")
                                .arg(m_path, QString::fromLocal8Bit(std::strerror(error))));
    }
    // Set only after the rename; an exception anywhere above leaves it false, so the destructor
    // removes the temporary file.
    m_committed = true;
}

void loginUser(const QString& path, const QString& user)
{
    Connection connection(path, Connection::Mode::ReadWrite);
    checkCompanyDatabase(connection);
    Statement check(connection.handle(), "SELECT IsActive FROM SY_USER WHERE Code = ?");
    check.bind(1, user);
    if (!check.step())
        throw DatabaseError(QStringLiteral("The company has no user %1").arg(user));
    if (check.text(0) != QLatin1String("T"))
        throw DatabaseError(QStringLiteral("The user %1 is not active").arg(user));
    // Ends the SELECT and its read transaction before the write. Otherwise a write by another
    // connection in between could make the insert fail as busy.
    check.reset();
    // Works whether or not row 1 exists: a second login overwrites the user and time of the first.
    Statement st(
        connection.handle(),
        "INSERT INTO SY_SESSION (SessionKey, LoginUser, LoginTime) VALUES (1, ?, ?) "
        "ON CONFLICT (SessionKey) DO UPDATE SET LoginUser = excluded.LoginUser, LoginTime = excluded.LoginTime");
    st.bind(1, user).bind(2, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    st.run();
}

void logoutUser(const QString& path)
{
    Connection connection(path, Connection::Mode::ReadWrite);
    checkCompanyDatabase(connection);
    // Succeeds as well when nobody is logged in, since setting NULL again changes nothing.
    connection.exec("UPDATE SY_SESSION SET LoginUser = NULL, LoginTime = NULL");
}

void removeCompanyFiles(const QString& path)
{
    // The empty suffix is the database itself. Files that do not exist are passed over, as the
    // results of the removals are not looked at.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace gpc::refserver
