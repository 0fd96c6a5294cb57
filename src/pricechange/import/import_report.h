#pragma once

#include "platform/dataset/value.h"
#include "pricechange/common/imported_values.h"
#include "pricechange/common/price_fields.h"
#include "pricechange/import/price_list.h"

#include <QHash>
#include <QString>
#include <QTextStream>
#include <optional>
#include <vector>

namespace gpc {

// What became of one value of a price list.
enum class ImportStatus {
    Matched,      // a value that differs from the listed one: it becomes the new value
    Unchanged,    // the listed value already
    NotFound,     // no listed item, unit or price row for its key
    Ambiguous,    // more than one listed row fits
    NotANumber,   // an amount (or date) the program cannot read
    Negative,     // an amount below zero
    Duplicate,    // a later row of the file gives the same value again: the last one wins
    NotADiscount, // a spreadsheet's bare number for a discount: 0.1 may have been "10%"
};
inline constexpr int kImportStatusCount = 8;

// "matched", "unchanged", "not found", "more than one match", "not a number", "negative",
// "duplicate row in the file", "a number, not a discount".
QString importStatusText(ImportStatus status);

struct ImportReportRow {
    int line = 0;
    QString key;
    QString unit;
    QString company;
    QString field; // command-line name
    QString oldValue;
    QString newValue;
    ImportStatus status = ImportStatus::Matched;
};

// The match report: a row per value the file brings (an empty cell brings none).
class ImportReport {
public:
    std::vector<ImportReportRow> rows;

    int count(ImportStatus status) const;
    // Whether a row could not be placed or read (not found, more than one match, not a
    // number, negative, not a discount); unchanged and duplicate rows are not failures.
    bool hasUnmatched() const;
    // "3 matched, 1 unchanged, 0 not found, ..." in the order of the statuses.
    QString countsText() const;
    // line,key,unit,company,field,old,new,status (RFC 4180).
    void writeCsv(QTextStream& out) const;
};

// The value a price list's cell brings for a field: an amount written with a point or in
// the user's notation, thousands separators allowed ("1,234.50", "1.234,50"); a date as
// yyyy-MM-dd or in the user's short notation; a discount as its text. Nullopt with the
// status for a cell the field cannot take (NotANumber, Negative).
std::optional<Value> importCellValue(const PriceField& field, const QString& cell, ImportStatus& status);

// What matching a price list collects, the same for every kind of listing: the report,
// and the values that go to listed rows (a later row for the same value wins).
class ImportCollector {
public:
    ImportReport report;
    ImportedValues values;

    // The value a row's cell brings for a field (importCellValue; a spreadsheet's bare
    // number is no discount: a spreadsheet program makes 0.1 of "10%"). `status` starts
    // as Matched and says why when there is none; `out` gets the line, field and new value.
    std::optional<Value> read(const PriceListRow& row, int column, const PriceField& field, ImportStatus& status,
                              ImportReportRow& out) const;
    // Ends a value: `listed` is the listed value of the row it was matched to (null: none,
    // "not found" unless the status says why already), that row keyed by level and
    // rowKey. A value the row holds already is "unchanged". Returns whether the value
    // goes to that row (matched or unchanged).
    bool add(ImportReportRow out, ImportStatus status, const PriceField& field, const std::optional<Value>& value,
             PriceLevel level, const QString& rowKey, const Value* listed);

private:
    QHash<QString, std::size_t> m_lastRowOf; // level, row and field -> the report row that wins
};

} // namespace gpc
