/*
 * Builds a collection object whose Find asks the given lookup for a member and raises an error on
 * null, and whose Count is fixed at construction.
 */
#include "refserver/namedlist.h"

namespace gpc::refserver {

NamedList::NamedList(const QString& listName, const QString& owner, const QString& kind, Lookup lookup, int count)
    : AutomationObject(listName)
{
    // Captures copies, since Find runs after the constructor's parameters are gone.
    addMethod(QStringLiteral("Find"), [=](const VariantList& args) {
        expectArgs(QStringLiteral("Find"), args, 1);
        const QString name = args[0].toString();
        if (DispatchPtr member = lookup(name))
            return Variant(member);
        throw AutomationError(
            QStringLiteral("%1.%2.Find: there is no %3 named \"%4\"").arg(owner, listName, kind, name));
    });
    addProperty(QStringLiteral("Count"), [count](const VariantList& args) {
        expectArgs(QStringLiteral("Count"), args, 0);
        return Variant(count);
    });
}

} // namespace gpc::refserver
