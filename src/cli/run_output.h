#pragma once

#include "platform/dataset/field.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <vector>

namespace gpc {

// What the price-change commands share: reading codes and dates from options, and
// writing their rows of old and new values.

// Comma-separated codes, each once; raises UsageError when there is none.
QStringList splitCodes(const QString& text, const QString& option);
// A date written YYYY-MM-DD; empty text is the empty editor (an invalid date).
QDate parseDateOption(const QString& text, const QString& option);

// One changed (or listed) value.
struct OutputRow {
    QString kind, code, uom, rate, company, dtlkey, field, oldValue, newValue;
};

// A field's value as the output shows it: dates as YYYY-MM-DD, numbers with a point.
QString plainText(const Field* f);
QString plainText(const Value& v);

// The rows as CSV (RFC 4180, CR LF, a header line) or as a JSON array of objects, with
// the columns kind,code,uom,rate,company,dtlkey,field,old,new.
void writeRows(const std::vector<OutputRow>& rows, bool json, QTextStream& out);

} // namespace gpc
