#pragma once

#include "platform/widgets/grid_view.h"

#include <QList>
#include <QString>

namespace gpc {

class DataSource;

// The definition of a grid over one lookup list: its columns, data source, key fields
// and footer. Every lookup combo box and record selector dialog builds its own grid from
// it (decorate), so one definition serves any number of grids at once.
class TLookupView {
public:
    QString name;
    QList<GridView::Column> columns;
    DataSource* dataSource = nullptr;
    QString keyFieldNames = QStringLiteral("Code");
    int footerCountColumn = -1; // the footer cell that shows the row count
    int footerPaintColumn = -1; // the footer cell painted by footerPainter
    GridView::FooterPaintFn footerPainter;

    // Index of the column with that name; -1 when none.
    int columnIndex(const QString& columnName) const;
    const GridView::Column& column(const QString& columnName) const; // throws DataSetError when missing

    // Puts the columns (sharing the grid's width), footer and footer painting on a grid.
    void decorate(GridView& grid) const;
};

// The six lookup views over the lookup lists, one set for the whole program. The
// program's start-up hands it the data sources of the lookup lists (setDataSources)
// before any window that shows a selector is created.
class TLookupViewRepository {
public:
    TLookupViewRepository(const TLookupViewRepository&) = delete;
    TLookupViewRepository& operator=(const TLookupViewRepository&) = delete;

    struct DataSources {
        DataSource* stockGroup = nullptr;
        DataSource* category = nullptr;
        DataSource* priceTag = nullptr;
        DataSource* customer = nullptr;
        DataSource* supplier = nullptr;
        DataSource* tax = nullptr;
    };
    void setDataSources(const DataSources& sources);

    TLookupView gvSTGroup;
    TLookupView gvSTCategoryTpl;
    TLookupView gvSTPriceTag;
    TLookupView gvTax;
    TLookupView gvARCustomer;
    TLookupView gvAPSupplier;

    // The view with that name, or nullptr.
    const TLookupView* view(const QString& name) const;

    // Footer cell under Company Name of the customer and supplier views: the grid's
    // current incremental search text in blue bold (nothing while no search runs).
    static bool gvGLAccountDescriptionCustomDrawFooterCell(QPainter& painter, const GridView::FooterCell& cell);

private:
    TLookupViewRepository();
    friend TLookupViewRepository& LookupViewRepository();
};

// The program's one repository, created by the first call.
TLookupViewRepository& LookupViewRepository();

} // namespace gpc
