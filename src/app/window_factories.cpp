#include "app/window_factories.h"

#include "app/main_window.h"

namespace gpc {

void registerWindowFactories(TfmMain&)
{
    // The calculator and the price-change windows register here as they are built.
}

} // namespace gpc
