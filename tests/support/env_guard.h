#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace gpc::test {

// Sets (or, with a null value, unsets) an environment variable for as long as it lives.
class EnvGuard {
public:
    EnvGuard(const char* name, const QByteArray& value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name.constData(), m_old);
        else
            qunsetenv(m_name.constData());
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    QByteArray m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace gpc::test
