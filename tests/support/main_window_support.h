#pragma once

#include "app/main_window.h"
#include "support/env_guard.h"

#include <QStringList>
#include <QTemporaryDir>

namespace gpc::test {

// No accounting product configured and a configuration folder of its own, for as long as
// it lives: a main window made meanwhile has no company to log in to (and says so) and
// reads none of the user's settings.
struct NoCompanyConfigured {
    EnvGuard bizApp{"CORLEX_BIZAPP", QByteArray()};
    QTemporaryDir config;
    EnvGuard home{"XDG_CONFIG_HOME", config.path().toUtf8()};
};

// The captions of the main window's window list, in its order.
inline QStringList windowListCaptions(const TfmMain& main)
{
    QStringList out;
    for (const auto& e : main.windowListEntries())
        out.append(e.caption);
    return out;
}

} // namespace gpc::test
