/*
 * Connects the backend name "sqlite" to BizApp: the registered factory passes its argument, the
 * company's path, on to createBizApp, which refuses a blank path before opening anything.
 */
#include "refserver/backend.h"

#include "refserver/bizapp.h"
#include "server/ole.h"

namespace gpc::refserver {

DispatchPtr createBizApp(const QString& path)
{
    if (path.trimmed().isEmpty())
        throw AutomationError(QStringLiteral("The sqlite backend needs the path of a company database (sqlite:/path)"));
    return std::make_shared<BizApp>(path);
}

void registerInProcessBackend()
{
    registerAutomationBackend(QStringLiteral("sqlite"), [](const QString& argument) { return createBizApp(argument); });
}

} // namespace gpc::refserver
