/*
 * Walks the listed companies and, inside that walk, the price rows of the current one, and hands
 * the sink one PreviewRow for each price field whose text differs from the listed text. The unit
 * rates are gathered beforehand, because the price rows name only the unit. The walk moves the
 * cursors of the engine's own datasets, so it holds their controls and puts both positions back at
 * the end. With either dataset closed the sink gets nothing.
 */
#include "pricechange/company/engine/company_preview_rows.h"

#include "platform/scope_exit.h"

#include <QHash>
#include <vector>

namespace gpc {

void forEachCompanyPreviewRow(CompanyPriceEngine& engine, bool listingOnly, bool flags,
                              const std::function<void(const PreviewRow&)>& sink)
{
    DataSet& main = engine.MainDataSet;
    DataSet& prices = engine.cdsCustomerPrice;
    if (!main.active() || !prices.active())
        return;
    // The rate of each unit of each item.
    QHash<QString, QHash<QString, QString>> rates;
    // Without an open unit table the map stays empty, and the lookup below then gives an empty
    // rate.
    if (engine.cdsUOM.active()) {
        DataSet& units = engine.cdsUOM;
        auto held = holdControls(units);
        Field* code = units.fieldByName(QStringLiteral("CODE"));
        Field* uom = units.fieldByName(QStringLiteral("UOM"));
        Field* rate = units.fieldByName(QStringLiteral("RATE"));
        for (units.first(); !units.eof(); units.next())
            rates[code->asString()].insert(uom->asString(), plainText(rate));
    }
    // Read without disturbing: the grids do not follow the walk, the current company and
    // row come back.
    auto heldMain = holdControls(main);
    auto heldPrices = holdControls(prices);
    const int recNo = main.recNo();
    const int priceRecNo = prices.recNo();
    // Declared after the holds, so it runs before they are released, also when the sink throws.
    ScopeExit back([&] {
        if (recNo > 0)
            main.setRecNo(recNo);
        // The count is read after the company is back, so it is that company's.
        if (priceRecNo > 0 && priceRecNo <= prices.recordCount())
            prices.setRecNo(priceRecNo);
    });

    const PriceLevel level = priceLevelOf(engine.listedType().value_or(CompanyType::Customer));
    const QString kind = level == PriceLevel::Customer ? QStringLiteral("cust") : QStringLiteral("supp");
    struct Column {
        const PriceField* field;
        Field* value;
        Field* original;
    };
    std::vector<Column> columns;
    for (const PriceField* f : priceFieldsOf(level))
        columns.push_back({f, prices.fieldByName(f->columnName()), prices.fieldByName(f->originalName())});
    Field* code = prices.fieldByName(QStringLiteral("CODE"));
    Field* uom = prices.fieldByName(QStringLiteral("UOM"));
    Field* company = prices.fieldByName(QStringLiteral("COMPANY"));
    Field* dtlKey = prices.fieldByName(QStringLiteral("DTLKEY"));
    for (main.first(); !main.eof(); main.next()) {
        for (prices.first(); !prices.eof(); prices.next()) {
            for (const Column& c : columns) {
                PreviewRow row{kind,
                               code->asString(),
                               uom->asString(),
                               rates.value(code->asString()).value(uom->asString()),
                               company->asString(),
                               plainText(dtlKey),
                               QLatin1String(c.field->rowName),
                               plainText(c.original),
                               plainText(c.value),
                               {}};
                // Record numbers start at 1 and isFlagged takes rows from 0: record 1 is row 0.
                if (flags && engine.isFlagged(prices, prices.recNo() - 1, c.field->id))
                    row.flag = BelowMarginFlag;
                if (listingOnly || row.oldValue != row.newValue)
                    sink(row);
            }
        }
    }
}

} // namespace gpc
