#pragma once

#include <QString>
#include <QTextStream>
#include <vector>

namespace gpc {

// One value of a workspace as the command line prints it and "Export Preview..." saves
// it: kind (uom, cust, supp, note), the item, the unit or price row, the field, the old
// and the new value, and, when a margin guard ran, its flag ("below-margin" or empty).
struct PreviewRow {
    QString kind, code, uom, rate, company, dtlkey, field, oldValue, newValue, flag;
};

// The flag of a value the margin guard flagged.
inline const QString BelowMarginFlag = QStringLiteral("below-margin");

// CSV (RFC 4180, CR LF, a header line) or a JSON array of objects. The column "flag" is
// written only with withFlag, so that output without a guard stays as it always was.
void writePreviewRows(const std::vector<PreviewRow>& rows, bool json, bool withFlag, QTextStream& out);

} // namespace gpc
