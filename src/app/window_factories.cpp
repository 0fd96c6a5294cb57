#include "app/window_factories.h"

#include "app/main_window.h"
#include "pricecalc/price_calc_window.h"
#include "pricechange/company/company_window.h"
#include "pricechange/item/item_window.h"

namespace gpc {

void registerWindowFactories(TfmMain& main)
{
    // The calculator handles its own maximise command (it keeps its fixed size).
    main.setWindowFactory(TfmMain::WindowKind::PriceCalculator, [](TfmMain* m) {
        auto* window = new TfmPriceCalc;
        m->showChild(window, false);
        return window;
    });
    // A new by-item window each time. Its creation raises when the server or the options
    // file fails; the window is then gone and never reaches the MDI area.
    main.setWindowFactory(TfmMain::WindowKind::StockItem, [](TfmMain* m) {
        auto* window = new TfmSTItem;
        m->showChild(window);
        return window;
    });
    // A new by-company window each time, with its own server object and workspace.
    main.setWindowFactory(TfmMain::WindowKind::StockItemByCompany, [](TfmMain* m) {
        auto* window = new TfmSTItemCo;
        m->showChild(window);
        return window;
    });
}

} // namespace gpc
