#pragma once

#include "server/dispatch.h"

#include <QString>
#include <functional>
#include <memory>

namespace gpc::refserver {

class CompanyDatabase;

// The application object of the reference server, over one company database file:
//   IsLogin                  true when the company's session names an active user
//   BuildNo                  the server's build number
//   DBManager                object with Execute(sql) -> binary data packet
//   RptObjects.Find(name)    a new report object ("Stock.Item.RO")
//   BizObjects.Find(name)    a new business object ("ST_ITEM")
//   CreateOleVariantArray(n) an array builder: SetItem(i, v), AsOleVariant, Count
// Each application object has its own connections; the objects it hands out share them.
class BizApp : public AutomationObject {
public:
    static constexpr int kBuildNo = 612;

    // Raises DatabaseError when the file is missing or is no company database.
    explicit BizApp(const QString& path);
    ~BizApp() override;

private:
    std::shared_ptr<CompanyDatabase> m_database;
    DispatchPtr m_dbManager;
    DispatchPtr m_reports;
    DispatchPtr m_bizObjects;
};

// DBManager: Execute(sql) runs one read-only statement.
class DBManager : public AutomationObject {
public:
    explicit DBManager(std::shared_ptr<CompanyDatabase> database);

private:
    std::shared_ptr<CompanyDatabase> m_database;
};

// A list of named objects reached by Find(name) (names without regard to case); each
// Find makes a new object. An unknown name raises AutomationError naming it.
class ObjectDirectory : public AutomationObject {
public:
    using Factory = std::function<DispatchPtr()>;
    ObjectDirectory(const QString& className, const QString& kind, std::shared_ptr<CompanyDatabase> database);
    void add(const QString& name, Factory factory);

private:
    QString m_kind;
    std::shared_ptr<CompanyDatabase> m_database;
    QList<QPair<QString, Factory>> m_factories;
};

// CreateOleVariantArray's builder: a fixed number of Empty elements, SetItem(index, value)
// with indexes from 0, AsOleVariant the array.
class VariantArrayBuilder : public AutomationObject {
public:
    explicit VariantArrayBuilder(int count);

private:
    VariantList m_items;
};

} // namespace gpc::refserver
