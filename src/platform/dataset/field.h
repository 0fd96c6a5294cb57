#pragma once

#include "platform/dataset/value.h"

#include <QString>

namespace gpc {

class DataSet;

// One column's definition. size is the width of a string field and the scale (decimal
// places) of a fixed-point field; other types ignore it.
struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;
    bool required = false;
};

// A column of an open dataset, reading and writing the current row.
class Field {
public:
    Field(DataSet* dataSet, int index) : m_dataSet(dataSet), m_index(index) {}

    const FieldDef& def() const;
    const QString& fieldName() const { return def().name; }
    FieldType dataType() const { return def().type; }
    int size() const { return def().size; }
    bool required() const { return def().required; }
    int index() const { return m_index; }
    DataSet* dataSet() const { return m_dataSet; }

    bool isNull() const { return value().isNull(); }
    const Value& value() const;
    QString asString() const;
    double asFloat() const;
    int asInteger() const;
    std::int64_t asLargeInt() const;
    bool asBoolean() const;
    Decimal asDecimal() const;
    QDate asDate() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

    // Setters convert to the field's type and need the dataset in edit or insert state.
    void setValue(const Value& v);
    void setAsString(const QString& v) { setValue(Value(v)); }
    void setAsFloat(double v) { setValue(Value(v)); }
    void setAsInteger(std::int64_t v) { setValue(Value(v)); }
    void setAsBoolean(bool v) { setValue(Value(v)); }
    void setAsDecimal(const Decimal& v) { setValue(Value(v)); }
    void setAsDate(const QDate& v) { setValue(Value(v)); }
    void setAsDateTime(const QDateTime& v) { setValue(Value(v)); }
    void setAsBytes(const QByteArray& v) { setValue(Value(v)); }
    void clear() { setValue(Value()); }

private:
    DataSet* m_dataSet;
    int m_index;
};

} // namespace gpc
