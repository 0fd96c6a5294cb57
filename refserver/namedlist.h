#pragma once

#include "server/dispatch.h"

#include <functional>

namespace gpc::refserver {

// A collection reached by Find(name), such as Params and DataSets: the lookup gives the
// member object or null when the name is unknown, which raises AutomationError
// ("<owner>.<list>.Find: no <kind> named "<name>""). Count gives the number of members.
class NamedList : public AutomationObject {
public:
    using Lookup = std::function<DispatchPtr(const QString& name)>;
    NamedList(const QString& listName, const QString& owner, const QString& kind, Lookup lookup, int count);
};

} // namespace gpc::refserver
