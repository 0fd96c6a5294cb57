#pragma once

#include "platform/dataset/datapacket.h"
#include "platform/dataset/dataset.h"

#include <vector>

struct sqlite3_stmt;

namespace gpc::refserver {

// Runs a prepared statement to its end and keeps every row, with one field per result
// column named as selected. A column read straight from a table takes the field type of
// the column's declared type (see schema.h); a computed column takes the type its values
// have (whole numbers, doubles, text with the width of its longest value, bytes).
DataSet::Table readResult(sqlite3_stmt* stmt);

// Reads a result whose columns all come from tables with known declared types: one pass,
// no inference. Raises DatabaseError when a column has no declared type.
DataSet::Table readTypedResult(sqlite3_stmt* stmt);
// The same in two halves, for a statement run again and again: its fields, worked out
// once, then its rows read with them (rowsExpected only sizes the first allocation).
std::vector<FieldDef> typedColumns(sqlite3_stmt* stmt);
DataSet::Table readTypedRows(sqlite3_stmt* stmt, std::vector<FieldDef> defs, std::size_t rowsExpected);

// The table as a data packet.
QByteArray tableToPacket(const DataSet::Table& table, PacketFormat format);

} // namespace gpc::refserver
