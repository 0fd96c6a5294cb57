#pragma once

#include "server/dispatch.h"

#include <QString>

namespace gpc::refserver {

// Registers the in-process SQLite server as the automation backend "sqlite", so that
// CreateOleObject("Corlex.BizApp") with CORLEX_BIZAPP=sqlite:/path/company.db gives a
// BizApp on that file. Each CreateOleObject call gets its own object and connections.
// Registering again is harmless.
void registerInProcessBackend();

// The application object on a company database file, without the registry. Raises
// AutomationError when the file is missing or is no company database.
DispatchPtr createBizApp(const QString& path);

} // namespace gpc::refserver
