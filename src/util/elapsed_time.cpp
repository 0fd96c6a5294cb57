/*
 * Measures a time span with one process-wide number that is first a start time and then, once the
 * text is asked for, the measured duration.
 */
#include "util/elapsed_time.h"

#include "platform/services/clock.h"

#include <QLocale>

namespace gpc {

namespace {
std::int64_t g_mark = 0;
} // namespace

void StartElapsedTime()
{
    g_mark = currentDateTime().toMSecsSinceEpoch();
}

QString GetElapsedTimeText()
{
    const std::int64_t duration = currentDateTime().toMSecsSinceEpoch() - g_mark;
    g_mark = duration;
    // Formatted as a time of day: whole days drop out of the hours.
    const std::int64_t ms = ((duration % 86400000) + 86400000) % 86400000;
    const QChar sep = timeSeparator();
    auto two = [](std::int64_t v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    // 3,661,007 ms splits into 1, 1, 1 and 7, which the padding turns into 01:01:01:007.
    const QString text = two(ms / 3600000) + sep + two(ms / 60000 % 60) + sep + two(ms / 1000 % 60) + sep +
                         QString::number(ms % 1000).rightJustified(3, QLatin1Char('0'));
    return QStringLiteral(" [Elapsed Time: %1]").arg(text);
}

std::int64_t elapsedTimeMark()
{
    return g_mark;
}

QChar timeSeparator()
{
    const QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // Letters, blanks and quotes are skipped as fields or literals of the pattern, so "h:mm ap"
    // yields the colon.
    for (QChar c : format) {
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\''))
            return c;
    }
    return QLatin1Char(':');
}

} // namespace gpc
