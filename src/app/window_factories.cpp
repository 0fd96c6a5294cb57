#include "app/window_factories.h"

#include "app/main_window.h"
#include "pricecalc/window/price_calc_window.h"
#include "pricechange/company/window/company_window.h"
#include "pricechange/history/posting_history_window.h"
#include "pricechange/item/window/item_window.h"

namespace gpc {

void registerWindowFactories(TfmMain& main)
{
    // The calculator handles its own maximise command (it keeps its fixed size).
    main.setWindowFactory(TfmMain::WindowKind::PriceCalculator, [](TfmMain* m) {
        auto* window = new TfmPriceCalc;
        m->showChild(window, false);
        return window;
    });
    // A new by-item window each time, filling the area. Its creation raises when the server or the options
    // file fails; the window is then gone and never reaches the MDI area.
    main.setWindowFactory(TfmMain::WindowKind::StockItem, [](TfmMain* m) {
        auto* window = new TfmSTItem;
        m->showChild(window, true, TfmMain::Placement::FillArea);
        return window;
    });
    // A new by-company window each time, with its own server object and workspace,
    // filling the area.
    main.setWindowFactory(TfmMain::WindowKind::StockItemByCompany, [](TfmMain* m) {
        auto* window = new TfmSTItemCo;
        m->showChild(window, true, TfmMain::Placement::FillArea);
        return window;
    });
    // One Posting History window: a second command brings it to the front (its revert
    // must not race another one's on the same journal).
    main.setWindowFactory(TfmMain::WindowKind::PostingHistory, [](TfmMain* m) -> QWidget* {
        const auto& entries = m->windowListEntries();
        for (int i = 0; i < entries.size(); ++i) {
            if (auto* open = qobject_cast<TfmPostingHistory*>(entries[i].window.data())) {
                m->showWindowListEntry(i);
                return open;
            }
        }
        auto* window = new TfmPostingHistory;
        m->showChild(window);
        return window;
    });
}

} // namespace gpc
