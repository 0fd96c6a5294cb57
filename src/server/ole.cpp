/*
 * Creates automation objects from text names, using two factory tables guarded by one mutex.
 * CreateOleObject treats the application ProgID apart: it reads the configured backend text and
 * passes it to CreateBizAppOn, which picks a factory by scheme. Other ProgIDs are looked up
 * directly. Factories must be registered before the first creation that needs them.
 */
#include "server/ole.h"

#include "server/dispatch.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>

namespace gpc {

namespace {

const QString kBizAppProgId = QStringLiteral("Corlex.BizApp");
const QString kConfigKey = QStringLiteral("CORLEX_BIZAPP");

struct Registry {
    QMutex mutex;
    QHash<QString, BackendFactory> backends;              // by lower-case scheme
    QHash<QString, std::function<DispatchPtr()>> progIds; // by lower-case ProgID
};

// The static is built on the first call, so code that registers a factory during static
// initialisation still finds the tables ready.
Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

QString bizAppConfigFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("corlex-price-change/corlex.conf"));
}

QString configuredBizAppBackend()
{
    const QString fromEnv = qEnvironmentVariable("CORLEX_BIZAPP");
    // A variable that is set but blank counts as not set, so the file is consulted next.
    if (!fromEnv.trimmed().isEmpty())
        return fromEnv.trimmed();
    const QString file = bizAppConfigFile();
    if (!QFile::exists(file))
        return QString();
    QSettings settings(file, QSettings::IniFormat);
    // A missing key reads as empty text, which callers take as not configured.
    return settings.value(kConfigKey).toString().trimmed();
}

void registerAutomationBackend(const QString& scheme, BackendFactory factory)
{
    QMutexLocker lock(&registry().mutex);
    registry().backends.insert(scheme.toLower(), std::move(factory));
}

void unregisterAutomationBackend(const QString& scheme)
{
    QMutexLocker lock(&registry().mutex);
    registry().backends.remove(scheme.toLower());
}

void registerProgId(const QString& progId, std::function<DispatchPtr()> factory)
{
    QMutexLocker lock(&registry().mutex);
    registry().progIds.insert(progId.toLower(), std::move(factory));
}

Variant CreateOleObject(const QString& progId)
{
    // Tested before the table, so a factory registered under this ProgID with registerProgId is
    // not used here.
    if (progId.compare(kBizAppProgId, Qt::CaseInsensitive) == 0) {
        const QString configured = configuredBizAppBackend();
        if (configured.isEmpty())
            throw AutomationError(
                QStringLiteral("Invalid class string: \"%1\" is not configured. Set the environment variable %2, "
                               "or put the line %2=... in %3; for example %2=sqlite:/path/to/company.db")
                    .arg(progId, kConfigKey, bizAppConfigFile()));
        return CreateBizAppOn(configured);
    }
    std::function<DispatchPtr()> direct;
    {
        // The factory is copied under the lock and run after it is released. QMutex is not
        // recursive by default, so a factory that itself registered or created something by name
        // would otherwise deadlock. The copy also stays usable if the entry is replaced meanwhile.
        QMutexLocker lock(&registry().mutex);
        direct = registry().progIds.value(progId.toLower());
    }
    if (!direct)
        throw AutomationError(QStringLiteral("Invalid class string: \"%1\" is not registered").arg(progId));
    DispatchPtr object = direct();
    if (!object)
        throw AutomationError(QStringLiteral("Server execution failed: \"%1\" could not be created").arg(progId));
    return Variant(std::move(object));
}

Variant CreateBizAppOn(const QString& backendText)
{
    // The first colon splits the text, so later ones stay in the argument: "sqlite:C:/data/x.db"
    // gives scheme "sqlite" and argument "C:/data/x.db". Without a colon, or with one at the very
    // start, the whole text is the scheme and the argument is empty.
    const int colon = backendText.indexOf(QLatin1Char(':'));
    const QString scheme = colon > 0 ? backendText.left(colon) : backendText;
    const QString argument = colon > 0 ? backendText.mid(colon + 1) : QString();
    BackendFactory backend;
    {
        QMutexLocker lock(&registry().mutex);
        // value() yields an empty function for an unknown scheme and inserts nothing; the test
        // below turns that into an error.
        backend = registry().backends.value(scheme.toLower());
    }
    if (!backend)
        throw AutomationError(
            QStringLiteral("Invalid class string: no backend \"%1\" for \"%2\"").arg(scheme, kBizAppProgId));
    DispatchPtr object = backend(argument);
    if (!object)
        throw AutomationError(
            QStringLiteral("Server execution failed: \"%1\" could not be created").arg(kBizAppProgId));
    return Variant(std::move(object));
}

} // namespace gpc
