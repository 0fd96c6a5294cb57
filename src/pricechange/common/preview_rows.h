#pragma once

#include "platform/dataset/field.h"
#include "pricechange/common/price_fields.h"

#include <QString>
#include <QTextStream>

namespace gpc {

// One value of a workspace as the command line prints it and "Export Preview..." saves
// it: kind (uom, cust, supp, note), the item, the unit or price row, the field, the old
// and the new value, and, when a margin guard ran, its flag ("below-margin" or empty).
struct PreviewRow {
    QString kind, code, uom, rate, company, dtlkey, field, oldValue, newValue, flag;
};

// The price field a row's kind and field name stand for (by item: its command-line name;
// by company: the price row's name with kind cust or supp), or nullptr (a note row).
const PriceField* previewRowField(const QString& kind, const QString& field);

// A field's value as the rows show it: dates as YYYY-MM-DD, numbers with a point.
QString plainText(const Field* f);
QString plainText(const Value& v);

// The flag of a value the margin guard flagged.
inline const QString BelowMarginFlag = QStringLiteral("below-margin");

// Writes rows as they come, so that a large run's rows are never all held: CSV (RFC 4180,
// CR LF, a header line) or a JSON array of objects laid out as QJsonDocument lays out the
// whole array. The column "flag" is written only with withFlag, so that output without a
// guard stays as it always was.
class PreviewRowWriter {
public:
    PreviewRowWriter(bool json, bool withFlag, QTextStream& out);
    void write(const PreviewRow& row);
    // Closes the JSON array; nothing for CSV.
    void finish();

private:
    bool m_json;
    bool m_withFlag;
    QTextStream& m_out;
    bool m_any = false;
};

} // namespace gpc
