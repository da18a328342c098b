#pragma once

#include "util/ReportStatement.h"

#include <QObject>
#include <QString>

// Turns an error message into an event of the crash-report service. Stateless;
// one per process, created on first use and never destroyed.
class LogSentry : public QObject
{
    Q_OBJECT

public:
    // Crash-service levels: 2 error (message event), 3 fatal (exception event
    // with the calling thread's stack trace).
    enum Level { Error = 2, Fatal = 3 };

    static LogSentry* instance();

    // The user "uuid" is "<serial>(<model>)" of the current device, or "no device".
    void sendEvent(const QString& message, int level);

    // One report statement: LogSentry::Helper(2).stream() << "text" << value;
    // The event is sent, synchronously, when the helper is destroyed. Nothing
    // thrown while sending leaves the destructor.
    class Helper : public ReportStatement
    {
    public:
        explicit Helper(int level) : ReportStatement(level) {}
        ~Helper() noexcept;

    private:
        void writeToLog();
    };

private:
    LogSentry() = default;
};
