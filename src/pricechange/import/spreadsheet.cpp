#include "pricechange/import/spreadsheet.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cmath>
#include <functional>
#include <pugixml.hpp>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace gpc {

namespace {

// An entry that expands past this is no spreadsheet part but a zip bomb. A sheet, read as it
// streams, may be larger: its rows are bounded by the format instead.
constexpr qint64 kLargestPart = qint64(256) << 20;
constexpr qint64 kLargestSheet = qint64(2) << 30;
constexpr int kMaxSheetRows = 1048576; // as the message says

class Package {
public:
    explicit Package(const QString& path) : m_path(path), m_zip(path)
    {
        if (!m_zip.open(QuaZip::mdUnzip))
            throw PriceListError(QStringLiteral("%1: not a spreadsheet file (%2)").arg(path, zipError()));
    }

    bool has(const QString& name) { return m_zip.setCurrentFile(name); }

    // One part of the package, parsed; raises for a part that is missing, too large or
    // not XML.
    void load(const QString& name, pugi::xml_document& doc)
    {
        const QByteArray bytes = read(name);
        const pugi::xml_parse_result parsed = doc.load_buffer(bytes.constData(), std::size_t(bytes.size()));
        if (!parsed)
            throw PriceListError(
                QStringLiteral("%1: %2 is damaged (%3)").arg(m_path, name, QLatin1String(parsed.description())));
    }

    // Opens one part into `file`; raises for a part that is missing, larger than `largest`
    // by the directory, or unreadable.
    void open(const QString& name, QuaZipFile& file, qint64 largest, const QString& largestText)
    {
        if (!m_zip.setCurrentFile(name))
            throw PriceListError(QStringLiteral("%1: the spreadsheet has no %2").arg(m_path, name));
        QuaZipFileInfo64 info;
        m_zip.getCurrentFileInfo(&info);
        if (qint64(info.uncompressedSize) > largest)
            throw PriceListError(QStringLiteral("%1: %2 expands past %3").arg(m_path, name, largestText));
        if (!file.open(QIODevice::ReadOnly))
            throw PriceListError(QStringLiteral("%1: %2 cannot be read").arg(m_path, name));
    }

    // One part's bytes; raises for a part that is missing, damaged or too large.
    QByteArray read(const QString& name)
    {
        QuaZipFile file(&m_zip);
        open(name, file, kLargestPart, QStringLiteral("256 MB"));
        // The size in the directory can lie: read no more than the limit allows.
        const QByteArray bytes = file.read(kLargestPart + 1);
        if (bytes.size() > kLargestPart)
            throw PriceListError(QStringLiteral("%1: %2 expands past 256 MB").arg(m_path, name));
        if (file.getZipError() != 0)
            throw PriceListError(QStringLiteral("%1: %2 is damaged").arg(m_path, name));
        return bytes;
    }

    // Streams one part through `xml` in pieces, so that a sheet of a million rows is never
    // held whole; `token` sees every token. Raises for a part that is missing, damaged,
    // not XML or expanding past 2 GB.
    void stream(const QString& name, QXmlStreamReader& xml,
                const std::function<void(QXmlStreamReader::TokenType)>& token)
    {
        QuaZipFile file(&m_zip);
        open(name, file, kLargestSheet, QStringLiteral("2 GB"));
        qint64 total = 0;
        auto feed = [&] {
            const QByteArray chunk = file.read(qint64(1) << 20);
            if (file.getZipError() != 0)
                throw PriceListError(QStringLiteral("%1: %2 is damaged").arg(m_path, name));
            total += chunk.size();
            if (total > kLargestSheet)
                throw PriceListError(QStringLiteral("%1: %2 expands past 2 GB").arg(m_path, name));
            if (chunk.isEmpty())
                return false;
            xml.addData(chunk);
            return true;
        };
        feed();
        for (;;) {
            const QXmlStreamReader::TokenType t = xml.readNext();
            if (t == QXmlStreamReader::Invalid) {
                if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && feed())
                    continue;
                throw PriceListError(QStringLiteral("%1: %2 is damaged (%3 at line %4)")
                                         .arg(m_path, name, xml.errorString())
                                         .arg(xml.lineNumber()));
            }
            token(t);
            if (t == QXmlStreamReader::EndDocument)
                return;
        }
    }

private:
    QString zipError() const { return QStringLiteral("zip error %1").arg(m_zip.getZipError()); }

