// Speed of the in-memory dataset, data packets and SQL over datasets at the sizes the
// listing and change runs meet: 100,000 items, 300,000 unit or price rows.
#include "bench_data.h"
#include "platform/dataset/datapacket.h"
#include "platform/sqlquery/sqlquery.h"

#include <benchmark/benchmark.h>

using namespace gpc;
using namespace gpc::bench;

namespace {

// Items as master and their units as detail, joined on CODE through dsMain. The members are
// initialized in declaration order, so items must stay above dsMain, which takes its pointer. The
// units keep the address of dsMain, so an instance has to stay where it was constructed.
struct Linked {
    std::unique_ptr<DataSet> items;
    std::unique_ptr<DataSet> units;
    DataSource dsMain;
    Linked(int itemCount, int perItem)
        : items(makeItems(itemCount)), units(makeUnits(itemCount, perItem)), dsMain(items.get())
    {
        items->setIndexFieldNames(QStringLiteral("Code"));
        units->setIndexFieldNames(QStringLiteral("CODE;Rate"));
        units->setMasterFields(QStringLiteral("CODE"));
        units->setMasterSource(&dsMain);
        items->first();
        // Called for its side effect, so that the sort is not charged to the first timed pass.
        units->recordCount(); // sorted once, as after a listing
    }
};

// Built on the first call and shared by several benchmarks. They leave the item cursor and the
// units' position wherever they finished, so each one positions the items itself before relying on
// them.
Linked& linked100k()
{
    static Linked l(100000, 3);
    return l;
}

// Visits every item and, within it, only that item's units, since moving the master changes the
// detail range.
void BM_MasterDetailWalk(benchmark::State& state)
{
    Linked& l = linked100k();
    for (auto _ : state) {
        std::int64_t rows = 0;
        for (l.items->first(); !l.items->eof(); l.items->next()) {
            for (l.units->first(); !l.units->eof(); l.units->next())
                ++rows;
        }
        // 100,000 items with 3 units each; any other total means the link did not restrict the
        // detail rows as expected.
        if (rows != 300000)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_MasterDetailWalk)->Unit(benchmark::kMillisecond);

// Works on its own items, so the filter never touches the shared pair. Counting the 66,666
// matching rows belongs to the timed part, while removing the filter does not.
void BM_FilterCheckedT(benchmark::State& state)
{
    auto items = makeItems(100000);
    for (auto _ : state) {
        items->applyFilter(QStringLiteral("Checked='T'"));
        benchmark::DoNotOptimize(items->recordCount());
        state.PauseTiming();
        items->removeFilter();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FilterCheckedT)->Unit(benchmark::kMillisecond);

// One "UOM='PCS'" filter, a read and its removal inside one item's range, as the change
// run does per item: the time must not grow with the size of the detail table.
void BM_EqualityFilterInRange(benchmark::State& state)
{
    // Constructed on the first call whichever argument is running, but outside the timed loop.
    static Linked small(10000, 3);
    Linked& l = state.range(0) == 0 ? small : linked100k();
    // The middle item is made current once; the detail range then stays the same for all
    // iterations.
    l.items->setRecNo(l.items->recordCount() / 2);
    for (auto _ : state) {
        l.units->applyFilter(QStringLiteral("UOM='PCS'"));
        benchmark::DoNotOptimize(l.units->fieldByName("REFPRICE")->asFloat());
        l.units->removeFilter();
    }
    state.SetLabel(state.range(0) == 0 ? "30k detail rows" : "300k detail rows");
}
BENCHMARK(BM_EqualityFilterInRange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LocateInRange(benchmark::State& state)
{
    Linked& l = linked100k();
    l.items->setRecNo(12345);
    for (auto _ : state) {
        // CTN at 24 is the last of the item's three units in Rate order, so a scan from the start
        // of the range passes PCS and BOX first.
        if (!l.units->locate(QStringLiteral("UOM;Rate"), {Value("CTN"), Value(24.0)}))
            state.SkipWithError("not found");
    }
}
BENCHMARK(BM_LocateInRange)->Unit(benchmark::kMicrosecond);

// Built once and used by both packet benchmarks in both formats, so it must only be read; a change
// here would alter the later figures.
DataSet& wide300k()
{
    static auto ds = makeWideTable(300000);
    return *ds;
}

void BM_PacketSave(benchmark::State& state)
{
    const auto format = PacketFormat(state.range(0));
    DataSet& ds = wide300k();
    std::size_t bytes = 0;
    // Keeps the size of the last packet for the label, which counts a megabyte as 1,000,000 bytes.
    for (auto _ : state)
        bytes = std::size_t(saveToPacket(ds, format).size());
    state.SetLabel(QStringLiteral("%1 MB").arg(double(bytes) / 1e6, 0, 'f', 1).toStdString());
}
BENCHMARK(BM_PacketSave)->Arg(int(PacketFormat::Xml))->Arg(int(PacketFormat::Binary))->Unit(benchmark::kMillisecond);

void BM_PacketLoad(benchmark::State& state)
{
    const auto format = PacketFormat(state.range(0));
    // Saved once before the loop, so only loading is timed.
    const QByteArray packet = saveToPacket(wide300k(), format);
    for (auto _ : state) {
        // A fresh dataset for each pass means that no rows carry over; creating and destroying it
        // is part of the measured time.
        DataSet ds;
        loadFromPacket(ds, packet);
        benchmark::DoNotOptimize(ds.liveRowCount());
    }
    state.SetLabel(QStringLiteral("%1 MB").arg(double(packet.size()) / 1e6, 0, 'f', 1).toStdString());
}
BENCHMARK(BM_PacketLoad)->Arg(int(PacketFormat::Xml))->Arg(int(PacketFormat::Binary))->Unit(benchmark::kMillisecond);

// The listing's tax filter over 100,000 items and 10 picked tax codes, tables included.
void BM_TaxFilterQuery(benchmark::State& state)
{
    auto items = makeItems(100000);
    DataSet tax;
    tax.addFieldDef(QStringLiteral("Code"), FieldType::String, 20);
    tax.createDataSet();
    // Picks SR0 to SR9 out of the SR0 to SR19 that items carry, which selects every item with i %
    // 20 below 10, or 50,000 of 100,000.
    for (int i = 0; i < 10; ++i) {
        tax.append();
        tax.field(0)->setAsString(QStringLiteral("SR%1").arg(i));
        tax.post();
    }
    for (auto _ : state) {
        SqlQuery q;
        q.addDataSet(items.get(), QStringLiteral("Main"));
        q.addDataSet(&tax, QStringLiteral("Tax"));
        // The PHTax values all start with TX and the picked codes with SR, so the second condition
        // adds cost but no rows. Codes are unique, so grouping by Code merges nothing.
        q.setSql(QStringLiteral("SELECT * FROM Main \r\nWHERE SLTax IN (SELECT Code FROM Tax) \r\n"
                                "OR PHTax IN (SELECT Code FROM Tax) \r\n Group By Code"));
        q.open();
        benchmark::DoNotOptimize(q.result().liveRowCount());
    }
}
BENCHMARK(BM_TaxFilterQuery)->Unit(benchmark::kMillisecond);

} // namespace

// Expands to the main function that runs the benchmarks registered above.
BENCHMARK_MAIN();
