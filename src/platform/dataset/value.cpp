/*
 * Converts a dynamically typed cell value between text, numbers, booleans, dates and bytes, orders
 * two such values, and holds the number and date text routines this rests on. The converting
 * methods switch on the stored kind: null becomes a neutral result such as 0, false or an invalid
 * date, and a value that does not fit ends in a DataSetError quoting its toString() text. The free
 * parse functions do not throw on bad text but report failure to their caller, which lets the
 * converters try one reading after another. Date text depends on process-wide formats, and
 * setDateFormats must be the way to change them because a separator derived from them is cached
 * beside them.
 */
#include "platform/dataset/value.h"

#include "platform/dataset/errors.h"
#include "platform/dates/serial_date.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace gpc {

namespace {

// Built on first use, so it is ready even when another static initialiser asks for a date format.
// The reference is writable; code outside this file gets the const view from dateFormats().
DateFormats& formatsStorage()
{
    static DateFormats formats;
    return formats;
}

// Day 0 of the serial date numbers that automation peers use for dates.

int rank(Value::Kind k)
{
    // Places the kinds in the order compare() uses when they differ: null, boolean, number, text,
    // bytes, date. So the number 999 sorts before the text '1'. Kinds sharing a rank are compared
    // by value instead, and compare() relies on 2 meaning numbers and on dates being the only
    // other shared rank.
    switch (k) {
    case Value::Kind::Null:
        return 0;
    case Value::Kind::Bool:
        return 1;
    case Value::Kind::Int:
    case Value::Kind::Float:
    case Value::Kind::Decimal:
        return 2;
    case Value::Kind::Text:
        return 3;
    case Value::Kind::Bytes:
        return 4;
    case Value::Kind::Date:
    case Value::Kind::DateTime:
        return 5;
    }
    return 6;
}

// Needs only operator<, so two operands of which neither is less count as equal.
template <typename T> int cmp(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The separator of the usual day-first form "dd?MM?yyyy" (both ? alike and no letter) of
// a date format, or 0 for any other form.
char16_t dayFirstSeparatorOf(const QString& format)
{
    // The length test comes first so that positions 2 and 5 exist when they are read. "dd/MM/yyyy"
    // yields '/', while "MM/dd/yyyy" and "dd.MM.yy" yield 0. A letter is refused because it could
    // be a format code rather than a literal separator.
    const bool dayFirst = format.size() == 10 && format.startsWith(QLatin1String("dd")) &&
                          QStringView(format).mid(3, 2) == QLatin1String("MM") &&
                          format.endsWith(QLatin1String("yyyy")) && format[2] == format[5] && !format[2].isLetter();
    return dayFirst ? format[2].unicode() : 0;
}

// The current format's, worked out when the formats are set: a run formats dates by the
// million.
char16_t& dayFirstSeparator()
{
    // The initialiser runs once, on the first call; later changes reach it only through the
    // assignment in setDateFormats.
    static char16_t separator = dayFirstSeparatorOf(formatsStorage().date);
    return separator;
}

// A date in the usual day-first form, written digit by digit into out[0..9]; false when
// the format is another or the year has not four digits (QDate's own formatter then).
template <typename Char> bool putDayFirstDate(const QDate& date, Char* out)
{
    // Nothing is written to out when the result is false. An invalid date takes that way too,
    // since getDate then sets the year to 0.
    const char16_t sep = dayFirstSeparator();
    int y = 0, m = 0, d = 0;
    if (sep == 0)
        return false;
    date.getDate(&y, &m, &d);
    if (y <= 0 || y > 9999)
        return false;
    // For 7 March 2024 with '/': 0 and 7, then 0 and 3, then 2024 / 1000 = 2, 20 % 10 = 0, 202 %
    // 10 = 2 and 2024 % 10 = 4, giving 07/03/2024.
    const char16_t digits[10] = {char16_t(u'0' + d / 10),   char16_t(u'0' + d % 10),       sep,
                                 char16_t(u'0' + m / 10),   char16_t(u'0' + m % 10),       sep,
                                 char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10), char16_t(u'0' + y / 10 % 10),
                                 char16_t(u'0' + y % 10)};
    // With Char = char this narrows the separator, which is why dateAsciiText checks that it is
    // below 0x80 first.
    for (int i = 0; i < 10; ++i)
        out[i] = Char(digits[i]);
    return true;
}

// Takes the digit-by-digit route when it applies and otherwise lets QDate interpret the full
// format string.
QString formatDate(const QDate& date)
{
    QChar text[10];
    if (putDayFirstDate(date, text))
        return QString(text, 10);
    return date.toString(dateFormats().date);
}

QString quoted(const QString& text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::String:
        return QStringLiteral("String");
    case FieldType::WideString:
        return QStringLiteral("WideString");
    case FieldType::Integer:
        return QStringLiteral("Integer");
    case FieldType::LargeInt:
        return QStringLiteral("LargeInt");
    case FieldType::Float:
        return QStringLiteral("Float");
    case FieldType::Fixed:
        return QStringLiteral("Fixed");
    case FieldType::Boolean:
        return QStringLiteral("Boolean");
    case FieldType::Date:
        return QStringLiteral("Date");
    case FieldType::DateTime:
        return QStringLiteral("DateTime");
    case FieldType::Blob:
        return QStringLiteral("Blob");
    case FieldType::Memo:
        return QStringLiteral("Memo");
    }
    return QStringLiteral("Unknown");
}

