#include "app/window_factories.h"

#include "app/main_window.h"
#include "pricecalc/price_calc_window.h"

namespace gpc {

void registerWindowFactories(TfmMain& main)
{
    // The calculator handles its own maximise command (it keeps its fixed size).
    main.setWindowFactory(TfmMain::WindowKind::PriceCalculator, [](TfmMain* m) {
        auto* window = new TfmPriceCalc;
        m->showChild(window, false);
        return window;
    });
    // The price-change windows register here as they are built.
}

} // namespace gpc
