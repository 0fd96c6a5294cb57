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
#include "app/lookup_module.h"
#include "app/main_window.h"
#include "app/progress_window.h"
#include "app/window_factories.h"
#include "platform/widgets/grid_view.h"
#include "platform/widgets/user_messages.h"
#include "pricecalc/price_calc_frame.h"
#include "pricechange/item/item_window.h"
#include "refserver/backend.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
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