bool isNumericType(FieldType type)
{
    return type == FieldType::Integer || type == FieldType::LargeInt || type == FieldType::Float ||
           type == FieldType::Fixed;
}

// Refers to the live storage, so a reference kept by a caller shows later changes as well.
const DateFormats& dateFormats()
{
    return formatsStorage();
}

// Both assignments belong together: with a stale separator, formatDate would go on writing the old
// form while parseDate already reads the new one.
void setDateFormats(const DateFormats& formats)
{
    formatsStorage() = formats;
    dayFirstSeparator() = dayFirstSeparatorOf(formats.date);
}

// The buffer needs room for ten characters and gets no terminating zero. A separator of 0 passes
// the first test but is refused by putDayFirstDate, so the caller must be ready to format the date
// itself on false.
bool dateAsciiText(const QDate& date, char* out)
{
    return dayFirstSeparator() < 0x80 && putDayFirstDate(date, out);
}

// An invalid date is not stored; m_data keeps its default state.
Value::Value(const QDate& v)
{
    if (v.isValid())
        m_data = v;
}

// Keeps the clock reading and only relabels it as UTC, without converting: 10:30 in any zone is
// stored as 10:30 UTC. Comparing by milliseconds in compare() thus compares clock readings, free
// of daylight saving shifts.
Value::Value(const QDateTime& v)
{
    if (v.isValid())
        m_data = QDateTime(v.date(), v.time(), Qt::UTC);
}

bool Value::isNumeric() const
{
    const Kind k = kind();
    return k == Kind::Int || k == Kind::Float || k == Kind::Decimal;
}

// Does not throw, which the converters need because they build their error messages from it. Null
// gives a null string, and bytes are read as UTF-8.
QString Value::toString() const
{
    switch (kind()) {
    case Kind::Null:
        return QString();
    case Kind::Bool:
        return boolValue() ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Int:
        return QString::number(intValue());
    case Kind::Float:
        return formatDouble(floatValue());
    case Kind::Decimal:
        return decimalValue().toString();
    case Kind::Text:
        return textValue();
    case Kind::Bytes:
        return QString::fromUtf8(bytesValue());
    case Kind::Date:
        return formatDate(dateValue());
    case Kind::DateTime: {
        const QDateTime& dt = dateTimeValue();
        // Midnight is shown as the date alone. parseDateTime accepts that shorter form and reads
        // it as midnight again.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(dateFormats().date);
        return dt.date().toString(dateFormats().date) + QLatin1Char(' ') + dt.time().toString(dateFormats().time);
    }
    }
    return QString();
}

// Text must be a number as a whole, as parseDouble demands; bytes are refused even if they spell
// one. Dates count in days from serialEpoch().
double Value::toDouble() const
{
    switch (kind()) {
    case Kind::Null:
        return 0.0;
    case Kind::Bool:
        return boolValue() ? 1.0 : 0.0;
    case Kind::Int:
        return double(intValue());
    case Kind::Float:
        return floatValue();
    case Kind::Decimal:
        return decimalValue().toDouble();
    case Kind::Text: {
        if (auto v = parseDouble(textValue()))
            return *v;
        break;
    }
    case Kind::Date:
        return double(serialEpoch().daysTo(dateValue()));
    case Kind::DateTime: {
        const QDateTime& dt = dateTimeValue();
        return double(serialEpoch().daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    }
    case Kind::Bytes:
        break;
    }
    throw DataSetError(QStringLiteral("%1 is not a valid floating point value").arg(quoted(toString())));
}

std::int64_t Value::toInt64() const
{
    switch (kind()) {
    case Kind::Null:
        return 0;
    case Kind::Bool:
        return boolValue() ? 1 : 0;
    case Kind::Int:
        return intValue();
    case Kind::Float: {
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
        const double v = std::round(floatValue());
        // The limits lie just inside the 64-bit range of about 9.223e18, so the cast is always
        // defined. NaN, infinities and larger values fall through to the error.
        if (std::isfinite(v) && v >= -9.2e18 && v <= 9.2e18)
            return static_cast<std::int64_t>(v);
        break;
    }
    case Kind::Decimal:
        // At scale 0 the mantissa is the whole number itself.
        return decimalValue().rescaled(0).mantissa();
    case Kind::Text: {
        const QString t = textValue().trimmed();
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok);
        if (ok)
            return v;
        // Text with a decimal part passes only if nothing is lost: '12.00' gives 12, while '12.5'
        // differs from its rescaled value and is refused. A stored Float or Decimal is not held to
        // this.
        if (auto d = Decimal::parse(t)) {
            if (d->rescaled(0).compare(*d) == 0)
                return d->rescaled(0).mantissa();
        }
        break;
    }
    default:
        break;
    }
    throw DataSetError(QStringLiteral("%1 is not a valid integer value").arg(quoted(toString())));
}

