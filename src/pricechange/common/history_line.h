#pragma once

#include "platform/dataset/value.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace gpc {

// Change-history lines written into item notes: fixed-width segments without separators.
//   date segment                      30
//   old-value label + old value text  50
//   new-value label + new value text  50
//   "UOM: " + unit                    50
//   "Company: " + company             50   (price-list lines only)
// Each segment is cut to its width or padded with blanks.
class HistoryLineBuilder {
public:
    HistoryLineBuilder();
    // "Date: dd/MM/yyyy hh:mm:ss AM " with the user's date and time separators.
    static QString dateSegment(const QDateTime& when);
    static QString dateSegment(const QDateTime& when, QChar dateSeparator, QChar timeSeparator);

    // A unit line (180 characters) or, with a company, a price-list line (230).
    QString line(const QDateTime& when, const QString& oldLabel, const QString& oldValue, const QString& newLabel,
                 const QString& newValue, const QString& uom, const QString* company = nullptr);
    // The same line appended to the bytes of a note, as a note field keeps them (UTF-8),
    // followed by CR LF. A run writes millions of lines: a line of ASCII texts is written
    // straight into its place, with no text form to convert afterwards; any other goes
    // through the text form. The values are written as Value::toString() gives them.
    void appendLine(QByteArray& history, const QDateTime& when, const QString& oldLabel, const Value& oldValue,
                    const QString& newLabel, const Value& newValue, const QString& uom,
                    const QString* company = nullptr);

private:
    void put(QString& out, const QDateTime& when, const QString& oldLabel, const QString& oldValue,
             const QString& newLabel, const QString& newValue, const QString& uom, const QString* company);

    void takeDate(const QDateTime& when);

    // The date segment changes once a second at most; lines of the same second share it.
    QDateTime m_lastInput; // the time last asked for
    QDateTime m_lastWhen;
    QString m_lastDate;
    QByteArray m_lastDateBytes; // ... as bytes, for a line written as bytes
    bool m_lastDateAscii = true;
    QString m_line; // a line in text form, for one with texts beyond ASCII
    QChar m_dateSeparator;
    QChar m_timeSeparator;
    QString m_uomLabel;
    QString m_companyLabel;
};

// The user's date separator ("/" in most locales).
QChar dateSeparator();

} // namespace gpc
