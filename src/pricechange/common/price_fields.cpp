/*
 * Holds the one table that describes every price field and answers look-ups in it by id, level or
 * name. appendWorkspaceRows() uses the same table to load a source data set into a workspace
 * table, where each field of the level gets a second column that keeps the value as it was loaded.
 * Look-ups hand out pointers and references into the static table, so they stay valid throughout
 * the run and are never to be freed.
 */
#include "pricechange/common/price_fields.h"

#include "platform/apperror.h"

#include <QStringList>
#include <algorithm>

namespace gpc {

namespace {

using L = PriceLevel;
using V = PriceValue;
using Id = PriceFieldId;

// clang-format off
constexpr std::array<PriceField, kPriceFieldCount> kFields = {{
    // id             level        value        column        original        box                caption             old label                  new label                  cli name          row name     ref cost grid caption       orig 1st orig hidden new hidden
    {Id::RefPrice,     L::Unit,     V::Amount,   "RefPrice",   "RefPrice_O",   "edRefPrice",      "Reference Price",  "Old Ref. Price: ",        "New Ref. Price: ",        "ref-price",      "",          true,  "Ref Price",        true,  false, false},
    {Id::RefCost,      L::Unit,     V::Amount,   "RefCost",    "RefCost_O",    "edRefCost",       "Reference Cost",   "Old Ref. Cost: ",         "New Ref. Cost: ",         "ref-cost",       "",          false, "Ref Cost",         true,  false, false},
    {Id::MinPrice,     L::Unit,     V::Amount,   "MinPrice",   "MinPrice_O",   "edMinPrice",      "Minimum Price",    "Old Min. Price: ",        "New Min. Price: ",        "min-price",      "",          true,  "Min Price",        true,  false, false},
    {Id::MaxPrice,     L::Unit,     V::Amount,   "MaxPrice",   "MaxPrice_O",   "edMaxPrice",      "Maximum Price",    "Old Max. Price: ",        "New Max. Price: ",        "max-price",      "",          true,  "Max Price",        false, true,  true},
    {Id::MinCost,      L::Unit,     V::Amount,   "MinCost",    "MinCost_O",    "edMinCost",       "Minimum Cost",     "Old Min. Cost: ",         "New Min. Cost: ",         "min-cost",       "",          false, "Min Cost",         false, true,  true},
    {Id::MaxCost,      L::Unit,     V::Amount,   "MaxCost",    "MaxCost_O",    "edMaxCost",       "Maximum Cost",     "Old Max. Cost: ",         "New Max. Cost: ",         "max-cost",       "",          false, "Max Cost",         false, true,  true},
    {Id::CustPrice,    L::Customer, V::Amount,   "StockValue", "StockValue_O", "edCustomerPrice", "Customer Price",   "Old Cust. Price: ",       "New Cust. Price: ",       "cust-price",     "price",     true,  "Unit Price",       true,  false, false},
    {Id::CustDisc,     L::Customer, V::Discount, "Discount",   "Discount_O",   "edCustDisc",      "Cust. Disc",       "Old Cust. Disc: ",        "New Cust. Disc: ",        "cust-disc",      "disc",      false, "Discount",         true,  true,  false},
    {Id::CustDateFrom, L::Customer, V::DateFrom, "DateFrom",   "DateFrom_O",   "edCustDateFrom",  "Cust. Date From",  "Old Cust. Date From: ",   "New Cust. Date From: ",   "cust-date-from", "date-from", false, "Date From",        false, true,  false},
    {Id::CustDateTo,   L::Customer, V::DateTo,   "DateTo",     "DateTo_O",     "edCustDateTo",    "Cust. Date To",    "Old Cust. Date To: ",     "New Cust. Date To: ",     "cust-date-to",   "date-to",   false, "Date To",          false, true,  false},
    {Id::SuppPrice,    L::Supplier, V::Amount,   "StockValue", "StockValue_O", "edSupplierPrice", "Supplier Price",   "Old Supp. Price: ",       "New Supp. Price: ",       "supp-price",     "price",     false, "Unit Price",       true,  false, false},
    {Id::SuppDisc,     L::Supplier, V::Discount, "Discount",   "Discount_O",   "edSuppDisc",      "Supp. Disc",       "Old Supp. Disc: ",        "New Supp. Disc: ",        "supp-disc",      "disc",      false, "Discount",         true,  true,  false},
    {Id::SuppDateFrom, L::Supplier, V::DateFrom, "DateFrom",   "DateFrom_O",   "edSuppDateFrom",  "Supp.. Date From", "Old Supp. Date From: ",   "New Supp. Date From: ",   "supp-date-from", "date-from", false, "Date From",        true,  true,  false},
    {Id::SuppDateTo,   L::Supplier, V::DateTo,   "DateTo",     "DateTo_O",     "edSuppDateTo",    "Supp. Date To",    "Old Supp. Date To: ",     "New Supp. Date To: ",     "supp-date-to",   "date-to",   false, "Date To",          true,  true,  false},
}};
// clang-format on

constexpr bool inTableOrder()
{
    // priceField() uses the id as an index, so row i must carry id i. A row moved without its
    // enumerator stops the build, and so does a missing one: the array's last entry would then be
    // zero-filled, and id 0 belongs in the first place only.
    for (int i = 0; i < kPriceFieldCount; ++i) {
        if (int(kFields[std::size_t(i)].id) != i)
            return false;
    }
    return true;
}
static_assert(inTableOrder(), "rows are indexed by their id");

} // namespace

// Type of the column that keeps the loaded value. It follows the kind of value, not the source
// column's own type, and appendWorkspaceRows() picks its setter by the same kinds, so a new kind
// needs a case in both.
FieldType PriceField::originalType() const
{
    switch (value) {
    case PriceValue::Amount:
        return FieldType::Fixed;
    case PriceValue::Discount:
        return FieldType::String;
    case PriceValue::DateFrom:
    case PriceValue::DateTo:
        // Dates leave the switch for the return below it. With no default label, a compiler that
        // warns about unhandled enumerators can point out a new kind of value.
        break;
    }
    return FieldType::Date;
}

// Goes with originalType(): the two are passed together to addFieldDef(), so a change of type
// there may need another size here. Dates take 0.
int PriceField::originalSize() const
{
    switch (value) {
    case PriceValue::Amount:
        return 8;
    case PriceValue::Discount:
        return 20;
    case PriceValue::DateFrom:
    case PriceValue::DateTo:
        break;
    }
    return 0;
}

const std::array<PriceField, kPriceFieldCount>& priceFields()
{
    return kFields;
}

const PriceField& priceField(PriceFieldId id)
{
    // No range check: the id must be one of the table's enumerators.
    return kFields[std::size_t(id)];
}

// Keeps table order, which thereby becomes the order of the original columns in a new workspace
// table and of the names in priceRowNames().
std::vector<const PriceField*> priceFieldsOf(PriceLevel level)
{
    std::vector<const PriceField*> fields;
    for (const PriceField& f : kFields) {
        if (f.level == level)
            fields.push_back(&f);
    }
    return fields;
}

const PriceField* findPriceRowField(PriceLevel level, QStringView rowName)
{
    for (const PriceField& f : kFields) {
        // Both conditions are needed: "disc" names CustDisc at customer level and SuppDisc at
        // supplier level. The comparison is case-sensitive.
        if (f.level == level && rowName == QLatin1String(f.rowName))
            return &f;
    }
    return nullptr;
}

// For callers that cannot go on without the field: an unknown name throws AppError, where
// findPriceRowField() returns nullptr.
const PriceField& priceRowField(PriceLevel level, QStringView rowName)
{
    if (const PriceField* f = findPriceRowField(level, rowName))
        return *f;
    throw AppError(QStringLiteral("No price-row field named '%1'").arg(rowName));
}

const PriceField* priceFieldByCliName(QStringView name)
{
    for (const PriceField& f : kFields) {
        if (name == QLatin1String(f.cliName))
            return &f;
    }
    return nullptr;
}

QString priceRowNames()
{
    QStringList names;
    // The customer level can stand for both, as the supplier rows of the table carry the same four
    // names in the same order.
    for (const PriceField* f : priceFieldsOf(PriceLevel::Customer))
        names.append(QLatin1String(f->rowName));
    return names.join(QLatin1Char(','));
}

bool PriceFieldSet::any(PriceLevel level) const
{
    for (const PriceField& f : kFields) {
        // A set holding only SuppDisc gives true for the supplier level and false for the other
        // two.
        if (f.level == level && test(f.id))
            return true;
    }
    return false;
}

// Plain form for rows that need no filter, extra columns or filling: an empty WorkspaceRowsExtra
// leaves those steps out.
void appendWorkspaceRows(DataSet& source, DataSet& target, PriceLevel level, const std::function<void(int)>& reached)
{
    appendWorkspaceRows(source, target, level, WorkspaceRowsExtra{}, reached);
}

// Replaces the target's rows with those of source, despite the name: earlier rows are gone whether
// the table is emptied or made anew. Each row gets the source columns, the loaded values in the
// original columns of the level, and whatever extra.fill adds.
void appendWorkspaceRows(DataSet& source, DataSet& target, PriceLevel level, const WorkspaceRowsExtra& extra,
                         const std::function<void(int)>& reached)
{
    const std::vector<const PriceField*> fields = priceFieldsOf(level);
    // Stays true only if the target is open and has each source and extra column by name. One
    // missing column is enough for a rebuild; surplus columns in the target do no harm.
    bool fits = target.active();
    for (const FieldDef& d : source.fieldDefs())
        fits = fits && target.findField(d.name) != nullptr;
    for (const FieldDef& d : extra.columns)
        fits = fits && target.findField(d.name) != nullptr;
    if (fits) {
        target.emptyDataSet();
    } else {
        // First use, or rows that bring a column the table lacks: the table is made anew.
        target.close();
        // The old definitions must go first, or the source's would be added to those of the
        // previous layout.
        target.clearFieldDefs();
        target.assignFieldDefs(source);
        for (const PriceField* f : fields)
            target.addFieldDef(f->originalName(), f->originalType(), f->originalSize());
        for (const FieldDef& d : extra.columns) {
            // Read anew for each extra column, so the check also sees the ones just added. An
            // extra column named "discount" is left out if the table already has "Discount", as
            // case is ignored.
            const auto& defs = target.fieldDefs();
            if (std::none_of(defs.begin(), defs.end(),
                             [&](const FieldDef& t) { return t.name.compare(d.name, Qt::CaseInsensitive) == 0; }))
                target.addFieldDef(d);
        }
        target.createDataSet();
    }
    // Set before the first append, and not switched on again here: a caller that wants later edits
    // logged must do that itself.
    target.setLogChanges(false);
    // An upper bound, since extra.accept may refuse rows.
    target.reserve(source.recordCount());
    // Field pointers are fetched once, after the table has its final layout, instead of by name
    // for each row.
    std::vector<std::pair<Field*, Field*>> copies; // target, source
    for (const FieldDef& d : source.fieldDefs())
        copies.emplace_back(target.fieldByName(d.name), source.fieldByName(d.name));
    struct Original {
        Field* to;
        Field* from;
        PriceValue value;
    };
    std::vector<Original> originals;
    for (const PriceField* f : fields)
        originals.push_back({target.fieldByName(f->originalName()), source.fieldByName(f->columnName()), f->value});
    int done = 0;
    // Moves the source's own cursor and leaves it at the end; a caller that needs its former
    // position must restore it.
    for (source.first(); !source.eof(); source.next()) {
        // Called without arguments while the source stands on the row to be judged. When it is
        // unset, each row is taken.
        if (extra.accept && !extra.accept())
            continue;
        target.append();
        for (const Original& o : originals) {
            // The setter matches originalType(): Fixed through a float, String through text, dates
            // as the value itself. A StockValue of 12.5 thus lands in StockValue_O here and in
            // StockValue through the copies below.
            if (o.value == PriceValue::Amount)
                o.to->setAsFloat(o.from->asFloat());
            else if (o.value == PriceValue::Discount)
                o.to->setAsString(o.from->asString());
            else
                o.to->setValue(o.from->value());
        }
        for (const auto& [to, from] : copies)
            to->setValue(from->value());
        // Runs after the copies and before post(), so it can read the new row's values and change
        // them while the row is still being edited.
        if (extra.fill)
            extra.fill();
        target.post();
        // Counts rows added, not rows read: with 5 source rows of which 2 are refused, reached
        // gets 1, 2 and 3.
        if (reached)
            reached(++done);
    }
}

} // namespace gpc
