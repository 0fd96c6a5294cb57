#include "pricechange/import/preview_layout.h"

#include "pricechange/common/preview_rows.h"

#include <QHash>

namespace gpc {

namespace {

int columnOf(const QStringList& header, QLatin1String name)
{
    for (int i = 0; i < header.size(); ++i)
        if (header[i].trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

bool isPreviewLayout(const QStringList& header)
{
    for (const char* name : {"kind", "code", "field", "new"})
        if (columnOf(header, QLatin1String(name)) < 0)
            return false;
    return true;
}

PriceList widenPreviewLayout(const PriceList& preview, const QString& fileName)
{
    const QStringList& h = preview.header;
    const int kind = columnOf(h, QLatin1String("kind"));
    const int fieldName = columnOf(h, QLatin1String("field"));
    const int newValue = columnOf(h, QLatin1String("new"));
    const int kept[] = {columnOf(h, QLatin1String("code")), columnOf(h, QLatin1String("uom")),
                        columnOf(h, QLatin1String("company")), columnOf(h, QLatin1String("dtlkey"))};
    constexpr int kKept = 4;

    PriceList list;
    list.header =
        QStringList{QStringLiteral("code"), QStringLiteral("uom"), QStringLiteral("company"), QStringLiteral("dtlkey")};
    QHash<const PriceField*, int> columns;
    for (const PriceListRow& row : preview.rows) {
        const QString k = row.cell(kind).trimmed();
        if (k == u"note")
            continue; // the history line a posting writes is no price
        const QString name = row.cell(fieldName).trimmed();
        const PriceField* field = previewRowField(k, name);
        if (!field)
            throw PriceListError(QStringLiteral("%1: line %2: \"%3\" names no price field of a %4 row")
                                     .arg(fileName)
                                     .arg(row.line)
                                     .arg(name, k.isEmpty() ? QStringLiteral("preview") : k));
        auto column = columns.constFind(field);
        if (column == columns.constEnd()) {
            column = columns.insert(field, int(list.header.size()));
            list.header.append(QLatin1String(field->cliName));
        }
        PriceListRow wide;
        wide.line = row.line;
        for (int i = 0; i < kKept; ++i)
            wide.cells.append(row.cell(kept[i]));
        while (wide.cells.size() <= *column)
            wide.cells.append(QString());
        wide.cells[*column] = row.cell(newValue);
        if (row.isBareNumber(newValue))
            wide.bareNumbers.append(*column);
        list.rows.push_back(std::move(wide));
    }
    return list;
}

} // namespace gpc