    QString m_path;
    QuaZip m_zip;
};

QString text(const pugi::xml_node& node)
{
    return QString::fromUtf8(node.text().get());
}

QString attr(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

// A number as a price list cell shows it: as short as it is exact, with a point.
QString numberText(double v)
{
    return QString::number(v, 'g', 15);
}

QString percentText(double v)
{
    return numberText(std::round(v * 100 * 1e10) / 1e10) + u'%';
}

void addRow(PriceList& list, int line, QStringList cells, bool& headerSeen, const QList<int>& bareNumbers = {})
{
    while (!cells.isEmpty() && cells.last().trimmed().isEmpty())
        cells.removeLast();
    if (cells.isEmpty())
        return;
    if (!headerSeen) {
        for (QString& h : cells)
            h = h.trimmed();
        list.header = cells;
        headerSeen = true;
        return;
    }
    list.rows.push_back({line, cells, bareNumbers});
}

// "BC12" -> 54 (columns from 0).
int columnOf(const QString& reference)
{
    int column = 0;
    for (const QChar c : reference) {
        if (!c.isLetter())
            break;
        column = column * 26 + (c.toUpper().unicode() - u'A' + 1);
    }
    return column - 1;
}

// The built-in number formats of a workbook that show a percent or a date.
bool builtInPercent(int id)
{
    return id == 9 || id == 10;
}
bool builtInDate(int id)
{
    return (id >= 14 && id <= 17) || id == 22;
}

} // namespace

