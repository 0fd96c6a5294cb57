#include "app/keyboard_locks.h"

#include <QGuiApplication>

#include <dlfcn.h>

namespace gpc {

namespace {

std::function<KeyboardLocks()>& readerStorage()
{
    static std::function<KeyboardLocks()> reader;
    return reader;
}

// XkbGetIndicatorState through a library loaded at run time, so that the program needs
// no X11 headers to build and runs where there is no X server.
KeyboardLocks readX11()
{
    KeyboardLocks locks;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return locks;
    using GetIndicatorState = int (*)(void*, unsigned int, unsigned int*);
    static GetIndicatorState getState = [] {
        void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        return lib ? reinterpret_cast<GetIndicatorState>(dlsym(lib, "XkbGetIndicatorState")) : nullptr;
    }();
    if (!getState)
        return locks;
    constexpr unsigned int kUseCoreKeyboard = 0x0100;
    unsigned int state = 0;
    if (getState(x11->display(), kUseCoreKeyboard, &state) != 0)
        return locks;
    locks.known = true;
    locks.capsLock = (state & 0x01) != 0;
    locks.numLock = (state & 0x02) != 0;
    return locks;
}

} // namespace

KeyboardLocks readKeyboardLocks()
{
    const auto& reader = readerStorage();
    return reader ? reader() : readX11();
}

void setKeyboardLockReader(std::function<KeyboardLocks()> reader)
{
    readerStorage() = std::move(reader);
}

} // namespace gpc
