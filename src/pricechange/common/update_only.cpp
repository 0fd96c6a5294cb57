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

UpdateOnlyFilter parseUpdateOnly(bool updateBy, const QString& upType, const QString& upValue,
                                 UpdateOnlyWithoutType withoutType, const std::function<void(const QString&)>& fail)
{
    UpdateOnlyFilter f;
    if (!updateBy)
        return f;
    f.active = true;
    if (upType == QLatin1String("RATE")) {
        f.byRate = true;
        const std::optional<double> rate = parseUpdateOnlyRate(upValue);
        if (!rate)
            fail(QStringLiteral("'%1' is not a valid rate for \"Update Only with\" RATE").arg(upValue));
        f.rate = rate.value_or(0);
        return f;
    }
    if (upType != QLatin1String("UOM") && withoutType == UpdateOnlyWithoutType::Refused)
        fail(QStringLiteral("Choose UOM or RATE for \"Update Only with\""));
    f.uom = upValue;
    return f;
}

} // namespace gpc
