// End-to-end figures of the by-item engine on a company database: listing, change run
// (every field box ticked, "Record Change History") and posting, with the peak resident
// memory. Usage: bench_item_engine COMPANY.db [--no-post] [--relist N] [--journal]
// [--journal-file FILE]
// (make the database with: corlex-server init --demo --items N COMPANY.db)
// --relist N lists N times in the same workspace instead, each listing with its own peak
// and its longest stretch without a word to the window (status or progress): how long
// the window would go without repainting.
// --journal posts the same change twice, each on a fresh copy of the company: without a
// posting journal and with one, and prints both times and their ratio.
// --journal-file FILE posts into a posting journal kept in FILE, as the windows and the
// command line do.
#include "journal/posting_journal.h"
#include "platform/heap/huge_pages.h"
#include "pricechange/item/engine/item_engine.h"
#include "refserver/backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

using namespace gpc;

namespace {

// The resident set now and its high-water mark, in MB (from /proc/self/status).
struct Resident {
    double now = 0;
    double peak = 0;
};

Resident resident()
{
    Resident r;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kb = 0;
        while (std::fgets(line, sizeof line, f)) {
            if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1)
                r.now = kb / 1024.0;
            else if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
                r.peak = kb / 1024.0;
        }
        std::fclose(f);
    }
    return r;
}

// Starts a new high-water mark, so that the next peak is one step's own (Linux 4.0+).
void resetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// Measures the longest time between two reports of an operation to its window.
class GapHost : public OperationHost, private ProgressSink {
public:
    void start()
    {
        m_longest = 0;
        m_longestAfter = QStringLiteral("start");
        m_last = QStringLiteral("start");
        m_clock.start();
    }
    double longest() const { return m_longest / 1e9; }
    QString longestAfter() const { return m_longestAfter; }
    void status(const QString& caption) override { report(caption); }
    ProgressSink& progress() override { return *this; }
    void elapsed(const QString&) override { report(QStringLiteral("end")); }

private:
    void begin() override { report(QStringLiteral("progress shown")); }
    void step(const QString& caption, double, double) override { report(caption); }
    void end() override { report(QStringLiteral("progress hidden")); }
    void report(const QString& what)
    {
        const qint64 gap = m_clock.nsecsElapsed();
        m_clock.start();
        if (gap > m_longest) {
            m_longest = gap;
            m_longestAfter = m_last;
        }
        m_last = what;
    }
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    QString m_longestAfter;
    QString m_last;
};

} // namespace

int main(int argc, char** argv)
{
    startWithHugePages(argv);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(
            stderr, "usage: bench_item_engine COMPANY.db [--no-post] [--relist N] [--journal] [--journal-file FILE]\n");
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
    for (const PriceField& f : priceFields())
        settings.fields.set(f.id);
    settings.disc = QStringLiteral("5%");
    settings.dateFrom = QDate(2025, 1, 1);
    settings.dateTo = QDate(2025, 12, 31);
    settings.updateNote = true;

    QElapsedTimer timer;
    // Processor time (user and system) of this process: on a machine shared with other
    // work it varies less than the seconds on the clock.
    auto cpuSeconds = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    auto step = [&](const char* name, auto&& run) {
        const double cpuBefore = cpuSeconds();
        timer.start();
        run();
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double cpu = cpuSeconds() - cpuBefore;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        long pages = 0, resident = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose(f);
        }
        std::printf("%-8s %8.3f s   (processor %.3f s, RSS now %.1f MB, peak so far %.1f MB)\n", name, seconds, cpu,
                    resident * 4096.0 / 1048576.0, usage.ru_maxrss / 1024.0);
        std::fflush(stdout);
    };
    const qsizetype relist = args.indexOf(QStringLiteral("--relist"));
    if (relist > 0) {
        // A listing replaces the workspace: the second and later ones should need no more
        // memory than the first.
        const int times = relist + 1 < args.size() ? args[relist + 1].toInt() : 0;
        if (times < 1) {
            std::fprintf(stderr, "--relist needs a number of listings\n");
            return 2;
        }
        GapHost gaps;
        for (int i = 1; i <= times; ++i) {
            resetPeak();
            timer.start();
            gaps.start();
            engine.list(selection, gaps);
            const double seconds = timer.nsecsElapsed() / 1e9;
            const Resident r = resident();
            std::printf("listing %d %8.3f s   %d items   peak %.1f MB   RSS after %.1f MB   "
                        "longest without a report %.3f s (after \"%s\")\n",
                        i, seconds, engine.MainDataSet.recordCount(), r.peak, r.now, gaps.longest(),
                        qPrintable(gaps.longestAfter()));
            std::fflush(stdout);
        }
        return 0;
    }
    if (args.contains(QStringLiteral("--journal"))) {
        QTemporaryDir dir;
        double seconds[2] = {0, 0};
        double cpu[2] = {0, 0};
        for (const bool journaled : {false, true}) {
            const QString copy = dir.filePath(journaled ? QStringLiteral("journaled.db") : QStringLiteral("plain.db"));
            if (!QFile::copy(args[1], copy)) {
                std::fprintf(stderr, "cannot copy %s\n", qPrintable(args[1]));
                return 1;
            }
            ItemPriceEngine run(Variant(refserver::createBizApp(copy)));
            run.list(selection, host);
            run.change(settings, host);
            std::unique_ptr<JournalStore> store;
            std::unique_ptr<PostingJournal> journal;
            if (journaled) {
                store = std::make_unique<JournalStore>(dir.filePath(QStringLiteral("journal.db")));
                journal = std::make_unique<PostingJournal>(
                    *store, JournalRunInfo{QStringLiteral("item"), copy, QStringLiteral("bench"), QString()});
            }
            // The machine may be shared: the processor time is the steadier figure.
            timespec cpuStart{}, cpuEnd{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuStart);
            timer.start();
            run.post(settings, host, journal.get());
            seconds[journaled] = timer.nsecsElapsed() / 1e9;
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuEnd);
            cpu[journaled] = double(cpuEnd.tv_sec - cpuStart.tv_sec) + (cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e9;
            std::printf("posting %s journal %8.3f s   (processor %8.3f s)   %d items   %d values\n",
                        journaled ? "with   " : "without", seconds[journaled], cpu[journaled],
                        run.lastPosting().itemsWritten, run.lastPosting().valuesWritten);
            std::fflush(stdout);
        }
        std::printf("with / without     %8.2f   (processor %.2f)\n", seconds[1] / seconds[0], cpu[1] / cpu[0]);
        return 0;
    }
    std::unique_ptr<JournalStore> store;
    std::unique_ptr<PostingJournal> journal;
    const qsizetype journalFile = args.indexOf(QStringLiteral("--journal-file"));
    if (journalFile > 0) {
        if (journalFile + 1 >= args.size()) {
            std::fprintf(stderr, "--journal-file needs a file\n");
            return 2;
        }
        store = std::make_unique<JournalStore>(args[journalFile + 1]);
    }
    step("listing", [&] { engine.list(selection, host); });
    std::printf("items    %8d\n", engine.MainDataSet.recordCount());
    step("change", [&] { engine.change(settings, host); });
    if (post) {
        if (store)
            journal = std::make_unique<PostingJournal>(
                *store, JournalRunInfo{QStringLiteral("item"), args[1], QStringLiteral("bench"), QString()});
        step("posting", [&] { engine.post(settings, host, journal.get()); });
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS %8.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
