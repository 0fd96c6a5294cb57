#include "cli/run_output.h"

#include "platform/apperror.h"

namespace gpc {

QStringList splitCodes(const QString& text, const QString& option)
{
    QStringList codes;
    for (const QString& part : text.split(QLatin1Char(','))) {
        if (!part.trimmed().isEmpty())
            codes.append(part.trimmed());
    }
    if (codes.isEmpty())
        throw UsageError(QStringLiteral("%1 needs at least one code").arg(option));
    codes.removeDuplicates();
    return codes;
}

QDate parseDateOption(const QString& text, const QString& option)
{
    if (text.isEmpty())
        return QDate();
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw UsageError(QStringLiteral("%1 must be a date written YYYY-MM-DD, not '%2'").arg(option, text));
    return d;
}

} // namespace gpc
