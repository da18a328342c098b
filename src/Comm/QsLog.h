#pragma once

#include "QsLogDest.h"
#include "QsLogLevel.h"
#include "comm_global.h"

#include <QDebug>
#include <QString>

namespace QsLogging {

class LoggerImpl;

// The one log of every program file. Lines are built in the calling thread and
// handed to every destination under one mutex, in the order the destinations
// were added.
class QUILLET_COMM_EXPORT Logger
{
public:
    static Logger& instance();
    static void destroyInstance();
    static Level levelFromLogMessage(const QString& logMessage, bool* ok = nullptr);
    static void writeLog(const QString& message, Level level);

    ~Logger() noexcept;

    void addDestination(DestinationPtr destination);
    void setLoggingLevel(Level newLevel);
    Level loggingLevel() const;
    void setIncludeLogLevel(bool include);
    bool includeLogLevel() const;
    void setIncludeTimestamp(bool include);
    bool includeTimestamp() const;

    // One log statement; the line is written when the temporary dies.
    class QUILLET_COMM_EXPORT Helper
    {
    public:
        explicit Helper(Level logLevel);
        ~Helper() noexcept;
        QDebug& stream() { return qtDebug; }

    private:
        void writeToLog();

        Level level;
        QString buffer;
        QDebug qtDebug;
    };

private:
    Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void enqueueWrite(const QString& message, Level level);
    void write(const QString& message, Level level);

    LoggerImpl* d;

    friend class LoggerImpl;
};

} // namespace QsLogging

// Statements stream the source path (relative to the source root), '@', the line
// and then their own items. Nothing is built when the level is gated out.
#define QLOG_AT(lvl)                                                                                         \
    if (QsLogging::Logger::instance().loggingLevel() > (lvl)) {                                              \
    } else                                                                                                   \
        QsLogging::Logger::Helper(lvl).stream() << __FILE__ << '@' << __LINE__

#define QLOG_TRACE() QLOG_AT(QsLogging::TraceLevel)
#define QLOG_DEBUG() QLOG_AT(QsLogging::DebugLevel)
#define QLOG_INFO() QLOG_AT(QsLogging::InfoLevel)
#define QLOG_WARN() QLOG_AT(QsLogging::WarnLevel)
#define QLOG_ERROR() QLOG_AT(QsLogging::ErrorLevel)
#define QLOG_FATAL() QLOG_AT(QsLogging::FatalLevel)
