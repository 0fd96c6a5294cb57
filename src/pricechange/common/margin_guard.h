#pragma once

#include "platform/dataset/decimal.h"
#include "platform/dataset/value.h"
#include "pricechange/common/price_fields.h"

#include <QSet>
#include <QString>
#include <QStringView>
#include <optional>

namespace gpc {

// The margin guard of a change run: a changed selling price that falls below its unit's
// reference cost plus a minimum margin is flagged, and the run holds it back from
// posting. Both price-change engines use these pieces; each walks its own workspace.

// The values a margin applies to: a unit's reference, minimum and maximum price (the
// unit fields that may start from the reference cost) and a customer price.
bool isSellingPrice(const PriceField& field);

// "Keep a margin of at least P % over Ref. Cost". Decided exactly on the decimal values:
// price < cost x (100 + P) / 100.
class MarginRule {
public:
    static constexpr int MaxPercent = 1000;
    static constexpr int MaxPercentDecimals = 4;

    // A percent from 0 to MaxPercent with at most MaxPercentDecimals decimals.
    static std::optional<MarginRule> fromPercent(const Decimal& percent);
    // The percent written with a point ("25", "12.5"); nullopt when it is no such number.
    static std::optional<MarginRule> parse(QStringView text);

    const Decimal& percent() const { return m_percent; }
    // Whether there is a cost to keep a margin over: a value above zero.
    static bool hasCost(const Value& cost);
    // True when the price lies below the cost plus the margin; never without a cost.
    bool below(const Value& price, const Value& cost) const;

private:
    explicit MarginRule(const Decimal& percent) : m_percent(percent) {}
    Decimal m_percent;
};

// The values a run flagged, each by its row and field. A row is named by its level and
// a key the engine chooses (the unit's code, name and rate; a price row's DTLKEY).
class MarginFlags {
public:
    void clear() { m_flags.clear(); }
    void flag(PriceLevel level, const QString& rowKey, PriceFieldId id);
    bool isFlagged(PriceLevel level, const QString& rowKey, PriceFieldId id) const;
    int count() const { return int(m_flags.size()); }

    static QString unitRowKey(const QString& code, const QString& uom, const QString& rate);

private:
    static QString key(PriceLevel level, const QString& rowKey, PriceFieldId id);
    QSet<QString> m_flags;
};

// What a window marks, and so what the guard unmarks: items (by item) or price rows (by
// company).
enum class MarkedUnit { Items, PriceRows };

// The message at the end of a run that flagged prices, e.g. "3 prices below a margin of
// 25% over Ref. Cost were flagged. The items that hold them (2) were unmarked and will
// not be posted unless you mark them again."
QString marginGuardMessage(int flaggedValues, int unmarked, const MarginRule& rule,
                           MarkedUnit unit = MarkedUnit::Items);

} // namespace gpc
