#include "util/marking.h"

#include "platform/dataset/dataset.h"
#include "platform/services/busy_cursor.h"

namespace gpc {

namespace {

const QString kMarkField = QStringLiteral("CHECKED");

void setMark(DataSet& ds, Field* mark, const QString& value)
{
    ds.edit();
    mark->setAsString(value);
    ds.post();
}

} // namespace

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
