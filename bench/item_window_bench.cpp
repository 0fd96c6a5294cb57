// A price-change window end to end on a company database, off screen: listing, change run
// and posting through its buttons, with the grids bound as the user sees them, each step's
// seconds beside the longest stretch in which the progress window was not repainted. The
// by-item window ticks every field box; with --by-company the by-company window changes
// every customer's unit price. Both record change history. Compare with
// bench_item_engine and bench_company_engine.
// Usage: bench_item_window COMPANY.db [--by-company] [--grid-mode] [--no-post]
#include "platform/heap/huge_pages.h"
#include "platform/widgets/date_editor.h"
#include "platform/widgets/progress_window.h"
#include "platform/widgets/user_messages.h"
#include "pricecalc/window/price_calc_frame.h"
#include "pricechange/common/price_fields.h"
#include "pricechange/company/window/company_window.h"
#include "pricechange/item/window/item_window.h"
#include "refserver/backend.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/resource.h>

using namespace gpc;

namespace {

// Messages go to standard error; a message box would wait for a click.
class PrintedMessages : public UserMessages {
public:
    void information(const QString& text) override { std::fprintf(stderr, "information: %s\n", qPrintable(text)); }
    void error(const QString& text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
    void setBusy(bool) override {}
    // The question before posting is answered yes, or nothing would be posted.
    bool confirm(const QString& text) override
    {
        std::fprintf(stderr, "question (answered yes): %s\n", qPrintable(text));
        return true;
    }
};

// The longest time between two paints of the progress window while a step runs.
class PaintWatch : public QObject {
public:
    void start()
    {
        m_clock.start();
        m_longest = 0;
        m_paints = 0;
    }
    double longest()
    {
        m_longest = std::max(m_longest, m_clock.nsecsElapsed());
        return m_longest / 1e9;
    }
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<TfmProgressBar*>(watched)) {
            m_longest = std::max(m_longest, m_clock.nsecsElapsed());
            m_clock.start();
            ++m_paints;
        }
        return false;
    }

private:
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    int m_paints = 0;
};

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    startWithHugePages(argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_item_window COMPANY.db [--by-company] [--grid-mode] [--no-post]\n");
        return 2;
    }
    refserver::registerInProcessBackend();
    qputenv("CORLEX_BIZAPP", QByteArray("sqlite:") + QFileInfo(args[1]).absoluteFilePath().toUtf8());
    // The window keeps its options in the current folder: a folder of its own.
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    // The postings go into a journal of the run's own unless one is set.
    if (qEnvironmentVariableIsEmpty("CORLEX_JOURNAL"))
        qputenv("CORLEX_JOURNAL", work.filePath(QStringLiteral("journal.db")).toUtf8());
    setUserMessages(std::make_unique<PrintedMessages>());
    PaintWatch paints;
    app.installEventFilter(&paints);

    const bool byCompany = args.contains(QStringLiteral("--by-company"));
    std::unique_ptr<PriceChangeWindow> owner;
    QCheckBox* gridMode = nullptr;
    QPushButton* getList = nullptr;
    std::function<void()> tickFields;
    if (byCompany) {
        auto* w = new TfmSTItemCo;
        owner.reset(w);
        w->resize(TfmSTItemCo::DesignMinimumSize);
        gridMode = w->edGridMode;
        getList = w->btnGetFile;
        tickFields = [] {}; // the customer price box, as the window opens
    } else {
        auto* w = new TfmSTItem;
        owner.reset(w);
        w->resize(TfmSTItem::DesignMinimumSize);
        gridMode = w->edGridMode;
        getList = w->btnGetFile;
        w->edHasSellingPrice->setChecked(true);
        w->edHasPurchasePrice->setChecked(true);
        tickFields = [w] {
            for (const PriceField& f : priceFields())
                w->fieldBox(f.id)->setChecked(true);
        };
    }
    PriceChangeWindow& window = *owner;
    window.show();
    QApplication::processEvents();
    gridMode->setChecked(args.contains(QStringLiteral("--grid-mode")));

    QElapsedTimer timer;
    auto step = [&](const char* name, QPushButton* button) {
        if (!button->isEnabled()) {
            std::fprintf(stderr, "bench_item_window: %s is not enabled\n", name);
            std::exit(1);
        }
        const double processorBefore = processorSeconds();
        paints.start();
        timer.start();
        button->click();
        const double seconds = timer.nsecsElapsed() / 1e9;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%-8s %8.3f s   (processor %.3f s, longest without a repaint of the progress window %.3f s, "
                    "%d repaints, peak so far %.1f MB)\n",
                    name, seconds, processorSeconds() - processorBefore, paints.longest(), paints.paints(),
                    usage.ru_maxrss / 1024.0);
        std::fflush(stdout);
    };

    step("listing", getList);
    window.frPriceCalc->cxTEFormula->setText(QStringLiteral("10%"));
    window.frPriceCalc->setDecimals(2);
    tickFields();
    window.cxDisc->setText(QStringLiteral("5%"));
    window.edDateFrom->setDate(QDate(2025, 1, 1));
    window.edDateTo->setDate(QDate(2025, 12, 31));
    window.edUpdateNote->setChecked(true);
    step("change", window.btnChange);
    if (!args.contains(QStringLiteral("--no-post")))
        step("posting", window.btnPost);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS %8.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
