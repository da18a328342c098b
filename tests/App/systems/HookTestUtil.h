#pragma once

// The log collector of the hook and OS-service tests (the shared one, at trace
// level), and an environment variable changed for the length of a scope.

#include "LogCollector.h"

#include <QByteArray>

namespace HookTest {

inline void installLog()
{
    TestSupport::installLogCollector(QsLogging::TraceLevel);
}

inline QStringList takeLog()
{
    return TestSupport::takeLog();
}

inline bool logHas(const QStringList& log, const QString& text)
{
    return TestSupport::countLines(log, text) > 0;
}

// Sets (or, without a value, unsets) the variable; its earlier value, or its
// absence, comes back when the object goes.
class EnvScope
{
public:
    explicit EnvScope(const char* name)
        : m_name(name), m_old(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name))
    {
        qunsetenv(name);
    }
    EnvScope(const char* name, const QByteArray& value) : EnvScope(name) { qputenv(name, value); }
    ~EnvScope()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
    bool m_wasSet;
};

} // namespace HookTest
