/*
 * Quotes text for SQL: a text with content is split at its line ends, and each line is quoted and
 * joined to a comma-separated list.
 */
#include "util/filtered_data.h"

#include <QStringList>

namespace gpc {

namespace {

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            // CR LF counts as one break; without the skip each such pair would add an empty line.
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < n)
        lines.append(text.mid(start)); // a final line break adds no empty line
    return lines;
}

bool blankOrControl(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() > u' ')
            return false;
    }
    return true;
}

} // namespace

QString QuotedStr(const QString& text)
{
    QString q = text;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

QString GetFilteredData(const QString& value)
{
    QString result = QStringLiteral("''");
    if (blankOrControl(value))
        return result;
    for (const QString& line : splitLines(value)) {
        const QString q = QuotedStr(line);
        // The start value '' also tells that no code has been taken yet, so the lines "", "A", "",
        // "B" give 'A','','B'.
        if (result == QLatin1String("''"))
            result = q;
        else
            result += QLatin1Char(',') + q;
    }
    return result;
}

} // namespace gpc
