/*
 * Walks from the report through its DataSets collection to the named entry's Data bytes.
 */
#include "pricechange/common/report_packet.h"

namespace gpc {

QByteArray reportDataSetPacket(const Variant& report, const QString& name)
{
    return report.get(QStringLiteral("DataSets"))
        .call(QStringLiteral("Find"), {name})
        .get(QStringLiteral("Data"))
        .toBytes();
}

} // namespace gpc
