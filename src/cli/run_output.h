#pragma once

#include "pricechange/common/preview_rows.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace gpc {

// What the price-change commands share: reading codes and dates from options, and the
// rows of old and new values they print.

// Comma-separated codes, each once; raises UsageError when there is none.
QStringList splitCodes(const QString& text, const QString& option);
// A date written YYYY-MM-DD; empty text is the empty editor (an invalid date).
QDate parseDateOption(const QString& text, const QString& option);

// One changed (or listed) value, as both commands print it.
using OutputRow = PreviewRow;

} // namespace gpc
