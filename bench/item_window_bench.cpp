// The by-item window end to end on a company database, off screen: listing, change run
// (every field box ticked, "Record Change History") and posting through its buttons, with
// the grids bound as the user sees them, each step's seconds beside the longest stretch in
// which the progress window was not repainted. Compare with bench_item_engine.
// Usage: bench_item_window COMPANY.db [--grid-mode] [--no-post]
#include "app/progress_window.h"
#include "platform/widgets/date_editor.h"
#include "platform/widgets/user_messages.h"
#include "pricecalc/price_calc_frame.h"
#include "pricechange/common/price_fields.h"
#include "pricechange/item/item_window.h"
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
#include <sys/resource.h>

using namespace gpc;

namespace {

// Messages go to standard error; a message box would wait for a click.
class PrintedMessages : public UserMessages {
public:
    void information(const QString& text) override { std::fprintf(stderr, "information: %s\n", qPrintable(text)); }
    void error(const QString& text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
    void setBusy(bool) override {}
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_item_window COMPANY.db [--grid-mode] [--no-post]\n");
        return 2;
    }
    refserver::registerInProcessBackend();
    qputenv("CORLEX_BIZAPP", QByteArray("sqlite:") + QFileInfo(args[1]).absoluteFilePath().toUtf8());
    // The window keeps its options in the current folder: a folder of its own.
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    setUserMessages(std::make_unique<PrintedMessages>());
    PaintWatch paints;
    app.installEventFilter(&paints);

    TfmSTItem window;
    window.resize(TfmSTItem::DesignMinimumSize);
    window.show();
    QApplication::processEvents();
    window.edGridMode->setChecked(args.contains(QStringLiteral("--grid-mode")));
    window.edHasSellingPrice->setChecked(true);
    window.edHasPurchasePrice->setChecked(true);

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

    step("listing", window.btnGetFile);
    window.frPriceCalc->cxTEFormula->setText(QStringLiteral("10%"));
    window.frPriceCalc->setDecimals(2);
    for (const PriceField& f : priceFields())
        window.fieldBox(f.id)->setChecked(true);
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
