// company_window_shots: the pictures of "Maintain Stock Itemn - By Company..." in
// docs/screenshots, taken on a demo company inside the real main window, as the screen of
// an X server with a window manager shows them. Not a test; build and run it by hand:
//
//   build/refserver/corlex-server init --demo --items 3000 /tmp/demo.db
//   ninja -C build company_window_shots
//   Xvfb :71 -screen 0 1280x800x24 &  DISPLAY=:71 openbox &
//   DISPLAY=:71 CORLEX_BIZAPP=sqlite:/tmp/demo.db build/tests/pricechange/company_window_shots docs/screenshots
//
// It lists every customer's price rows and saves company-window-listing-WxH.png, runs
// Change with 10% and a discount and saves company-window-change-WxH.png, then moves the
// company-type switch and saves company-window-switched-WxH.png (W x H: the screen's
// size). Each picture is the whole screen ("import -window root"). Nothing is posted.
#include "app/lookup_module.h"
#include "app/main_window.h"
#include "app/progress_window.h"
#include "app/window_factories.h"
#include "platform/widgets/grid_view.h"
#include "platform/widgets/user_messages.h"
#include "pricecalc/price_calc_frame.h"
#include "pricechange/company/company_window.h"
#include "refserver/backend.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QThread>
#include <cstdio>

using namespace gpc;

namespace {

void settle()
{
    for (int i = 0; i < 40; ++i) {
        QApplication::processEvents();
        QThread::msleep(25);
    }
}

bool save(const QString& path)
{
    settle();
    const bool saved =
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}) == 0;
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
    QString size = QStringLiteral("shot");
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        main.setGeometry(screen->availableGeometry());
        size = QStringLiteral("%1x%2").arg(screen->size().width()).arg(screen->size().height());
    }
    main.showMaximized();
    settle();

    TfmSTItemCo* window = nullptr;
    if (!runGuarded(
            [&] { window = qobject_cast<TfmSTItemCo*>(main.openWindow(TfmMain::WindowKind::StockItemByCompany)); }) ||
        !window)
        return 1;
    auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    sub->showMaximized();
    settle();
    auto file = [&](const char* name) { return QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(name, size)); };

    window->btnGetFile->click();
    std::printf("Listing:%s\n", qPrintable(window->lbTimer->text()));
    window->tvMain->setFocusedRow(1);
    bool ok = save(file("company-window-listing"));

    window->frPriceCalc->cxTEFormula->setText(QStringLiteral("10%"));
    window->frPriceCalc->cxSEDec->setValue(2);
    window->frPriceCalc->actCalcPriceExecute();
    window->cxDisc->setText(QStringLiteral("5%"));
    window->edCustDisc->click();
    window->edUpdateNote->setChecked(true); // not clicked: the options file stays as it is
    window->btnChange->click();
    std::printf("Change:%s\n", qPrintable(window->lbTimer->text()));
    window->tvMain->setFocusedRow(1);
    ok = save(file("company-window-change")) && ok;

    window->cxRGCompanySupplier->click();
    ok = save(file("company-window-switched")) && ok;
    return ok ? 0 : 1;
}
