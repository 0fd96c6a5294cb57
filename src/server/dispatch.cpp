/*
 * Routes late-bound access by name to registered functions. The get, put and call wrappers pack
 * their arguments with a Kind and hand them to the virtual invoke. In AutomationObject, invoke
 * looks the name up with find and runs the getter, putter or method that suits the Kind. The table
 * is filled through addProperty and addMethod, so a name has to be registered before it can be
 * invoked.
 */
#include "server/dispatch.h"

namespace gpc {

Dispatch::~Dispatch() = default;

Variant Dispatch::get(const QString& name, const VariantList& args)
{
    return invoke(name, Kind::Get, args);
}

void Dispatch::put(const QString& name, const Variant& value, const VariantList& args)
{
    // The value goes last because invoke takes it off the end again: a put of 5 with arguments {2,
    // 3} sends {2, 3, 5}.
    VariantList all = args;
    all.append(value);
    invoke(name, Kind::Put, all);
}

Variant Dispatch::call(const QString& name, const VariantList& args)
{
    return invoke(name, Kind::Method, args);
}

AutomationObject::AutomationObject(QString className) : m_className(std::move(className)) {}

// Finds or creates the entry, so a property and a method registered under one name share it. The
// reference points into a vector: finish with it before adding another member, which may move the
// entries.
AutomationObject::Member& AutomationObject::member(const QString& name)
{
    for (Member& m : m_members) {
        if (m.name.compare(name, Qt::CaseInsensitive) == 0) {
            m.name = name;
            return m;
        }
    }
    Member& m = m_members.emplace_back();
    m.name = name;
    return m;
}

const AutomationObject::Member* AutomationObject::find(const QString& name) const
{
    // Callers mostly spell a name as it was registered: that needs no case folding.
    for (const Member& m : m_members) {
        if (m.name == name)
            return &m;
    }
    // member() merges names that differ just in case, so this pass cannot find a second candidate
    // that the exact pass missed.
    for (const Member& m : m_members) {
        if (m.name.compare(name, Qt::CaseInsensitive) == 0)
            return &m;
    }
    return nullptr;
}

void AutomationObject::addProperty(const QString& name, Getter getter, Putter putter)
{
    // Both functions are replaced together: registering a property again without a putter makes it
    // read-only, while a method of the same name stays.
    Member& m = member(name);
    m.getter = std::move(getter);
    m.putter = std::move(putter);
}

void AutomationObject::addMethod(const QString& name, Method method)
{
    member(name).method = std::move(method);
}

void AutomationObject::expectArgs(const QString& member, const VariantList& args, int count)
{
    if (args.size() != count)
        throw AutomationError(
            QStringLiteral("%1 expects %2 argument(s), got %3").arg(member).arg(count).arg(args.size()));
}

Variant AutomationObject::invoke(const QString& name, Kind kind, const VariantList& args)
{
    const Member* found = find(name);
    if (!found)
        throw AutomationError(QStringLiteral("Unknown name '%1' of %2").arg(name, m_className));
    const Member& m = *found;
    switch (kind) {
    case Kind::Get:
        if (m.getter)
            return m.getter(args);
        if (m.method)
            return m.method(args);
        break;
    case Kind::Method:
        if (m.method)
            return m.method(args);
        if (m.getter)
            return m.getter(args);
        break;
    case Kind::Put:
        if (m.putter) {
            // Needs at least one argument, the value. What remains after takeLast is the index
            // list, empty for a plain property.
            VariantList index = args;
            const Variant value = index.takeLast();
            m.putter(value, index);
            return Variant();
        }
        throw AutomationError(QStringLiteral("Property '%1' of %2 is read-only").arg(m.name, m_className));
    }
    throw AutomationError(QStringLiteral("'%1' of %2 cannot be used this way").arg(m.name, m_className));
}

} // namespace gpc
