#pragma once

#include "platform/dataset/decimal.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

namespace gpc {

enum class FieldType : std::uint8_t {
    String,     // 8-bit string with a width
    WideString, // wide string with a width
    Integer,    // 32-bit integer
    LargeInt,   // 64-bit integer
    Float,      // binary double
    Fixed,      // exact decimal; the field's size is its scale (decimal places)
    Boolean,
    Date,
    DateTime,
    Blob, // bytes
    Memo, // text of any length
};

QString fieldTypeName(FieldType type);
bool isNumericType(FieldType type); // Integer, LargeInt, Float, Fixed

// Formats used when a date is turned into text or read from text. Process-wide, like
// the user's regional settings; the default is day/month/year.
struct DateFormats {
    QString date = QStringLiteral("dd/MM/yyyy");
    QString time = QStringLiteral("hh:mm:ss");
};
const DateFormats& dateFormats();
void setDateFormats(const DateFormats& formats);
// A date's text as a Value of it writes it, as 10 ASCII bytes into out, when the date
// format is the usual day-first one; false for any other (the Value's text then).
bool dateAsciiText(const QDate& date, char* out);

// One field value. A null value (blank) is distinct from empty text.
// Date-times carry no time zone: they are wall-clock values held in UTC form.
class Value {
public:
    enum class Kind : std::uint8_t { Null, Bool, Int, Float, Decimal, Text, Bytes, Date, DateTime };

    Value() = default;
    Value(bool v) : m_data(v) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    Value(T v) : m_data(std::int64_t(v))
    {
    }
    Value(double v) : m_data(v) {}
    Value(const Decimal& v) : m_data(v) {}
    Value(const QString& v) : m_data(v) {}
    Value(QString&& v) : m_data(std::move(v)) {}
    Value(const char* v) : m_data(QString::fromUtf8(v)) {}
    Value(const QByteArray& v) : m_data(v) {}
    Value(const QDate& v);
    Value(const QDateTime& v);

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    bool isNull() const { return m_data.index() == 0; }
    bool isNumeric() const;

    // Conversions; each throws DataSetError naming the value when it cannot convert.
    // A null value converts to 0, false, empty text, an invalid date.
    QString toString() const;
    double toDouble() const;
    std::int64_t toInt64() const;
    bool toBool() const;
    Decimal toDecimal(int scale) const;
    QDate toDate() const;
    QDateTime toDateTime() const;
    QByteArray toBytes() const;

    // Direct access for callers that checked kind().
    bool boolValue() const { return std::get<bool>(m_data); }
    std::int64_t intValue() const { return std::get<std::int64_t>(m_data); }
    double floatValue() const { return std::get<double>(m_data); }
    const Decimal& decimalValue() const { return std::get<Decimal>(m_data); }
    const QString& textValue() const { return std::get<QString>(m_data); }
    const QByteArray& bytesValue() const { return std::get<QByteArray>(m_data); }
    const QDate& dateValue() const { return std::get<QDate>(m_data); }
    const QDateTime& dateTimeValue() const { return std::get<QDateTime>(m_data); }

    // Total order used by indexes: null first, numbers by value across kinds, text by
    // code unit (case counts), dates by time. Values of unrelated kinds order by kind.
    static int compare(const Value& a, const Value& b);
    // Exact equality for locate and filters: numbers by value, text by code unit.
    bool operator==(const Value& other) const { return compare(*this, other) == 0; }

private:
    std::variant<std::monostate, bool, std::int64_t, double, Decimal, QString, QByteArray, QDate, QDateTime> m_data;
};

// A double written out in plain positional notation, rounded to 15 significant digits.
// The integral part is "0" for values below one; the fraction has no trailing zeros
// and is empty for whole numbers. Zero of either sign is "0", never "-0"; so is a value
// that is not finite.
struct DecimalDigits {
    bool negative = false;
    std::string integral;
    std::string fraction;
};
DecimalDigits decimalDigits(double value);

// Text of a double: the digits above with a point as separator, "NAN", "INF" or "-INF"
// for a value that is not finite.
QString formatDouble(double value);

// yyyy-MM-dd, as Qt::ISODate writes a date. Runs, the journal and the server write dates
// by the hundred thousand: the years 1 to 9999 are written digit by digit, the others
// (which Qt writes otherwise) by Qt.
QString isoDateText(const QDate& date);
// Reads a number written with a point; nullopt when the text is no number.
std::optional<double> parseDouble(QStringView text);
// Reads a date: ISO yyyy-MM-dd, the configured date format, or a date-time.
QDate parseDate(QStringView text, bool* ok);
QDateTime parseDateTime(QStringView text, bool* ok);

} // namespace gpc
