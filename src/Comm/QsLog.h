#pragma once

#include "QsLogDest.h"
#include "QsLogLevel.h"
#include "comm_global.h"

#include <QDebug>
#include <QString>

namespace QsLogging {

class LoggerImpl;

// The one log of every program file. Lines are built in the calling thread,
// without a lock, and handed to every destination in the order the
// destinations were added; concurrent lines go out in batches (see
// LineWriter), and a statement returns once its line is written.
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

    // A statement's text buffer and the debug stream that writes into it.
    // Each thread keeps one and lends it to its statements, so a statement
    // allocates neither; a statement made while it is lent gets its own.
    struct Statement;

    // One log statement; the line is written when the temporary dies.
    class QUILLET_COMM_EXPORT Helper
    {
    public:
        explicit Helper(Level logLevel);
        // A statement's helper: the buffer starts with the source path, " @ ",
        // the line number and a blank, as if they had been streamed.
        Helper(Level logLevel, const char* file, int line);
        ~Helper() noexcept;
        Helper(const Helper&) = delete;
        Helper& operator=(const Helper&) = delete;
        QDebug& stream() { return *qtDebug; }

    private:
        void writeToLog();

        Level level;
        Statement* statement;
        QString& buffer;
        QDebug* qtDebug;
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

// Statements start with the source path (relative to the source root), '@' and
// the line, then stream their own items. Nothing is built when the level is
// gated out.
#define QLOG_AT(lvl)                                                                                         \
    if (QsLogging::Logger::instance().loggingLevel() > (lvl)) {                                              \
    } else                                                                                                   \
        QsLogging::Logger::Helper(lvl, __FILE__, __LINE__).stream()

#define QLOG_TRACE() QLOG_AT(QsLogging::TraceLevel)
#define QLOG_DEBUG() QLOG_AT(QsLogging::DebugLevel)
#define QLOG_INFO() QLOG_AT(QsLogging::InfoLevel)
#define QLOG_WARN() QLOG_AT(QsLogging::WarnLevel)
#define QLOG_ERROR() QLOG_AT(QsLogging::ErrorLevel)
#define QLOG_FATAL() QLOG_AT(QsLogging::FatalLevel)
