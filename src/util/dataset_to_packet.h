#pragma once

#include <QByteArray>

namespace gpc {

class DataSet;

// Copies the rows a dataset lets through, from its first row on, into a data packet
// (the compact binary form) that another dataset loads whole. The dataset ends on its
// first row; its notifications are frozen meanwhile and released in every case.
void DataSetToPacket(DataSet& dataSet, QByteArray& packet);

} // namespace gpc
