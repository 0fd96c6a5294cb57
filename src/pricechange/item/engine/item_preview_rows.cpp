/*
 * Turns the four workspace tables into flat preview rows: for each listed item its unit prices,
 * then its customer and supplier prices, then its note where asked for. Moving the item cursor
 * selects the unit and price rows that belong to the item, so the three nested loops need no
 * filter of their own. Rows go straight to the sink without being gathered first, and a table that
 * is not active simply adds none. The walk moves the workspace cursors, which is why it runs
 * inside the engine's walkWorkspace.
 */
#include "pricechange/item/engine/item_preview_rows.h"

namespace gpc {

namespace {

// Carries the options of one walk. The sink is held by reference, so a collector must not outlive
// the call that was given it.
class RowCollector {
public:
    using Sink = std::function<void(const PreviewRow&)>;
    RowCollector(ItemPriceEngine& engine, bool listingOnly, bool notes, bool flags, const Sink& sink)
        : m_engine(engine), m_listingOnly(listingOnly), m_notes(notes), m_flags(flags), m_sink(sink)
    {
    }

    void collect()
    {
        DataSet& main = m_engine.MainDataSet;
        if (!main.active())
            return;
        Field* code = main.fieldByName(QStringLiteral("CODE"));
        for (main.first(); !main.eof(); main.next()) {
            const QString item = code->asString();
            unitRows(item);
            priceRows(m_engine.cdsCustomerPrice, PriceLevel::Customer, QStringLiteral("cust"), item);
            priceRows(m_engine.cdsSupplierPrice, PriceLevel::Supplier, QStringLiteral("supp"), item);
            // The note row goes to the sink directly, not through add(): a marked item gets one
            // even when its old and new text are the same.
            if (m_notes && main.fieldByName(QStringLiteral("Checked"))->asString() == QLatin1String("T"))
                m_sink({QStringLiteral("note"),
                        item,
                        {},
                        {},
                        {},
                        {},
                        QStringLiteral("note"),
                        main.fieldByName(QStringLiteral("Note_O"))->asString(),
                        main.fieldByName(QStringLiteral("NOTE"))->asString(),
                        {}});
        }
    }

private:
    QString flag(PriceLevel level, DataSet& rows, PriceFieldId id) const
    {
        // The row is named by its position, recNo() - 1, so the table must still stand on the row
        // being shown.
        return m_flags && m_engine.isFlagged(level, rows, rows.recNo() - 1, id) ? BelowMarginFlag : QString();
    }

    void add(const PreviewRow& row)
    {
        // Old and new are compared as the texts that are shown, so two values that print alike
        // count as unchanged.
        if (m_listingOnly || row.oldValue != row.newValue)
            m_sink(row);
    }

    void unitRows(const QString& item)
    {
        DataSet& units = m_engine.cdsUOM;
        if (!units.active())
            return;
        for (units.first(); !units.eof(); units.next()) {
            for (const PriceField* f : priceFieldsOf(PriceLevel::Unit)) {
                add({QStringLiteral("uom"),
                     item,
                     units.fieldByName(QStringLiteral("UOM"))->asString(),
                     plainText(units.fieldByName(QStringLiteral("RATE"))),
                     {},
                     {},
                     QLatin1String(f->cliName),
                     plainText(units.fieldByName(f->originalName())),
                     plainText(units.fieldByName(f->columnName())),
                     flag(PriceLevel::Unit, units, f->id)});
            }
        }
    }

    void priceRows(DataSet& prices, PriceLevel level, const QString& kind, const QString& item)
    {
        if (!prices.active())
            return;
        for (prices.first(); !prices.eof(); prices.next()) {
            for (const PriceField* f : priceFieldsOf(level)) {
                add({kind,
                     item,
                     prices.fieldByName(QStringLiteral("UOM"))->asString(),
                     {},
                     prices.fieldByName(QStringLiteral("COMPANY"))->asString(),
                     plainText(prices.fieldByName(QStringLiteral("DTLKEY"))),
                     QLatin1String(f->cliName),
                     plainText(prices.fieldByName(f->originalName())),
                     plainText(prices.fieldByName(f->columnName())),
                     flag(level, prices, f->id)});
            }
        }
    }

    ItemPriceEngine& m_engine;
    bool m_listingOnly;
    bool m_notes;
    bool m_flags;
    const Sink& m_sink;
};

} // namespace

void forEachItemPreviewRow(ItemPriceEngine& engine, bool listingOnly, bool notes, bool flags,
                           const std::function<void(const PreviewRow&)>& sink)
{
    DataSet& main = engine.MainDataSet;
    if (!main.active())
        return;
    engine.walkWorkspace([&] { RowCollector(engine, listingOnly, notes, flags, sink).collect(); });
}

} // namespace gpc
