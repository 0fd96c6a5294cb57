/*
 * Writes the field definitions and visible rows of a dataset into a binary packet, holding its
 * controls until the function returns.
 */
#include "util/dataset_to_packet.h"

#include "platform/dataset/datapacket.h"
#include "platform/dataset/dataset.h"

namespace gpc {

void DataSetToPacket(DataSet& dataSet, QByteArray& packet)
{
    auto held = holdControls(dataSet);
    if (dataSet.active())
        dataSet.first();
    packet = writePacket(
        dataSet.fieldDefs(),
        [&dataSet](const std::function<void(const Value*)>& visit) { dataSet.visitVisibleRows(visit); },
        PacketFormat::Binary);
}

} // namespace gpc
