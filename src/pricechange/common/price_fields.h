#pragma once

#include "platform/dataset/dataset.h"

#include <QString>
#include <QStringView>
#include <array>
#include <bitset>
#include <functional>
#include <vector>

namespace gpc {

// The longest discount text the server keeps in a price row.
inline constexpr int kDiscountWidth = 20;

// Every value a change run can touch, one row each. Listing, change run, posting, the
// windows' boxes and grid columns and the command line all loop over this table, so a
// value is named in one place.

// Where a value lives: in a unit row of the item, or in a customer or supplier price row.
enum class PriceLevel { Unit, Customer, Supplier };

// How a new value is made and written: an amount from the price calculator (written as a
// float), the discount text (written as a string), or a date of the run's settings.
enum class PriceValue { Amount, Discount, DateFrom, DateTo };

enum class PriceFieldId {
    RefPrice,
    RefCost,
    MinPrice,
    MaxPrice,
    MinCost,
    MaxCost,
    CustPrice,
    CustDisc,
    CustDateFrom,
    CustDateTo,
    SuppPrice,
    SuppDisc,
    SuppDateFrom,
    SuppDateTo,
};
inline constexpr int kPriceFieldCount = 14;

struct PriceField {
    PriceFieldId id;
    PriceLevel level;
    PriceValue value;
    const char* column;   // the workspace column, which is also the document's field
    const char* original; // the column holding the listed value
    const char* box;      // the Step 3 box of the by-item window
    const char* caption;  // its caption
    const char* oldLabel; // history line labels
    const char* newLabel;
    const char* cliName; // --fields and output name of `corlex-price items`
    const char* rowName; // the name within its price row ("price", "disc", ...), empty for units
    bool baseOnRefCost;  // "Base On Ref Cost" may take the unit's reference cost as the start
    // The detail grid's pair of columns: captions "<gridCaption>" and "Orig. <gridCaption>",
    // which comes first, and which are hidden until the user shows them.
    const char* gridCaption;
    bool originalFirst;
    bool originalHidden;
    bool newHidden;

    QString columnName() const { return QString::fromLatin1(column); }
    QString originalName() const { return QString::fromLatin1(original); }
    QString gridOriginalCaption() const { return QStringLiteral("Orig. ") + QLatin1String(gridCaption); }
    // The column type of the listed value: amounts are fixed-point, the rest as listed.
    FieldType originalType() const;
    int originalSize() const;
};

const std::array<PriceField, kPriceFieldCount>& priceFields();
const PriceField& priceField(PriceFieldId id);
// The fields of one level, in table order.
std::vector<const PriceField*> priceFieldsOf(PriceLevel level);
// The field of a level with this row name ("price", "disc", "date-from", "date-to"); the
// first raises AppError for a name no field has, the second gives nullptr.
const PriceField& priceRowField(PriceLevel level, QStringView rowName);
const PriceField* findPriceRowField(PriceLevel level, QStringView rowName);
// The field with this command-line name, or nullptr.
const PriceField* priceFieldByCliName(QStringView name);
// The price-row names, comma-separated ("price,disc,date-from,date-to").
QString priceRowNames();

// Which fields a run writes.
class PriceFieldSet {
public:
    PriceFieldSet() = default;
    PriceFieldSet(std::initializer_list<PriceFieldId> ids)
    {
        for (PriceFieldId id : ids)
            set(id);
    }
    bool test(PriceFieldId id) const { return m_bits.test(std::size_t(id)); }
    void set(PriceFieldId id, bool on = true) { m_bits.set(std::size_t(id), on); }
    bool any(PriceLevel level) const;
    bool operator==(const PriceFieldSet&) const = default;

private:
    std::bitset<kPriceFieldCount> m_bits;
};

// Makes `target` the workspace table for rows shaped like `source`: on first use its
// columns are those of `source` plus the listed-value column of every field of `level`;
// later it is emptied, and a column of `source` it lacks is added (a listing of another
// kind of row may bring more). Then copies every row of `source` in, with each listed
// value taken from its column. `reached` is called after each row with the count so far.
void appendWorkspaceRows(DataSet& source, DataSet& target, PriceLevel level, const std::function<void(int)>& reached);

// The same, with more of the workspace's own: columns the table gets besides the listed
// values, which rows of `source` are taken (its current row; all when empty), and what is
// set on each new row (the target's current row) before it is posted.
struct WorkspaceRowsExtra {
    std::vector<FieldDef> columns;
    std::function<bool()> accept;
    std::function<void()> fill;
};
void appendWorkspaceRows(DataSet& source, DataSet& target, PriceLevel level, const WorkspaceRowsExtra& extra,
                         const std::function<void(int)>& reached);

} // namespace gpc
