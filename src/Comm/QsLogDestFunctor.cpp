/*
 * Hands log lines to a plain function in the writing thread, or through a queued signal to the
 * receiver's event loop.
 */
#include "QsLogDestFunctor.h"

namespace QsLogging {

FunctorDestination::FunctorDestination(LogFunction f) : QObject(nullptr), mLogFunction(f) {}

FunctorDestination::FunctorDestination(QObject* receiver, const char* member)
    : QObject(nullptr), mLogFunction(nullptr)
{
    connect(this, SIGNAL(logMessageReady(QString, int)), receiver, member, Qt::QueuedConnection);
}

void FunctorDestination::write(const QString& message, Level level)
{
    if (mLogFunction)
        mLogFunction(message, level);
    // Trace lines reach only the function; the signal leaves them out.
    if (level > TraceLevel)
        emit logMessageReady(message, level);
}

bool FunctorDestination::isValid()
{
    return true;
}

} // namespace QsLogging
