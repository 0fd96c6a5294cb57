#include "pricechange/common/history_line.h"

#include "util/elapsed_time.h"

#include <QLocale>
#include <algorithm>
#include <cstring>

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

// The labels of the unit and company segments, in both forms of a line.
constexpr char kUomLabel[] = "UOM: ";
constexpr char kCompanyLabel[] = "Company: ";

// n characters as their low bytes; returns them OR-ed together, which is below 0x80 when
// they were all ASCII (and the bytes are then their UTF-8).
char16_t copyLowBytes(const QChar* from, qsizetype n, char* to)
{
    char16_t all = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = from[i].unicode();
        all |= c;
        to[i] = char(c);
    }
    return all;
}

// A fixed ASCII label, then a text cut to the rest of the width; as putFittedBytes.
template <std::size_t N> char16_t putAfterLabel(char* place, const char (&label)[N], const QString& text, int width)
{
    constexpr qsizetype labelSize = qsizetype(N - 1);
    std::memcpy(place, label, std::size_t(labelSize));
    return copyLowBytes(text.constData(), std::min<qsizetype>(text.size(), width - labelSize), place + labelSize);
}

// putFitted into bytes, as copyLowBytes.
char16_t putFittedBytes(char* place, const QString& head, const QString& tail, int width)
{
    const qsizetype h = std::min<qsizetype>(head.size(), width);
    const char16_t all = copyLowBytes(head.constData(), h, place);
    return all | copyLowBytes(tail.constData(), std::min<qsizetype>(tail.size(), width - h), place + h);
}

// A label and a value's text into their place, as putFittedBytes; a decimal (the prices)
// and a date are written from their digits, with no string made for them.
char16_t putLabelledBytes(char* place, const QString& label, const Value& value, int width)
{
    char text[Decimal::kMaxChars];
    int n = -1;
    if (value.kind() == Value::Kind::Decimal)
        n = value.decimalValue().toChars(text);
    else if (value.kind() == Value::Kind::Date && dateAsciiText(value.dateValue(), text))
        n = 10;
    if (n < 0)
        return putFittedBytes(place, label, value.toString(), width);
    const char16_t all = putFittedBytes(place, label, QString(), width);
    const qsizetype h = std::min<qsizetype>(label.size(), width);
    std::memcpy(place + h, text, std::size_t(std::min<qsizetype>(n, width - h)));
    return all;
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
    : m_dateSeparator(dateSeparator()), m_timeSeparator(timeSeparator()), m_uomLabel(QLatin1String(kUomLabel)),
      m_companyLabel(QLatin1String(kCompanyLabel))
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

void HistoryLineBuilder::appendLine(QByteArray& history, const QDateTime& when, const QString& oldLabel,
                                    const Value& oldValue, const QString& newLabel, const Value& newValue,
                                    const QString& uom, const QString* company)
{
    takeDate(when);
    const int width = company ? 230 : 180;
    const qsizetype start = history.size();
    history.resize(start + width + 2);
    char* p = history.data() + start;
    std::memset(p, ' ', std::size_t(width));
    // The date segment as the bytes made with it (a separator beyond ASCII sends the line
    // the text way).
    std::memcpy(p, m_lastDateBytes.constData(), std::size_t(std::min<qsizetype>(m_lastDateBytes.size(), 30)));
    char16_t all = m_lastDateAscii ? 0 : 0x80;
    all |= putLabelledBytes(p + 30, oldLabel, oldValue, 50);
    all |= putLabelledBytes(p + 80, newLabel, newValue, 50);
    all |= putAfterLabel(p + 130, kUomLabel, uom, 50);
    if (company)
        all |= putAfterLabel(p + 180, kCompanyLabel, *company, 50);
    p[width] = '\r';
    p[width + 1] = '\n';
    if (all < 0x80)
        return;
    // Beyond ASCII: the line in text form, as UTF-8.
    history.truncate(start);
    m_line.resize(0);
    put(m_line, when, oldLabel, oldValue.toString(), newLabel, newValue.toString(), uom, company);
    history += m_line.toUtf8();
    history += "\r\n";
}

void HistoryLineBuilder::takeDate(const QDateTime& when)
{
    // The lines of one item share their time: no second to work out again.
    if (when == m_lastInput && !m_lastDate.isEmpty())
        return;
    m_lastInput = when;
    const QDateTime second = when.addMSecs(-when.time().msec());
    if (second != m_lastWhen || m_lastDate.isEmpty()) {
        m_lastWhen = second;
        m_lastDate = dateSegment(second, m_dateSeparator, m_timeSeparator);
        m_lastDateBytes = m_lastDate.toLatin1();
        m_lastDateAscii =
            std::all_of(m_lastDate.cbegin(), m_lastDate.cend(), [](QChar c) { return c.unicode() < 0x80; });
    }
}

void HistoryLineBuilder::put(QString& out, const QDateTime& when, const QString& oldLabel, const QString& oldValue,
                             const QString& newLabel, const QString& newValue, const QString& uom,
                             const QString* company)
{
    takeDate(when);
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
