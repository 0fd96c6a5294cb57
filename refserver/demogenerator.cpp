/*
 * Fills a new company with made-up but repeatable records, passing each to a CompanyWriter. The
 * fixed tables for groups, categories, price tags and taxes go first, then customers and
 * suppliers, then items, so the codes an item refers to have been handed over before it. One
 * Random, seeded from the options, runs through the whole job. Its draws form a single sequence,
 * so adding, removing or reordering one, or changing the length or order of a table that is picked
 * from, alters what is generated after it. Choices based on an index or item number use no draw.
 */
#include "refserver/demogenerator.h"

#include "refserver/companywriter.h"

#include <QStringList>
#include <array>

namespace gpc::refserver {

namespace {

// The EAN-13 of an item's unit, with its check digit: the in-store prefix 20, then the
// item's number and the unit's place. Drawn from no random number, so that the rest of
// the demo company stays as it was.
QString ean13(int item, int unit)
{
    // Two prefix digits, nine for the item and one for the unit make the twelve that the loop
    // reads. The unit must therefore stay below 10 and the item within nine digits.
    const QString digits = QStringLiteral("20%1%2").arg(item, 9, 10, QLatin1Char('0')).arg(unit);
    int sum = 0;
    // Digits at odd indexes count three times. Item 1, unit 0 gives 200000000010, whose sum is 2 +
    // 1 = 3, so the check digit is 7.
    for (int i = 0; i < 12; ++i)
        sum += digits[i].digitValue() * (i % 2 ? 3 : 1);
    // The outer modulo turns a result of 10 into 0 when the sum is already a multiple of ten.
    return digits + QChar(u'0' + (10 - sum % 10) % 10);
}

// splitmix64: tiny, fast and the same everywhere, so a seed always gives the same
// company (the standard distributions differ between libraries).
class Random {
public:
    // The seed is the entire state, so two generators with equal seeds return equal sequences.
    explicit Random(quint64 seed) : m_state(seed) {}

