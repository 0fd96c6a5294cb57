// Finding and marking in a listing of 100,000 items as the windows do it: a search step
// of the find box over the item grid (no row holds the text: a whole round; the next of
// many matches; the first step after the rows changed, which reads the rows again), and
// "Mark Codes..." with 10,000 pasted codes, from the text to the grid showing the marks.
// The by-company window's "Mark Codes..." on a synthetic workspace: 20,000 companies with
// 15 price rows each, 10,000 company codes pasted. Figures are in bench/README.md.
#include "bench_data.h"
#include "platform/widgets/grid_find_box.h"
#include "platform/widgets/grid_view.h"
#include "pricechange/company/engine/company_engine.h"
#include "util/marking.h"

#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <memory>

using namespace gpc;
using namespace gpc::bench;

namespace {

constexpr int kItems = 100000;

// The item grid over a listing, sorted by code as a listing leaves it, in grid mode or
// through the grid's filter and sort layer.
struct ItemGrid {
    std::unique_ptr<DataSet> items = makeItems(kItems);
    DataSource source{items.get()};
    GridView grid;
    GridFindBox find{QStringLiteral("Find:"), &grid, {QStringLiteral("CODE"), QStringLiteral("DESCRIPTION")}};

    explicit ItemGrid(bool gridMode)
    {
        items->setIndexFieldNames(QStringLiteral("CODE"));
        QList<GridView::Column> columns;
        for (const char* field : {"Checked", "CODE", "DESCRIPTION", "SLTax", "PHTax"}) {
            GridView::Column c;
            c.name = c.field = QString::fromLatin1(field);
            c.checkBox = c.field == QLatin1String("Checked");
            columns.append(c);
        }
        grid.setColumns(columns);
        grid.setGridMode(gridMode);
        grid.setDataSource(&source);
        grid.setFocusedRow(0);
    }
    // The grid hears of a change to every row, as after a listing or a change run; the
    // rows are in order again and the grid has caught up, as by the time one types.
    void touchRows()
    {
        {
            auto held = holdControls(*items);
            items->edit();
            items->fieldByName(QStringLiteral("Checked"))->setAsString(QStringLiteral("T"));
            items->post();
        }
        items->recordCount();
        grid.recNoOfRow(grid.rowCount() - 1);
    }
};

ItemGrid& itemGrid(bool gridMode)
{
    static ItemGrid layered(false);
    static ItemGrid direct(true);
    return gridMode ? direct : layered;
}

const char* modeLabel(bool gridMode)
{
    return gridMode ? "grid mode" : "filter and sort layer";
}

// A text no row holds: every row is looked at, and the focused row stays.
void BM_FindStepNoMatch(benchmark::State& state)
{
    ItemGrid& g = itemGrid(state.range(0) != 0);
    g.find.editor()->setText(QStringLiteral("number 1"));
    g.find.findNext(); // the rows are read once, as by the first letter typed
    g.find.editor()->setText(QStringLiteral("no such item"));
    for (auto _ : state) {
        if (g.find.findNext())
            state.SkipWithError("found a row");
    }
    state.SetLabel(modeLabel(state.range(0) != 0));
}
BENCHMARK(BM_FindStepNoMatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// F3 on a text a row in 1,111 holds ("number 1234" and up: 1234, 12340-12349, ...).
void BM_FindStepNextMatch(benchmark::State& state)
{
    ItemGrid& g = itemGrid(state.range(0) != 0);
    g.find.editor()->setText(QStringLiteral("NUMBER 1234"));
    for (auto _ : state) {
        if (!g.find.findNext())
            state.SkipWithError("found nothing");
    }
    state.SetLabel(modeLabel(state.range(0) != 0));
}
BENCHMARK(BM_FindStepNextMatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first step after the rows changed: every row is read and folded again, then the
// whole round of a text no row holds.
void BM_FindStepAfterRowsChanged(benchmark::State& state)
{
    ItemGrid& g = itemGrid(state.range(0) != 0);
    g.find.editor()->setText(QStringLiteral("no such item"));
    for (auto _ : state) {
        state.PauseTiming();
        g.touchRows();
        state.ResumeTiming();
        if (g.find.findNext())
            state.SkipWithError("found a row");
    }
    state.SetLabel(modeLabel(state.range(0) != 0));
}
BENCHMARK(BM_FindStepAfterRowsChanged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// "Mark Codes..." with 10,000 codes, one a line, after a listing (every row marked): the
// text split, 10,000 rows kept marked and 90,000 cleared, the grid told once.
void BM_MarkPastedCodes(benchmark::State& state)
{
    ItemGrid& g = itemGrid(false);
    QString text;
    for (int i = 0; i < 10000; ++i)
        text += QStringLiteral("I%1\n").arg(i * 10, 6, 10, QLatin1Char('0'));
    for (auto _ : state) {
        state.PauseTiming();
        MarkAllRows(QStringLiteral("T"), &g.source);
        state.ResumeTiming();
        const CodeListMatch match = MarkListedCodes(splitCodeList(text), &g.source);
        if (match.found.size() != 10000)
            state.SkipWithError("codes not found");
    }
}
BENCHMARK(BM_MarkPastedCodes)->Unit(benchmark::kMillisecond);

// The same codes matched against a list of 100,000 rows without marking it (the
// by-company window finds the companies so, then marks their price rows).
void BM_MatchPastedCodes(benchmark::State& state)
{
    ItemGrid& g = itemGrid(false);
    QString text;
    for (int i = 0; i < 10000; ++i)
        text += QStringLiteral("I%1, ").arg(i * 10 + 5, 6, 10, QLatin1Char('0'));
    for (auto _ : state) {
        const CodeListMatch match = MatchCodeList(splitCodeList(text), *g.items, QStringLiteral("CODE"));
        if (match.found.size() != 10000)
            state.SkipWithError("codes not found");
    }
}
BENCHMARK(BM_MatchPastedCodes)->Unit(benchmark::kMillisecond);

// The by-company workspace: companies C00000... and their price rows, linked as a
// listing leaves them, every row marked.
struct CompanyWorkspace {
    CompanyPriceEngine engine{Variant()};
    static constexpr int kCompanies = 20000;
    static constexpr int kRowsEach = 15;

    CompanyWorkspace()
    {
        DataSet& companies = engine.MainDataSet;
        companies.addFieldDef(QStringLiteral("CODE"), FieldType::WideString, 20);
        companies.addFieldDef(QStringLiteral("COMPANYNAME"), FieldType::WideString, 100);
        companies.createDataSet();
        companies.setLogChanges(false);
        DataSet& prices = engine.cdsCustomerPrice;
        for (const char* field : {"Checked", "DTLKEY", "Company", "CODE", "Seq"})
            prices.addFieldDef(QString::fromLatin1(field), FieldType::WideString, 20);
        prices.createDataSet();
        prices.setLogChanges(false);
        int key = 0;
        for (int c = 0; c < kCompanies; ++c) {
            const QString code = companyCode(c);
            companies.append();
            companies.field(0)->setAsString(code);
            companies.field(1)->setAsString(QStringLiteral("Company number %1").arg(c));
            companies.post();
            for (int r = 0; r < kRowsEach; ++r) {
                prices.append();
                const QString values[] = {QStringLiteral("T"), QString::number(++key), code,
                                          QStringLiteral("I%1").arg(r * 997 % 100000, 6, 10, QLatin1Char('0')),
                                          QString::number(r)};
                for (int f = 0; f < 5; ++f)
                    prices.field(f)->setAsString(values[f]);
                prices.post();
            }
        }
        companies.setIndexFieldNames(QStringLiteral("CODE"));
        engine.markAll(true); // links the price rows to their companies, as a listing does
        companies.first();
    }
    static QString companyCode(int c) { return QStringLiteral("C%1").arg(c, 5, 10, QLatin1Char('0')); }
};

// As the by-company window does it: the companies found in the list, then every price
// row marked or cleared by its company.
void BM_MarkPastedCompanyCodes(benchmark::State& state)
{
    static CompanyWorkspace w;
    QString text;
    for (int i = 0; i < 10000; ++i)
        text += CompanyWorkspace::companyCode(i * 2) + QLatin1Char('\n');
    for (auto _ : state) {
        state.PauseTiming();
        w.engine.markAll(true);
        state.ResumeTiming();
        const CodeListMatch match = MatchCodeList(splitCodeList(text), w.engine.MainDataSet, QStringLiteral("CODE"));
        w.engine.markOnlyCompanies(match.found);
        if (match.found.size() != 10000)
            state.SkipWithError("codes not found");
    }
    state.SetLabel("20,000 companies, 300,000 price rows");
}
BENCHMARK(BM_MarkPastedCompanyCodes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
