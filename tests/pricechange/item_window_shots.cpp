// item_window_shots: the pictures of "Maintain Stock Item..." in docs/screenshots, taken
// on a demo company inside the real main window. Not a test; build and run it by hand:
//
//   build/refserver/corlex-server init --demo --items 3000 /tmp/demo.db
//   ninja -C build item_window_shots
//   CORLEX_BIZAPP=sqlite:/tmp/demo.db xvfb-run -a -s "-screen 0 1280x800x24"
//       build/tests/pricechange/item_window_shots docs/screenshots  (one line)
//
// It lists the items with their customer prices, saves item-window-listing.png, runs
// Change with 10% on the reference and customer prices and saves item-window-change.png.
// Nothing is posted.
//
// With --hold-preview instead of a folder it shows the preview for a picture taken from
// outside, under a real X server with a window manager: Change with 5% up, the ending .99
// and a margin of 25%, on an item with a flagged price. It prints "UOM READY", shows the
// Preview tab 6 seconds later ("PREVIEW READY") and quits 6 seconds after that:
//
//   Xvfb :73 -screen 0 1280x800x24 & DISPLAY=:73 openbox &
//   DISPLAY=:73 CORLEX_BIZAPP=sqlite:/tmp/demo.db build/tests/pricechange/item_window_shots --hold-preview
//   DISPLAY=:73 import -window root docs/screenshots/item-window-preview.png    (at "UOM READY")
#include "app/lookup_module.h"
#include "app/main_window.h"
#include "app/progress_window.h"
#include "app/window_factories.h"
#include "platform/widgets/dataset_table_model.h"
#include "platform/widgets/grid_view.h"
#include "platform/widgets/radio_group.h"
#include "platform/widgets/user_messages.h"
#include "pricecalc/price_calc_frame.h"
#include "pricechange/item/item_engine.h"
#include "pricechange/item/item_window.h"
#include "refserver/backend.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <stdexcept>

using namespace gpc;

namespace {

// A Step 3 box by the object name the window gives it.
template <class Window> QCheckBox* stepBox(const Window& w, const char* name)
{
    auto* box = w->template findChild<QCheckBox*>(QLatin1String(name));
    if (!box)
        throw std::logic_error(std::string("no box ") + name);
    return box;
}

void settle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

bool save(QWidget& window, const QString& path)
{
    settle();
    const bool saved = window.grab().save(path);
    std::fprintf(saved ? stdout : stderr, saved ? "Saved %s\n" : "Cannot save %s\n", qPrintable(path));
    return saved;
}

// Messages on standard output instead of boxes that would wait for a click.
struct PrintedMessages : UserMessages {
    void information(const QString& text) override { std::printf("Information: %s\n", qPrintable(text)); }
    void error(const QString& text) override { std::printf("Error: %s\n", qPrintable(text)); }
    void setBusy(bool) override {}
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool holdPreview = argc > 1 && QString::fromLocal8Bit(argv[1]) == u"--hold-preview";
    const QString folder = argc > 1 && !holdPreview ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    if (!holdPreview)
        QDir().mkpath(folder);
    refserver::registerInProcessBackend();

    TfmMain main;
    registerWindowFactories(main);
    dmSQL();
    setProgressWindowParent(&main);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        main.setGeometry(screen->availableGeometry());
    main.show();
    settle();

    TfmSTItem* window = nullptr;
    if (!runGuarded([&] { window = qobject_cast<TfmSTItem*>(main.openWindow(TfmMain::WindowKind::StockItem)); }) ||
        !window)
        return 1;
    auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    sub->showMaximized(); // fills the MDI area as a normal window
    settle();

    window->edHasSellingPrice->click();
    window->btnGetFile->click();
    std::printf("Listing:%s\n", qPrintable(window->lbTimer->text()));

    if (holdPreview) {
        setUserMessages(std::make_unique<PrintedMessages>());
        window->frPriceCalc->cxTEFormula->setText(QStringLiteral("5%"));
        window->frPriceCalc->setDecimals(2);
        window->frPriceCalc->setEnding(PriceEnding::Cents99);
        window->frPriceCalc->setInputValue(12.34);
        window->frPriceCalc->actCalcPriceExecute();
        stepBox(window, "edMinPrice")->click();
        window->edMinMargin->click();
        window->edMarginPct->setValue(25);
        window->btnChange->click();
        std::printf("Change:%s\n", qPrintable(window->lbTimer->text()));
        // Show an item with two units, the first with a flagged reference price, and
        // stand on the second so that the first shows its colours.
        const int refPrice = window->tvUOM->columnIndex(QStringLiteral("RefPrice"));
        for (int row = 0; row < window->tvMain->rowCount(); ++row) {
            const QModelIndex code = window->tvMain->tableView()->model()->index(row, 1);
            if (!window->engine().heldItems().contains(code.data().toString()))
                continue;
            window->tvMain->setFocusedRow(row);
            QAbstractItemModel* units = window->tvUOM->tableView()->model();
            if (units->rowCount() >= 2 && units->index(0, refPrice).data(DataSetTableModel::FlaggedRole).toBool()) {
                window->tvMain->tableView()->scrollTo(code);
                window->tvUOM->setFocusedRow(units->rowCount() - 1);
                break;
            }
        }
        settle();
        std::printf("UOM READY\n");
        std::fflush(stdout);
        QTimer::singleShot(6000, [window] {
            window->grDetail->setCurrentIndex(TfmSTItem::glPreview);
            settle();
            std::printf("PREVIEW READY\n");
            std::fflush(stdout);
        });
        QTimer::singleShot(12000, &app, &QApplication::quit);
        return app.exec();
    }
    window->tvMain->setFocusedRow(2);
    bool ok = save(main, QDir(folder).filePath(QStringLiteral("item-window-listing.png")));

    window->frPriceCalc->cxTEFormula->setText(QStringLiteral("10%"));
    window->frPriceCalc->actCalcPriceExecute();
    stepBox(window, "edMinPrice")->click();
    window->edUpdateNote->setChecked(true); // not clicked: the options file stays as it is
    window->btnChange->click();
    std::printf("Change:%s\n", qPrintable(window->lbTimer->text()));
    window->tvMain->setFocusedRow(2);
    ok = save(main, QDir(folder).filePath(QStringLiteral("item-window-change.png"))) && ok;
    window->grDetail->setCurrentIndex(TfmSTItem::glCustPrice);
    ok = save(main, QDir(folder).filePath(QStringLiteral("item-window-change-customer.png"))) && ok;
    return ok ? 0 : 1;
}