    // Advances the state by a fixed odd step, then mixes a copy of it. The arithmetic relies on
    // unsigned 64-bit wraparound, so the type must not become signed.
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int below(int n) { return int((next() >> 11) % quint64(n)); }
    // Both ends can be returned: between(90, 100) has 11 outcomes. high must not be less than low,
    // since high == low - 1 would make the divisor zero.
    qint64 between(qint64 low, qint64 high) { return low + qint64((next() >> 11) % quint64(high - low + 1)); }
    // True for p of the 100 possible draws. It uses one draw whatever the answer, even for p = 0
    // or 100.
    bool percent(int p) { return below(100) < p; }
    // One draw with equal chances for the entries, so a table weights a value by repeating it.
    template <typename T, std::size_t N> const T& pick(const std::array<T, N>& items)
    {
        return items[std::size_t(below(int(N)))];
    }

private:
    quint64 m_state;
};

// A stock group, plus the prefix that begins the codes of items drawn from it.
struct GroupInfo {
    const char* code;
    const char* description;
    const char* prefix;
    bool active;
};

// Items pick from all the rows, inactive ones included, so some active items belong to an inactive
// group.
const std::array<GroupInfo, 36> kGroups = {{
    {"BEVERAGE", "Beverages", "BEV", true},
    {"SNACK", "Snacks & Confectionery", "SNK", true},
    {"DAIRY", "Dairy Products", "DRY", true},
    {"FROZEN", "Frozen Food", "FRZ", true},
    {"BAKERY", "Bakery", "BAK", true},
    {"CANNED", "Canned & Preserved Food", "CAN", true},
    {"HOUSEHOLD", "Household Supplies", "HHD", true},
    {"PERSONAL", "Personal Care", "PRC", true},
    {"STATIONERY", "Stationery", "STN", true},
    {"HARDWARE", "Hardware", "HWD", true},
    {"ELECTRICAL", "Electrical Supplies", "ELC", true},
    {"PLUMBING", "Plumbing", "PLB", true},
    {"PAINT", "Paint & Coatings", "PNT", true},
    {"TOOLS", "Hand & Power Tools", "TLS", true},
    {"GARDEN", "Garden & Outdoor", "GDN", true},
    {"AUTO", "Automotive Parts", "AUT", true},
    {"TEXTILE", "Textiles", "TXT", false},
    {"FOOTWEAR", "Footwear", "FTW", true},
    {"TOYS", "Toys & Games", "TOY", true},
    {"SPORTS", "Sports Equipment", "SPT", true},
    {"KITCHEN", "Kitchenware", "KIT", true},
    {"FURNITURE", "Furniture", "FUR", false},
    {"LIGHTING", "Lighting", "LGT", true},
    {"COMPUTER", "Computer Accessories", "CMP", true},
    {"MOBILE", "Mobile Accessories", "MOB", true},
    {"AUDIO", "Audio & Video", "AUD", true},
    {"OFFICE", "Office Equipment", "OFF", true},
    {"PACKAGING", "Packaging Material", "PKG", true},
    {"CHEMICAL", "Industrial Chemicals", "CHM", false},
    {"SAFETY", "Safety Equipment", "SAF", true},
    {"MEDICAL", "Medical Supplies", "MED", true},
    {"PET", "Pet Supplies", "PET", true},
    {"BABY", "Baby Care", "BBY", true},
    {"COSMETIC", "Cosmetics", "COS", true},
    {"OBSOLETE", "Obsolete Stock", "OBS", false},
    {"SPARE", "Spare Parts", "SPR", true},
}};

const std::array<std::pair<const char*, const char*>, 20> kCategories = {{
    {"NEW", "New Arrival"},     {"PROMO", "Promotion"},       {"IMPORT", "Imported"},
    {"LOCAL", "Local Product"}, {"HALAL", "Halal Certified"}, {"ORGANIC", "Organic"},
    {"FRAGILE", "Fragile"},     {"BULKY", "Bulky Item"},      {"SEASONAL", "Seasonal"},
    {"CLEARANCE", "Clearance"}, {"PREMIUM", "Premium Range"}, {"BUDGET", "Budget Range"},
    {"ECO", "Eco Friendly"},    {"EXPORT", "Export Quality"}, {"FAST", "Fast Moving"},
    {"SLOW", "Slow Moving"},    {"CONSIGN", "Consignment"},   {"BRANDED", "Branded"},
    {"HOUSE", "House Brand"},   {"GIFT", "Gift Set"},
}};

const std::array<std::pair<const char*, const char*>, 8> kPriceTags = {{
    {"RETAIL", "Retail Price"},
    {"WHOLESALE", "Wholesale Price"},
    {"DEALER", "Dealer Price"},
    {"MEMBER", "Member Price"},
    {"STAFF", "Staff Price"},
    {"PROJECT", "Project Price"},
    {"PROMO", "Promotion Price"},
    {"EXPORT", "Export Price"},
}};

// A tax code with its rate in whole percent.
struct TaxInfo {
    const char* code;
    const char* description;
    int ratePercent;
    bool active;
};

// The sales and purchase tax lists used for items name these codes as plain strings. A code
// renamed or removed here must be changed there too, or items will refer to a tax that was not
// added.
const std::array<TaxInfo, 10> kTaxes = {{
    {"SR", "Standard-Rated Supplies", 6, true},
    {"ZR", "Zero-Rated Supplies", 0, true},
    {"ES", "Exempt Supplies", 0, true},
    {"OS", "Out-of-Scope Supplies", 0, true},
    {"TX", "Taxable Purchases", 6, true},
    {"IM", "Imports of Goods", 6, true},
    {"NR", "Purchases from Non-Registered", 0, true},
    {"BL", "Blocked Input Tax", 6, true},
    {"SR-OLD", "Standard-Rated (old rate)", 5, false},
    {"TX-OLD", "Taxable Purchases (old rate)", 5, false},
}};

const std::array<const char*, 24> kNameFirst = {"Golden", "Sri",       "Northwind", "Pacific", "Harbour", "Eastern",
                                                "Summit", "Evergreen", "Lucky",     "Sunrise", "Citra",   "Mega",
                                                "Prime",  "Union",     "Central",   "Orient",  "Rainbow", "Sterling",
                                                "Maju",   "Jaya",      "Bintang",   "Crystal", "Oak",     "Everbright"};
const std::array<const char*, 16> kNameSecond = {
    "Trading",  "Enterprise", "Supplies",  "Distributors", "Hardware",  "Mart",   "Marketing", "Industries",
    "Holdings", "Retail",     "Wholesale", "Agencies",     "Logistics", "Stores", "Ventures",  "Resources"};
const std::array<const char*, 6> kNameSuffix = {"Sdn Bhd", "Sdn. Bhd.", "Pte Ltd", "Ltd", "& Co", "Bhd"};
// A few names that need more than ASCII.
const std::array<const char*, 6> kForeignNames = {"Café Lumière SARL",        "Müller Handel GmbH",
                                                  "Ñandú Importaciones S.A.", "Åkesson & Söner AB",
                                                  "Żabka Dystrybucja",        "Østergaard ApS"};
// MYR stands three times among five entries, which gives it 60% of the draws.
const std::array<const char*, 5> kCurrencies = {"MYR", "MYR", "MYR", "SGD", "USD"};

const std::array<const char*, 20> kAdjectives = {
    "Premium", "Classic", "Deluxe", "Standard", "Economy", "Heavy Duty", "Compact", "Mini",  "Jumbo",  "Organic",
    "Fresh",   "Instant", "Super",  "Ultra",    "Smart",   "Eco",        "Pro",     "Basic", "Family", "Original"};
const std::array<const char*, 40> kNouns = {
    "Green Tea",     "Coffee Beans", "Potato Chips",   "Butter Cookies", "Fresh Milk",      "Cheddar Cheese",
    "Fish Balls",    "White Bread",  "Sardines",       "Dish Soap",      "Shampoo",         "A4 Paper",
    "Ballpoint Pen", "Claw Hammer",  "Extension Cord", "PVC Pipe",       "Wall Paint",      "Cordless Drill",
    "Garden Hose",   "Brake Pad",    "Cotton Towel",   "Running Shoe",   "Building Blocks", "Badminton Racket",
    "Frying Pan",    "Office Chair", "LED Bulb",       "USB Cable",      "Phone Case",      "Bluetooth Speaker",
    "Stapler",       "Carton Box",   "Degreaser",      "Safety Helmet",  "Face Mask",       "Cat Food",
    "Baby Wipes",    "Lipstick",     "Spark Plug",     "Ball Bearing"};
const std::array<const char*, 12> kSizes = {"100g",  "250g",   "500g",  "1kg", "1L",       "2L",
                                            "Small", "Medium", "Large", "XL",  "Set of 3", "Pack of 10"};
// Non-ASCII prefixes that replace the group's prefix in a few item codes.
const std::array<const char*, 6> kOddCodes = {"CAFÉ", "MÜSLI", "CRÈME", "ÅNGSTRÖM", "PIÑA", "SMÖR"};

// The units an item is sold in, base unit first with rate 1. Only the first count entries are
// filled; the rest hold null names and zero rates and must not be read.
struct UnitPattern {
    std::array<const char*, 3> uoms;
    std::array<qint64, 3> rates; // scale 4
    int count;
};

// Rates are in ten-thousandths of the base unit: 120000 means a BOX holds 12 PCS.
const std::array<UnitPattern, 8> kUnitPatterns = {{
    {{"PCS"}, {10000}, 1},
    {{"PCS", "BOX"}, {10000, 120000}, 2},
    {{"PCS", "BOX", "CTN"}, {10000, 120000, 240000}, 3},
    {{"UNIT", "PACK", "CTN"}, {10000, 60000, 240000}, 3},
    {{"KG", "BAG"}, {10000, 250000}, 2},
    {{"L", "BTL"}, {10000, 15000}, 2},
    {{"PCS", "DOZ"}, {10000, 120000}, 2},
    {{"M", "ROLL"}, {10000, 500000}, 2},
}};

const std::array<const char*, 6> kDiscounts = {"", "5%", "10%", "10%+5%", "2.50", "3%"};

// Wraps an integer amount without converting it: 12345 becomes 1.2345.
Decimal money4(qint64 tenThousandths)
{
    return Decimal(tenThousandths, 4);
}

// value * percent / 100, rounded to cents (scale 4 in, scale 4 out).
qint64 scalePercent(qint64 value4, qint64 percent)
{
    // The division drops anything below a ten-thousandth before the rounding to cents. 12345
    // (1.2345) at 97% gives 11974, then 12000, which is 1.20. Adding 50 rounds halves up for
    // amounts of zero or more, the only kind passed here. Even 100% rounds, so 12345 becomes
    // 12300.
    const qint64 v = value4 * percent / 100;
    return (v + 50) / 100 * 100;
}

// Draws one to three lines and drops repeats, so a note may be shorter than the number drawn but
// has at least one line.
QString plainNote(Random& random)
{
    static const std::array<const char*, 8> lines = {"Keep in a cool, dry place.",  "Supplier lead time 2 weeks.",
                                                     "Minimum order 10 units.",     "Check expiry date on receipt.",
                                                     "Fragile - handle with care.", "Price revised by head office.",
                                                     "Replaces the old model.",     "Sold in whole cartons only."};
    QStringList out;
    const int n = 1 + random.below(3);
    for (int i = 0; i < n; ++i) {
        const QString line = QString::fromUtf8(random.pick(lines));
        if (!out.contains(line))
            out.append(line);
    }
    return out.join(QStringLiteral("\r\n"));
}

// Builds a small RTF document from two drawn texts, which may be the same one. The texts go in
// unescaped, so they must already be valid RTF, as with \'b0 for the degree sign in code page
// 1252.
QString rtfNote(Random& random)
{
    static const std::array<const char*, 4> texts = {"Store below 25\\'b0C.", "Do not stack more than 5 cartons.",
                                                     "Imported item, \\b check permit\\b0 .",
                                                     "Promotion until end of month."};
    // Arguments are drawn one statement at a time: the order in which a call's arguments
    // are evaluated is the compiler's choice, and the data must not depend on it.
    const QString first = QString::fromUtf8(random.pick(texts));
    const QString second = QString::fromUtf8(random.pick(texts));
    return QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
                          "\\viewkind4\\uc1\\pard\\f0\\fs20 %1\\par %2\\par}")
        .arg(first, second);
}

// Indexes 5, 22, 39 and so on take the foreign names in turn without using a draw; the others use
// three. Names can repeat, so only the code identifies a company.
QString companyName(Random& random, int index)
{
    if (index % 17 == 5)
        return QString::fromUtf8(kForeignNames[std::size_t(index / 17) % kForeignNames.size()]);
    const QString first = QString::fromUtf8(random.pick(kNameFirst));
    const QString second = QString::fromUtf8(random.pick(kNameSecond));
    const QString suffix = QString::fromUtf8(random.pick(kNameSuffix));
    return QStringLiteral("%1 %2 %3").arg(first, second, suffix);
}

// Depends on the index alone: 7, 18 and 29 give I, 9, 22 and 35 give S. The first test wins where
// both match, which first happens at 139.
QChar companyStatus(int index)
{
    if (index % 11 == 7)
        return QLatin1Char('I');
    if (index % 13 == 9)
        return QLatin1Char('S');
    return QLatin1Char('A');
}

// Both ends are possible; to must not be before from.
QDate randomDate(Random& random, const QDate& from, const QDate& to)
{
    return from.addDays(random.between(0, from.daysTo(to)));
}

} // namespace

