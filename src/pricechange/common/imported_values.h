#pragma once

#include "platform/dataset/value.h"
#include "pricechange/common/price_fields.h"

#include <QHash>
#include <QString>

namespace gpc {

// The values a price list brought into a workspace, by row and field. A change run writes
// them as the new values (no formula on them, and a field the list brings is never
// computed for the rows it does not name), and an imported reference cost is the base of
// "Base On Ref Cost". A unit row is keyed by MarginFlags::unitRowKey, a price row by its
// DTLKEY.
class ImportedValues {
public:
    void set(PriceLevel level, const QString& rowKey, PriceFieldId id, const Value& value)
    {
        m_values.insert(key(level, rowKey, id), value);
        m_fields.set(id);
    }
    const Value* find(PriceLevel level, const QString& rowKey, PriceFieldId id) const
    {
        if (!m_fields.test(id))
            return nullptr;
        const auto it = m_values.constFind(key(level, rowKey, id));
        return it == m_values.constEnd() ? nullptr : &*it;
    }
    // A field the list brings, also where each value it brings is the listed one already.
    void declare(PriceFieldId id) { m_fields.set(id); }
    // A value no longer brought (a later row of the list gives the listed value).
    void drop(PriceLevel level, const QString& rowKey, PriceFieldId id) { m_values.remove(key(level, rowKey, id)); }
    // The fields the list brings.
    const PriceFieldSet& fields() const { return m_fields; }
    bool empty() const { return m_values.isEmpty(); }
    int size() const { return int(m_values.size()); }
    void clear() { *this = ImportedValues(); }

private:
    static QString key(PriceLevel level, const QString& rowKey, PriceFieldId id)
    {
        return QString::number(int(level)) + u'\x1f' + rowKey + u'\x1f' + QString::number(int(id));
    }

    QHash<QString, Value> m_values;
    PriceFieldSet m_fields;
};

} // namespace gpc
