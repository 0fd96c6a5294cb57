// End-to-end figures of the by-company engine on a company database: listing of every
// customer's price rows, change run (unit price, "Record Change History") and posting,
// with the peak resident memory; then the floor the posting is held against: the same
// number of one-item transactions that rewrite the same rows and notes directly in SQLite
// on the same database. Usage: bench_company_engine COMPANY.db [--no-post]
// (make the database with: corlex-server init --demo --items N COMPANY.db)
#include "platform/heap/huge_pages.h"
#include "pricechange/company/engine/company_engine.h"
#include "refserver/backend.h"
#include "refserver/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>

using namespace gpc;

namespace {

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// What one item's posting writes: its price rows' new unit prices and its new note.
struct ItemWrite {
    std::vector<std::pair<qint64, double>> prices; // DtlKey, new StockValue
    QString note;
};

// The items a posting of the workspace writes, in the order it writes them, with the notes
// it wrote (taken from the posting itself).
std::vector<std::pair<QString, ItemWrite>> itemWrites(CompanyPriceEngine& engine, const QHash<QString, QString>& notes)
{
    QHash<QString, ItemWrite> byItem;
    DataSet& prices = engine.cdsCustomerPrice;
    prices.setMasterSource(nullptr);
    Field* code = prices.fieldByName(QStringLiteral("CODE"));
    Field* key = prices.fieldByName(QStringLiteral("DTLKEY"));
    Field* value = prices.fieldByName(QStringLiteral("StockValue"));
    for (prices.first(); !prices.eof(); prices.next())
        byItem[code->asString()].prices.emplace_back(key->asLargeInt(), value->asFloat());
    prices.setMasterSource(&engine.dsMain);
    QStringList codes = byItem.keys();
    std::sort(codes.begin(), codes.end());
    std::vector<std::pair<QString, ItemWrite>> out;
    for (const QString& c : codes) {
        ItemWrite w = byItem.take(c);
        w.note = notes.value(c);
        out.emplace_back(c, std::move(w));
    }
    return out;
}

// The floor: one transaction per item, each rewriting the item's price rows and its note.
double directFloor(const QString& path, const std::vector<std::pair<QString, ItemWrite>>& writes)
{
    refserver::Connection db(path, refserver::Connection::Mode::ReadWrite);
    QElapsedTimer timer;
    timer.start();
    refserver::Statement& price = db.cached("UPDATE ST_ITEM_PRICE SET StockValue = ?1 WHERE DtlKey = ?2");
    refserver::Statement& note =
        db.cached("UPDATE ST_ITEM SET Note = ?1, UpdateCount = UpdateCount + 1 WHERE Code = ?2");
    for (const auto& [code, w] : writes) {
        db.exec("BEGIN IMMEDIATE");
        for (const auto& [key, value] : w.prices)
            price.bind(1, std::int64_t(std::llround(value * 1e8))).bind(2, std::int64_t(key)).run();
        note.bind(1, w.note).bind(2, code).run();
        db.exec("COMMIT");
    }
    return timer.nsecsElapsed() / 1e9;
}

// Prints when each stage of an operation starts (--stages).
class StageHost : public OperationHost, private ProgressSink {
public:
    ProgressSink& progress() override { return *this; }

private:
    void begin() override { m_clock.start(); }
    void step(const QString& caption, double, double position) override
    {
        if (position == 0 || caption.startsWith(QStringLiteral("Updating")) == false)
            if (position == 0)
                std::printf("  %8.3f s  %s\n", m_clock.nsecsElapsed() / 1e9, qPrintable(caption));
    }
    void end() override { std::printf("  %8.3f s  end\n", m_clock.nsecsElapsed() / 1e9); }
    QElapsedTimer m_clock;
};

} // namespace

int main(int argc, char** argv)
{
    startWithHugePages(argv);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_company_engine COMPANY.db [--no-post]\n");
        return 2;
    }
    const bool post = !args.contains(QStringLiteral("--no-post"));
    CompanyPriceEngine engine(Variant(refserver::createBizApp(args[1])));
    OperationHost quiet;
    StageHost stages;
    OperationHost& host = args.contains(QStringLiteral("--stages")) ? static_cast<OperationHost&>(stages) : quiet;

    CompanySelection selection; // every customer
    CompanyChangeSettings settings;
    settings.calc.formula = QStringLiteral("10%");
    settings.calc.decimals = 2;
    settings.fields = {PriceFieldId::CustPrice};
    settings.updateNote = true;

    QElapsedTimer timer;
    auto step = [&](const char* name, auto&& run) {
        timer.start();
        run();
        const double seconds = timer.nsecsElapsed() / 1e9;
        std::printf("%-8s %8.3f s   (peak so far %.1f MB)\n", name, seconds, peakMegabytes());
        std::fflush(stdout);
        return seconds;
    };
    step("listing", [&] { engine.list(selection, host); });
    engine.cdsCustomerPrice.setMasterSource(nullptr);
    std::printf("companies %7d   price rows %d\n", engine.MainDataSet.recordCount(),
                engine.cdsCustomerPrice.recordCount());
    engine.cdsCustomerPrice.setMasterSource(&engine.dsMain);
    step("change", [&] { engine.change(settings, host); });
    if (post) {
        QHash<QString, QString> notes;
        const double posting = step("posting", [&] {
            engine.post(settings, host,
                        [&](const QString& code, const QString&, const QString& note) { notes.insert(code, note); });
        });
        const auto writes = itemWrites(engine, notes);
        const double floor = directFloor(args[1], writes);
        std::printf("floor    %8.3f s   (%zu one-item transactions straight into SQLite)\n", floor, writes.size());
        std::printf("posting / floor %.2f\n", floor > 0 ? posting / floor : 0.0);
    }
    std::printf("peak RSS %8.1f MB\n", peakMegabytes());
    return 0;
}
