#pragma once

#include "refserver/companyrecords.h"

#include <QString>
#include <memory>

namespace gpc::refserver {

class Connection;

struct CompanyOptions {
    ProfileRecord profile;
    bool legacyProfile = false; // only the older PROFILE table, no SY_PROFILE
    UserRecord user;            // the company's first user
    bool loggedIn = true;       // whether that user starts logged in
    bool replace = false;       // commit() replaces a company already at the path
};

// Creates a company database and fills it. Everything is written in one transaction
// into a temporary file beside the path, which takes the path's name only at commit():
// the path never holds a half-written company, and a writer destroyed before commit()
// removes the temporary file again. Errors raise DatabaseError (a constraint names the
// table and column that refused the record).
class CompanyWriter {
public:
    // path must not exist yet, unless options.replace.
    CompanyWriter(const QString& path, const CompanyOptions& options);
    ~CompanyWriter();
    CompanyWriter(const CompanyWriter&) = delete;
    CompanyWriter& operator=(const CompanyWriter&) = delete;

    const QString& path() const { return m_path; }
    // Where the company is written until commit() (in the same folder).
    const QString& temporaryPath() const { return m_temporaryPath; }

    void addUser(const UserRecord& user);
    void addGroup(const GroupRecord& group);
    void addCategory(const CodeRecord& category);
    void addPriceTag(const CodeRecord& priceTag);
    void addTax(const TaxRecord& tax);
    void addCustomer(const CompanyRecord& customer);
    void addSupplier(const CompanyRecord& supplier);
    // Returns the item's DocKey.
    qint64 addItem(const ItemRecord& item);

    // Commits, switches the file to write-ahead logging, closes it and gives it the
    // path's name.
    void commit();

private:
    void addPrices(qint64 docKey, const std::vector<PriceRecord>& prices, const char* priceType);

    QString m_path;
    QString m_temporaryPath;
    bool m_replace = false;
    std::unique_ptr<Connection> m_connection;
    bool m_committed = false;
};

// Logs a user in to an existing company (the user must exist and be active), or logs
// whoever is logged in out. Raise DatabaseError.
void loginUser(const QString& path, const QString& user);
void logoutUser(const QString& path);

// Removes a company database file together with its journal files.
void removeCompanyFiles(const QString& path);

} // namespace gpc::refserver
