/*
 * Writes preview rows as CSV or JSON text one at a time, and finds the price field or plain text
 * behind a row's cells. The CSV header goes out on construction. In JSON mode m_any tells whether
 * the array has been opened, so finish() must be called once, after the last row, to close it.
 */
#include "pricechange/common/preview_rows.h"

#include "journal/journal_csv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace gpc {

namespace {

// Same order as the values in cells(), since write() pairs the two by index: change both together.
// The flag stands last so that it can be left off.
const char* const kColumns[] = {"kind", "code", "uom", "rate", "company", "dtlkey", "field", "old", "new", "flag"};

QStringList cells(const PreviewRow& r, bool withFlag)
{
    QStringList c{r.kind, r.code, r.uom, r.rate, r.company, r.dtlkey, r.field, r.oldValue, r.newValue};
    if (withFlag)
        c.append(r.flag);
    return c;
}

} // namespace

PreviewRowWriter::PreviewRowWriter(bool json, bool withFlag, QTextStream& out)
    : m_json(json), m_withFlag(withFlag), m_out(out)
{
    if (m_json)
        return;
    QStringList header;
    for (int i = 0; i < (m_withFlag ? 10 : 9); ++i)
        header.append(QLatin1String(kColumns[i]));
    m_out << header.join(QLatin1Char(',')) << "\r\n";
}

void PreviewRowWriter::write(const PreviewRow& r)
{
    const QStringList c = cells(r, m_withFlag);
    if (!m_json) {
        QStringList line;
        for (const QString& cell : c)
            line.append(csvField(cell));
        m_out << line.join(QLatin1Char(',')) << "\r\n";
        return;
    }
    // Each element laid out as the one element of an array, joined as the whole array
    // would join them.
    QJsonObject o;
    for (int i = 0; i < c.size(); ++i)
        o.insert(QLatin1String(kColumns[i]), c[i]);
    // Cutting the 2 characters of open and the 3 of close leaves the indented object without a
    // line end, ready for a comma or the closing bracket.
    const QByteArray one = QJsonDocument(QJsonArray{o}).toJson(QJsonDocument::Indented);
    const QByteArray open = "[\n";
    const QByteArray close = "\n]\n";
    Q_ASSERT(one.startsWith(open) && one.endsWith(close));
    m_out << (m_any ? ",\n" : "[\n")
          << QString::fromUtf8(one.mid(open.size(), one.size() - open.size() - close.size()));
    m_any = true;
}

void PreviewRowWriter::finish()
{
    if (!m_json)
        return;
    // Without rows no bracket has been opened, so the whole empty array is written at once.
    if (m_any)
        m_out << "\n]\n";
    else
        m_out << QString::fromUtf8(QJsonDocument(QJsonArray()).toJson(QJsonDocument::Indented));
}

const PriceField* previewRowField(const QString& kind, const QString& field)
{
    // Command-line names are unique in the field table, but a row name such as "price" occurs for
    // customers and suppliers alike, so only the later look-ups need the kind.
    if (const PriceField* f = priceFieldByCliName(field))
        return f;
    if (kind == u"cust")
        return findPriceRowField(PriceLevel::Customer, field);
    if (kind == u"supp")
        return findPriceRowField(PriceLevel::Supplier, field);
    return nullptr;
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

} // namespace gpc
