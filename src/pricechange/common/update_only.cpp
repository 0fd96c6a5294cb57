/*
 * Turns the settings of the "Update Only with" box into a filter that the change runs test rows
 * against; bad input raises an error before a row is touched.
 */
#include "pricechange/common/update_only.h"

#include "platform/dataset/value.h"

#include <QLocale>

namespace gpc {

std::optional<double> parseUpdateOnlyRate(const QString& text)
{
    bool ok = false;
    const double rate = QLocale().toDouble(text.trimmed(), &ok);
    if (ok)
        return rate;
    return parseDouble(text);
}

UpdateOnlyFilter parseUpdateOnly(const ChangeSettings& s, UpdateOnlyWithoutType withoutType)
{
    UpdateOnlyFilter f;
    if (!s.updateBy)
        return f;
    f.active = true;
    if (s.upType == QLatin1String("RATE")) {
        f.byRate = true;
        // In a locale with a decimal comma, "2,5" gives 2.5 here.
        const std::optional<double> rate = parseUpdateOnlyRate(s.upValue);
        if (!rate)
            throw ChangeRunError(
                QStringLiteral("'%1' is not a valid rate for \"Update Only with\" RATE").arg(s.upValue));
        f.rate = *rate;
        return f;
    }
    // With UnitName, any type other than RATE falls through and the value is taken as a unit name,
    // untrimmed.
    if (s.upType != QLatin1String("UOM") && withoutType == UpdateOnlyWithoutType::Refused)
        throw ChangeRunError(QStringLiteral("Choose UOM or RATE for \"Update Only with\""));
    f.uom = s.upValue;
    return f;
}

} // namespace gpc
