/*
 * Turns journal records into CSV text for output. Each row builder lists its cells in the order of
 * the column function beside it, and the writer joins header and rows without checking that they
 * match, so a change to one must be made in the other. Missing values stay nullopt until the
 * writer turns them into empty fields.
 */
#include "journal/journal_csv.h"

namespace gpc {

QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString q = text;
    // Doubling comes before the outer quotes are added, or those would be doubled too: 5" pipe
    // becomes "5"" pipe".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

namespace {

JournalText key(const std::optional<qint64>& k)
{
    // A value without a key gives an empty field, not a 0 that could be read as a key.
    if (!k)
        return std::nullopt;
    return QString::number(*k);
}

} // namespace

QStringList journalValueColumns()
{
    return {QStringLiteral("item"),   QStringLiteral("code"), QStringLiteral("dockey"),
            QStringLiteral("dtlkey"), QStringLiteral("row"),  QStringLiteral("field"),
            QStringLiteral("old"),    QStringLiteral("new"),  QStringLiteral("state")};
}

JournalRow journalValueRow(const JournalValue& v)
{
    return {QString::number(v.item),
            v.code,
            QString::number(v.docKey),
            key(v.dtlKey),
            v.row,
            v.field,
            v.oldText(),
            v.newText(),
            v.itemState};
}

QStringList journalConflictColumns()
{
    return {QStringLiteral("code"),    QStringLiteral("dtlkey"), QStringLiteral("row"),   QStringLiteral("field"),
            QStringLiteral("written"), QStringLiteral("server"), QStringLiteral("reason")};
}

JournalRow journalConflictRow(const JournalConflict& c)
{
    return {c.code, key(c.dtlKey), c.row, c.field, c.written, c.server, c.reason};
}

void writeJournalCsv(QTextStream& out, const QStringList& columns, const std::vector<JournalRow>& rows)
{
    // Lines end in CR LF, the header's included; with no rows the header still goes out.
    out << columns.join(QLatin1Char(',')) << "\r\n";
    for (const JournalRow& row : rows) {
        QStringList line;
        for (const JournalText& cell : row)
            line.append(csvField(cell.value_or(QString())));
        out << line.join(QLatin1Char(',')) << "\r\n";
    }
}

} // namespace gpc
