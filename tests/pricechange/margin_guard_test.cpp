/*
 * Checks the margin guard from the arithmetic up to the text shown to the user. A MarginRule is
 * parsed from a percent and asked whether a price falls below a cost plus that percent;
 * isSellingPrice picks the fields the guard concerns; MarginFlags remembers the flagged values by
 * level, row key and field; and marginGuardMessage turns the counts and the rule into a sentence.
 * The parts are tested separately, with literal inputs and no database or window.
 */
#include "pricechange/common/margin_guard.h"

#include <gtest/gtest.h>

using namespace gpc;

namespace {

// An amount as the workspace's money columns hold it.
Value amount(const char* text)
{
    // The parse result is dereferenced unchecked, so the text must be a valid decimal. Eight
    // places make 109.99999999 the closest amount under 110, which is what lets the cases probe
    // the limit by its smallest step.
    return Value(Decimal::parse(QString::fromUtf8(text))->rescaled(8));
}

} // namespace

TEST(MarginRule, BelowTheCostPlusTheMarginExactly)
{
    struct Case {
        Value price;
        Value cost;
        const char* margin;
        bool below;
    };
    // The limit is cost x (1 + margin / 100), and a price equal to it passes. Cost 100 at 12.5
    // gives 112.5, so 112.5 is kept and 112.49 is flagged; at 1000 the limit is 1100. A blank,
    // zero or negative cost never flags, while a negative price over a real cost does.
    const Case cases[] = {
        {amount("110"), amount("100"), "10", false}, // exactly at the margin
        {amount("109.99999999"), amount("100"), "10", true},
        {amount("11"), amount("10"), "10", false},    // 10 x 1.1 is 11.000000000000002 in binary
        {amount("0.33"), amount("0.3"), "10", false}, // 0.30000000000000004 x 1.1 would flag it
        {amount("0.32"), amount("0.3"), "10", true},
        {Value(0.33), Value(0.3), "10", false}, // binary values are read at the money scale
        {amount("112.5"), amount("100"), "12.5", false},
        {amount("112.49"), amount("100"), "12.5", true},
        {amount("99.99"), amount("100"), "0", true}, // no margin: below the cost itself
        {amount("100"), amount("100"), "0", false},
        {amount("5"), amount("0"), "10", false}, // no cost, nothing to keep a margin over
        {amount("5"), Value(), "10", false},
        {amount("5"), amount("-1"), "10", false},
        {Value(), amount("10"), "10", false}, // a blank price is no price
        {amount("-5"), amount("10"), "10", true},
        {amount("1099.99"), amount("100"), "1000", true},
        {amount("1100"), amount("100"), "1000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price.toString().toStdString() + " over " + c.cost.toString().toStdString() + " at " + c.margin +
                     "%");
        const std::optional<MarginRule> rule = MarginRule::parse(QString::fromUtf8(c.margin));
        // An assert, not an expect: the next line dereferences the optional.
        ASSERT_TRUE(rule.has_value());
        EXPECT_EQ(rule->below(c.price, c.cost), c.below);
    }
}

TEST(MarginRule, PercentsItTakes)
{
    struct Case {
        const char* text;
        const char* percent; // nullptr: refused
    };
    // Both ends of the range are taken: 0 and 1000 pass, -1 and 1000.0001 do not. Four decimals
    // are the most allowed, so 0.0001 passes and 12.34567 is refused. A leading plus is dropped
    // from the stored percent, but a decimal comma or a percent sign refuses the text.
    const Case cases[] = {
        {"25", "25"},  {"12.5", "12.5"},       {"0", "0"},       {"1000", "1000"},      {"0.0001", "0.0001"},
        {"+5", "5"},   {"1000.0001", nullptr}, {"-1", nullptr},  {"12.34567", nullptr}, {"abc", nullptr},
        {"", nullptr}, {"1,5", nullptr},       {"10%", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<MarginRule> rule = MarginRule::parse(QString::fromUtf8(c.text));
        if (!c.percent) {
            EXPECT_FALSE(rule.has_value());
            continue;
        }
        ASSERT_TRUE(rule.has_value());
        EXPECT_EQ(rule->percent().toString(), QString::fromUtf8(c.percent));
    }
}

TEST(MarginGuard, SellingPricesAreTheUnitPricesAndTheCustomerPrice)
{
    QStringList selling;
    for (const PriceField& f : priceFields()) {
        if (isSellingPrice(f))
            selling.append(QLatin1String(f.cliName));
    }
    // The joined text fixes the order of priceFields() as well as the choice, so reordering that
    // table fails here too.
    EXPECT_EQ(selling.join(u','), QStringLiteral("ref-price,min-price,max-price,cust-price"));
}

TEST(MarginGuard, FlagsAreKeptByRowAndFieldAndCounted)
{
    MarginFlags flags;
    // A unit row is keyed by item code, unit and rate together; two units of one item must get
    // different keys or they would share their flags.
    const QString pcs = MarginFlags::unitRowKey(QStringLiteral("A"), QStringLiteral("PCS"), QStringLiteral("1"));
    const QString box = MarginFlags::unitRowKey(QStringLiteral("A"), QStringLiteral("BOX"), QStringLiteral("12"));
    flags.flag(PriceLevel::Unit, pcs, PriceFieldId::RefPrice);
    // The repeat is deliberate. Three calls leave a count of 2, because a value already flagged is
    // not counted again.
    flags.flag(PriceLevel::Unit, pcs, PriceFieldId::RefPrice);
    flags.flag(PriceLevel::Customer, QStringLiteral("7"), PriceFieldId::CustPrice);
    EXPECT_EQ(flags.count(), 2);
    EXPECT_TRUE(flags.isFlagged(PriceLevel::Unit, pcs, PriceFieldId::RefPrice));
    EXPECT_FALSE(flags.isFlagged(PriceLevel::Unit, pcs, PriceFieldId::MinPrice));
    EXPECT_FALSE(flags.isFlagged(PriceLevel::Unit, box, PriceFieldId::RefPrice));
    EXPECT_TRUE(flags.isFlagged(PriceLevel::Customer, QStringLiteral("7"), PriceFieldId::CustPrice));
    // The same key and field under another level is a different value: row "7" of the customers
    // says nothing about row "7" of the suppliers.
    EXPECT_FALSE(flags.isFlagged(PriceLevel::Supplier, QStringLiteral("7"), PriceFieldId::CustPrice));
    flags.clear();
    EXPECT_EQ(flags.count(), 0);

    const MarginRule rule = *MarginRule::parse(QStringLiteral("12.5"));
    // The first number counts prices and the second the items that hold them; they differ when one
    // item has several low prices, here 3 prices in 2 items.
    EXPECT_EQ(marginGuardMessage(3, 2, rule),
              QStringLiteral("3 prices below a margin of 12.5% over Ref. Cost were flagged. The items that hold them "
                             "(2) were unmarked and will not be posted unless you mark them again."));
    // The first 52 characters end just after "was f", enough to prove the singular "price" and
    // "was" for a count of 1.
    EXPECT_EQ(marginGuardMessage(1, 1, rule).left(52),
              QStringLiteral("1 price below a margin of 12.5% over Ref. Cost was f"));
    // MarkedUnit changes only the noun for what was unmarked; without the argument the message
    // speaks of items.
    EXPECT_EQ(marginGuardMessage(2, 2, rule, MarkedUnit::PriceRows),
              QStringLiteral("2 prices below a margin of 12.5% over Ref. Cost were flagged. The price rows that hold "
                             "them (2) were unmarked and will not be posted unless you mark them again."));
}