PriceList readPriceListXlsx(const QString& path, const QString& sheet)
{
    Package package(path);
    pugi::xml_document workbook;
    package.load(QStringLiteral("xl/workbook.xml"), workbook);
    pugi::xml_document rels;
    package.load(QStringLiteral("xl/_rels/workbook.xml.rels"), rels);

    // The sheet: by name, else the first.
    QString relation;
    QStringList names;
    for (const pugi::xml_node s : workbook.child("workbook").child("sheets").children("sheet")) {
        names.append(attr(s, "name"));
        if (relation.isEmpty() && (sheet.isEmpty() || attr(s, "name") == sheet))
            relation = attr(s, "r:id");
    }
    if (relation.isEmpty())
        throw PriceListError(sheet.isEmpty() ? QStringLiteral("%1: the workbook has no sheet").arg(path)
                                             : QStringLiteral("%1: no sheet '%2' (the sheets: %3)")
                                                   .arg(path, sheet, names.join(QStringLiteral(", "))));
    QString target;
    for (const pugi::xml_node r : rels.child("Relationships").children("Relationship"))
        if (attr(r, "Id") == relation)
            target = attr(r, "Target");
    if (target.startsWith(u'/'))
        target = target.mid(1);
    else
        target = QStringLiteral("xl/") + target;

    QStringList shared;
    if (package.has(QStringLiteral("xl/sharedStrings.xml"))) {
        pugi::xml_document strings;
        package.load(QStringLiteral("xl/sharedStrings.xml"), strings);
        for (const pugi::xml_node si : strings.child("sst").children("si")) {
            QString s;
            // Plain text, or runs of formatted text.
            if (si.child("t"))
                s = text(si.child("t"));
            for (const pugi::xml_node r : si.children("r"))
                s += text(r.child("t"));
            shared.append(s);
        }
    }
    // Which cell styles show a percent or a date.
    std::vector<char> styleKind; // 'p', 'd' or 0 per cellXfs entry
    if (package.has(QStringLiteral("xl/styles.xml"))) {
        pugi::xml_document styles;
        package.load(QStringLiteral("xl/styles.xml"), styles);
        QHash<int, QString> formats;
        for (const pugi::xml_node f : styles.child("styleSheet").child("numFmts").children("numFmt"))
            formats.insert(f.attribute("numFmtId").as_int(), attr(f, "formatCode"));
        for (const pugi::xml_node xf : styles.child("styleSheet").child("cellXfs").children("xf")) {
            const int id = xf.attribute("numFmtId").as_int();
            QString code = formats.value(id);
            code.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"|\\[[^\\]]*\\]")));
            char kind = 0;
            if (builtInPercent(id) || code.contains(u'%'))
                kind = 'p';
            else if (builtInDate(id) || code.contains(u'y', Qt::CaseInsensitive) ||
                     code.contains(u'd', Qt::CaseInsensitive))
                kind = 'd';
            styleKind.push_back(kind);
        }
    }

    PriceList list;
    bool headerSeen = false;
    // The sheet is read as it streams: the cells of the row at hand, and of the cell at hand
    // its type, style and value text (<v>, or the text runs of an inline string).
    QXmlStreamReader xml;
    QStringList cells;
    QList<int> bare;
    int rowNumber = 0;
    int rowsRead = 0;
    QString cellRef, cellType, cellValue, inlineText;
    int cellStyle = 0;
    int depthInValue = 0;  // inside <v>
    int depthInInline = 0; // inside <is>
    bool inText = false;   // inside a <t> of <is>
    package.stream(target, xml, [&](QXmlStreamReader::TokenType t) {
        if (t == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == u"row") {
                cells.clear();
                bare.clear();
                rowNumber = xml.attributes().value(QLatin1String("r")).toInt();
            } else if (name == u"c") {
                const QXmlStreamAttributes a = xml.attributes();
                cellRef = a.value(QLatin1String("r")).toString();
                cellType = a.value(QLatin1String("t")).toString();
                cellStyle = a.value(QLatin1String("s")).toInt();
                cellValue.clear();
                inlineText.clear();
            } else if (name == u"v") {
                ++depthInValue;
            } else if (name == u"is") {
                ++depthInInline;
            } else if (name == u"t" && depthInInline > 0) {
                inText = true;
            }
        } else if (t == QXmlStreamReader::Characters) {
            if (depthInValue > 0)
                cellValue += xml.text();
            else if (inText)
                inlineText += xml.text();
        } else if (t == QXmlStreamReader::EndElement) {
            const QStringView name = xml.name();
            if (name == u"v") {
                --depthInValue;
            } else if (name == u"is") {
                --depthInInline;
            } else if (name == u"t") {
                inText = false;
            } else if (name == u"c") {
                const int column = columnOf(cellRef);
                const int at = column >= 0 ? column : int(cells.size());
                if (at > 16384)
                    throw PriceListError(
                        QStringLiteral("%1: row %2 has a cell past the last column").arg(path).arg(rowNumber));
                while (cells.size() < at)
                    cells.append(QString());
                // A formula's cell holds its last result.
                const QString& v = cellValue;
                QString value;
                if (cellType == u"s") {
                    value = shared.value(v.toInt());
                } else if (cellType == u"inlineStr") {
                    value = inlineText;
                } else if (cellType == u"str" || cellType == u"e") {
                    value = v;
                } else if (cellType == u"b") {
                    value = v == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else if (!v.isEmpty()) {
                    const double number = v.toDouble();
                    const char kind = cellStyle >= 0 && std::size_t(cellStyle) < styleKind.size()
                                          ? styleKind[std::size_t(cellStyle)]
                                          : 0;
                    if (kind == 'p')
                        value = percentText(number);
                    else if (kind == 'd')
                        value = QDate(1899, 12, 30).addDays(qint64(std::floor(number))).toString(Qt::ISODate);
                    else {
                        value = numberText(number);
                        bare.append(int(cells.size()));
                    }
                }
                cells.append(value);
            } else if (name == u"row") {
                if (++rowsRead > kMaxSheetRows)
                    throw PriceListError(QStringLiteral("%1: the sheet holds more than 1,048,576 rows").arg(path));
                addRow(list, rowNumber, cells, headerSeen, bare);
            }
        }
    });
    if (!headerSeen)
        throw PriceListError(QStringLiteral("%1: the sheet holds no rows").arg(path));
    return list;
}

