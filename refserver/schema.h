#pragma once

#include "platform/dataset/field.h"

#include <QString>
#include <optional>
#include <vector>

struct sqlite3_stmt;

namespace gpc::refserver {

class Connection;

// Declared column types of a company database and the packet fields they become:
//
//   NVARCHAR(n)   text of at most n characters      -> wide string, width n
//   VARCHAR(n)    text of at most n characters      -> 8-bit string, width n
//   NTEXT         text of any length (notes, RTF)   -> memo
//   INTEGER       whole number                      -> 32-bit integer
//   BIGINT        whole number                      -> 64-bit integer
//   INT_FIXED(s)  exact decimal, stored as an integer scaled by 10^s -> fixed, scale s
//   TEXT_DATE     'yyyy-MM-dd'                      -> date
//   TEXT_DATETIME 'yyyy-MM-ddTHH:mm:ss'             -> date-time
//   INT_BOOL      0 or 1                            -> boolean
//   REAL          binary double                     -> float
//   BLOB          bytes                             -> blob
//
// Each name keeps the affinity SQLite needs: INT_FIXED and INT_BOOL are integers (so
// money orders and compares as numbers and keeps every decimal), the text types are
// text. Widths, scales, dates and booleans are checked by CHECK constraints that the
// schema adds for every column of these types, so that nothing stored can fail to fit
// the packet field it becomes.
std::optional<FieldDef> fieldForDeclaredType(const QString& columnName, const char* declaredType);

// Money, quantities and rates: 8 decimal places.
constexpr int kMoneyScale = 8;

// Reads a result column as a value of the field it maps to. Raises DatabaseError for a
// stored value the field cannot hold (which the constraints prevent).
Value readColumn(sqlite3_stmt* stmt, int column, const FieldDef& def);
// A column's text read as Qt reads an ISO date (invalid when it is none).
QDate readIsoDate(sqlite3_stmt* stmt, int column);
// Binds a value for a column of that field type (money scaled, dates as text).
void bindColumn(sqlite3_stmt* stmt, int index, const FieldDef& def, const Value& value);

// The tables of a company database. The profile table is SY_PROFILE, or PROFILE alone
// for a company made the older way.
enum class ProfileTable { Current, Legacy };
void createSchema(Connection& connection, ProfileTable profile);

// SQL functions for callers' statements: money(x) gives the decimal text of a money
// column or of an aggregate over one (SUM(RefPrice) is a sum of scaled integers), e.g.
// SELECT money(SUM(RefPrice)) FROM ST_ITEM_UOM.
void registerSqlFunctions(Connection& connection);

// Marks a file as a company database (checked when a server opens it).
constexpr int kApplicationId = 0x47504331; // "GPC1"
constexpr int kSchemaVersion = 1;
// Raises DatabaseError when the connection's file is not a company database of this
// schema version.
void checkCompanyDatabase(Connection& connection);

} // namespace gpc::refserver
