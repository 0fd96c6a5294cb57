// corlex-screenshots: the program on a company of the reference server, driven to each
// state the user guide pictures. scripts/take-screenshots.sh runs it on a virtual X
// server with a window manager and takes the pictures from outside, so that they show
// what a user sees: title bars, frames, the window manager's decorations.
//
// For each picture it prints one line and waits for a line on standard input:
//
//   SHOT <name>                  the whole screen, as docs/screenshots/<name>.png
//   SHOT <name> <x> <y> <w> <h>  that part of the screen (a dialog, an inner window)
//
// Options:
//   --sized-only   only the pictures named after the screen size ("...-1920x1080")
//   --no-wait      answer itself instead of waiting (a check that every state is reached)
//
// Every step checks that the window got where the picture needs it (rows listed, values
// changed, a flagged item found, a posting saved); a step that does not ends the program
// with status 1 and says which. Messages go to standard output instead of boxes, and
// every question is answered OK: the company is a throwaway copy.
#include "app/help_window.h"
#include "app/main_window.h"
#include "app/window_factories.h"
#include "platform/widgets/dataset_table_model.h"
#include "platform/widgets/grid_find_box.h"
#include "platform/widgets/grid_view.h"
#include "platform/widgets/progress_window.h"
#include "platform/widgets/user_messages.h"
#include "pricecalc/window/price_calc_frame.h"
#include "pricechange/company/engine/company_engine.h"
#include "pricechange/company/window/company_window.h"
#include "pricechange/history/posting_history_window.h"
#include "pricechange/item/engine/item_engine.h"
#include "pricechange/item/window/item_window.h"
#include "pricechange/window/mark_codes_dialog.h"
#include "pricechange/window/price_list_dialogs.h"
#include "refserver/backend.h"
#include "selectors/lookup_module.h"
#include "selectors/record_selector.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

using namespace gpc;

namespace {

struct StepFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void expect(bool holds, const char* what)
{
    if (!holds)
        throw StepFailed(what);
}

// Lets queued events, timers and repaints run for a while.
void settle(int milliseconds = 600)
{
    for (int waited = 0; waited < milliseconds; waited += 20) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

// Messages on standard output; every question answered OK.
struct PrintedMessages : UserMessages {
    void information(const QString& text) override
    {
        std::printf("Information: %s\n", qPrintable(text));
        last = text;
    }
    void error(const QString& text) override { std::printf("Error: %s\n", qPrintable(text)); }
    void setBusy(bool) override {}
    bool confirm(const QString& text) override
    {
        std::printf("Question (OK): %s\n", qPrintable(text));
        return true;
    }
    QString last; // the last information given
};
PrintedMessages* messages = nullptr;

class Camera {
public:
    Camera(bool wait, bool sizedOnly) : m_wait(wait), m_sizedOnly(sizedOnly)
    {
        const QSize screen = QGuiApplication::primaryScreen()->size();
        m_size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    }

    // A picture of the whole screen, or of the part a widget covers (its frame included).
    void take(const QString& name, const QWidget* part = nullptr) { shoot(name, part); }
    // A picture named after the screen size, taken at every size.
    void takeSized(const QString& name, const QWidget* part = nullptr)
    {
        shoot(QStringLiteral("%1-%2").arg(name, m_size), part, true);
    }
    // The screen size as pictures are named after it ("1280x800").
    const QString& size() const { return m_size; }

private:
    void shoot(const QString& name, const QWidget* part, bool sized = false)
    {
        if (m_sizedOnly && !sized)
            return;
        settle();
        QString line = QStringLiteral("SHOT ") + name;
        if (part) {
            expect(part->isVisible(), "the pictured window is not shown");
            QRect area = part->frameGeometry();
            if (part->parentWidget() && !part->isWindow())
                area.moveTopLeft(part->parentWidget()->mapToGlobal(area.topLeft()));
            area &= QGuiApplication::primaryScreen()->geometry();
            expect(!area.isEmpty(), "the pictured window is off the screen");
            line += QStringLiteral(" %1 %2 %3 %4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
        }
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
        if (m_wait)
            waitForAnswer();
    }

    // The screen must keep repainting while the picture is taken.
    static void waitForAnswer()
    {
        for (;;) {
            QApplication::processEvents();
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (poll(&input, 1, 20) > 0) {
                char c = 0;
                while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
                }
                return;
            }
        }
    }

    bool m_wait;
    bool m_sizedOnly;
    QString m_size;
};

// Runs `open` (which shows a modal dialog and returns when it closes); meanwhile `shoot`
// gets the dialog, then the dialog is closed as Escape would.
// Runs `open`, which shows modal dialogs one after the other; each new one goes to the
// next handler, which closes it (accept or reject).
void withModals(const std::function<void()>& open, const std::vector<std::function<void(QDialog&)>>& handlers)
{
    std::size_t next = 0;
    QDialog* last = nullptr;
    QTimer poller;
    poller.setInterval(50);
    QObject::connect(&poller, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == last || next >= handlers.size())
            return;
        last = dialog;
        handlers[next++](*dialog);
    });
    poller.start();
    open();
    expect(next == handlers.size(), "a dialog did not open");
}

