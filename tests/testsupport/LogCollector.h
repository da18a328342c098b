#pragma once

// For tests that link the logger (Quillet_Comm): every log line of the process,
// collected so that a test can look for the lines its case wrote. Header-only,
// so the testsupport library itself stays free of the logger.

#include "QsLog.h"
#include "QsLogDest.h"

#include <mutex>
#include <QString>
#include <QStringList>

namespace TestSupport {

namespace LogCollectorDetail {

// Never destroyed: static destructors of the program log after the
// collector's own statics would be gone.
inline std::mutex& mutex()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

inline QStringList& lines()
{
    static QStringList* l = new QStringList;
    return *l;
}

inline void collect(const QString& message, QsLogging::Level)
{
    std::lock_guard<std::mutex> lock(mutex());
    lines() << message;
}

} // namespace LogCollectorDetail

// The lines collected so far; the collection starts again empty.
inline QStringList takeLog()
{
    std::lock_guard<std::mutex> lock(LogCollectorDetail::mutex());
    const QStringList taken = LogCollectorDetail::lines();
    LogCollectorDetail::lines().clear();
    return taken;
}

// Adds the collector to the logger once per process, sets the level and drops
// what was collected before.
inline void installLogCollector(QsLogging::Level level = QsLogging::TraceLevel)
{
    static bool installed = false;
    if (!installed) {
        QsLogging::Logger::instance().addDestination(
            QsLogging::DestinationFactory::MakeFunctorDestination(&LogCollectorDetail::collect));
        installed = true;
    }
    QsLogging::Logger::instance().setLoggingLevel(level);
    takeLog();
}

// Lines that contain the text.
inline int countLines(const QStringList& lines, const QString& text)
{
    int n = 0;
    for (const QString& line : lines)
        n += line.contains(text) ? 1 : 0;
    return n;
}

// Adds what was logged since to log and counts its lines with the text: for
// waits on lines that other threads or timers write,
// QTRY_COMPARE(linesSoFar(log, "..."), 1).
inline int linesSoFar(QStringList& log, const QString& text)
{
    log += takeLog();
    return countLines(log, text);
}

} // namespace TestSupport
