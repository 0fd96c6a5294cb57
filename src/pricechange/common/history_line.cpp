#include "pricechange/common/history_line.h"

#include "util/elapsed_time.h"

#include <QLocale>
#include <algorithm>

namespace gpc {

namespace {

// Copies a segment (head then tail) into its place, cut to its width; the rest of the
// place is already blank.
void putFitted(QChar* place, const QString& head, const QString& tail, int width)
{
    const qsizetype h = std::min<qsizetype>(head.size(), width);
    std::copy_n(head.constData(), h, place);
    const qsizetype t = std::min<qsizetype>(tail.size(), width - h);
    std::copy_n(tail.constData(), t, place + h);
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

HistoryLineBuilder::HistoryLineBuilder()
    : m_dateSeparator(dateSeparator()), m_timeSeparator(timeSeparator()), m_uomLabel(QStringLiteral("UOM: ")),
      m_companyLabel(QStringLiteral("Company: "))
{
}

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
    QString out;
    put(out, when, oldLabel, oldValue, newLabel, newValue, uom, company);
    return out;
}

void HistoryLineBuilder::appendLine(QString& history, const QDateTime& when, const QString& oldLabel,
                                    const QString& oldValue, const QString& newLabel, const QString& newValue,
                                    const QString& uom, const QString* company)
{
    put(history, when, oldLabel, oldValue, newLabel, newValue, uom, company);
    history.append(QLatin1String("\r\n"));
}

void HistoryLineBuilder::put(QString& out, const QDateTime& when, const QString& oldLabel, const QString& oldValue,
                             const QString& newLabel, const QString& newValue, const QString& uom,
                             const QString* company)
{
    const QDateTime second = when.addMSecs(-when.time().msec());
    if (second != m_lastWhen || m_lastDate.isEmpty()) {
        m_lastWhen = second;
        m_lastDate = dateSegment(second, m_dateSeparator, m_timeSeparator);
    }
    // All blanks, then each segment copied into its place.
    const qsizetype start = out.size();
    out.resize(start + (company ? 230 : 180), QLatin1Char(' '));
    QChar* p = out.data() + start;
    putFitted(p, m_lastDate, QString(), 30);
    putFitted(p + 30, oldLabel, oldValue, 50);
    putFitted(p + 80, newLabel, newValue, 50);
    putFitted(p + 130, m_uomLabel, uom, 50);
    if (company)
        putFitted(p + 180, m_companyLabel, *company, 50);
}

} // namespace gpc
