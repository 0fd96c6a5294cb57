/*
 * Decides whether a server value has moved away from what a listing read, and words the message
 * for the items left unsaved. sameAsListed() compares two values by the type of the listed column;
 * changedSinceListing() applies it against the listed value and then against the value to write.
 * Nothing is kept between calls.
 */
#include "pricechange/common/lost_update_check.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gpc {

namespace {

// Two amounts are the same when they round to the same amount at the column's decimal
// places; without a scale, when they are the same double but for the last bits.
bool sameNumber(double a, double b, int scale)
{
    const double difference = std::fabs(a - b);
    // The bound grows with the larger amount. For two zeros it is 0, so <= is what lets them match
    // in a column without a scale.
    if (difference <= 4 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(a), std::fabs(b)))
        return true;
    // At scale 2 the limit is 0.005: 10.00 and 10.004 match, 10.00 and 10.01 do not.
    return scale >= 0 && difference < 0.5 * std::pow(10.0, -scale);
}

} // namespace

bool sameAsListed(const Field& listed, const Value& a, const Value& b)
{
    switch (listed.dataType()) {
    case FieldType::Fixed:
    case FieldType::Float:
    case FieldType::Integer:
    case FieldType::LargeInt:
        return sameNumber(a.toDouble(), b.toDouble(), listed.dataType() == FieldType::Fixed ? listed.size() : -1);
    case FieldType::Date:
        if (a.isNull() || b.isNull())
            return a.isNull() && b.isNull();
        return a.toDate() == b.toDate();
    case FieldType::DateTime:
        if (a.isNull() || b.isNull())
            return a.isNull() && b.isNull();
        return a.toDateTime() == b.toDateTime();
    default:
        return a.toString() == b.toString();
    }
}

bool changedSinceListing(const Field& listed, const Value& current, const Value& toWrite)
{
    return changedSinceListing(listed, listed.value(), current, toWrite);
}

bool changedSinceListing(const Field& column, const Value& listed, const Value& current, const Value& toWrite)
{
    // With 10 listed and 15 to write, a server value of 12 is a change; 15 is not, as writing it
    // again overwrites nothing.
    return !sameAsListed(column, current, listed) && !sameAsListed(column, current, toWrite);
}

QString changedSinceListingMessage(const QStringList& codes, int maxShown)
{
    QStringList shown = codes.mid(0, maxShown);
    // With 25 codes and maxShown 20 the list ends in "and 5 more", while the message still opens
    // with the full 25.
    if (codes.size() > shown.size())
        shown.append(QStringLiteral("and %1 more").arg(codes.size() - shown.size()));
    return QStringLiteral("%1 item(s) were not saved: they were changed on the server since they were listed: %2; "
                          "list them again.")
        .arg(codes.size())
        .arg(shown.join(QStringLiteral(", ")));
}

} // namespace gpc