// Numbers are true when not zero, but text must be one of the listed words, ignoring case and
// outer blanks. So the number 2 is true while the text '2', like empty text, raises the error.
bool Value::toBool() const
{
    switch (kind()) {
    case Kind::Null:
        return false;
    case Kind::Bool:
        return boolValue();
    case Kind::Int:
        return intValue() != 0;
    case Kind::Float:
        return floatValue() != 0.0;
    case Kind::Decimal:
        // A zero mantissa means zero at whatever scale, so no rescaling is needed.
        return decimalValue().mantissa() != 0;
    case Kind::Text: {
        const QString t = textValue().trimmed().toUpper();
        if (t == QLatin1String("T") || t == QLatin1String("TRUE") || t == QLatin1String("Y") ||
            t == QLatin1String("YES") || t == QLatin1String("1"))
            return true;
        if (t == QLatin1String("F") || t == QLatin1String("FALSE") || t == QLatin1String("N") ||
            t == QLatin1String("NO") || t == QLatin1String("0"))
            return false;
        break;
    }
    default:
        break;
    }
    throw DataSetError(QStringLiteral("%1 is not a valid boolean value").arg(quoted(toString())));
}

Decimal Value::toDecimal(int scale) const
{
    switch (kind()) {
    case Kind::Null:
        return Decimal(0, scale);
    case Kind::Bool:
        return Decimal(boolValue() ? 1 : 0, 0).rescaled(scale);
    case Kind::Int:
        return Decimal(intValue(), 0).rescaled(scale);
    case Kind::Float:
        return Decimal::fromDouble(floatValue(), scale);
    case Kind::Decimal:
        return decimalValue().rescaled(scale);
    case Kind::Text: {
        // The exact decimal reading must come first; going through a double straight away could
        // disturb digits that a decimal holds exactly.
        if (auto d = Decimal::parse(textValue().trimmed()))
            return d->rescaled(scale);
        if (auto v = parseDouble(textValue())) // exponent notation
            return Decimal::fromDouble(*v, scale);
        break;
    }
    default:
        break;
    }
    throw DataSetError(QStringLiteral("%1 is not a valid decimal value").arg(quoted(toString())));
}

// Null gives an invalid QDate instead of an error, so callers have to check isValid(). A date-time
// loses its time of day; booleans and bytes are refused.
QDate Value::toDate() const
{
    switch (kind()) {
    case Kind::Null:
        return QDate();
    case Kind::Date:
        return dateValue();
    case Kind::DateTime:
        return dateTimeValue().date();
    case Kind::Int:
        return serialEpoch().addDays(intValue());
    case Kind::Float:
    case Kind::Decimal:
        // The day of a serial is its whole part toward zero: -1.25 is 29/12/1899 06:00.
        return serialEpoch().addDays(static_cast<qint64>(std::trunc(toDouble())));
    case Kind::Text: {
        bool ok = false;
        const QDate d = parseDate(textValue(), &ok);
        if (ok)
            return d;
        break;
    }
    default:
        break;
    }
    throw DataSetError(QStringLiteral("%1 is not a valid date").arg(quoted(toString())));
}

