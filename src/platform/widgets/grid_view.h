#pragma once

#include "platform/services/highlighted_rows_view.h"
#include "platform/widgets/dataset_table_model.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QRect>
#include <QStyleOptionViewItem>
#include <functional>
#include <vector>

class QItemSelectionModel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QAbstractItemModel;
class QTableView;

namespace gpc {

class DataSource;
class GridBand;
class GridFilterProxy;
class GridItemDelegate;
class GridTableView;

// A data-aware grid over one dataset: a table view with an optional filter row above it
// and a footer row of summary cells below it, both aligned with the columns.
//
// Rows: the grid shows the rows the dataset lets through, in the dataset's order, and
// keeps its focused row in step with the dataset's current row in both directions. In
// "grid mode" the table reads the dataset directly (nothing is copied or sorted, the
// filter row is off); otherwise a filter/sort layer sits between them, so the grid may
// show fewer rows than the dataset holds (a grid filter never touches the dataset).
//
// Row numbers in this interface ("view rows") count the rows the grid shows, from 0;
// record numbers (recNo) are the dataset's 1-based positions.
class GridView : public QFrame, public HighlightedRowsView {
    Q_OBJECT
public:
    struct Column {
        QString name;    // the column's own name, e.g. "gvSTGroupCode"
        QString caption; // null: the field name
        QString field;
        int width = 100;
        int minWidth = 0; // when widths are shared: the least width besides the caption's
        bool visible = true;
        bool readOnly = false;
        bool checkBox = false; // ticked when the value equals checkedValue or is true
        QString checkedValue = QStringLiteral("T");
        QString uncheckedValue = QStringLiteral("F");
        Qt::Alignment alignment = {}; // empty: numbers right, everything else left
        // Preview of a change (see DataSetTableModel::Column): colours against the
        // original field, or the percentage from it in a change column; a flagged cell.
        QString originalField;
        bool change = false;
        std::function<bool(DataSet& dataSet, int row)> flagged;
    };

    // What a footer cell shows; called whenever the footer repaints.
    using FooterTextFn = std::function<QString(const GridView& grid)>;
    struct FooterCell {
        const GridView* grid;
        int column;
        QRect bounds;   // the whole cell
        QRect textRect; // inside the cell's margins
        QString text;   // what the text callback gave
    };
    // Paints a footer cell in place of the default painting; returns false to fall back.
    using FooterPaintFn = std::function<bool(QPainter& painter, const FooterCell& cell)>;
    // Adjusts the look of one cell (font, background, text colour) before it is painted.
    // row is the dataset position (recNo - 1) of the cell's row.
    using CellStyleFn = std::function<void(QStyleOptionViewItem& option, int row, int column)>;
    // A mouse click released on the cell it was pressed on. Returning true reports the
    // click as handled: the grid then does nothing further with it (no check-box toggle).
    using CellClickFn =
        std::function<bool(int viewRow, int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)>;

    explicit GridView(QWidget* parent = nullptr);
    ~GridView() override;

    // --- data ----------------------------------------------------------------------------
    void setDataSource(DataSource* source); // binds to the source's dataset now
    void setDataSet(DataSet* dataSet);
    DataSet* dataSet() const;
    DataSetTableModel* model() const { return m_model; }
    QTableView* tableView() const;

    // --- columns -------------------------------------------------------------------------
    void setColumns(const QList<Column>& columns);
    const QList<Column>& columns() const { return m_columns; }
    int columnCount() const { return int(m_columns.size()); }
    // The column with that name, else the first on that field; -1 when none.
    int columnIndex(const QString& nameOrField) const;
    void setColumnVisible(int column, bool visible);
    bool isColumnVisible(int column) const;
    // Columns share the grid's width in proportion to their widths.
    void setColumnAutoWidth(bool on);
    bool columnAutoWidth() const { return m_autoWidth; }
    // A context menu on the column headers lets the user hide and show columns.
    void setColumnHidingByUser(bool on);

    // --- rows ----------------------------------------------------------------------------
    int rowCount() const; // rows the grid shows
    // The grid keeps room for at least this many rows under its header (with its filter
    // band and footer when shown), so that a layout cannot squeeze it to a sliver.
    void setMinimumRows(int rows);
    QSize minimumSizeHint() const override;
    int recNoOfRow(int viewRow) const; // -1 when out of range
    int rowOfRecNo(int recNo) const;   // -1 when the grid does not show that record
    int focusedRow() const;
    void setFocusedRow(int viewRow);
    int focusedColumn() const;
    void setFocusedColumn(int column);
    void setMultiSelect(bool on);
    // Highlighted ("selected") rows, as view rows in the grid's order.
    QList<int> highlightedRows() const;
    void setHighlightedRows(const QList<int>& viewRows);
    void setRowIndicatorVisible(bool on);

