/*
 * Builds deterministic in-memory tables for timing dataset work. Each maker defines its columns,
 * creates the dataset, then appends and posts one row at a time, deriving every value from the row
 * number, so a given count yields the same contents each time. Items and units take their keys
 * from the same code function, which is what lets units be joined to items by CODE. The caller
 * owns the returned dataset.
 */
#include "bench_data.h"

#include <algorithm>
#include <random>

namespace gpc::bench {

namespace {

// Pads to six digits, so 42 gives I000042. Text order equals numeric order only up to 999999; a
// seventh digit breaks that.
QString itemCode(int i)
{
    return QStringLiteral("I%1").arg(i, 6, 10, QLatin1Char('0'));
}

// Returns 0 to n-1, each once, so codes built from it stay unique. Zero gives an empty list; n
// must not be negative, because the cast would turn it into a huge size.
std::vector<int> shuffled(int n)
{
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[std::size_t(i)] = i;
    // The fixed seed repeats the same order in each run, which keeps timings comparable.
    std::mt19937 rng(42);
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

} // namespace

std::unique_ptr<DataSet> makeItems(int count)
{
    auto ds = std::make_unique<DataSet>();
    ds->addFieldDef(QStringLiteral("Checked"), FieldType::String, 1);
    ds->addFieldDef(QStringLiteral("CODE"), FieldType::WideString, 30, true);
    ds->addFieldDef(QStringLiteral("DESCRIPTION"), FieldType::WideString, 200);
    ds->addFieldDef(QStringLiteral("SLTax"), FieldType::String, 10);
    ds->addFieldDef(QStringLiteral("PHTax"), FieldType::String, 10);
    ds->createDataSet();
    ds->setLogChanges(false);
    // Positions follow the order of the addFieldDef calls above, so a column inserted there shifts
    // these numbers.
    Field* checked = ds->field(0);
    Field* code = ds->field(1);
    Field* desc = ds->field(2);
    Field* sl = ds->field(3);
    Field* ph = ds->field(4);
    for (int i : shuffled(count)) {
        ds->append();
        // Every third item is unmarked: of 100,000 items, 33,334 get F and 66,666 get T.
        checked->setAsString(i % 3 == 0 ? QStringLiteral("F") : QStringLiteral("T"));
        code->setAsString(itemCode(i));
        desc->setAsString(QStringLiteral("Stock item number %1").arg(i));
        sl->setAsString(QStringLiteral("SR%1").arg(i % 20));
        ph->setAsString(QStringLiteral("TX%1").arg(i % 15));
        ds->post();
    }
    return ds;
}

std::unique_ptr<DataSet> makeUnits(int items, int perItem)
{
    static const char* names[] = {"PCS", "BOX", "CTN"};
    static const double rates[] = {1, 12, 24};
    auto ds = std::make_unique<DataSet>();
    ds->addFieldDef(QStringLiteral("CODE"), FieldType::WideString, 30);
    ds->addFieldDef(QStringLiteral("UOM"), FieldType::String, 10);
    ds->addFieldDef(QStringLiteral("RATE"), FieldType::Float);
    ds->addFieldDef(QStringLiteral("REFPRICE"), FieldType::Fixed, 8);
    ds->addFieldDef(QStringLiteral("REFPRICE_O"), FieldType::Fixed, 8);
    ds->createDataSet();
    ds->setLogChanges(false);
    for (int i : shuffled(items * perItem)) {
        // One number encodes both parts: with perItem 3, i = 7 is item 2, unit 1, a BOX at rate
        // 12. The product items * perItem has to fit an int.
        const int item = i / perItem;
        const int unit = i % perItem;
        ds->append();
        ds->field(0)->setAsString(itemCode(item));
        ds->field(1)->setAsString(QString::fromLatin1(names[unit % 3]));
        // Past three units the names repeat with larger rates: unit 3 is PCS at 2, unit 4 BOX at
        // 24.
        ds->field(2)->setAsFloat(rates[unit % 3] * (1 + unit / 3));
        ds->field(3)->setAsDecimal(Decimal(std::int64_t(item) * 100 + unit, 2));
        ds->field(4)->setAsDecimal(Decimal(std::int64_t(item) * 100 + unit, 2));
        ds->post();
    }
    return ds;
}

std::unique_ptr<DataSet> makeWideTable(int rows)
{
    auto ds = std::make_unique<DataSet>();
    ds->addFieldDef(QStringLiteral("DTLKEY"), FieldType::Integer);
    ds->addFieldDef(QStringLiteral("CODE"), FieldType::WideString, 30);
    ds->addFieldDef(QStringLiteral("SEQ"), FieldType::Integer);
    ds->addFieldDef(QStringLiteral("COMPANY"), FieldType::WideString, 100);
    ds->addFieldDef(QStringLiteral("UOM"), FieldType::String, 10);
    ds->addFieldDef(QStringLiteral("QTY"), FieldType::Fixed, 8);
    ds->addFieldDef(QStringLiteral("STOCKVALUE"), FieldType::Fixed, 8);
    ds->addFieldDef(QStringLiteral("DISCOUNT"), FieldType::String, 20);
    ds->addFieldDef(QStringLiteral("DATEFROM"), FieldType::Date);
    ds->addFieldDef(QStringLiteral("NOTE"), FieldType::Memo);
    ds->createDataSet();
    ds->setLogChanges(false);
    for (int i = 0; i < rows; ++i) {
        ds->append();
        ds->field(0)->setAsInteger(i + 1);
        // Three consecutive rows share a code and SEQ tells them apart: rows 3 to 5 are I000001
        // with SEQ 1 to 3.
        ds->field(1)->setAsString(itemCode(i / 3));
        ds->field(2)->setAsInteger(i % 3 + 1);
        ds->field(3)->setAsString(QStringLiteral("Customer & Sons Sdn. Bhd. %1").arg(i % 500));
        ds->field(4)->setAsString(QStringLiteral("PCS"));
        ds->field(5)->setAsDecimal(Decimal(i % 100, 0));
        // The multiplication must be done in 64 bits: from i = 173,956 on, i * 12345 no longer
        // fits a 32-bit int.
        ds->field(6)->setAsDecimal(Decimal(std::int64_t(i) * 12345 + 99, 4));
        ds->field(7)->setAsString(QStringLiteral("5%+2%"));
        ds->field(8)->setAsDate(QDate(2020, 1, 1).addDays(i % 1500));
        // Quotes and angle brackets here, like the ampersand in COMPANY, are characters that XML
        // output has to escape; the other three rows in four get a null string.
        ds->field(9)->setAsString(i % 4 == 0 ? QStringLiteral("Price for \"promo\" <2025>") : QString());
        ds->post();
    }
    return ds;
}

} // namespace gpc::bench
