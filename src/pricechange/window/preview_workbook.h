#pragma once

#include "pricechange/common/preview_rows.h"

#include <QString>
#include <memory>

namespace gpc {

// Writes the rows of a preview as an XLSX workbook (one sheet, "Preview"), row by row so
// that a large run's rows are never all held: the columns of the CSV preview plus the
// change in percent. Codes, units, companies, row keys and discounts are text cells, so a
// spreadsheet program keeps leading zeros and never makes 0.1 of "10%"; amounts are
// numbers, dates date cells. A new value that rose or fell has the window's colours, a
// flagged one its background. The file imports back as a price list, row for row.
class PreviewWorkbookWriter {
public:
    // Raises AppError when the file cannot be written.
    PreviewWorkbookWriter(const QString& path, bool withFlag);
    ~PreviewWorkbookWriter();
    PreviewWorkbookWriter(const PreviewWorkbookWriter&) = delete;
    PreviewWorkbookWriter& operator=(const PreviewWorkbookWriter&) = delete;

    void write(const PreviewRow& row);
    // Writes the file; nothing is at `path` before. Raises AppError when that fails.
    void finish();

private:
    struct Book;
    std::unique_ptr<Book> m_book;
};

} // namespace gpc
