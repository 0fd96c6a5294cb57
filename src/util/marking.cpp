#include "util/marking.h"

#include "platform/dataset/dataset.h"
#include "platform/services/busy_cursor.h"

#include <QRegularExpression>
#include <QSet>

namespace gpc {

namespace {

const QString kMarkField = QStringLiteral("CHECKED");

void setMark(DataSet& ds, Field* mark, const QString& value)
{
    ds.edit();
    mark->setAsString(value);
    ds.post();
}

// The found and not found codes of the list, in its order.
CodeListMatch partition(const QStringList& codes, const QSet<QString>& found)
{
    CodeListMatch match;
    for (const QString& code : codes)
        (found.contains(code) ? match.found : match.notFound).append(code);
    return match;
}

} // namespace

QStringList splitCodeList(const QString& text, CodeSeparators separators)
{
    static const QRegularExpression any(QStringLiteral("[\\s,;]+"));
    const QStringList parts =
        separators == CodeSeparators::Commas ? text.split(QLatin1Char(',')) : text.split(any, Qt::SkipEmptyParts);
    QStringList codes;
    codes.reserve(parts.size());
    for (const QString& part : parts) {
        const QString code = part.trimmed();
        if (!code.isEmpty())
            codes.append(code);
    }
    codes.removeDuplicates();
    return codes;
}

CodeListMatch MatchCodeList(const QStringList& codes, DataSet& dataSet, const QString& codeField)
{
    if (!dataSet.active())
        return partition(codes, {});
    const QSet<QString> listed(codes.begin(), codes.end());
    QSet<QString> found;
    const int column = dataSet.fieldIndex(codeField);
    if (column >= 0) {
        dataSet.visitVisibleRows([&](const Value* row) {
            const QString code = row[column].toString();
            if (listed.contains(code))
                found.insert(code);
        });
    }
    return partition(codes, found);
}

CodeListMatch MarkListedCodes(const QStringList& codes, DataSource* dataSource, const QString& codeField)
{
    DataSet* ds = dataSource ? dataSource->dataSet() : nullptr;
    if (!ds || !ds->active())
        return partition(codes, {});
    const QSet<QString> listed(codes.begin(), codes.end());
    QSet<QString> found;
    auto held = holdControls(*ds);
    const int recNo = ds->recNo();
    BusyCursor busy;
    ScopeExit back([&] {
        ds->cancel();
        ds->setRecNo(recNo);
    });
    Field* mark = ds->fieldByName(kMarkField);
    Field* code = ds->fieldByName(codeField);
    const QString on = QStringLiteral("T");
    const QString off = QStringLiteral("F");
    for (ds->first(); !ds->eof(); ds->next()) {
        const QString value = code->asString();
        const bool wanted = listed.contains(value);
        if (wanted)
            found.insert(value);
        // Only the rows whose mark changes are written.
        if (mark->asString() != (wanted ? on : off))
            setMark(*ds, mark, wanted ? on : off);
    }
    return partition(codes, found);
}

void MarkAllRows(const QString& value, DataSource* dataSource)
{
    DataSet* ds = dataSource ? dataSource->dataSet() : nullptr;
    if (!ds || !ds->active())
        return;
    auto held = holdControls(*ds);
    const int recNo = ds->recNo();
    BusyCursor busy;
    ScopeExit back([&] {
        ds->cancel();
        ds->setRecNo(recNo);
    });
    Field* mark = ds->fieldByName(kMarkField);
    for (ds->first(); !ds->eof(); ds->next())
        setMark(*ds, mark, value);
}

void MarkHighlightedRows(const QString& value, DataSource* dataSource, HighlightedRowsView& view)
{
    DataSet* ds = dataSource ? dataSource->dataSet() : nullptr;
    if (!ds || !ds->active())
        return;
    view.beginUpdate();
    const int recNo = ds->recNo();
    BusyCursor busy;
    ScopeExit updated([&] { view.endUpdate(); });
    ScopeExit back([&] {
        ds->cancel();
        // Back on the row that was current: the focused row of the view counts too.
        ds->setRecNo(recNo);
        if (recNo > 0 && view.focusedRowIndex() == recNo - 1)
            setMark(*ds, ds->fieldByName(kMarkField), value);
    });
    Field* mark = ds->fieldByName(kMarkField);
    for (int row : view.highlightedRecNos()) {
        ds->setRecNo(row);
        setMark(*ds, mark, value);
    }
}

} // namespace gpc