void withModal(const std::function<void()>& open, const std::function<void(QDialog&)>& shoot)
{
    withModals(open, {[&](QDialog& dialog) {
                   shoot(dialog);
                   dialog.reject();
               }});
}

QMdiSubWindow* frameOf(QWidget* window)
{
    auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    expect(frame, "the window is not inside the main window");
    return frame;
}

template <class Window> Window* open(TfmMain& main, TfmMain::WindowKind kind)
{
    Window* window = nullptr;
    runGuarded([&] { window = qobject_cast<Window*>(main.openWindow(kind)); });
    expect(window, "the window did not open");
    settle();
    return window;
}

bool anyFlagged(const GridView& grid)
{
    const QAbstractItemModel* model = grid.tableView()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            if (model->index(row, column).data(DataSetTableModel::FlaggedRole).toBool())
                return true;
    return false;
}

void calculator(TfmMain& main, Camera& camera)
{
    auto* window = open<QWidget>(main, TfmMain::WindowKind::PriceCalculator);
    auto* calc = window->findChild<TfrPriceCalc*>();
    expect(calc, "the calculator has no price frame");
    calc->setDecimals(2);
    calc->setInputValue(100);
    calc->cxTEFormula->setText(QStringLiteral("10%+5"));
    calc->actCalcPriceExecute();
    camera.take(QStringLiteral("price-calculator"), frameOf(window));
    frameOf(window)->close();
}

