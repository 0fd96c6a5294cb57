#pragma once

#include "server/variant.h"

#include <QString>
#include <functional>

namespace gpc {

// Creates the automation object registered under progId. "Corlex.BizApp" resolves
// from configuration: the environment variable CORLEX_BIZAPP or, when it is not set,
// the key CORLEX_BIZAPP in the file corlex.conf under the user's configuration folder
// (for example ~/.config/corlex-price-change/corlex.conf). Its value names a backend:
// "scheme:argument", e.g. "sqlite:/path/to/company.db". Every call creates a new,
// independent object. Raises AutomationError when the ProgID is not registered, the
// backend is not configured or unknown, or the backend cannot start.
Variant CreateOleObject(const QString& progId);

// The application object ("Corlex.BizApp") of a backend named as the configuration
// names one ("sqlite:/path/to/company.db"), whatever is configured: for a company that
// a record names, such as the one a journaled run was posted to.
Variant CreateBizAppOn(const QString& backend);

// A backend creates the application object for its argument (the text after "scheme:").
using BackendFactory = std::function<DispatchPtr(const QString& argument)>;

// Backends are registered by the programs that link them (the in-process SQLite server,
// later a socket client); registering a scheme again replaces it.
void registerAutomationBackend(const QString& scheme, BackendFactory factory);
void unregisterAutomationBackend(const QString& scheme);

// Other ProgIDs: an object made directly by a factory.
void registerProgId(const QString& progId, std::function<DispatchPtr()> factory);

// The configured backend text for "Corlex.BizApp" (empty when none), for messages.
QString configuredBizAppBackend();
QString bizAppConfigFile();

} // namespace gpc
