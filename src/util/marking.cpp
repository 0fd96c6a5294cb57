/*
 * Sets the CHECKED flag of dataset rows and reports which listed codes the rows hold. A list is
 * split, hashed as views into its own strings and compared with the rows as they lie, without
 * moving the cursor; the rows to change are visited afterwards. The functions that write note the
 * current row first and return to it through a scope guard, also when an error is thrown.
 */
#include "util/marking.h"

#include "platform/dataset/dataset.h"
#include "platform/services/busy_cursor.h"

#include <QRegularExpression>

namespace gpc {

namespace {

const QString kMarkField = QStringLiteral("CHECKED");

// Each mark is an edit and post of its own: rows written before an error stay written, and the
// callers' guards cancel the edit that was open.
void setMark(DataSet& ds, Field* mark, const QString& value)
{
    ds.edit();
    mark->setAsString(value);
    ds.post();
}

// The codes of a list, viewed where the list holds them (QSet's seeded hash dominated
// matching 100,000 rows).
using CodeSet = std::unordered_set<std::u16string_view>;

std::u16string_view codeView(const QString& code)
{
    return CodeLookup::view(code);
}

// The set holds views, not copies, so the list must outlive it and keep its strings unchanged.
CodeSet codeSet(const QStringList& codes)
{
    CodeSet set;
    set.reserve(std::size_t(codes.size()));
    for (const QString& code : codes)
        set.insert(codeView(code));
    return set;
}

// The found and not found codes of the list, in its order.
CodeListMatch partition(const QStringList& codes, const CodeSet& found)
{
    CodeListMatch match;
    for (const QString& code : codes)
        (found.count(codeView(code)) ? match.found : match.notFound).append(code);
    return match;
}

} // namespace

// The set is built from m_codes and not from the argument, so its views point into strings this
// object keeps. This relies on m_codes being declared, and so initialised, before m_set.
CodeLookup::CodeLookup(const QStringList& codes) : m_codes(codes), m_set(codeSet(m_codes)) {}

QStringList splitCodeList(const QString& text, CodeSeparators separators)
{
    static const QRegularExpression any(QStringLiteral("[\\s,;]+"));
    // Splitting at commas keeps blanks inside a code: "A 1, B" gives "A 1" and "B" here, but "A",
    // "1" and "B" with Any.
    const QStringList parts =
        separators == CodeSeparators::Commas ? text.split(QLatin1Char(',')) : text.split(any, Qt::SkipEmptyParts);
    QStringList codes;
    codes.reserve(parts.size());
    for (const QString& part : parts) {
        const QString code = part.trimmed();
        if (!code.isEmpty())
            codes.append(code);
    }
    codes.removeDuplicates();
    return codes;
}

CodeListMatch MatchCodeList(const QStringList& codes, DataSet& dataSet, const QString& codeField)
{
    if (!dataSet.active())
        return partition(codes, {});
    const CodeSet listed = codeSet(codes);
    CodeSet found;
    const int column = dataSet.fieldIndex(codeField);
    // With a negative column no row is read, and every code comes back as not found.
    if (column >= 0) {
        dataSet.visitVisibleRows([&](const Value* row) {
            const Value& code = row[column];
            const QString text = code.kind() == Value::Kind::Text ? code.textValue() : code.toString();
            const auto at = listed.find(codeView(text));
            // The list's own view is stored, because text ends with this row and a view of it
            // would dangle.
            if (at != listed.end())
                found.insert(*at);
        });
    }
    return partition(codes, found);
}

CodeListMatch MarkListedCodes(const QStringList& codes, DataSource* dataSource, const QString& codeField)
{
    DataSet* ds = dataSource ? dataSource->dataSet() : nullptr;
    if (!ds || !ds->active())
        return partition(codes, {});
    const int codeColumn = ds->fieldByName(codeField)->index();
    const int markColumn = ds->fieldByName(kMarkField)->index();
    const QString on = QStringLiteral("T");
    const QString off = QStringLiteral("F");
    const CodeSet listed = codeSet(codes);
    CodeSet found;
    // The rows are read where they lie; only those whose mark changes are visited with
    // the cursor and written (after a listing that marked every row, most of them).
    std::vector<std::pair<int, bool>> changes; // record number, marked
    int recNo = 0;
    ds->visitVisibleRows([&](const Value* row) {
        // Counted from 1 for each visited row, changed or not, as the number is handed to setRecNo
        // later.
        ++recNo;
        const Value& code = row[codeColumn];
        const QString text = code.kind() == Value::Kind::Text ? code.textValue() : code.toString();
        const auto at = listed.find(codeView(text));
        const bool wanted = at != listed.end();
        if (wanted)
            found.insert(*at);
        const Value& mark = row[markColumn];
        // A mark that is not text counts as different too, so such a row is also written.
        if (mark.kind() != Value::Kind::Text || mark.textValue() != (wanted ? on : off))
            changes.emplace_back(recNo, wanted);
    });
    // Writing starts only after the visit has ended, so no row pointer is in use while the data
    // changes.
    if (!changes.empty()) {
        auto held = holdControls(*ds);
        const int current = ds->recNo();
        BusyCursor busy;
        ScopeExit back([&] {
            ds->cancel();
            ds->setRecNo(current);
        });
        Field* mark = ds->field(markColumn);
        for (const auto& [at, wanted] : changes) {
            ds->setRecNo(at);
            setMark(*ds, mark, wanted ? on : off);
        }
    }
    return partition(codes, found);
}

void MarkAllRows(const QString& value, DataSource* dataSource)
{
    DataSet* ds = dataSource ? dataSource->dataSet() : nullptr;
    if (!ds || !ds->active())
        return;
    auto held = holdControls(*ds);
    const int recNo = ds->recNo();
    BusyCursor busy;
    ScopeExit back([&] {
        ds->cancel();
        ds->setRecNo(recNo);
    });
    Field* mark = ds->fieldByName(kMarkField);
    for (ds->first(); !ds->eof(); ds->next())
        setMark(*ds, mark, value);
}

void MarkHighlightedRows(const QString& value, DataSource* dataSource, HighlightedRowsView& view)
{
    DataSet* ds = dataSource ? dataSource->dataSet() : nullptr;
    if (!ds || !ds->active())
        return;
    view.beginUpdate();
    const int recNo = ds->recNo();
    BusyCursor busy;
    // Guards run in reverse order: back returns to the row and may mark it while the view is still
    // updating, and only then does updated end the update.
    ScopeExit updated([&] { view.endUpdate(); });
    ScopeExit back([&] {
        ds->cancel();
        // Back on the row that was current: the focused row of the view counts too.
        ds->setRecNo(recNo);
        // The test for recNo > 0 keeps a record number of 0 from matching a focused index of -1.
        if (recNo > 0 && view.focusedRowIndex() == recNo - 1)
            setMark(*ds, ds->fieldByName(kMarkField), value);
    });
    Field* mark = ds->fieldByName(kMarkField);
    for (int row : view.highlightedRecNos()) {
        ds->setRecNo(row);
        setMark(*ds, mark, value);
    }
}

} // namespace gpc