PriceList readPriceListOds(const QString& path, const QString& sheet)
{
    Package package(path);
    pugi::xml_document content;
    package.load(QStringLiteral("content.xml"), content);
    const pugi::xml_node spreadsheet =
        content.child("office:document-content").child("office:body").child("office:spreadsheet");
    pugi::xml_node table;
    QStringList names;
    for (const pugi::xml_node t : spreadsheet.children("table:table")) {
        names.append(attr(t, "table:name"));
        if (!table && (sheet.isEmpty() || attr(t, "table:name") == sheet))
            table = t;
    }
    if (!table)
        throw PriceListError(sheet.isEmpty() ? QStringLiteral("%1: the spreadsheet has no sheet").arg(path)
                                             : QStringLiteral("%1: no sheet '%2' (the sheets: %3)")
                                                   .arg(path, sheet, names.join(QStringLiteral(", "))));
    PriceList list;
    bool headerSeen = false;
    int line = 0;
    QList<int> bare;
    auto readRow = [&](const pugi::xml_node row) {
        QStringList cells;
        bare.clear();
        for (const pugi::xml_node c : row.children()) {
            const QString name = QString::fromUtf8(c.name());
            if (name != u"table:table-cell" && name != u"table:covered-table-cell")
                continue;
            const QString type = attr(c, "office:value-type");
            QString value;
            const bool bareNumber = type == u"float";
            if (type == u"float" || type == u"currency")
                value = numberText(c.attribute("office:value").as_double());
            else if (type == u"percentage")
                value = percentText(c.attribute("office:value").as_double());
            else if (type == u"date")
                value = attr(c, "office:date-value").left(10);
            else if (type == u"boolean")
                value = attr(c, "office:boolean-value") == u"true" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            else {
                QStringList paragraphs;
                for (const pugi::xml_node p : c.children("text:p")) {
                    QString s;
                    for (const pugi::xml_node part : p.children())
                        s += part.type() == pugi::node_pcdata ? QString::fromUtf8(part.value())
                                                              : QString::fromUtf8(part.text().get());
                    paragraphs.append(s);
                }
                value = paragraphs.join(u'\n');
            }
            // A run of equal cells is written once; an empty run at the end is the rest of the row.
            const int repeat = std::max(1, c.attribute("table:number-columns-repeated").as_int());
            if (value.isEmpty() && repeat > 1 && !c.next_sibling())
                break;
            for (int i = 0; i < repeat && cells.size() <= 16384; ++i) {
                if (bareNumber)
                    bare.append(int(cells.size()));
                cells.append(value);
            }
        }
        return cells;
    };
    std::function<void(const pugi::xml_node)> walk = [&](const pugi::xml_node parent) {
        for (const pugi::xml_node child : parent.children()) {
            const QString name = QString::fromUtf8(child.name());
            if (name == u"table:table-row") {
                const int repeat = std::max(1, child.attribute("table:number-rows-repeated").as_int());
                const QStringList cells = readRow(child);
                bool empty = true;
                for (const QString& c : cells)
                    empty = empty && c.trimmed().isEmpty();
                if (empty) {
                    line += repeat; // blank rows, often a million of them to the sheet's end
                    continue;
                }
                for (int i = 0; i < repeat; ++i)
                    addRow(list, ++line, cells, headerSeen, bare);
            } else if (name == u"table:table-row-group" || name == u"table:table-rows" ||
                       name == u"table:table-header-rows") {
                walk(child);
            }
        }
    };
    walk(table);
    if (!headerSeen)
        throw PriceListError(QStringLiteral("%1: the sheet holds no rows").arg(path));
    return list;
}

QStringList priceListSheets(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    QStringList names;
    if (suffix == u"xlsx") {
        Package package(path);
        pugi::xml_document workbook;
        package.load(QStringLiteral("xl/workbook.xml"), workbook);
        for (const pugi::xml_node s : workbook.child("workbook").child("sheets").children("sheet"))
            names.append(attr(s, "name"));
    } else if (suffix == u"ods") {
        // The names stand in the sheets' start tags: no need to build the whole document,
        // which reading the chosen sheet does afterwards.
        Package package(path);
        const QByteArray content = package.read(QStringLiteral("content.xml"));
        for (qsizetype at = content.indexOf("<table:table "); at >= 0; at = content.indexOf("<table:table ", at + 1)) {
            // The start tag alone, parsed, so that the name's entities are resolved.
            const qsizetype end = content.indexOf('>', at);
            if (end < 0)
                break;
            QByteArray tag = content.mid(at, end - at);
            if (tag.endsWith('/'))
                tag.chop(1);
            pugi::xml_document start;
            tag.append("/>");
            start.load_buffer(tag.constData(), std::size_t(tag.size()));
            names.append(attr(start.first_child(), "table:name"));
        }
    }
    return names;
}

} // namespace gpc
