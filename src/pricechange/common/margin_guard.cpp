/*
 * Tests selling prices against a minimum margin over cost and remembers which values failed. A
 * MarginRule comes from parse() or fromPercent(), which refuse a percent out of range or too fine,
 * and below() then compares in whole numbers so that no rounding of a double decides a case.
 * MarginFlags keeps the failures as text keys in a set, and marginGuardMessage() words the result.
 */
#include "pricechange/common/margin_guard.h"

namespace gpc {

namespace {

using Wide = __int128;

// The products in below() can outgrow 64 bits: a price of 100000 is 10^13 units at eight places,
// and a percent with four decimals multiplies it by 10^6.
Wide pow10(int n)
{
    Wide p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Amounts are compared at the scale of the workspace's money columns.
constexpr int AmountScale = 8;

} // namespace

bool isSellingPrice(const PriceField& field)
{
    return field.value == PriceValue::Amount &&
           ((field.level == PriceLevel::Unit && field.baseOnRefCost) || field.level == PriceLevel::Customer);
}

std::optional<MarginRule> MarginRule::fromPercent(const Decimal& percent)
{
    if (percent.mantissa() < 0 || percent.compare(Decimal(MaxPercent, 0)) > 0)
        return std::nullopt;
    const Decimal exact = percent.rescaled(std::max(percent.scale(), MaxPercentDecimals));
    // Cutting to four decimals must not change the value: 12.50000 is kept as 12.5000, while
    // 12.34567 differs from its shortened form and is refused.
    const Decimal kept = percent.rescaled(std::min(percent.scale(), MaxPercentDecimals));
    if (!(exact == kept))
        return std::nullopt;
    return MarginRule(kept);
}

std::optional<MarginRule> MarginRule::parse(QStringView text)
{
    const std::optional<Decimal> percent = Decimal::parse(text);
    if (!percent)
        return std::nullopt;
    return fromPercent(*percent);
}

bool MarginRule::hasCost(const Value& cost)
{
    // The cost is judged at the scale below() uses, so 0.000000001 becomes zero there and counts
    // as no cost.
    return !cost.isNull() && cost.isNumeric() && cost.toDecimal(AmountScale).mantissa() > 0;
}

bool MarginRule::below(const Value& price, const Value& cost) const
{
    if (!hasCost(cost) || price.isNull() || !price.isNumeric())
        return false;
    // 100 x price < cost x (100 + P), all as whole units of the scales involved.
    const Wide p = price.toDecimal(AmountScale).mantissa();
    const Wide c = cost.toDecimal(AmountScale).mantissa();
    const int sm = m_percent.scale();
    // For 12.5 % the mantissa is 125 and sm is 1, so the factor is 1000 + 125 = 1125. Over a cost
    // of 10.00, a price of 11.25 makes both sides equal and passes; 11.24 is below.
    const Wide factor = 100 * pow10(sm) + Wide(m_percent.mantissa());
    return 100 * p * pow10(sm) < c * factor;
}

QString MarginFlags::key(PriceLevel level, const QString& rowKey, PriceFieldId id)
{
    // The separators keep neighbouring parts from running together. unitRowKey() joins its own
    // parts with a different one, so its result can stand here as a single part.
    return QString::number(int(level)) + u'\x1f' + rowKey + u'\x1f' + QString::number(int(id));
}

void MarginFlags::flag(PriceLevel level, const QString& rowKey, PriceFieldId id)
{
    m_flags.insert(key(level, rowKey, id));
}

bool MarginFlags::isFlagged(PriceLevel level, const QString& rowKey, PriceFieldId id) const
{
    return m_flags.contains(key(level, rowKey, id));
}

QString MarginFlags::unitRowKey(const QString& code, const QString& uom, const QString& rate)
{
    return code + u'\x1e' + uom + u'\x1e' + rate;
}

QString marginGuardMessage(int flaggedValues, int unmarked, const MarginRule& rule, MarkedUnit unit)
{
    // QString::arg fills the lowest placeholder left, so the calls below must stay in the order of
    // the numbers.
    return QStringLiteral("%1 %2 below a margin of %3% over Ref. Cost %4 flagged. The %5 that hold them (%6) "
                          "were unmarked and will not be posted unless you mark them again.")
        .arg(flaggedValues)
        .arg(flaggedValues == 1 ? QStringLiteral("price") : QStringLiteral("prices"))
        .arg(rule.percent().toString())
        .arg(flaggedValues == 1 ? QStringLiteral("was") : QStringLiteral("were"))
        .arg(unit == MarkedUnit::Items ? QStringLiteral("items") : QStringLiteral("price rows"))
        .arg(unmarked);
}

} // namespace gpc
