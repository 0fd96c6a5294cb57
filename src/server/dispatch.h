#pragma once

#include "server/variant.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace gpc {

// An automation object reached by name, without regard to case: property get, property
// put, method call. Unknown names raise AutomationError naming them.
class Dispatch : public std::enable_shared_from_this<Dispatch> {
public:
    enum class Kind { Get, Put, Method };

    virtual ~Dispatch();
    virtual QString className() const = 0;

    // For Put the value is the last argument.
    virtual Variant invoke(const QString& name, Kind kind, const VariantList& args) = 0;

    Variant get(const QString& name, const VariantList& args = {});
    void put(const QString& name, const Variant& value, const VariantList& args = {});
    Variant call(const QString& name, const VariantList& args = {});
};

// A Dispatch whose members are registered by name. A name may be a property (get,
// optional put) or a method; a method is also reachable as a property get without
// arguments, as late-bound callers expect.
class AutomationObject : public Dispatch {
public:
    using Getter = std::function<Variant(const VariantList& args)>;
    using Putter = std::function<void(const Variant& value, const VariantList& args)>;
    using Method = std::function<Variant(const VariantList& args)>;

    explicit AutomationObject(QString className);
    QString className() const override { return m_className; }
    Variant invoke(const QString& name, Kind kind, const VariantList& args) override;

protected:
    void addProperty(const QString& name, Getter getter, Putter putter = {});
    void addMethod(const QString& name, Method method);

    // Argument helpers: raise AutomationError naming the member when an argument is
    // missing or of the wrong kind.
    static void expectArgs(const QString& member, const VariantList& args, int count);

private:
    struct Member {
        QString name;
        Getter getter;
        Putter putter;
        Method method;
    };
    Member& member(const QString& name);
    const Member* find(const QString& name) const;

    QString m_className;
    // Each member once. Objects have a few dozen members at most and are made by the
    // thousand (a field object per FindField), so a scan beats building a hash table
    // and hashing every name called.
    std::vector<Member> m_members;
};

} // namespace gpc
