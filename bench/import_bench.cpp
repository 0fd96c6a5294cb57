// Import of a price list into a by-item listing: reading the file, mapping its columns,
// matching every row and the match report, beside the listing's own time and peak memory.
// Usage: bench_import COMPANY.db [PRICELIST.csv|.xlsx|.ods ...]
// Without a price list it writes one: a row per listed item, its base unit's reference
// cost 4% up ("Code;UOM;Ref Cost"), into price-list.csv in the current folder, and imports
// that. (Make the company with: corlex-server init --demo --items 100000 COMPANY.db; a
// workbook of the same rows with: soffice --headless --convert-to xlsx price-list.csv.)
#include "pricechange/item/engine/item_engine.h"
#include "pricechange/item/engine/item_import.h"
#include "pricechange/item/engine/item_preview_rows.h"
#include "pricechange/window/preview_workbook.h"
#include "refserver/backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <cstdio>

using namespace gpc;

namespace {

// The high-water mark of the resident set in MB; resetPeak() starts a new one (Linux 4.0+).
double peakMb()
{
    double mb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kb = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
                mb = kb / 1024.0;
        std::fclose(f);
    }
    return mb;
}

void resetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

QString writePriceList(ItemPriceEngine& engine)
{
    const QString path = QStringLiteral("price-list.csv");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    QTextStream out(&file);
    out << "Code;UOM;Ref Cost\n";
    DataSet& items = engine.MainDataSet;
    DataSet& units = engine.cdsUOM;
    Field* code = items.fieldByName(QStringLiteral("CODE"));
    Field* uom = units.fieldByName(QStringLiteral("UOM"));
    Field* rate = units.fieldByName(QStringLiteral("RATE"));
    Field* cost = units.fieldByName(priceField(PriceFieldId::RefCost).originalName());
    for (items.first(); !items.eof(); items.next()) {
        for (units.first(); !units.eof(); units.next()) {
            if (rate->asFloat() == 1) {
                out << code->asString() << ';' << uom->asString() << ';'
                    << QString::number(cost->asFloat() * 1.04, 'f', 2).replace(u'.', u',') << '\n';
                break;
            }
        }
    }
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_import COMPANY.db [PRICELIST ... | --export-xlsx FILE]\n");
        return 2;
    }
    ItemPriceEngine engine(Variant(refserver::createBizApp(args[1])));
    OperationHost host;
    QElapsedTimer timer;
    resetPeak();
    timer.start();
    engine.list(ItemSelection(), host);
    const double listing = timer.nsecsElapsed() / 1e9;
    const double listingPeak = peakMb();
    std::printf("listing  %8.3f s   %d items   peak %.1f MB\n", listing, engine.MainDataSet.recordCount(), listingPeak);
    QStringList files = args.mid(2);
    // The preview of every listed reference price (as a change run of that field shows it)
    // written as a workbook, then imported back below.
    if (files.size() == 2 && files[0] == u"--export-xlsx") {
        resetPeak();
        timer.start();
        PreviewWorkbookWriter writer(files[1], false);
        int rows = 0;
        forEachItemPreviewRow(engine, true, false, false, [&](const PreviewRow& row) {
            if (row.field == u"ref-price") {
                writer.write(row);
                ++rows;
            }
        });
        writer.finish();
        std::printf("%s: %d rows written   %.3f s   peak %.1f MB (%.2fx the listing's)\n", qPrintable(files[1]), rows,
                    timer.nsecsElapsed() / 1e9, peakMb(), peakMb() / listingPeak);
        files.removeFirst();
    }
    if (files.isEmpty())
        files.append(writePriceList(engine));
    for (const QString& path : files) {
        resetPeak();
        timer.start();
        const PriceList list = readPriceListFile(path);
        const double read = timer.nsecsElapsed() / 1e9;
        const PriceListMapping mapping = mapPriceListColumns(list.header, {}, {}, path);
        const ItemImportMatch match = matchItemPriceList(engine, list, mapping, path);
        const double total = timer.nsecsElapsed() / 1e9;
        const double peak = peakMb();
        std::printf("%s: %zu rows   read %.3f s   read, map and match %.3f s   peak %.1f MB (%.2fx the listing's)\n"
                    "  %s\n",
                    qPrintable(path), list.rows.size(), read, total, peak, peak / listingPeak,
                    qPrintable(match.report.countsText()));
        std::fflush(stdout);
    }
    return 0;
}
