#pragma once

#include <QString>

namespace gpc {

// A text as a string literal of SQL and of filter expressions: in single quotes, each
// quote inside doubled, so that the text can never become part of the statement.
QString QuotedStr(const QString& text);

// Turns a Selection text (one code a line) into the value list of an SQL IN clause:
// each line in single quotes with inner quotes doubled, joined by ","; "''" when the
// text holds nothing but blanks and line breaks. Lines are not trimmed; empty lines
// before the first code are dropped, later ones give ''.
QString GetFilteredData(const QString& value);

} // namespace gpc
