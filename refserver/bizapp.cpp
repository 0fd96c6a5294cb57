/*
 * Builds the objects a client drives by member name over one company file. Each constructor
 * registers its members as lambdas that check their argument count before doing their work. BizApp
 * opens the CompanyDatabase and gives the same shared pointer to DBManager, to both directories
 * and to the factories, so the login state is common to them. A client goes from BizApp to a
 * directory, and Find there makes the report or business object.
 */
#include "refserver/bizapp.h"

#include "refserver/companydatabase.h"
#include "refserver/stockitembizobject.h"
#include "refserver/stockitemreport.h"

namespace gpc::refserver {

BizApp::BizApp(const QString& path)
    : AutomationObject(QStringLiteral("BizApp")), m_database(std::make_shared<CompanyDatabase>(path))
{
    m_dbManager = std::make_shared<DBManager>(m_database);

    auto reports =
        std::make_shared<ObjectDirectory>(QStringLiteral("RptObjects"), QStringLiteral("report object"), m_database);
    // The factory captures the database by value and not this, so a directory that a client still
    // holds can make reports after the BizApp itself is gone.
    reports->add(QStringLiteral("Stock.Item.RO"), [db = m_database] { return std::make_shared<StockItemReport>(db); });
    m_reports = reports;

    auto bizObjects =
        std::make_shared<ObjectDirectory>(QStringLiteral("BizObjects"), QStringLiteral("business object"), m_database);
    bizObjects->add(QStringLiteral("ST_ITEM"), [db = m_database] { return std::make_shared<StockItemBizObject>(db); });
    m_bizObjects = bizObjects;

    // Asked of the database on each read and not kept here, so a login or logout made by another
    // process shows at once.
    addProperty(QStringLiteral("IsLogin"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("IsLogin"), args, 0);
        return Variant(m_database->isLoggedIn());
    });
    addProperty(QStringLiteral("BuildNo"), [](const VariantList& args) {
        expectArgs(QStringLiteral("BuildNo"), args, 0);
        return Variant(kBuildNo);
    });
    addProperty(QStringLiteral("DBManager"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("DBManager"), args, 0);
        return Variant(m_dbManager);
    });
    addProperty(QStringLiteral("RptObjects"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("RptObjects"), args, 0);
        return Variant(m_reports);
    });
    addProperty(QStringLiteral("BizObjects"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("BizObjects"), args, 0);
        return Variant(m_bizObjects);
    });
    addMethod(QStringLiteral("CreateOleVariantArray"), [](const VariantList& args) {
        expectArgs(QStringLiteral("CreateOleVariantArray"), args, 1);
        const std::int64_t count = args[0].toInt64();
        // The range is checked in 64 bits, before the cast to int: 4294967297 would otherwise
        // narrow to 1 and pass. A count of 0 is allowed and gives an empty array.
        if (count < 0 || count > 1024)
            throw AutomationError(
                QStringLiteral("CreateOleVariantArray: %1 is not a valid element count (0 to 1024)").arg(count));
        return Variant(DispatchPtr(std::make_shared<VariantArrayBuilder>(int(count))));
    });
}

BizApp::~BizApp() = default;

DBManager::DBManager(std::shared_ptr<CompanyDatabase> database)
    : AutomationObject(QStringLiteral("DBManager")), m_database(std::move(database))
{
    // The login check, the refusal of writes and the time limit are all in executeReadOnly;
    // nothing is checked here but the argument count.
    addMethod(QStringLiteral("Execute"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("Execute"), args, 1);
        return Variant(m_database->executeReadOnly(args[0].toString()));
    });
}

ObjectDirectory::ObjectDirectory(const QString& className, const QString& kind,
                                 std::shared_ptr<CompanyDatabase> database)
    : AutomationObject(className), m_kind(kind), m_database(std::move(database))
{
    addMethod(QStringLiteral("Find"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("Find"), args, 1);
        const QString name = args[0].toString();
        // The name is matched before the login is checked, so an unknown name is reported as
        // unknown even when nobody is logged in.
        for (const auto& [known, factory] : m_factories) {
            if (known.compare(name, Qt::CaseInsensitive) == 0) {
                m_database->requireLogin(QStringLiteral("%1.Find").arg(this->className()));
                return Variant(factory());
            }
        }
        throw AutomationError(
            QStringLiteral("%1.Find: there is no %2 named \"%3\"").arg(this->className(), m_kind, name));
    });
    addProperty(QStringLiteral("Count"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("Count"), args, 0);
        return Variant(int(m_factories.size()));
    });
}

// Duplicates are not refused: Find stops at the first match in the order of adding, so a second
// entry under the same name would not be reached.
void ObjectDirectory::add(const QString& name, Factory factory)
{
    m_factories.append({name, std::move(factory)});
}

VariantArrayBuilder::VariantArrayBuilder(int count) : AutomationObject(QStringLiteral("OleVariantArray"))
{
    // The size is fixed here; SetItem replaces elements but does not grow the list.
    m_items.resize(count);
    addMethod(QStringLiteral("SetItem"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("SetItem"), args, 2);
        const std::int64_t index = args[0].toInt64();
        if (index < 0 || index >= m_items.size())
            throw AutomationError(
                QStringLiteral("SetItem: index %1 is outside the array (0 to %2)").arg(index).arg(m_items.size() - 1));
        if (args[1].isObject() || args[1].type() == Variant::Type::Array)
            throw AutomationError(QStringLiteral("SetItem: an array element must be a plain value"));
        m_items[index] = args[1];
        return Variant();
    });
    addProperty(QStringLiteral("AsOleVariant"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("AsOleVariant"), args, 0);
        return Variant(m_items);
    });
    addProperty(QStringLiteral("Count"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("Count"), args, 0);
        return Variant(int(m_items.size()));
    });
}

} // namespace gpc::refserver
