#include "cli/run_output.h"

#include "platform/apperror.h"
#include "platform/dataset/dataset.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

QString plainText(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        return QString();
    case Value::Kind::Date:
        return v.dateValue().toString(QStringLiteral("yyyy-MM-dd"));
    case Value::Kind::DateTime:
        return v.dateTimeValue().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    default:
        return v.toString(); // numbers with a point, no thousands separators
    }
}

QString plainText(const Field* f)
{
    return plainText(f->value());
}

namespace {

const char* const kColumns[] = {"kind", "code", "uom", "rate", "company", "dtlkey", "field", "old", "new"};

QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString q = text;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QStringList cells(const OutputRow& r)
{
    return {r.kind, r.code, r.uom, r.rate, r.company, r.dtlkey, r.field, r.oldValue, r.newValue};
}

} // namespace

void writeRows(const std::vector<OutputRow>& rows, bool json, QTextStream& out)
{
    if (json) {
        QJsonArray array;
        for (const OutputRow& r : rows) {
            QJsonObject o;
            const QStringList c = cells(r);
            for (int i = 0; i < c.size(); ++i)
                o.insert(QLatin1String(kColumns[i]), c[i]);
            array.append(o);
        }
        out << QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
        return;
    }
    QStringList header;
    for (const char* c : kColumns)
        header.append(QLatin1String(c));
    out << header.join(QLatin1Char(',')) << "\r\n";
    for (const OutputRow& r : rows) {
        QStringList line;
        for (const QString& c : cells(r))
            line.append(csvField(c));
        out << line.join(QLatin1Char(',')) << "\r\n";
    }
}

} // namespace gpc
