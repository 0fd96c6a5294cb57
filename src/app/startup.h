#pragma once

namespace gpc {

// Starts the program in its order: application and title, main window (whose creation
// runs the session login), lookup module, hidden progress window, then the message loop
// until the main window closes.
int runDesktopProgram(int argc, char** argv);

} // namespace gpc
