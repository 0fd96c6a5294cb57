#pragma once

#include "platform/dataset/dataset.h"

#include <QStringList>
#include <initializer_list>
#include <memory>
#include <vector>

namespace gpc::test {

// An open dataset with the given fields and rows, change log off as the windows keep it.
inline std::unique_ptr<DataSet> makeDataSet(const std::vector<FieldDef>& defs,
                                            const std::vector<std::vector<Value>>& rows)
{
    auto ds = std::make_unique<DataSet>();
    for (const FieldDef& d : defs)
        ds->addFieldDef(d);
    ds->createDataSet();
    ds->setLogChanges(false);
    for (const auto& row : rows) {
        ds->append();
        for (std::size_t i = 0; i < row.size(); ++i)
            ds->setValue(int(i), row[i]);
        ds->post();
    }
    ds->first();
    return ds;
}

// The text of one field on every row the dataset lets through, from the first row on.
inline QStringList columnTexts(DataSet& ds, const QString& field)
{
    // Read without disturbing: the cursor comes back and grids over the dataset do not
    // follow the walk.
    QStringList out;
    Field* f = ds.fieldByName(field);
    const int recNo = ds.recNo();
    ds.disableControls();
    for (ds.first(); !ds.eof(); ds.next())
        out.append(f->asString());
    if (recNo > 0)
        ds.setRecNo(recNo);
    ds.enableControls();
    return out;
}

} // namespace gpc::test
