/*
 * Converts the tagged value that automation calls pass around. Each conversion switches on the
 * stored type, and a type it does not accept ends in cannotConvert, which throws AutomationError.
 * Empty converts to a neutral scalar such as 0, False or empty text, while Null raises in those
 * conversions and survives just in toValue. Dates are held as a serial number in a double.
 * fromValue and toValue bridge to Value, and get, put and call forward to the held object.
 */
#include "server/variant.h"

#include "server/dispatch.h"

#include <cmath>

namespace gpc {

Variant Variant::null()
{
    Variant v;
    v.m_data = NullTag{};
    return v;
}

Variant Variant::fromDate(double serial)
{
    Variant v;
    v.m_data = DateSerial{serial};
    return v;
}

// An invalid date or time becomes Null, so no meaningless serial is stored.
Variant Variant::fromDateTime(const QDateTime& dateTime)
{
    return dateTime.isValid() ? fromDate(dateTimeToSerial(dateTime)) : null();
}

Variant Variant::fromDate(const QDate& date)
{
    return date.isValid() ? fromDate(dateToSerial(date)) : null();
}

Variant Variant::fromValue(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return null();
    case Value::Kind::Bool:
        return Variant(value.boolValue());
    case Value::Kind::Int:
        return Variant(value.intValue());
    case Value::Kind::Float:
        return Variant(value.floatValue());
    case Value::Kind::Decimal:
        return Variant(value.decimalValue());
    case Value::Kind::Text:
        return Variant(value.textValue());
    case Value::Kind::Bytes:
        return Variant(value.bytesValue());
    case Value::Kind::Date:
        return fromDate(value.dateValue());
    case Value::Kind::DateTime:
        return fromDateTime(value.dateTimeValue());
    }
    // Reached just when the kind matches no case; a kind added to Value without a case here would
    // turn into Null.
    return null();
}

Variant::Type Variant::type() const
{
    // The numbers are the positions of the alternatives in m_data. Inserting or reordering an
    // alternative means changing this switch and the table in typeName together.
    switch (m_data.index()) {
    case 0:
        return Type::Empty;
    case 1:
        return Type::Null;
    case 2:
        return Type::Bool;
    case 3:
        return Type::Int;
    case 4:
        return Type::Float;
    case 5:
        return Type::Fixed;
    case 6:
        return Type::Text;
    case 7:
        return Type::Date;
    case 8:
        return Type::Bytes;
    case 9:
        return Type::Array;
    default:
        return Type::Object;
    }
}

QString Variant::typeName() const
{
    // Indexed by the same position as type(), so it needs one name per alternative, in that order.
    static const char* const names[] = {"Empty",  "Null", "Boolean", "Integer", "Double",  "Currency",
                                        "String", "Date", "Bytes",   "Array",   "Dispatch"};
    return QString::fromLatin1(names[m_data.index()]);
}

// Does not return: the conversions rely on the throw and have no return statement after calling
// it.
void Variant::cannotConvert(const char* target) const
{
    throw AutomationError(
        QStringLiteral("Could not convert variant of type (%1) into type (%2)").arg(typeName(), QLatin1String(target)));
}

QString Variant::toString() const
{
    switch (type()) {
    case Type::Empty:
        return QString();
    case Type::Bool:
        return std::get<bool>(m_data) ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Int:
        return QString::number(std::get<std::int64_t>(m_data));
    case Type::Float:
        return formatDouble(std::get<double>(m_data));
    case Type::Fixed:
        return std::get<Decimal>(m_data).toString();
    case Type::Text:
        return std::get<QString>(m_data);
    case Type::Date:
        // Goes through Value so that a date reads the same here as it does in a Value.
        return Value(toDateTime()).toString();
    case Type::Bytes:
        // Reverses toBytes for text. Bytes that are not valid UTF-8 come out as replacement
        // characters and cannot be recovered from the string.
        return QString::fromUtf8(std::get<QByteArray>(m_data));
    default:
        cannotConvert("String");
    }
}

double Variant::toDouble() const
{
    switch (type()) {
    case Type::Empty:
        return 0.0;
    case Type::Bool:
        return std::get<bool>(m_data) ? -1.0 : 0.0; // automation's true is -1
    case Type::Int:
        return double(std::get<std::int64_t>(m_data));
    case Type::Float:
        return std::get<double>(m_data);
    case Type::Fixed:
        return std::get<Decimal>(m_data).toDouble();
    case Type::Date:
        return std::get<DateSerial>(m_data).serial;
    case Type::Text:
        // Text that does not parse falls through to the error instead of counting as 0.
        if (const auto v = parseDouble(std::get<QString>(m_data)))
            return *v;
        break;
    default:
        break;
    }
    cannotConvert("Double");
}

