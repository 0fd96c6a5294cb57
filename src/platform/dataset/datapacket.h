#pragma once

#include "platform/dataset/dataset.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace gpc {

// The serialised form of a dataset: its field definitions and rows.
//
// XML form:
//   <DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname=".." fieldtype=".." .../>
//   </FIELDS><PARAMS/></METADATA><ROWDATA><ROW NAME="value" .../></ROWDATA></DATAPACKET>
// Null values are left out of a ROW; empty text is written as an empty attribute.
//
// Binary form (our own, for large results): magic, version, fields, rows with a null
// bitmap each, and a CRC-32 of everything before it.
enum class PacketFormat {
    Xml,         // one line
    XmlIndented, // one element per line, nested elements indented
    Binary,
};

// Rows handed to a packet writer: the callback is called with a visitor that must be
// called once per row with a pointer to that row's values, in field order.
using RowFeeder = std::function<void(const std::function<void(const Value*)>&)>;

QByteArray writePacket(const std::vector<FieldDef>& defs, const RowFeeder& rows, PacketFormat format);

// Every row of the dataset in insertion order (filters, ranges and the index do not apply).
QByteArray saveToPacket(const DataSet& dataSet, PacketFormat format = PacketFormat::Xml);
QString saveToXmlText(const DataSet& dataSet, bool indented = false);
void saveToFile(const DataSet& dataSet, const QString& path, PacketFormat format = PacketFormat::Xml);

// Reads either form and replaces the dataset's fields and rows. A packet that is
// malformed, truncated or holds a value that does not fit its field raises PacketError
// and leaves the dataset as it was.
void loadFromPacket(DataSet& dataSet, const QByteArray& packet);
void loadFromXmlText(DataSet& dataSet, const QString& xml);
void loadFromFile(DataSet& dataSet, const QString& path);

// True when the bytes start like a binary packet.
bool isBinaryPacket(const QByteArray& packet);

} // namespace gpc
