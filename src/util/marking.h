#pragma once

#include "platform/services/highlighted_rows_view.h"

#include <QString>
#include <QStringList>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace gpc {

class DataSet;
class DataSource;

// How the codes of a list are apart: commas only (a command-line option), or any of line
// ends, commas, semicolons, spaces and tabs (a list pasted from elsewhere).
enum class CodeSeparators { Commas, Any };

// The codes of a list, each trimmed, blanks dropped, each once in the order first given.
QStringList splitCodeList(const QString& text, CodeSeparators separators = CodeSeparators::Any);

// Codes that rows are looked up in by the thousand: a standard hash of their characters,
// a fraction of the cost of QSet's seeded one. Keeps the codes it is given.
class CodeLookup {
public:
    explicit CodeLookup(const QStringList& codes);
    bool contains(const QString& code) const { return m_set.count(view(code)) != 0; }
    static std::u16string_view view(const QString& code)
    {
        return {reinterpret_cast<const char16_t*>(code.constData()), std::size_t(code.size())};
    }

private:
    QStringList m_codes;
    std::unordered_set<std::u16string_view> m_set;
};

// Which listed codes a dataset's rows hold, each list in the codes' order.
struct CodeListMatch {
    QStringList found;
    QStringList notFound;
};

// The listed codes that some row the dataset lets through holds in codeField, compared
// exactly as stored (letter case included). The cursor does not move.
CodeListMatch MatchCodeList(const QStringList& codes, DataSet& dataSet, const QString& codeField);

// Marks (CHECKED "T") exactly the rows whose codeField holds a listed code and clears
// the mark of every other row the dataset lets through; returns which codes were found.
// As MarkAllRows: nothing when the dataset is closed, the cursor and the notifications
// are restored in every case.
CodeListMatch MarkListedCodes(const QStringList& codes, DataSource* dataSource,
                              const QString& codeField = QStringLiteral("CODE"));

// Sets the mark flag CHECKED of every row the dataset lets through to value ("T" or "F").
// Does nothing when the dataset is closed. The cursor, the notifications and the busy
// cursor are restored in every case, also when the dataset raises an error.
void MarkAllRows(const QString& value, DataSource* dataSource);

// Sets CHECKED on each highlighted row of the view; then, back on the row that was
// current, also on that row when the view's focused index is its record number minus one.
void MarkHighlightedRows(const QString& value, DataSource* dataSource, HighlightedRowsView& view);

} // namespace gpc
