#include "pricechange/import/price_list.h"

#include "platform/richtext/richtext.h"
#include "pricechange/import/preview_layout.h"
#include "pricechange/import/spreadsheet.h"

#include <QFile>
#include <QFileInfo>

namespace gpc {

namespace {

QString decodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    // Not UTF-8: a spreadsheet program on Windows writes its code page.
    return decodePlainBytes(bytes);
}

// The separator the header line uses most, outside quotes.
QChar sniffSeparator(const QString& text)
{
    int counts[3] = {0, 0, 0};
    const QChar candidates[3] = {u',', u';', u'\t'};
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u'\n' || c == u'\r'))
            break;
        else if (!quoted)
            for (int i = 0; i < 3; ++i)
                counts[i] += c == candidates[i];
    }
    int best = 0;
    for (int i = 1; i < 3; ++i)
        if (counts[i] > counts[best])
            best = i;
    return candidates[best];
}

} // namespace

PriceList readPriceListCsv(const QByteArray& bytes, const QString& fileName)
{
    const QString text = decodeText(bytes);
    const QChar separator = sniffSeparator(text);
    PriceList list;
    std::vector<QStringList> records;
    std::vector<int> lines;
    QStringList record;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    int line = 1;
    int recordLine = 1;
    auto endField = [&] {
        record.append(field);
        field.clear();
        fieldStarted = false;
    };
    auto endRecord = [&] {
        endField();
        // A blank line is no row.
        if (!(record.size() == 1 && record.first().trimmed().isEmpty())) {
            records.push_back(record);
            lines.push_back(recordLine);
        }
        record.clear();
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                field.append(c);
            }
            continue;
        }
        if (c == u'"' && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == separator) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            endRecord();
            ++line;
            recordLine = line;
        } else {
            field.append(c);
            fieldStarted = true;
        }
    }
    if (quoted)
        throw PriceListError(QStringLiteral("%1: line %2: a quoted field is not closed before the end of the file")
                                 .arg(fileName)
                                 .arg(recordLine));
    if (fieldStarted || !record.isEmpty() || !field.isEmpty())
        endRecord();
    if (records.empty())
        throw PriceListError(QStringLiteral("%1: the file holds no rows").arg(fileName));
    list.header = records.front();
    for (QString& h : list.header)
        h = h.trimmed();
    for (std::size_t r = 1; r < records.size(); ++r)
        list.rows.push_back({lines[r], records[r], {}});
    return list;
}

namespace {

PriceList readAnyPriceList(const QString& path, const QString& sheet)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PriceListError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"xlsx")
        return readPriceListXlsx(path, sheet);
    if (suffix == u"ods")
        return readPriceListOds(path, sheet);
    if (suffix != u"csv" && suffix != u"txt")
        throw PriceListError(QStringLiteral("%1: not a price list this program reads (CSV, XLSX, ODS)").arg(path));
    // A price list of a few hundred thousand rows is some megabytes; anything far larger
    // is no price list.
    constexpr qint64 kLargest = qint64(512) << 20;
    if (file.size() > kLargest)
        throw PriceListError(QStringLiteral("%1: larger than 512 MB").arg(path));
    return readPriceListCsv(file.readAll(), path);
}

} // namespace

PriceList readPriceListFile(const QString& path, const QString& sheet)
{
    PriceList list = readAnyPriceList(path, sheet);
    return isPreviewLayout(list.header) ? widenPreviewLayout(list, path) : list;
}

} // namespace gpc
