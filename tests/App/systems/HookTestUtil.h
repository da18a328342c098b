#pragma once

// A log collector for the hook and OS-service tests.

#include "QsLog.h"
#include "QsLogDest.h"

#include <QMutex>
#include <QStringList>

namespace HookTest {

inline QMutex& logMutex()
{
    static QMutex m;
    return m;
}

inline QStringList& lines()
{
    static QStringList l;
    return l;
}

inline void collect(const QString& message, QsLogging::Level)
{
    QMutexLocker lock(&logMutex());
    lines() << message;
}

inline void installLog()
{
    static bool installed = false;
    if (!installed) {
        QsLogging::Logger::instance().addDestination(
            QsLogging::DestinationFactory::MakeFunctorDestination(&collect));
        installed = true;
    }
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
    QMutexLocker lock(&logMutex());
    lines().clear();
}

inline QStringList takeLog()
{
    QMutexLocker lock(&logMutex());
    QStringList l = lines();
    lines().clear();
    return l;
}

inline bool logHas(const QStringList& log, const QString& text)
{
    for (const QString& l : log) {
        if (l.contains(text))
            return true;
    }
    return false;
}

} // namespace HookTest