    // HighlightedRowsView
    std::vector<int> highlightedRecNos() const override;
    int focusedRowIndex() const override;
    void beginUpdate() override;
    void endUpdate() override;

    // --- footer --------------------------------------------------------------------------
    void setFooterVisible(bool on);
    bool footerVisible() const;
    void setFooterText(int column, FooterTextFn text);
    void setFooterPainter(int column, FooterPaintFn painter);
    QString footerText(int column) const;
    void updateFooter();

    // --- filter row ----------------------------------------------------------------------
    // One box per text column; a row passes when each filled box's text occurs in its
    // column (case ignored). Works only outside grid mode.
    void setFilterBoxVisible(bool on);
    bool filterBoxVisible() const;
    void setFilterText(int column, const QString& text);
    QLineEdit* filterEditor(int column) const;
    void clearFilter();
    bool filterActive() const;

    // --- incremental search --------------------------------------------------------------
    // Typing in the grid moves to the first row whose focused column starts with the
    // typed text (case ignored); Backspace takes a letter back, Esc or moving away ends it.
    void setIncrementalSearch(bool on);
    bool incrementalSearch() const { return m_incSearch; }
    QString incrementalSearchText() const { return m_searchText; }
    void setIncrementalSearchText(const QString& text);

    // --- modes and hooks -----------------------------------------------------------------
    // Grid mode: the grid neither sorts, filters nor keeps summaries of its own.
    void setGridMode(bool on);
    bool gridMode() const { return m_gridMode; }
    // Sorting by clicking a column header (outside grid mode).
    void setSortingAllowed(bool on);
    void setCellStyleHook(CellStyleFn hook);
    // The text a cell shows as painted: the model's text after the cell style hook.
    QString shownText(int viewRow, int column) const;
    void setCellClickHandler(CellClickFn handler);
    void setPopupMenu(QMenu* menu);

signals:
    void filterChanged();
    void focusedRowChanged(int viewRow);
    void incrementalSearchChanged(const QString& text);
    // Enter on a row, or a double click.
    void rowActivated(int viewRow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class GridBand;
    friend class GridFilterProxy;
    friend class GridItemDelegate;
    friend class GridTableView;

    QAbstractItemModel* viewModel() const;
    int sourceRow(int viewRow) const;
    int viewRow(int sourceRow) const;
    void attachViewModel();
    void applyColumnLayout();
    void fitColumns();
    void rebuildFilterEditors();
    void layoutBands();
    QRect bandCellRect(const GridBand* band, int column) const;
    void paintFooter(QPainter& painter);
    void onFilterEdited();
    void onViewCurrentChanged(const QModelIndex& current);
    void onModelCurrentRowChanged(int sourceRow);
    void onSectionResized(int column);
    void onAboutToReset();
    void onReset();
    void showHeaderMenu(const QPoint& pos);
    bool incrementalKey(const QString& text);
    bool incrementalBackspace();
    int searchColumn() const;
    int findRowStartingWith(const QString& text, int column) const;
    void focusRow(int viewRow, bool keepHighlight);
    bool cellClicked(const QModelIndex& index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void styleCell(QStyleOptionViewItem& option, const QModelIndex& index) const;

    DataSetTableModel* m_model;
    GridFilterProxy* m_proxy;
    GridTableView* m_table;
    GridItemDelegate* m_delegate;
    GridBand* m_filterBand;
    GridBand* m_footer;
    QList<Column> m_columns;
    QList<QLineEdit*> m_filterEditors;
    QHash<int, FooterTextFn> m_footerTexts;
    QHash<int, FooterPaintFn> m_footerPainters;
    CellStyleFn m_cellStyle;
    CellClickFn m_cellClick;
    QMenu* m_popupMenu = nullptr;
    QString m_searchText;
    bool m_incSearch = true;
    bool m_searching = false;
    bool m_gridMode = false;
    bool m_sortingAllowed = true;
    bool m_autoWidth = false;
    int m_minimumRows = 0;
    bool m_fitting = false;
    bool m_syncing = false;
    bool m_filterBoxWanted = false;
    int m_updateDepth = 0;
    bool m_followPending = false; // the dataset moved while updates were held
    QList<int> m_savedHighlight;
    int m_savedRowCount = -1;
};

} // namespace gpc
