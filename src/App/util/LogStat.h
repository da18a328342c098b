#pragma once

#include "util/ReportStatement.h"

#include <QObject>
#include <QString>

// Turns an error message into a statistics error event ("velto_event_error")
// handed to the main web view. Stateless; one per process, never destroyed.
class LogStat : public QObject
{
    Q_OBJECT

public:
    static LogStat* instance();

    // level is a log level (trace 0 .. fatal 5); error sites use 4.
    // A report made while this thread is already sending one (a failing script
    // call reports again through here) is dropped, so one failure gives one event.
    void sendErrorEvent(const QString& message, int level);

    // "debug", "info", "warn", "error", "fatal" for 1..5, "unkown" otherwise.
    static QString levelName(int level);

    // True while this thread is inside sendErrorEvent.
    static bool isSending();

    // One report statement: LogStat::Helper(4).stream() << "text" << value;
    // Sent when the helper is destroyed; nothing thrown leaves the destructor.
    class Helper : public ReportStatement
    {
    public:
        explicit Helper(int level) : ReportStatement(level) {}
        ~Helper() noexcept;
    };

private:
    LogStat() = default;
};