QDateTime Value::toDateTime() const
{
    switch (kind()) {
    case Kind::Null:
        return QDateTime();
    case Kind::Date:
        return QDateTime(dateValue(), QTime(0, 0), Qt::UTC);
    case Kind::DateTime:
        return dateTimeValue();
    case Kind::Int:
    case Kind::Float:
    case Kind::Decimal: {
        // Before 30/12/1899 the day counts back and the time of day still forward.
        const double serial = toDouble();
        const double day = std::trunc(serial);
        // For -1.25 the day is -1 and the rest 0.25 x 86400000 = 21600000 ms, hence 06:00 on
        // 29/12/1899. Rounding to whole milliseconds absorbs the binary error of the fraction.
        const auto ms = static_cast<int>(std::llround(std::fabs(serial - day) * 86400000.0));
        // The milliseconds are added to midnight rather than turned into a QTime, because a
        // fraction just below 1 can round up to a full 86400000, which then carries into the next
        // day.
        return QDateTime(serialEpoch().addDays(static_cast<qint64>(day)), QTime(0, 0), Qt::UTC).addMSecs(ms);
    }
    case Kind::Text: {
        bool ok = false;
        const QDateTime dt = parseDateTime(textValue(), &ok);
        if (ok)
            return dt;
        break;
    }
    default:
        break;
    }
    throw DataSetError(QStringLiteral("%1 is not a valid date and time").arg(quoted(toString())));
}

// Kinds other than null and bytes go through their display text, so the bytes of a date follow the
// current date formats.
QByteArray Value::toBytes() const
{
    switch (kind()) {
    case Kind::Null:
        return QByteArray();
    case Kind::Bytes:
        return bytesValue();
    default:
        return toString().toUtf8();
    }
}

