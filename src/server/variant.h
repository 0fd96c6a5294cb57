#pragma once

#include "platform/apperror.h"
#include "platform/dataset/decimal.h"
#include "platform/dataset/value.h"
#include "platform/dates/serial_date.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <type_traits>
#include <variant>

namespace gpc {

// An automation call failed: unknown name, wrong arguments, a value that does not
// convert, or the server's own error (its text is the message).
class AutomationError : public AppError {
public:
    using AppError::AppError;
};

class Dispatch;
using DispatchPtr = std::shared_ptr<Dispatch>;
class Variant;
using VariantList = QList<Variant>;

// The value passed to and from automation calls. Dates are serial day numbers as the
// automation peers count them (days since 1899-12-30, time of day as the fraction), so
// that a "null date" such as -700000 travels as it is.
class Variant {
public:
    enum class Type { Empty, Null, Bool, Int, Float, Fixed, Text, Date, Bytes, Array, Object };

    Variant() = default; // Empty
    Variant(bool v) : m_data(v) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    Variant(T v) : m_data(std::int64_t(v))
    {
    }
    Variant(double v) : m_data(v) {}
    Variant(const Decimal& v) : m_data(v) {}
    Variant(const QString& v) : m_data(v) {}
    Variant(const char* v) : m_data(QString::fromUtf8(v)) {}
    Variant(const QByteArray& v) : m_data(v) {}
    Variant(const VariantList& v) : m_data(v) {}
    Variant(DispatchPtr v) : m_data(std::move(v)) {}

    static Variant null();
    static Variant fromDate(double serial);
    static Variant fromDateTime(const QDateTime& dateTime); // invalid -> Null
    static Variant fromDate(const QDate& date);             // invalid -> Null
    // A dataset field value: blank -> Null, dates -> Date, decimals stay exact.
    static Variant fromValue(const Value& value);

    Type type() const;
    QString typeName() const;
    bool isEmpty() const { return type() == Type::Empty; }
    bool isNull() const { return type() == Type::Null; }
    bool isObject() const { return type() == Type::Object; }

    // Conversions: Empty gives 0, false or empty text; Null and values that do not
    // convert raise AutomationError ("Could not convert variant of type (Null) into
    // type (String)").
    QString toString() const;
    double toDouble() const;
    std::int64_t toInt64() const;
    bool toBool() const;
    double toDateSerial() const;
    QDateTime toDateTime() const;
    QByteArray toBytes() const; // Bytes, or the UTF-8 of a text
    const VariantList& toList() const;
    DispatchPtr toObject() const; // raises when it holds no object
    // Dataset value: Empty and Null -> blank, Date -> date-time.
    Value toValue() const;

    // Late-bound sugar on a variant that holds an object.
    Variant get(const QString& name, const VariantList& args = {}) const;
    void put(const QString& name, const Variant& value, const VariantList& args = {}) const;
    Variant call(const QString& name, const VariantList& args = {}) const;

private:
    struct NullTag {
        bool operator==(const NullTag&) const { return true; }
    };
    struct DateSerial {
        double serial;
    };
    std::variant<std::monostate, NullTag, bool, std::int64_t, double, Decimal, QString, DateSerial, QByteArray,
                 VariantList, DispatchPtr>
        m_data;

    [[noreturn]] void cannotConvert(const char* target) const;
};

} // namespace gpc