void itemWindow(TfmMain& main, Camera& camera)
{
    auto* window = open<TfmSTItem>(main, TfmMain::WindowKind::StockItem);

    withModal([&] { window->frRSStockGroup->btnMore->click(); },
              [&](QDialog& dialog) { camera.take(QStringLiteral("record-selector"), &dialog); });

    window->edHasSellingPrice->click();
    window->btnGetFile->click();
    expect(window->tvMain->rowCount() > 2, "the listing shows no items");
    window->tvMain->setFocusedRow(2);
    camera.take(QStringLiteral("item-window-listing"));

    window->frPriceCalc->cxTEFormula->setText(QStringLiteral("10%"));
    window->frPriceCalc->setDecimals(2);
    window->frPriceCalc->actCalcPriceExecute();
    window->fieldBox(PriceFieldId::MinPrice)->click();
    // Clicked, so that the options file gets the option the Options picture shows.
    if (!window->edUpdateNote->isChecked())
        window->edUpdateNote->click();
    window->btnChange->click();
    expect(window->engine().changeSummary().up > 0, "the change run changed nothing");
    window->tvMain->setFocusedRow(2);
    camera.take(QStringLiteral("item-window-change"));

    // 5% up, ending .99, a margin of 25%: an item with a flagged reference price in its
    // first unit, the grid standing on its last unit so that the first shows its colours.
    window->frPriceCalc->cxTEFormula->setText(QStringLiteral("5%"));
    window->frPriceCalc->setEnding(PriceEnding::Cents99);
    window->frPriceCalc->actCalcPriceExecute();
    window->edMinMargin->setChecked(true);
    window->edMarginPct->setValue(25);
    window->btnChange->click();
    expect(!window->engine().heldItems().isEmpty(), "the margin guard held no item");
    const int refPrice = window->tvUOM->columnIndex(QStringLiteral("RefPrice"));
    bool found = false;
    for (int row = 0; row < window->tvMain->rowCount() && !found; ++row) {
        const QModelIndex code = window->tvMain->tableView()->model()->index(row, 1);
        if (!window->engine().heldItems().contains(code.data().toString()))
            continue;
        window->tvMain->setFocusedRow(row);
        QAbstractItemModel* units = window->tvUOM->tableView()->model();
        if (units->rowCount() >= 2 && units->index(0, refPrice).data(DataSetTableModel::FlaggedRole).toBool()) {
            window->tvMain->tableView()->scrollTo(code);
            window->tvUOM->setFocusedRow(units->rowCount() - 1);
            found = true;
        }
    }
    expect(found, "no held item with two units and a flagged first unit");
    camera.take(QStringLiteral("item-window-preview"));
    window->grDetail->setCurrentIndex(TfmSTItem::glPreview);
    camera.take(QStringLiteral("item-window-preview-tab"));

    // Posted, so that Posting History has a run to show.
    window->btnPost->click();
    expect(messages->last.contains(QLatin1String("Record Successfully Updated")), "the posting did not succeed");
    frameOf(window)->close();
}

void postingHistory(TfmMain& main, Camera& camera)
{
    auto* window = open<TfmPostingHistory>(main, TfmMain::WindowKind::PostingHistory);
    expect(window->tvRuns->model() && window->tvRuns->model()->rowCount() > 0, "the journal shows no posting");
    window->tvRuns->selectRow(0);
    camera.take(QStringLiteral("posting-history"));
    frameOf(window)->close();
}

