// Speed of the reference accounting server on a demo company of 100,000 items: making
// the company, the stock item report with both price lists read as XML, and posting one
// item (FindKeyByRef, DocKey, Open, Edit, one unit row located and changed, Save) with
// a durable commit per document.
#include "platform/dataset/datapacket.h"
#include "refserver/backend.h"
#include "refserver/companydatabase.h"
#include "refserver/companywriter.h"
#include "refserver/demogenerator.h"
#include "refserver/stockitembizobject.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace gpc;
using namespace gpc::refserver;

namespace {

constexpr int kItems = 100000;

// The static local is made on the first call and shared by every benchmark. Its destructor runs at
// normal exit and deletes the folder with the databases in it, so nothing may still need those
// files then.
QTemporaryDir& workDir()
{
    // The system's temporary folder; on this machine it is on the same disk as everything
    // else (not a RAM disk), so commits pay for their sync.
    static QTemporaryDir dir;
    return dir;
}

// Files left at the path by an earlier call are removed first, so a repeated iteration builds the
// company from nothing rather than on top of the last one.
void createDemo(const QString& path, int items)
{
    removeCompanyFiles(path);
    CompanyWriter writer(path, CompanyOptions());
    fillDemoCompany(writer, {items, 1});
    writer.commit();
}

// The lambda runs once, so the first benchmark to call this pays for building the company and
// later ones reuse the same file, with whatever was posted into it. Call it before the timing
// loop, or the build is counted in the result.
const QString& demoCompany()
{
    static const QString path = [] {
        const QString p = workDir().filePath(QStringLiteral("demo100k.db"));
        createDemo(p, kItems);
        return p;
    }();
    return path;
}

void BM_CreateDemoCompany(benchmark::State& state)
{
    // A file name of its own keeps the removal of old files away from the shared demo company.
    const QString path = workDir().filePath(QStringLiteral("created.db"));
    for (auto _ : state)
        createDemo(path, int(state.range(0)));
    state.counters["items"] = double(state.range(0));
    removeCompanyFiles(path);
}
BENCHMARK(BM_CreateDemoCompany)->Arg(kItems)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ReportAllItemsBothPriceLists(benchmark::State& state)
{
    const Variant app(createBizApp(demoCompany()));
    const Variant report = app.get(QStringLiteral("RptObjects")).call(QStringLiteral("Find"), {"Stock.Item.RO"});
    const Variant params = report.get(QStringLiteral("Params"));
    // Both flags are set once, before the loop; the timed part is the calculation and the reading
    // of the four packets.
    params.call(QStringLiteral("Find"), {"HasSellingPrice"}).put(QStringLiteral("AsBoolean"), true);
    params.call(QStringLiteral("Find"), {"HasPurchasePrice"}).put(QStringLiteral("AsBoolean"), true);
    const Variant dataSets = report.get(QStringLiteral("DataSets"));
    qint64 bytes = 0;
    for (auto _ : state) {
        report.call(QStringLiteral("CalculateReport"));
        // Reset on each pass, so the counter tells the size of one report and not the sum of the
        // three iterations. The size is that of a QString, in UTF-16 units.
        bytes = 0;
        for (const char* name : {"cdsMain", "cdsUOM", "cdsSellingPrice", "cdsPurchasePrice"})
            bytes += dataSets.call(QStringLiteral("Find"), {name}).get(QStringLiteral("XMLData")).toString().size();
    }
    state.counters["xml_chars"] = double(bytes);
    state.counters["items"] =
        double(dataSets.call(QStringLiteral("Find"), {"cdsMain"}).get(QStringLiteral("RecordCount")).toInt64());
    state.counters["price_rows"] = double(
        dataSets.call(QStringLiteral("Find"), {"cdsSellingPrice"}).get(QStringLiteral("RecordCount")).toInt64() +
        dataSets.call(QStringLiteral("Find"), {"cdsPurchasePrice"}).get(QStringLiteral("RecordCount")).toInt64());
}
BENCHMARK(BM_ReportAllItemsBothPriceLists)->Iterations(3)->Unit(benchmark::kMillisecond);

// One item posted as the posting run does it; Arg 1: synchronous FULL (the server's
// default: every Save synced to disk), Arg 0: NORMAL (CORLEX_SQLITE_SYNCHRONOUS=NORMAL).
void BM_PostOneItem(benchmark::State& state)
{
    const bool full = state.range(0) == 1;
    auto database = std::make_shared<CompanyDatabase>(demoCompany());
    // SQLite keeps this setting per connection, so it is put on the database that is handed to the
    // business object doing the posting.
    database->connection().exec(full ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
    const Variant app(createBizApp(demoCompany()));
    const Variant bo(DispatchPtr(std::make_shared<StockItemBizObject>(database)));
    const Variant dataSets = bo.get(QStringLiteral("DataSets"));
    // These handles are looked up once and used again after every Open, which keeps the lookups
    // out of the measured time.
    const Variant master = dataSets.call(QStringLiteral("Find"), {"MainDataSet"});
    const Variant units = dataSets.call(QStringLiteral("Find"), {"cdsUOM"});
    const Variant docKey = bo.get(QStringLiteral("Params")).call(QStringLiteral("Find"), {"DocKey"});

    // Item codes in code order, as the run visits them.
    QStringList codes;
    {
        DataSet ds;
        loadFromPacket(ds, app.get(QStringLiteral("DBManager"))
                               .call(QStringLiteral("Execute"), {"SELECT Code FROM ST_ITEM ORDER BY Code"})
                               .toBytes());
        for (ds.first(); !ds.eof(); ds.next())
            codes.append(ds.field(0)->asString());
    }
    std::vector<double> micros;
    int next = 0;
    double price = 1.0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Each iteration takes the next code and wraps at the end of the list: with 3 codes, the
        // fourth iteration posts the first item again.
        const QString code = codes[next++ % codes.size()];
        const Variant key = bo.call(QStringLiteral("FindKeyByRef"), {"Code", code});
        // Open takes no argument: the document to load is named by this parameter, so it must be
        // set first.
        docKey.put(QStringLiteral("Value"), key.toString());
        bo.call(QStringLiteral("Open"));
        bo.call(QStringLiteral("Edit"));
        master.call(QStringLiteral("Edit"));
        // Locate wants one value per field, in the order of "UOM;Rate": index 0 is the unit, index
        // 1 the rate. Both are read from the row the units data set stands on after Open.
        const Variant array = app.call(QStringLiteral("CreateOleVariantArray"), {2});
        array.call(QStringLiteral("SetItem"),
                   {0, units.call(QStringLiteral("FindField"), {"UOM"}).get(QStringLiteral("AsString"))});
        array.call(QStringLiteral("SetItem"),
                   {1, units.call(QStringLiteral("FindField"), {"Rate"}).get(QStringLiteral("AsFloat"))});
        if (!units.call(QStringLiteral("Locate"), {"UOM;Rate", array.get(QStringLiteral("AsOleVariant")), false, false})
                 .toBool()) {
            // The break comes before the time is recorded, so the percentiles cover only completed
            // posts.
            state.SkipWithError("unit not found");
            break;
        }
        units.call(QStringLiteral("Edit"));
        // The price grows with every post, so consecutive posts write different values: 1.01, then
        // 1.02.
        price += 0.01;
        units.call(QStringLiteral("FindField"), {"RefPrice"}).put(QStringLiteral("Value"), price);
        // The unit row is posted before its master row, and both before Save.
        units.call(QStringLiteral("Post"));
        master.call(QStringLiteral("Post"));
        bo.call(QStringLiteral("Save"));
        micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    // Without a single completed post there is no element to index.
    if (!micros.empty()) {
        std::sort(micros.begin(), micros.end());
        // With 2000 samples the median is element 1000 of the sorted times, the upper of the two
        // middle ones, and the 90th percentile is element 1800.
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p90_us"] = micros[micros.size() * 9 / 10];
    }
}
BENCHMARK(BM_PostOneItem)->Arg(1)->Arg(0)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
