#pragma once

#include <functional>

namespace gpc {

struct KeyboardLocks {
    bool known = false; // false where the window system cannot tell
    bool capsLock = false;
    bool numLock = false;
};

// The toggle state of the caps-lock and num-lock keys (X11 through its keyboard
// extension, loaded when present).
KeyboardLocks readKeyboardLocks();

// Replaces the reader (tests); an empty function restores the window system's.
void setKeyboardLockReader(std::function<KeyboardLocks()> reader);

} // namespace gpc