// A supplier's file of new costs for the first items of the listing (4% up), with a row
// of an item the company does not have and one cost that is no number.
QString writeSupplierFile(TfmSTItem& window)
{
    const QString path = QDir::current().filePath(QStringLiteral("supplier-costs.csv"));
    QFile file(path);
    expect(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the supplier file cannot be written");
    QTextStream out(&file);
    out << "Item Code;Unit;Supplier cost;Description\n";
    DataSet& items = window.engine().MainDataSet;
    DataSet& units = window.engine().cdsUOM;
    const QString cost = priceField(PriceFieldId::RefCost).originalName();
    int n = 0;
    for (items.first(); !items.eof() && n < 120; items.next(), ++n) {
        for (units.first(); !units.eof(); units.next()) {
            if (units.fieldByName(QStringLiteral("RATE"))->asFloat() != 1)
                continue;
            out << items.fieldByName(QStringLiteral("CODE"))->asString() << ';'
                << units.fieldByName(QStringLiteral("UOM"))->asString() << ';'
                << QLocale(QLocale::German).toString(units.fieldByName(cost)->asFloat() * 1.04, 'f', 2) << ";\n";
        }
    }
    out << "ZZZ-999999;PCS;12,50;discontinued\n";
    out << items.fieldByName(QStringLiteral("CODE"))->asString() << ";;n/a;ask the supplier\n";
    items.first();
    return path;
}

void importScene(TfmMain& main, Camera& camera)
{
    auto* window = open<TfmSTItem>(main, TfmMain::WindowKind::StockItem);
    window->btnGetFile->click();
    const QString path = writeSupplierFile(*window);
    TfmSTItem::setImportFileChooser([path](QWidget*) { return path; });
    withModals([&] { window->btnImport->click(); },
               {[&](QDialog& dialog) {
                    auto& mapping = static_cast<TfmPriceListMapping&>(dialog);
                    expect(mapping.cbColumns.size() == 4, "the mapping dialog does not show the file's columns");
                    QComboBox* cost = mapping.cbColumns[2];
                    cost->setCurrentIndex(cost->findData(QStringLiteral("ref-cost")));
                    camera.take(QStringLiteral("import-mapping"), &dialog);
                    mapping.btnOk->click();
                },
                [&](QDialog& dialog) {
                    auto& report = static_cast<TfmImportReport&>(dialog);
                    expect(report.btnApply->isEnabled(), "the match report found nothing to apply");
                    camera.take(QStringLiteral("import-report"), &dialog);
                    report.btnApply->click();
                }});
    TfmSTItem::setImportFileChooser({});
    expect(window->engine().changeSummary().up > 0, "the import changed nothing");
    window->tvMain->setFocusedRow(0);
    camera.take(QStringLiteral("item-window-import"));

    // The selling prices follow the new costs: 35% over them, ending .99, a margin of 20%.
    window->edBaseRefCost->setChecked(true);
    window->frPriceCalc->cxTEFormula->setText(QStringLiteral("35%"));
    window->frPriceCalc->setDecimals(2);
    window->frPriceCalc->setEnding(PriceEnding::Cents99);
    window->frPriceCalc->actCalcPriceExecute();
    window->edMinMargin->setChecked(true);
    window->edMarginPct->setValue(20);
    window->btnChange->click();
    window->tvMain->setFocusedRow(0);
    camera.take(QStringLiteral("item-window-import-change"));
    frameOf(window)->close(); // unposted: the question is answered OK
}

// A saved run opened into the window, a row found by its description, and a list of codes
// pasted into "Mark Codes...".
void findAndMarkScene(TfmMain& main, Camera& camera)
{
    auto* window = open<TfmSTItem>(main, TfmMain::WindowKind::StockItem);
    const QString saved = QDir::temp().filePath(QStringLiteral("corlex-screenshots-run.json"));
    QFile run(saved);
    expect(run.open(QIODevice::WriteOnly), "the run settings file cannot be written");
    run.write(R"({"kind": "items", "version": 1, "formula": "3%", "decimals": 2, "ending": ".99",
                  "fields": ["ref-price"], "min-margin": "20", "history": true})");
    run.close();
    window->openRunSettings(saved);
    QFile::remove(saved);
    expect(window->frPriceCalc->cxTEFormula->text() == QLatin1String("3%"), "the saved run did not open");
    window->btnGetFile->click();
    expect(window->tvMain->rowCount() > 20, "the listing shows too few items");

    QStringList codes;
    for (int row : {2, 5, 6, 9})
        codes.append(
            window->tvMain->model()->index(row, window->tvMain->columnIndex(QStringLiteral("CODE"))).data().toString());
    codes.append(QStringLiteral("ZZZ-999999"));
    withModals([&] { window->MarkCodes1->trigger(); }, {[&](QDialog& dialog) {
                   auto& ask = static_cast<TfmMarkCodes&>(dialog);
                   ask.edCodes->setPlainText(codes.mid(0, 2).join(QStringLiteral(", ")) + u'\n' +
                                             codes.mid(2).join(u'\n'));
                   camera.take(QStringLiteral("mark-codes"), &dialog);
                   ask.btnOk->click();
               }});
    expect(messages->last.startsWith(QStringLiteral("4 of 5")), "Mark Codes did not mark the four codes");

    const QString description =
        window->tvMain->model()->index(5, window->tvMain->columnIndex(QStringLiteral("DESCRIPTION"))).data().toString();
    window->findBox->editor()->setFocus();
    window->findBox->editor()->setText(description.section(u' ', 1, 1).toLower());
    expect(!window->findBox->notFound(), "the find box found nothing");
    camera.take(QStringLiteral("item-window-find-mark"));
    frameOf(window)->close();
}

