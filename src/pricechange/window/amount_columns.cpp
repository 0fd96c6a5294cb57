/*
 * Prepares price grids for showing amounts and their changes. A style hook set on the grid
 * rewrites the displayed text of numeric cells as they are styled, leaving the data set untouched,
 * and a helper builds the column whose change flag makes that hook pass it by.
 */
#include "pricechange/window/amount_columns.h"

#include "platform/dataset/dataset.h"

#include <QFontMetrics>
#include <QStyleOptionViewItem>
#include <algorithm>

namespace gpc {

namespace {

// Amounts read best with at least two decimals; more are shown when the value has them.
QString amountText(const Value& value)
{
    QString text = value.kind() == Value::Kind::Float ? formatDouble(value.floatValue()) : value.toString();
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        return text + QStringLiteral(".00");
    // Pads with zeros and never rounds: "7" gives "7.00", "12.5" has one decimal and gives
    // "12.50", "3.125" stays.
    if (text.size() - point - 1 < 2)
        text.append(QString(2 - (text.size() - point - 1), QLatin1Char('0')));
    return text;
}

} // namespace

void showAmounts(GridView* grid)
{
    grid->setCellStyleHook([grid](QStyleOptionViewItem& option, int row, int column) {
        DataSet* ds = grid->dataSet();
        // A change column shows its percentage, not the amount beneath it.
        if (!ds || !ds->active() || column < 0 || column >= grid->columnCount() || grid->columns()[column].change)
            return;
        // Looked up on each call, so the hook follows whatever data set and columns the grid has
        // at that moment.
        const int field = ds->fieldIndex(grid->columns()[column].field);
        if (field < 0 || row < 0)
            return;
        const FieldType type = ds->fieldDefs()[std::size_t(field)].type;
        if (type != FieldType::Fixed && type != FieldType::Float)
            return;
        const Value& value = ds->valueAt(row, field);
        if (!value.isNull() && value.isNumeric())
            option.text = amountText(value);
    });
}

GridView::Column changePercentColumn(const QWidget* grid, const QString& field, const QString& originalField,
                                     bool visible)
{
    GridView::Column c;
    c.name = field + QStringLiteral("Change");
    c.field = field;
    c.caption = QStringLiteral("Change");
    c.visible = visible;
    c.readOnly = true;
    c.originalField = originalField;
    c.change = true;
    const QFontMetrics metrics = grid->fontMetrics();
    // The widest of three: 56 pixels, the caption, or the sample percentage, the last two with 18
    // pixels to spare.
    c.width = std::max(
        {56, metrics.horizontalAdvance(c.caption) + 18, metrics.horizontalAdvance(QStringLiteral("+000.00%")) + 18});
    return c;
}

} // namespace gpc