// Items are made one after another from the same sequence, so raising options.items with the same
// seed keeps the earlier items and adds more after them. With zero items the tables, customers and
// suppliers are still written.
void fillDemoCompany(CompanyWriter& writer, const DemoOptions& options)
{
    Random random(options.seed);

    for (const GroupInfo& g : kGroups)
        writer.addGroup({QString::fromUtf8(g.code), QString::fromUtf8(g.description), g.active});
    for (const auto& [code, description] : kCategories)
        writer.addCategory({QString::fromUtf8(code), QString::fromUtf8(description)});
    for (const auto& [code, description] : kPriceTags)
        writer.addPriceTag({QString::fromUtf8(code), QString::fromUtf8(description)});
    for (const TaxInfo& t : kTaxes)
        writer.addTax(
            {QString::fromUtf8(t.code), QString::fromUtf8(t.description), Decimal(t.ratePercent, 0), t.active});

    constexpr int kCustomers = 60;
    constexpr int kSuppliers = 30;
    QStringList customers;
    QStringList suppliers;
    for (int i = 1; i <= kCustomers; ++i) {
        // One customer code contains an apostrophe, so the demo data includes a key that needs
        // quoting in SQL text.
        const QString code =
            i == 23 ? QStringLiteral("300-O'HARA") : QStringLiteral("300-C%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString name = companyName(random, i);
        const QString currency = QString::fromUtf8(random.pick(kCurrencies));
        writer.addCustomer({code, name, currency, companyStatus(i)});
        // Kept so that item prices can name customers that have been added.
        customers.append(code);
    }
    for (int i = 1; i <= kSuppliers; ++i) {
        const QString code = QStringLiteral("400-S%1").arg(i, 3, 10, QLatin1Char('0'));
        // The offset shifts where the foreign names fall: suppliers 7 and 24 get them, as indexes
        // 107 and 124. Supplier 7 thus has the same name as customer 5.
        const QString name = companyName(random, i + 100);
        const QString currency = QString::fromUtf8(random.pick(kCurrencies));
        writer.addSupplier({code, name, currency, companyStatus(i)});
        suppliers.append(code);
    }

    const QDate firstDay(2016, 1, 1);
    const QDate lastDay(2024, 12, 31);
    const QDate priceFrom(2023, 1, 1);
    for (int n = 1; n <= options.items; ++n) {
        const GroupInfo& group = kGroups[std::size_t(random.below(int(kGroups.size())))];
        ItemRecord item;
        QString prefix = QString::fromUtf8(group.prefix);
        // Item 97 gets a code such as O'BEV-000097. This test comes first, so item 8633, a
        // multiple of both 97 and 89, gets the apostrophe prefix but still the accented
        // description.
        if (n % 97 == 0)
            prefix = QStringLiteral("O'%1").arg(prefix);
        else if (n % 89 == 0)
            prefix = QString::fromUtf8(kOddCodes[std::size_t(n / 89) % kOddCodes.size()]);
        // The item number keeps codes unique whatever the prefix. Six digits is a minimum width,
        // so larger numbers simply make longer codes.
        item.code = QStringLiteral("%1-%2").arg(prefix).arg(n, 6, 10, QLatin1Char('0'));
        const QString adjective = QString::fromUtf8(random.pick(kAdjectives));
        const QString noun = QString::fromUtf8(random.pick(kNouns));
        const QString size = QString::fromUtf8(random.pick(kSizes));
        item.description = QStringLiteral("%1 %2 %3").arg(adjective, noun, size);
        if (n % 89 == 0)
            item.description += QStringLiteral(" (Spécial)");
        // About 3% of items have no group, though their code still starts with the prefix of the
        // group drawn.
        item.stockGroup = random.percent(3) ? QString() : QString::fromUtf8(group.code);
        item.stockControl = random.percent(85);
        item.active = random.percent(92);
        // Repeats act as weights: SR has half the draws, ZR a fifth and the others a tenth each.
        // SR-OLD is inactive in the tax table, so some items point to a retired code.
        static const std::array<const char*, 10> salesTax = {"SR", "SR", "SR", "SR", "SR",
                                                             "ZR", "ZR", "ES", "OS", "SR-OLD"};
        static const std::array<const char*, 10> purchaseTax = {"TX", "TX", "TX", "TX",     "IM",
                                                                "IM", "NR", "BL", "TX-OLD", "TX"};
        // A second draw is made only when the tax is not left out, so items use differing numbers
        // of draws.
        item.slTax = random.percent(8) ? QString() : QString::fromUtf8(random.pick(salesTax));
        item.phTax = random.percent(8) ? QString() : QString::fromUtf8(random.pick(purchaseTax));
        item.creationDate = randomDate(random, firstDay, lastDay);
        // Of 100 values, 30 give a null note, 8 a fixed literal, 44 plain text and 18 RTF. Null is
        // a case of its own because Statement binds a null QString as NULL.
        const int noteKind = random.below(100);
        if (noteKind < 30)
            item.note = QString();
        else if (noteKind < 38)
            item.note = QStringLiteral("");
        else if (noteKind < 82)
            item.note = plainNote(random);
        else
            item.note = rtfNote(random);
        // Up to two categories; a repeat is dropped, so an item does not list the same one twice.
        const int categoryCount = random.below(3);
        for (int c = 0; c < categoryCount; ++c) {
            const QString category = QString::fromUtf8(random.pick(kCategories).first);
            if (!item.categories.contains(category))
                item.categories.append(category);
        }

        // Units: the base unit's cost, larger units a little cheaper per piece.
        const UnitPattern& pattern = kUnitPatterns[std::size_t(random.below(int(kUnitPatterns.size())))];
        // The cost of one base unit in ten-thousandths, from which the item's other amounts are
        // derived.
        qint64 cost = random.between(2000, 8000000); // 0.20 .. 800.00
        if (random.percent(70))
            cost -= cost % 100; // most costs in whole cents
        // The selling price as a percentage of cost, drawn once so that all units of the item
        // share it.
        const qint64 margin = random.between(115, 180);
        for (int u = 0; u < pattern.count; ++u) {
            const qint64 rate = pattern.rates[std::size_t(u)];
            // Dividing by 10000 removes the rate's scale. A base cost of 10.00 and a BOX of 12
            // give 120.00, and 97% of that is 116.40. The base unit uses 100%, which only rounds
            // to cents. Larger units start from the unrounded cost, so a fraction of a cent still
            // counts: 1.2345 gives 14.37 for 12, where 1.23 would give 14.32.
            const qint64 unitCost = scalePercent(cost * rate / 10000, u == 0 ? 100 : 97);
            // Taken from the rounded cost, so the price matches the cost that is stored: 116.40 at
            // 150% is 174.60.
            const qint64 unitPrice = scalePercent(unitCost, margin);
            UnitRecord unit;
            unit.uom = QString::fromUtf8(pattern.uoms[std::size_t(u)]);
            unit.rate = money4(rate);
            unit.refCost = money4(unitCost);
            unit.refPrice = money4(unitPrice);
            // The limits are percentages of this unit's own reference cost and price, so a cost of
            // 116.40 allows 110.58 to 128.04.
            unit.minCost = money4(scalePercent(unitCost, 95));
            unit.maxCost = money4(scalePercent(unitCost, 110));
            unit.minPrice = money4(scalePercent(unitPrice, 90));
            unit.maxPrice = money4(scalePercent(unitPrice, 120));
            // u is at most 2, within the single digit ean13 allows for it.
            unit.barcode = ean13(n, u);
            item.units.push_back(unit);
        }
        // Now and then a shop gives a barcode of another item to this one.
        if (n % 101 == 0 && !item.units.empty())
            item.units.front().barcode = ean13(n - 1, 0);

        // Makes one price row for a random unit of the current item, with percentOfPrice applied
        // to the unit's reference cost for a purchase or its reference price for a sale. It reads
        // item.units by reference, so it may be called only once the units are filled; an empty
        // list would make the draw divide by zero.
        auto priceRow = [&](const QString& tag, const QString& company, int percentOfPrice, bool purchase) {
            const std::size_t u = std::size_t(random.below(int(item.units.size())));
            const UnitRecord& unit = item.units[u];
            PriceRecord p;
            p.priceTag = tag;
            p.company = company;
            p.uom = unit.uom;
            static const std::array<qint64, 4> breaks = {1, 10, 50, 100};
            // 70% of rows have quantity 0; the rest draw one of the breaks, which takes an extra
            // draw.
            p.qty = Decimal(random.percent(70) ? 0 : random.pick(breaks), 0);
            const Decimal base = purchase ? unit.refCost : unit.refPrice;
            // Rescaling to 4 places first makes the mantissa a count of ten-thousandths, the unit
            // scalePercent works in.
            p.stockValue = money4(scalePercent(base.rescaled(4).mantissa(), percentOfPrice));
            p.discount = QString::fromUtf8(random.pick(kDiscounts));
            // About 60% of rows get no dates, 12% only a start and 28% both. The end is counted
            // from the start, so it falls 30 to 365 days after it.
            if (random.percent(40)) {
                p.dateFrom = randomDate(random, priceFrom, priceFrom.addDays(700));
                if (random.percent(70))
                    p.dateTo = p.dateFrom.addDays(random.between(30, 365));
            }
            if (random.percent(10))
                p.note = QStringLiteral("Agreed price");
            return p;
        };
        // Up to three rows, with no check for repeats, so an item can have several rows for the
        // same tag or customer.
        const int customerRows = random.below(4);
        for (int r = 0; r < customerRows; ++r) {
            // A row carries either a price tag or a customer, and the other stays null.
            if (random.percent(55)) {
                const QString tag = QString::fromUtf8(random.pick(kPriceTags).first);
                // Drawn into a variable after the tag, which fixes the order of the two draws
                // before priceRow makes its own.
                const int percent = int(random.between(85, 100));
                item.customerPrices.push_back(priceRow(tag, QString(), percent, false));
            } else {
                const QString customer = customers[random.below(int(customers.size()))];
                const int percent = int(random.between(88, 98));
                item.customerPrices.push_back(priceRow(QString(), customer, percent, false));
            }
        }
        const int supplierRows = random.below(3);
        for (int r = 0; r < supplierRows; ++r) {
            const QString supplier = suppliers[random.below(int(suppliers.size()))];
            const int percent = int(random.between(90, 100));
            // The true flag bases the price on reference cost, so a supplier charges 90 to 100% of
            // it.
            item.supplierPrices.push_back(priceRow(QString(), supplier, percent, true));
            // n * 3 + r gives each supplier row its own number as long as r stays below 3: item 2
            // uses 6 and 7. Raising the row limit above three would make numbers of neighbouring
            // items overlap.
            item.supplierPrices.back().supplierItemCode =
                QStringLiteral("%1-%2").arg(supplier).arg(n * 3 + r, 7, 10, QLatin1Char('0'));
        }
        // The item is handed over only when its units and prices are complete.
        writer.addItem(item);
    }
}

} // namespace gpc::refserver