// Returns -1, 0 or 1. Null equals null here and sorts before everything else; a caller wanting the
// "unknown" result of a filter has to test for null beforehand.
int Value::compare(const Value& a, const Value& b)
{
    const Kind ka = a.kind();
    const Kind kb = b.kind();
    if (ka == kb) {
        switch (ka) {
        case Kind::Null:
            return 0;
        case Kind::Bool:
            return cmp(a.boolValue(), b.boolValue());
        case Kind::Int:
            return cmp(a.intValue(), b.intValue());
        case Kind::Float:
            return cmp(a.floatValue(), b.floatValue());
        case Kind::Decimal:
            return a.decimalValue().compare(b.decimalValue());
        case Kind::Text: {
            // Case matters here. The sign is reduced to -1, 0 or 1 because QString promises no
            // particular magnitude.
            const int c = a.textValue().compare(b.textValue());
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        case Kind::Bytes: {
            const int c = a.bytesValue().compare(b.bytesValue());
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        case Kind::Date:
            return cmp(a.dateValue(), b.dateValue());
        case Kind::DateTime:
            return cmp(a.dateTimeValue().toMSecsSinceEpoch(), b.dateTimeValue().toMSecsSinceEpoch());
        }
    }
    // Reached only for two different kinds, as each case above returns.
    const int ra = rank(ka);
    const int rb = rank(kb);
    if (ra != rb)
        return cmp(ra, rb);
    if (ra == 2) {
        // Beyond 2^53 a double cannot hold every whole number: 9007199254740993 and
        // 9007199254740992 would come out equal if compared as doubles.
        if (ka != Kind::Float && kb != Kind::Float) { // Int and Decimal: exact
            const Decimal da = ka == Kind::Int ? Decimal(a.intValue(), 0) : a.decimalValue();
            const Decimal db = kb == Kind::Int ? Decimal(b.intValue(), 0) : b.decimalValue();
            return da.compare(db);
        }
        return cmp(a.toDouble(), b.toDouble());
    }
    // Date against date-time.
    return cmp(a.toDateTime().toMSecsSinceEpoch(), b.toDateTime().toMSecsSinceEpoch());
}

// Independent of the configured formats. Years outside 1 to 9999, and invalid dates with their
// year 0, are left to QDate.
QString isoDateText(const QDate& date)
{
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    if (y < 1 || y > 9999)
        return date.toString(Qt::ISODate);
    const char16_t text[10] = {char16_t(u'0' + y / 1000),
                               char16_t(u'0' + y / 100 % 10),
                               char16_t(u'0' + y / 10 % 10),
                               char16_t(u'0' + y % 10),
                               u'-',
                               char16_t(u'0' + m / 10),
                               char16_t(u'0' + m % 10),
                               u'-',
                               char16_t(u'0' + d / 10),
                               char16_t(u'0' + d % 10)};
    // QChar wraps a single char16_t, which allows the cast; QString copies the ten units, so the
    // local array may go out of scope.
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

// Splits a value into sign, whole digits and fraction digits without an exponent. 1234.5 is
// written as 1.23450000000000e+03, its digits shrink to 12345, and exponent 3 puts four of them
// before the point: "1234" and "5".
DecimalDigits decimalDigits(double value)
{
    DecimalDigits out;
    // Negative zero also ends here, so it gets no minus sign. Infinities and NaN come out as "0"
    // too, which is why formatDouble deals with them before calling.
    if (value == 0.0 || !std::isfinite(value)) {
        out.integral = "0";
        return out;
    }
    // Scientific notation with 15 significant digits: [-]d.dddddddddddddde[+-]xx
    char buf[64];
    // Fifteen digits hide binary noise, so 0.1 + 0.2 comes out as 0.3. The longest output is 22
    // characters, well within the buffer.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    const char* p = buf;
    const char* const end = res.ptr;
    out.negative = *p == '-';
    if (out.negative)
        ++p;
    std::string digits;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.')
            digits.push_back(*p);
    }
    int exponent = 0;
    // from_chars rejects a leading plus, so it is stepped over; a minus stays for it to read.
    if (p != end)
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // The value is d.ddd x 10^exponent, so exponent + 1 digits stand before the point.
    const int before = exponent + 1;
    if (before <= 0) {
        out.integral = "0";
        // 0.00125 has digits 125 and exponent -3, so before is -2 and two zeros go in front:
        // "00125".
        out.fraction = std::string(std::size_t(-before), '0') + digits;
    } else if (std::size_t(before) >= digits.size()) {
        // 1500 has digits 15 and before = 4, so two zeros fill up the whole part and the fraction
        // stays empty.
        out.integral = digits + std::string(before - digits.size(), '0');
    } else {
        out.integral = digits.substr(0, before);
        out.fraction = digits.substr(before);
    }
    return out;
}

// Never uses an exponent: 1e20 is written as a 1 with twenty zeros. The words for NaN and
// infinities are display only, as parseDouble refuses them.
QString formatDouble(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NAN") : (value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
    const DecimalDigits d = decimalDigits(value);
    std::string out;
    out.reserve(d.integral.size() + d.fraction.size() + 2);
    if (d.negative)
        out.push_back('-');
    out += d.integral;
    if (!d.fraction.empty()) {
        out.push_back('.');
        out += d.fraction;
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// Independent of the locale: the point is the only decimal mark, and a comma or inner blank makes
// the text no number.
std::optional<double> parseDouble(QStringView text)
{
    const QString t = text.trimmed().toString();
    if (t.isEmpty())
        return std::nullopt;
    QByteArray latin;
    latin.reserve(t.size());
    for (QChar c : t) {
        const char16_t u = c.unicode();
        // Keeps out "inf" and "nan", which from_chars would accept, and ensures that each
        // character fits a char.
        if (!((u >= '0' && u <= '9') || u == '.' || u == '-' || u == '+' || u == 'e' || u == 'E'))
            return std::nullopt;
        latin.append(char(u));
    }
    const char* b = latin.constData();
    const char* e = b + latin.size();
    // from_chars takes no leading plus, so "+5" needs this step.
    if (*b == '+')
        ++b;
    double v = 0;
    const auto res = std::from_chars(b, e, v, std::chars_format::general);
    // The whole text must be used up: in "1.5-2" reading stops at the minus, so it is refused.
    // "1e999" fails as out of range.
    if (res.ec != std::errc() || res.ptr != e || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Tries ISO first, so such text reads alike under whatever format is set, then the configured
// format. Failure shows as an invalid date and, if ok is given, as false.
QDate parseDate(QStringView text, bool* ok)
{
    const QString t = text.trimmed().toString();
    QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(t, dateFormats().date);
    if (!d.isValid()) {
        // Text carrying a time still counts: "2024-03-07 10:30:00" gives 7 March 2024 with the
        // time dropped. parseDateTime does not call back here, so there is no recursion.
        bool dtOk = false;
        const QDateTime dt = parseDateTime(t, &dtOk);
        if (dtOk)
            d = dt.date();
    }
    if (ok)
        *ok = d.isValid();
    return d;
}

// The first form that fits the entire text wins, with the ISO forms ahead of the configured ones.
// A form without a time yields midnight.
QDateTime parseDateTime(QStringView text, bool* ok)
{
    const QString t = text.trimmed().toString();
    QDateTime dt;
    for (const QString& f : {QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
                             QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                             QStringLiteral("yyyy-MM-dd"), dateFormats().date + QLatin1Char(' ') + dateFormats().time,
                             dateFormats().date}) {
        dt = QDateTime::fromString(t, f);
        if (dt.isValid())
            break;
    }
    // fromString yields local time; rebuilding it from the same date and time as UTC matches what
    // the Value constructor stores.
    if (dt.isValid())
        dt = QDateTime(dt.date(), dt.time(), Qt::UTC);
    if (ok)
        *ok = dt.isValid();
    return dt;
}

} // namespace gpc
