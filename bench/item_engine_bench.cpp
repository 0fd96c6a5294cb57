// End-to-end figures of the by-item engine on a company database: listing, change run
// (every field box ticked, "Record Change History") and posting, with the peak resident
// memory. Usage: bench_item_engine COMPANY.db [--no-post]
// (make the database with: corlex-server init --demo --items N COMPANY.db)
#include "pricechange/item/item_engine.h"
#include "refserver/backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <sys/resource.h>

using namespace gpc;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_item_engine COMPANY.db [--no-post]\n");
        return 2;
    }
    const bool post = !args.contains(QStringLiteral("--no-post"));
    ItemPriceEngine engine(Variant(refserver::createBizApp(args[1])));
    OperationHost host;

    ItemSelection selection;
    selection.hasSellingPrice = true;
    selection.hasPurchasePrice = true;
    ItemChangeSettings settings;
    settings.calc.formula = QStringLiteral("10%");
    settings.calc.decimals = 2;
    settings.hasSellingPrice = true;
    settings.refPrice = settings.refCost = settings.minPrice = settings.maxPrice = settings.minCost = settings.maxCost =
        true;
    settings.custPrice = settings.custDisc = settings.custDateFrom = settings.custDateTo = true;
    settings.suppPrice = settings.suppDisc = settings.suppDateFrom = settings.suppDateTo = true;
    settings.disc = QStringLiteral("5%");
    settings.dateFrom = QDate(2025, 1, 1);
    settings.dateTo = QDate(2025, 12, 31);
    settings.updateNote = true;

    QElapsedTimer timer;
    auto step = [&](const char* name, auto&& run) {
        timer.start();
        run();
        const double seconds = timer.nsecsElapsed() / 1e9;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        long pages = 0, resident = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose(f);
        }
        std::printf("%-8s %8.3f s   (RSS now %.1f MB, peak so far %.1f MB)\n", name, seconds,
                    resident * 4096.0 / 1048576.0, usage.ru_maxrss / 1024.0);
        std::fflush(stdout);
    };
    step("listing", [&] { engine.list(selection, host); });
    std::printf("items    %8d\n", engine.MainDataSet.recordCount());
    step("change", [&] { engine.change(settings, host); });
    if (post)
        step("posting", [&] { engine.post(settings, host); });
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS %8.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