void companyWindow(TfmMain& main, Camera& camera)
{
    auto* window = open<TfmSTItemCo>(main, TfmMain::WindowKind::StockItemByCompany);
    window->btnGetFile->click();
    expect(window->tvMain->rowCount() > 1, "the listing shows no companies");
    window->tvMain->setFocusedRow(1);
    camera.take(QStringLiteral("company-window-listing-") + camera.size());

    window->frPriceCalc->cxTEFormula->setText(QStringLiteral("10%"));
    window->frPriceCalc->cxSEDec->setValue(2);
    window->frPriceCalc->actCalcPriceExecute();
    window->cxDisc->setText(QStringLiteral("5%"));
    window->edCustDisc->click();
    window->btnChange->click();
    expect(window->engine().changeSummary().up > 0, "the change run changed nothing");
    window->tvMain->setFocusedRow(1);
    camera.takeSized(QStringLiteral("company-window-change"));

    // A margin of 30%: the company first in the list with a flagged row.
    window->frPriceCalc->cxTEFormula->setText(QStringLiteral("5%"));
    window->frPriceCalc->actCalcPriceExecute();
    window->edMinMargin->setChecked(true);
    window->edMarginPct->setValue(30);
    window->btnChange->click();
    bool found = false;
    for (int row = 0; row < window->tvMain->rowCount() && !found; ++row) {
        window->tvMain->setFocusedRow(row);
        QApplication::processEvents();
        found = anyFlagged(*window->tvCustPrice);
    }
    expect(found, "no company with a flagged price row");
    camera.take(QStringLiteral("company-window-preview-") + camera.size());
    window->grDetail->setCurrentIndex(1);
    camera.take(QStringLiteral("company-window-preview-tab-") + camera.size());
    window->grDetail->setCurrentIndex(0);

    window->cxRGCompanySupplier->click();
    camera.take(QStringLiteral("company-window-switched-") + camera.size());
    frameOf(window)->close(); // unposted: the question is answered OK
}

void options(TfmMain& main, Camera& camera)
{
    withModal([&] { main.actOptions->trigger(); },
              [&](QDialog& dialog) { camera.take(QStringLiteral("options-editor"), &dialog); });
}

void help(TfmMain& main, Camera& camera)
{
    TfmHelp* window = main.showUserGuide();
    expect(window, "the user guide did not open in the help window");
    camera.take(QStringLiteral("help-window"));
    window->close();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    bool wait = true;
    bool sizedOnly = false;
    for (const QString& arg : QCoreApplication::arguments().mid(1)) {
        if (arg == QLatin1String("--no-wait")) {
            wait = false;
        } else if (arg == QLatin1String("--sized-only")) {
            sizedOnly = true;
        } else {
            std::fprintf(stderr, "usage: corlex-screenshots [--sized-only] [--no-wait]\n");
            return 2;
        }
    }
    refserver::registerInProcessBackend();
    auto printed = std::make_unique<PrintedMessages>();
    messages = printed.get();
    setUserMessages(std::move(printed));

    TfmMain main;
    if (!main.loginError().isEmpty()) {
        std::fprintf(stderr, "corlex-screenshots: %s\n", qPrintable(main.loginError()));
        return 1;
    }
    registerWindowFactories(main);
    dmSQL();
    setProgressWindowParent(&main);
    fmProgressBar().hide();
    main.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    main.showMaximized();
    main.mdiArea()->setFocus();

    Camera camera(wait, sizedOnly);
    try {
        camera.takeSized(QStringLiteral("main-window"));
        if (!sizedOnly) {
            calculator(main, camera);
            itemWindow(main, camera);
            postingHistory(main, camera);
            importScene(main, camera);
            findAndMarkScene(main, camera);
        }
        companyWindow(main, camera);
        if (!sizedOnly) {
            options(main, camera);
            help(main, camera);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corlex-screenshots: %s\n", error.what());
        return 1;
    }
    std::printf("DONE\n");
    return 0;
}
