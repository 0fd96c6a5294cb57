#include "pricechange/common/preview_rows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace gpc {

namespace {

const char* const kColumns[] = {"kind", "code", "uom", "rate", "company", "dtlkey", "field", "old", "new", "flag"};

QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString q = text;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QStringList cells(const PreviewRow& r, bool withFlag)
{
    QStringList c{r.kind, r.code, r.uom, r.rate, r.company, r.dtlkey, r.field, r.oldValue, r.newValue};
    if (withFlag)
        c.append(r.flag);
    return c;
}

} // namespace

void writePreviewRows(const std::vector<PreviewRow>& rows, bool json, bool withFlag, QTextStream& out)
{
    const int columns = withFlag ? 10 : 9;
    if (json) {
        QJsonArray array;
        for (const PreviewRow& r : rows) {
            QJsonObject o;
            const QStringList c = cells(r, withFlag);
            for (int i = 0; i < c.size(); ++i)
                o.insert(QLatin1String(kColumns[i]), c[i]);
            array.append(o);
        }
        out << QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
        return;
    }
    QStringList header;
    for (int i = 0; i < columns; ++i)
        header.append(QLatin1String(kColumns[i]));
    out << header.join(QLatin1Char(',')) << "\r\n";
    for (const PreviewRow& r : rows) {
        QStringList line;
        for (const QString& c : cells(r, withFlag))
            line.append(csvField(c));
        out << line.join(QLatin1Char(',')) << "\r\n";
    }
}

} // namespace gpc
