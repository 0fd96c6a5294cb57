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

} // namespace gpc
