#pragma once

#include "pricechange/common/preview_rows.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <vector>

namespace gpc {

// What the price-change commands share: reading codes and dates from options, and
// writing their rows of old and new values.

// Comma-separated codes; raises UsageError when there is none.
QStringList splitCodes(const QString& text, const QString& option);
// The Selection text of a selector holding these codes: in code order, CR LF after each.
QString selectionText(QStringList codes);
// The XML selection packet of a selector holding these codes.
QString selectionPacket(const QStringList& codes);
// A date written YYYY-MM-DD; empty text is the empty editor (an invalid date).
QDate parseDateOption(const QString& text, const QString& option);

// One changed (or listed) value, as both commands print it.
using OutputRow = PreviewRow;

} // namespace gpc
