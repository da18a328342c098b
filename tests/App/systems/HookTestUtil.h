#pragma once

// The log collector of the hook and OS-service tests: the shared one, at trace
// level.

#include "LogCollector.h"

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

} // namespace HookTest
