#pragma once

#include "options/file/options_file.h"
#include "platform/dataset/datapacket.h"
#include "platform/dataset/dataset.h"

#include <QDir>
#include <QFileInfo>
#include <vector>

namespace gpc::test {

// An options file with the given rows (SEQ, TYPE, DESCRIPTION, CONTENT), its folder made.
inline void writeOptionsFile(const QString& path, const std::vector<std::vector<Value>>& rows,
                             PacketFormat format = PacketFormat::XmlIndented)
{
    DataSet ds;
    CreateOptionsDataSet(ds);
    for (const auto& row : rows) {
        ds.append();
        for (std::size_t i = 0; i < row.size(); ++i)
            ds.setValue(int(i), row[i]);
        ds.post();
    }
    QDir().mkpath(QFileInfo(path).path());
    saveToFile(ds, path, format);
}

} // namespace gpc::test
