#include "cli/run_output.h"

#include "platform/apperror.h"
#include "platform/dataset/datapacket.h"
#include "platform/dataset/dataset.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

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

QString selectionText(QStringList codes)
{
    std::sort(codes.begin(), codes.end());
    codes.removeDuplicates();
    QString text;
    for (const QString& c : codes)
        text += c + QStringLiteral("\r\n");
    return text;
}

QString selectionPacket(const QStringList& codes)
{
    DataSet table;
    table.addFieldDef(QStringLiteral("Code"), FieldType::String, 20);
    table.createDataSet();
    for (const QString& c : codes) {
        table.append();
        table.field(0)->setAsString(c);
        table.post();
    }
    return saveToXmlText(table);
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

RowWriter::RowWriter(bool json, QTextStream& out) : m_json(json), m_out(out)
{
    if (m_json)
        return;
    QStringList header;
    for (const char* c : kColumns)
        header.append(QLatin1String(c));
    m_out << header.join(QLatin1Char(',')) << "\r\n";
}

void RowWriter::write(const OutputRow& r)
{
    const QStringList c = cells(r);
    if (!m_json) {
        QStringList line;
        for (const QString& cell : c)
            line.append(csvField(cell));
        m_out << line.join(QLatin1Char(',')) << "\r\n";
        return;
    }
    // Each element laid out as the one element of an array, joined as the whole array
    // would join them: the output is what QJsonDocument gives for all rows at once.
    QJsonObject o;
    for (int i = 0; i < c.size(); ++i)
        o.insert(QLatin1String(kColumns[i]), c[i]);
    const QByteArray one = QJsonDocument(QJsonArray{o}).toJson(QJsonDocument::Indented);
    const QByteArray open = "[\n";
    const QByteArray close = "\n]\n";
    Q_ASSERT(one.startsWith(open) && one.endsWith(close));
    m_out << (m_any ? ",\n" : "[\n")
          << QString::fromUtf8(one.mid(open.size(), one.size() - open.size() - close.size()));
    m_any = true;
}

void RowWriter::finish()
{
    if (!m_json)
        return;
    if (m_any)
        m_out << "\n]\n";
    else
        m_out << QString::fromUtf8(QJsonDocument(QJsonArray()).toJson(QJsonDocument::Indented));
}

void writeRows(const std::vector<OutputRow>& rows, bool json, QTextStream& out)
{
    RowWriter writer(json, out);
    for (const OutputRow& r : rows)
        writer.write(r);
    writer.finish();
}

} // namespace gpc
