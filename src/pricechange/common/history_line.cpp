#include "pricechange/common/history_line.h"

#include "util/elapsed_time.h"

#include <QLocale>

namespace gpc {

namespace {

void appendFitted(QString& out, const QString& head, const QString& tail, int width)
{
    const qsizetype start = out.size();
    out += head;
    out += tail;
    if (out.size() - start > width)
        out.truncate(start + width);
    else
        out += QString(width - (out.size() - start), QLatin1Char(' '));
}

QString two(int v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

} // namespace

QChar dateSeparator()
{
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    for (QChar c : format) {
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\''))
            return c;
    }
    return QLatin1Char('/');
}

HistoryLineBuilder::HistoryLineBuilder() : m_dateSeparator(dateSeparator()), m_timeSeparator(timeSeparator()) {}

QString HistoryLineBuilder::dateSegment(const QDateTime& when)
{
    return dateSegment(when, dateSeparator(), timeSeparator());
}

QString HistoryLineBuilder::dateSegment(const QDateTime& when, QChar ds, QChar ts)
{
    const QDate d = when.date();
    const QTime t = when.time();
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("Date: ") + two(d.day()) + ds + two(d.month()) + ds +
           QString::number(d.year()).rightJustified(4, QLatin1Char('0')) + QLatin1Char(' ') + two(hour12) + ts +
           two(t.minute()) + ts + two(t.second()) + QLatin1Char(' ') +
           (t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM")) + QLatin1Char(' ');
}

QString HistoryLineBuilder::line(const QDateTime& when, const QString& oldLabel, const QString& oldValue,
                                 const QString& newLabel, const QString& newValue, const QString& uom,
                                 const QString* company)
{
    const QDateTime second = when.addMSecs(-when.time().msec());
    if (second != m_lastWhen || m_lastDate.isEmpty()) {
        m_lastWhen = second;
        m_lastDate = dateSegment(second, m_dateSeparator, m_timeSeparator);
    }
    QString out;
    out.reserve(company ? 230 : 180);
    appendFitted(out, m_lastDate, QString(), 30);
    appendFitted(out, oldLabel, oldValue, 50);
    appendFitted(out, newLabel, newValue, 50);
    appendFitted(out, QStringLiteral("UOM: "), uom, 50);
    if (company)
        appendFitted(out, QStringLiteral("Company: "), *company, 50);
    return out;
}

} // namespace gpc
