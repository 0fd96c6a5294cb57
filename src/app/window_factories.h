#pragma once

namespace gpc {

class TfmMain;

// Tells the main window how to open each kind of child window that this build has.
void registerWindowFactories(TfmMain& main);

} // namespace gpc
