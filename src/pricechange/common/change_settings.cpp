/*
 * Refuses, by throwing ChangeRunError, settings that a run must not write; each check applies only
 * when the caller says the run writes those values.
 */
#include "pricechange/common/change_settings.h"

namespace gpc {

void ChangeSettings::checkWrites(bool writesDiscount, bool writesBothDates) const
{
    if (writesDiscount && disc.size() > kDiscountWidth)
        throw ChangeRunError(QStringLiteral("The discount \"%1\" is %2 characters long; a price row keeps at most %3")
                                 .arg(disc)
                                 .arg(disc.size())
                                 .arg(kDiscountWidth));
    // An empty date is invalid and skips the check; equal dates pass, as one day.
    if (writesBothDates && dateFrom.isValid() && dateTo.isValid() && dateFrom > dateTo)
        throw ChangeRunError(
            QStringLiteral("\"Date From\" (%1) is after \"Date To\" (%2): the price rows would be valid on no day")
                .arg(dateFrom.toString(Qt::ISODate), dateTo.toString(Qt::ISODate)));
}

} // namespace gpc
