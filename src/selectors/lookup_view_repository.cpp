/*
 * Builds the column and footer definitions of the six lookup views and applies them to grids. Two
 * helpers make the views: codeList for code and description lists, companyList for customers and
 * suppliers. The views start without a data source; setDataSources supplies them, and decorate
 * then copies a view's columns, footer and source onto a grid. Because decorate copies, a grid
 * decorated before setDataSources keeps the source it was given then. The repository is a single
 * object made on first use.
 */
#include "selectors/lookup_view_repository.h"

#include "platform/dataset/errors.h"

#include <QPainter>

namespace gpc {

namespace {

GridView::Column col(const QString& name, const QString& caption, const QString& field, int width)
{
    GridView::Column c;
    c.name = name;
    c.caption = caption;
    c.field = field;
    c.width = width;
    c.readOnly = true;
    return c;
}

// The width of 60 matters only once something makes the column visible.
GridView::Column hidden(const QString& name, const QString& caption, const QString& field)
{
    GridView::Column c = col(name, caption, field, 60);
    c.visible = false;
    return c;
}

GridView::Column centred(GridView::Column c)
{
    c.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    return c;
}

// Code and Description, with the row count under Description.
TLookupView codeList(const QString& name, const QString& codeCaption, int codeWidth, const QString& descriptionColumn,
                     int descriptionWidth)
{
    // The second column's name is passed in whole because it does not follow one pattern:
    // gvSTGroupDescription ends in Description, but gvSTCategoryTplCategory does not. The code
    // column's name is always the view name plus Code, as in gvSTGroupCode.
    TLookupView v;
    v.name = name;
    v.columns = {
        col(name + QStringLiteral("Code"), codeCaption, QStringLiteral("CODE"), codeWidth),
        col(descriptionColumn, QStringLiteral("Description"), QStringLiteral("DESCRIPTION"), descriptionWidth)};
    v.footerCountColumn = 1;
    return v;
}

// Customers and suppliers: the row count under Code, the search text under Company Name.
TLookupView companyList(const QString& name, int codeWidth, int nameWidth, int currencyWidth)
{
    TLookupView v;
    v.name = name;
    v.columns = {col(name + QStringLiteral("Code"), QStringLiteral("Code"), QStringLiteral("CODE"), codeWidth),
                 col(name + QStringLiteral("CompanyName"), QStringLiteral("Company Name"),
                     QStringLiteral("CompanyName"), nameWidth),
                 centred(col(name + QStringLiteral("CurrencyCode"), QStringLiteral("Currency"),
                             QStringLiteral("CurrencyCode"), currencyWidth)),
                 hidden(name + QStringLiteral("Agent"), QStringLiteral("Agent"), QStringLiteral("AGENT")),
                 hidden(name + QStringLiteral("Area"), QStringLiteral("Area"), QStringLiteral("AREA"))};
    // Both footer positions are indexes into the columns list above, so inserting or moving a
    // column there means changing them too.
    v.footerCountColumn = 0;
    v.footerPaintColumn = 1;
    v.footerPainter = &TLookupViewRepository::gvGLAccountDescriptionCustomDrawFooterCell;
    return v;
}

} // namespace

// Compares column names, not captions or field names, and ignores case. The result is a position
// in columns, the same numbering the footer settings use.
int TLookupView::columnIndex(const QString& columnName) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(columnName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The reference points into the columns list, so it must not be kept across a change to that list.
const GridView::Column& TLookupView::column(const QString& columnName) const
{
    const int i = columnIndex(columnName);
    if (i < 0)
        throw DataSetError(QStringLiteral("The view %1 has no column %2").arg(name, columnName));
    return columns[i];
}

// Columns go first because the footer calls address cells by column position. Each cell is then
// cleared before the view's own count and painter are set, so a grid that was decorated with
// another view keeps no footer from it. The data source comes last, when the grid is fully laid
// out.
void TLookupView::decorate(GridView& grid) const
{
    grid.setColumns(columns);
    grid.setColumnAutoWidth(true);
    grid.setFooterVisible(true);
    for (int i = 0; i < columns.size(); ++i) {
        grid.setFooterText(i, nullptr);
        grid.setFooterPainter(i, nullptr);
    }
    // The count is taken from the grid passed in, not from the view, so each grid built from this
    // view shows its own number of rows.
    if (footerCountColumn >= 0)
        grid.setFooterText(footerCountColumn, [](const GridView& g) { return QString::number(g.rowCount()); });
    if (footerPaintColumn >= 0 && footerPainter)
        grid.setFooterPainter(footerPaintColumn, footerPainter);
    grid.setDataSource(dataSource);
}

TLookupViewRepository::TLookupViewRepository()
    : gvSTGroup(codeList(QStringLiteral("gvSTGroup"), QStringLiteral("Code"), 128,
                         QStringLiteral("gvSTGroupDescription"), 281)),
      gvSTCategoryTpl(codeList(QStringLiteral("gvSTCategoryTpl"), QStringLiteral("Code"), 92,
                               QStringLiteral("gvSTCategoryTplCategory"), 274)),
      gvSTPriceTag(codeList(QStringLiteral("gvSTPriceTag"), QStringLiteral("Code"), 103,
                            QStringLiteral("gvSTPriceTagDescription"), 306)),
      gvTax(codeList(QStringLiteral("gvTax"), QStringLiteral("Tax"), 104, QStringLiteral("gvTaxDescription"), 190)),
      gvARCustomer(companyList(QStringLiteral("gvARCustomer"), 102, 238, 54)),
      gvAPSupplier(companyList(QStringLiteral("gvAPSupplier"), 121, 221, 58))
{
}

// Keeps plain pointers and takes no ownership, so the sources must outlive the repository's use of
// them. A member left out of the argument is null and clears that view's source.
void TLookupViewRepository::setDataSources(const DataSources& sources)
{
    gvSTGroup.dataSource = sources.stockGroup;
    gvSTCategoryTpl.dataSource = sources.category;
    gvSTPriceTag.dataSource = sources.priceTag;
    gvARCustomer.dataSource = sources.customer;
    gvAPSupplier.dataSource = sources.supplier;
    gvTax.dataSource = sources.tax;
}

const TLookupView* TLookupViewRepository::view(const QString& name) const
{
    // A view added to the class must be listed here as well, or a search by name will not find it.
    for (const TLookupView* v : {&gvSTGroup, &gvSTCategoryTpl, &gvSTPriceTag, &gvTax, &gvARCustomer, &gvAPSupplier}) {
        if (v->name.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return nullptr;
}

bool TLookupViewRepository::gvGLAccountDescriptionCustomDrawFooterCell(QPainter& painter,
                                                                       const GridView::FooterCell& cell)
{
    const QPalette palette = cell.grid->palette();
    painter.fillRect(cell.bounds, palette.color(QPalette::Window));
    // The text is measured with the same bold font it is drawn in. Measuring with the grid's
    // normal font would let long search text run past the cell before it is shortened.
    QFont font = cell.grid->font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::blue);
    const QString text = cell.grid->incrementalSearchText();
    painter.drawText(cell.textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(text, Qt::ElideRight, cell.textRect.width()));
    return true;
}

TLookupViewRepository& LookupViewRepository()
{
    static TLookupViewRepository repository;
    return repository;
}

} // namespace gpc
