#pragma once

#include "platform/apperror.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace gpc {

// A price list as a file brings it: the header row and the rows under it, each cell as
// its text. Line is the file's own line (or sheet row) of the row, counted from 1, so a
// report can point at it.
struct PriceListRow {
    int line = 0;
    QStringList cells;
    // The columns of a spreadsheet's row whose cell is a number in no percent or date format
    // (a discount such as 10% that a spreadsheet program turned into 0.1 shows there).
    QList<int> bareNumbers;
    QString cell(int column) const { return column >= 0 && column < cells.size() ? cells[column] : QString(); }
    bool isBareNumber(int column) const { return bareNumbers.contains(column); }
};

struct PriceList {
    QStringList header;
    std::vector<PriceListRow> rows;
};

// A file that cannot be read as a price list; the message names the file and, where
// there is one, the line.
class PriceListError : public AppError {
public:
    using AppError::AppError;
};

// Reads a price list file: a workbook (.xlsx) or spreadsheet (.ods) by its sheet (see
// spreadsheet.h; `sheet` empty: the first), else CSV: comma, semicolon or tab (the one the header line uses
// most), fields quoted as RFC 4180 has them (line breaks inside quotes included), UTF-8
// with or without a byte-order mark, else Windows-1252. Blank lines are skipped. Raises
// PriceListError for a file that cannot be read, an empty one, or one of another kind.
PriceList readPriceListFile(const QString& path, const QString& sheet = QString());

// The same for the bytes of a CSV file; fileName only names it in messages.
PriceList readPriceListCsv(const QByteArray& bytes, const QString& fileName);

} // namespace gpc