std::int64_t Variant::toInt64() const
{
    switch (type()) {
    case Type::Empty:
        return 0;
    case Type::Int:
        return std::get<std::int64_t>(m_data);
    case Type::Bool:
        return std::get<bool>(m_data) ? -1 : 0;
    case Type::Float:
    case Type::Fixed:
    case Type::Date: {
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
        const double d = std::round(toDouble());
        // The bound lies just under 2^63, about 9.223e18, because casting a double outside the
        // integer range is undefined. NaN fails the comparison too and ends in the error.
        if (std::fabs(d) < 9.2e18)
            return static_cast<std::int64_t>(d);
        break;
    }
    case Type::Text: {
        bool ok = false;
        // Text must be a whole number: " 12 " gives 12, but "12.5" raises, although a Float of
        // 12.5 converts to 13.
        const qlonglong v = std::get<QString>(m_data).trimmed().toLongLong(&ok);
        if (ok)
            return v;
        break;
    }
    default:
        break;
    }
    cannotConvert("Integer");
}

bool Variant::toBool() const
{
    switch (type()) {
    case Type::Empty:
        return false;
    case Type::Bool:
        return std::get<bool>(m_data);
    case Type::Int:
        return std::get<std::int64_t>(m_data) != 0;
    case Type::Float:
        return std::get<double>(m_data) != 0.0;
    case Type::Fixed:
        // Testing the mantissa decides zero exactly, without a detour through double.
        return std::get<Decimal>(m_data).mantissa() != 0;
    case Type::Text: {
        const QString t = std::get<QString>(m_data).trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        bool ok = false;
        // Numeric text is accepted after the two words: "-1" gives true, "0" gives false and "yes"
        // raises.
        const double d = t.toDouble(&ok);
        if (ok)
            return d != 0.0;
        break;
    }
    default:
        break;
    }
    cannotConvert("Boolean");
}

double Variant::toDateSerial() const
{
    switch (type()) {
    case Type::Empty:
        return 0.0;
    case Type::Date:
        return std::get<DateSerial>(m_data).serial;
    case Type::Int:
    case Type::Float:
    case Type::Fixed:
        return toDouble();
    case Type::Text: {
        bool ok = false;
        const QDateTime dt = parseDateTime(std::get<QString>(m_data), &ok);
        if (ok)
            return dateTimeToSerial(dt);
        break;
    }
    default:
        break;
    }
    cannotConvert("Date");
}

QDateTime Variant::toDateTime() const
{
    // Empty arrives as serial 0, so it yields whatever moment that serial stands for, not an
    // invalid QDateTime.
    return serialToDateTime(toDateSerial());
}

QByteArray Variant::toBytes() const
{
    switch (type()) {
    case Type::Empty:
        return QByteArray();
    case Type::Bytes:
        return std::get<QByteArray>(m_data);
    case Type::Text:
        return std::get<QString>(m_data).toUtf8();
    default:
        cannotConvert("Bytes");
    }
}

// Returns a reference into this Variant: it holds until the Variant is destroyed or assigned, so
// copy the list to keep it longer.
const VariantList& Variant::toList() const
{
    if (type() != Type::Array)
        cannotConvert("Array");
    return std::get<VariantList>(m_data);
}

DispatchPtr Variant::toObject() const
{
    // The type is tested first because std::get throws its own exception for another alternative.
    // A null pointer is refused as well, which lets get, put and call dereference the result
    // unchecked.
    if (type() != Type::Object || !std::get<DispatchPtr>(m_data))
        cannotConvert("Dispatch");
    return std::get<DispatchPtr>(m_data);
}

Value Variant::toValue() const
{
    switch (type()) {
    case Type::Empty:
    case Type::Null:
        return Value();
    case Type::Bool:
        return Value(std::get<bool>(m_data));
    case Type::Int:
        return Value(std::get<std::int64_t>(m_data));
    case Type::Float:
        return Value(std::get<double>(m_data));
    case Type::Fixed:
        return Value(std::get<Decimal>(m_data));
    case Type::Text:
        return Value(std::get<QString>(m_data));
    case Type::Date:
        // A date built from a plain QDate also comes back through a QDateTime, since the serial
        // does not record which one it was.
        return Value(toDateTime());
    case Type::Bytes:
        return Value(std::get<QByteArray>(m_data));
    default:
        cannotConvert("Value");
    }
}

Variant Variant::get(const QString& name, const VariantList& args) const
{
    return toObject()->get(name, args);
}

// Const because the change happens in the held object; this Variant keeps pointing to the same
// one.
void Variant::put(const QString& name, const Variant& value, const VariantList& args) const
{
    toObject()->put(name, value, args);
}

Variant Variant::call(const QString& name, const VariantList& args) const
{
    return toObject()->call(name, args);
}

} // namespace gpc
