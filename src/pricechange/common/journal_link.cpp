/*
 * Turns field values into the text a journal keeps and back, and compares a server's present value
 * with such a text. Writing goes by the value's own kind, while reading and comparing go by the
 * field's name through kindOf, since the text carries no type. A null is an absent text
 * throughout, distinct from an empty one. The remaining functions gather what identifies a posting
 * run: its window, company and user, where a name that cannot be found stays empty.
 */
#include "pricechange/common/journal_link.h"

#include "platform/dataset/datapacket.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/decimal.h"
#include "pricechange/common/price_fields.h"

#include <QFileInfo>
#include <QLocale>
#include <charconv>
#include <cmath>

namespace gpc {

namespace {

enum class Kind { Amount, Text, Date };

// Decides how a journal text is parsed; a name that priceFieldByCliName does not know is plain
// text, so it is never read as a number or date.
Kind kindOf(const QString& field)
{
    const PriceField* f = priceFieldByCliName(field);
    if (!f)
        return Kind::Text; // the note
    switch (f->value) {
    case PriceValue::Amount:
        return Kind::Amount;
    case PriceValue::Discount:
        return Kind::Text;
    case PriceValue::DateFrom:
    case PriceValue::DateTo:
        return Kind::Date;
    }
    return Kind::Text;
}

QDateTime journalDateTime(const QString& text)
{
    // Ten characters are a bare date such as 2024-03-05, which journalText writes for dates and
    // for midnight.
    if (text.size() == 10)
        return QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0), Qt::UTC);
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Relabels the parsed time as UTC without shifting its clock reading: 14:30 stays 14:30
    // whatever the local zone.
    dt.setTimeSpec(Qt::UTC);
    return dt;
}

// A double as Qt writes it shortest ('g'), which is how the journal has always kept one.
// Below 2^53, zero aside, the standard's shortest form is the same text, made at a
// fraction of the cost: a posting writes one for every value. (Above, Qt pads the
// shortest digits with zeros where the standard writes every digit; Qt writes minus zero
// as "0".)
QString shortestText(double d)
{
    if (std::isfinite(d) && d != 0 && std::fabs(d) < 9007199254740992.0) {
        char text[32];
        const std::to_chars_result r = std::to_chars(text, text + sizeof text, d);
        // to_chars writes no terminator, so the length comes from where it stopped.
        if (r.ec == std::errc())
            return QString::fromLatin1(text, r.ptr - text);
    }
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

} // namespace

JournalText journalText(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return std::nullopt;
    case Value::Kind::Decimal:
        return value.decimalValue().toString();
    case Value::Kind::Float:
        return shortestText(value.floatValue());
    case Value::Kind::Int:
        return QString::number(value.intValue());
    case Value::Kind::Date:
        return isoDateText(value.dateValue());
    case Value::Kind::DateTime: {
        const QDateTime& dt = value.dateTimeValue();
        // Midnight is written as the date alone, giving the same text as a plain date.
        if (dt.time() == QTime(0, 0))
            return isoDateText(dt.date());
        return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    }
    case Value::Kind::Bool:
    case Value::Kind::Text:
    case Value::Kind::Bytes:
        break;
    }
    return value.toString();
}

Variant journalVariant(const QString& field, const JournalText& text)
{
    if (!text)
        return Variant::null();
    // A text that does not parse as its field's kind throws, so it is never handed on as a value.
    switch (kindOf(field)) {
    case Kind::Amount:
        if (const std::optional<Decimal> d = Decimal::parse(*text))
            return Variant(*d);
        throw JournalError(QStringLiteral("The journal holds \"%1\" for %2, which is no amount").arg(*text, field));
    case Kind::Date: {
        const QDateTime dt = journalDateTime(*text);
        if (!dt.isValid())
            throw JournalError(QStringLiteral("The journal holds \"%1\" for %2, which is no date").arg(*text, field));
        return Variant::fromDateTime(dt);
    }
    case Kind::Text:
        break;
    }
    return Variant(*text);
}

bool sameAsJournal(const QString& field, const Value& server, const JournalText& text)
{
    switch (kindOf(field)) {
    case Kind::Amount: {
        // A null matches only an absent text; past this test both sides hold something.
        if (!text || server.isNull())
            return !text && server.isNull();
        const std::optional<Decimal> d = Decimal::parse(*text);
        if (!d)
            return false;
        if (server.kind() == Value::Kind::Decimal) {
            // What the run wrote as a double, the server keeps at its own places.
            const Decimal& s = server.decimalValue();
            try {
                // The journal's amount is brought to the server's scale first, so 12.5 matches a
                // stored 12.50; an amount that cannot be rescaled counts as different.
                return d->rescaled(s.scale()) == s;
            } catch (const AppError&) {
                return false;
            }
        }
        const double a = d->toDouble();
        const double b = server.toDouble();
        // The tolerance grows with the larger amount but never drops below 1e-12: at 2,000,000 it
        // is 0.000002, enough for binary rounding while a cent still counts.
        return std::fabs(a - b) <= 1e-12 * std::max({1.0, std::fabs(a), std::fabs(b)});
    }
    case Kind::Date:
        if (!text || server.isNull())
            return !text && server.isNull();
        // Only the day is compared; a time of day on either side makes no difference.
        return server.toDate() == journalDateTime(*text).date();
    case Kind::Text:
        break;
    }
    // A blank is not empty text: a revert gives back the one the run replaced.
    if (!text || server.isNull())
        return !text && server.isNull();
    return server.toString() == *text;
}

QString companyIdentity(const QString& backend)
{
    const int colon = backend.indexOf(QLatin1Char(':'));
    // Only the first colon divides, so later ones stay in the argument. With no colon, or a
    // leading one, the text is its own identity.
    if (colon <= 0)
        return backend;
    const QString argument = backend.mid(colon + 1);
    const QFileInfo file(argument);
    if (!file.exists())
        return backend;
    // The canonical path resolves links and relative parts, so different spellings of one file
    // give one identity. It would be empty for a missing file, hence the test before.
    return backend.left(colon + 1) + file.canonicalFilePath();
}

QString companyName(const Variant& bizApp)
{
    try {
        const Variant db = bizApp.get(QStringLiteral("DBManager"));
        DataSet profile;
        // The second table is tried only when the first raises an AppError; a first table without
        // rows ends the search with an empty name.
        for (const char* table : {"SY_PROFILE", "PROFILE"}) {
            try {
                loadFromPacket(profile,
                               db.call(QStringLiteral("Execute"),
                                       {QStringLiteral("SELECT CompanyName FROM %1").arg(QLatin1String(table))})
                                   .toBytes());
                profile.first();
                return profile.eof() ? QString() : profile.field(0)->asString();
            } catch (const AppError&) {
            }
        }
    } catch (const AppError&) {
    }
    return QString();
}

QString journalUser()
{
    // The first variable that is set and not empty wins.
    for (const char* name : {"USER", "LOGNAME", "USERNAME"}) {
        const QString user = qEnvironmentVariable(name);
        if (!user.isEmpty())
            return user;
    }
    return QString();
}

JournalRunInfo postingRunInfo(const QString& window, const Variant& bizApp, const QString& companyId)
{
    JournalRunInfo info;
    info.window = window;
    info.companyId = companyId;
    info.companyName = companyName(bizApp);
    info.user = journalUser();
    return info;
}

} // namespace gpc
