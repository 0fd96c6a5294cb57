#pragma once

#include <QHash>
#include <QStringList>
#include <QStringView>
#include <QWidget>
#include <vector>

class QLabel;
class QLineEdit;

namespace gpc {

class GridView;
class Value;

// A box that finds rows of a grid as one types: the first row, from the focused one on,
// whose fields hold the text anywhere (letter case ignored) becomes the focused row and
// is scrolled into view. Enter and F3 (in the box or the grid) go on to the next such
// row, Shift+Enter and Shift+F3 back to the one before, both wrapping round. Nothing is
// filtered or marked: only the focused row moves, among the rows the grid shows in its
// order. When no row holds the text the focused row stays and the box says so.
//
// The fields' texts are kept case-folded in one string, read when the box takes the
// focus or at the first search after the grid's rows changed: a search step compares
// strings rather than asking the grid's model for every cell.
class GridFindBox : public QWidget {
    Q_OBJECT
public:
    // `caption` labels the box (with its Alt letter, if any); `fields` are the dataset
    // fields searched.
    GridFindBox(const QString& caption, GridView* grid, const QStringList& fields, QWidget* parent = nullptr);

    QLineEdit* editor() const { return m_editor; }
    QLabel* label() const { return m_label; }
    // The last search found no row.
    bool notFound() const { return m_notFound; }

    // The next or previous row holding the text, from the focused row on, wrapping round;
    // false when there is no text or no row holds it.
    bool findNext();
    bool findPrevious();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Step { Here, Forward, Backward };
    bool find(Step step);
    int matchingRow(const QString& needle, Step step);
    void ensureIndex();
    // The searched fields of a row's values, case-folded, appended to `into`.
    void appendRowText(const Value* row, QString& into) const;
    QStringView rowText(int row) const;
    void rowsChanged(int first, int last);
    void showFound(bool found);

    GridView* m_grid;
    QStringList m_fields;
    QLabel* m_label;
    QLineEdit* m_editor;
    QLabel* m_status;
    bool m_notFound = false;
    bool m_stale = true;
    // The searched fields of every row of the grid's model, case-folded, in one string:
    // row r is m_text[m_starts[r], m_starts[r + 1]). A row changed since is in m_changed.
    QString m_text;
    std::vector<qsizetype> m_starts;
    QHash<int, QString> m_changed;
    std::vector<int> m_columns; // of the fields in the dataset
};

} // namespace gpc
