/*
 * Turns cells of a price list into typed values and records what became of each one.
 * ImportCollector::read parses a cell and fills part of a report row; add then compares the value
 * with the listed one, settles the status, stores the row and passes changed values on to the set
 * to be written. The report rows serve the counts and the CSV file. When several rows give the
 * same value, the last one counts, which add tracks through m_lastRowOf.
 */
#include "pricechange/import/import_report.h"

#include "journal/journal_csv.h"
#include "pricechange/common/preview_rows.h"

#include <QDate>
#include <QLocale>
#include <cmath>

namespace gpc {

// Without a default case a compiler can warn about a new status left out here; a value outside the
// enumeration gives an empty text.
QString importStatusText(ImportStatus status)
{
    switch (status) {
    case ImportStatus::Matched:
        return QStringLiteral("matched");
    case ImportStatus::Unchanged:
        return QStringLiteral("unchanged");
    case ImportStatus::NotFound:
        return QStringLiteral("not found");
    case ImportStatus::Ambiguous:
        return QStringLiteral("more than one match");
    case ImportStatus::NotANumber:
        return QStringLiteral("not a number");
    case ImportStatus::Negative:
        return QStringLiteral("negative");
    case ImportStatus::Duplicate:
        return QStringLiteral("duplicate row in the file");
    case ImportStatus::NotADiscount:
        return QStringLiteral("a number, not a discount");
    }
    return {};
}

int ImportReport::count(ImportStatus status) const
{
    int n = 0;
    for (const ImportReportRow& r : rows)
        n += r.status == status;
    return n;
}

// Duplicate is not among these: such a row was readable and found, and a later row replaced it.
bool ImportReport::hasUnmatched() const
{
    for (const ImportReportRow& r : rows) {
        switch (r.status) {
        case ImportStatus::NotFound:
        case ImportStatus::Ambiguous:
        case ImportStatus::NotANumber:
        case ImportStatus::Negative:
        case ImportStatus::NotADiscount:
            return true;
        default:
            break;
        }
    }
    return false;
}

QString ImportReport::countsText() const
{
    QStringList parts;
    // Relies on the statuses being numbered from 0 without gaps up to kImportStatusCount. Statuses
    // with a count of 0 are listed too.
    for (int s = 0; s < kImportStatusCount; ++s)
        parts.append(QStringLiteral("%1 %2").arg(count(ImportStatus(s))).arg(importStatusText(ImportStatus(s))));
    return parts.join(QStringLiteral(", "));
}

void ImportReport::writeCsv(QTextStream& out) const
{
    out << "line,key,unit,company,field,old,new,status\n";
    for (const ImportReportRow& r : rows) {
        out << r.line << ',' << csvField(r.key) << ',' << csvField(r.unit) << ',' << csvField(r.company) << ','
            << csvField(r.field) << ',' << csvField(r.oldValue) << ',' << csvField(r.newValue) << ','
            << csvField(importStatusText(r.status)) << '\n';
    }
}

namespace {

std::optional<double> readAmount(QString text)
{
    text = text.trimmed();
    text.remove(u' ');
    text.remove(QChar(0x00A0));
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    // Both marks: the last one is the decimal point.
    const qsizetype comma = text.lastIndexOf(u',');
    const qsizetype point = text.lastIndexOf(u'.');
    if (comma >= 0 && point >= 0) {
        const QChar decimal = comma > point ? u',' : u'.';
        const QChar group = comma > point ? u'.' : u',';
        QString plain = text;
        plain.remove(group);
        plain.replace(decimal, u'.');
        const double v = QLocale::c().toDouble(plain, &ok);
        return ok ? std::optional<double>(v) : std::nullopt;
    }
    // One comma alone is a decimal comma unless three digits follow it, where it reads
    // as the user writes numbers ("1,234" is 1234 with a decimal point); more commas
    // group thousands.
    if (comma >= 0 && text.count(u',') == 1 && text.size() - comma - 1 != 3) {
        // In "12,5" the digits after the comma number 4 - 2 - 1 = 1, so it reads as 12.5.
        QString plain = text;
        plain.replace(u',', u'.');
        const double v = QLocale::c().toDouble(plain, &ok);
        return ok ? std::optional<double>(v) : std::nullopt;
    }
    // The user's locale decides here, so "1.234" is 1234 under German settings. What it refuses
    // gets a second try in the C locale.
    const double local = QLocale().toDouble(text, &ok);
    if (ok)
        return local;
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    const double v = c.toDouble(text, &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

} // namespace

// Sets status only when it refuses a cell, so the caller has to pass in the status meant for
// success.
std::optional<Value> importCellValue(const PriceField& field, const QString& cell, ImportStatus& status)
{
    switch (field.value) {
    case PriceValue::Amount: {
        const std::optional<double> v = readAmount(cell);
        if (!v || !std::isfinite(*v)) {
            status = ImportStatus::NotANumber;
            return std::nullopt;
        }
        if (*v < 0) {
            status = ImportStatus::Negative;
            return std::nullopt;
        }
        return Value(*v);
    }
    case PriceValue::Discount:
        return Value(cell.trimmed());
    case PriceValue::DateFrom:
    case PriceValue::DateTo: {
        const QString text = cell.trimmed();
        // ISO dates come first, so they read the same under any user settings; only then is the
        // user's short format tried. An unreadable date shares NotANumber with unreadable amounts.
        QDate d = QDate::fromString(text, Qt::ISODate);
        if (!d.isValid())
            d = QLocale().toDate(text, QLocale::ShortFormat);
        if (!d.isValid()) {
            status = ImportStatus::NotANumber;
            return std::nullopt;
        }
        return Value(d);
    }
    }
    return std::nullopt;
}

std::optional<Value> ImportCollector::read(const PriceListRow& row, int column, const PriceField& field,
                                           ImportStatus& status, ImportReportRow& out) const
{
    const QString cell = row.cell(column);
    out.line = row.line;
    out.field = QLatin1String(field.cliName);
    std::optional<Value> value = importCellValue(field, cell, status);
    // A discount is text ("10%", "5%+2%"): a spreadsheet's bare number is what a
    // spreadsheet program made of such a text, and no discount the server would read.
    if (value && field.value == PriceValue::Discount && row.isBareNumber(column)) {
        status = ImportStatus::NotADiscount;
        value.reset();
    }
    // A refused cell is reported with its own text, so the user can find it in the file.
    out.newValue = value ? plainText(*value) : cell.trimmed();
    return value;
}

// Returns true when the row counts for the import, unchanged ones included. A null listed means
// there is nothing to compare with. A status of Matched has to come with a value, because it is
// dereferenced below.
bool ImportCollector::add(ImportReportRow out, ImportStatus status, const PriceField& field,
                          const std::optional<Value>& value, PriceLevel level, const QString& rowKey,
                          const Value* listed)
{
    if (listed) {
        out.oldValue = plainText(*listed);
        // Amounts are equal when they agree to four decimals: 12.34561 and 12.34564 both round to
        // 123456. A null listed amount differs from 0.
        const bool same = field.value == PriceValue::Amount
                              ? value && !listed->isNull() &&
                                    std::llround(listed->toDouble() * 10000) == std::llround(value->toDouble() * 10000)
                              : value && plainText(*listed) == plainText(*value);
        if (status == ImportStatus::Matched && same)
            status = ImportStatus::Unchanged;
    } else if (status == ImportStatus::Matched) {
        // Only Matched is replaced, so a cell refused earlier keeps its own reason.
        status = ImportStatus::NotFound;
    }
    out.status = status;
    report.rows.push_back(std::move(out));
    if (!listed || (status != ImportStatus::Matched && status != ImportStatus::Unchanged))
        return false;
    // The separator keeps the parts apart: without it, level 1 with key "23" and level 12 with key
    // "3" would look alike.
    const QString valueKey = QString::number(int(level)) + u'\x1f' + rowKey + u'\x1f' + QString::number(int(field.id));
    const auto earlier = m_lastRowOf.constFind(valueKey);
    if (earlier != m_lastRowOf.constEnd())
        report.rows[*earlier].status = ImportStatus::Duplicate;
    // An index stays valid when rows grows, where a pointer might not.
    m_lastRowOf.insert(valueKey, report.rows.size() - 1);
    values.declare(field.id);
    // An unchanged row still has to undo an earlier duplicate: if one row set 12 and a later one
    // holds the listed 10, the 12 must go.
    if (status == ImportStatus::Matched)
        values.set(level, rowKey, field.id, *value);
    else
        values.drop(level, rowKey, field.id);
    return true;
}

} // namespace gpc
