#include "QsLog.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QVector>

#include <atomic>
#include <mutex>

namespace QsLogging {

namespace {

const char* const LevelTexts[] = {"TRACE", "DEBUG", "INFO ", "WARN ", "ERROR", "FATAL", ""};

const char* levelToText(Level level)
{
    if (level < TraceLevel || level > OffLevel)
        return LevelTexts[InfoLevel];
    return LevelTexts[level];
}

const QString TimestampFormat = QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz");

std::atomic<Logger*> sInstance{nullptr};
std::mutex sInstanceMutex;

} // namespace

class LoggerImpl
{
public:
    LoggerImpl() { destList.reserve(2); }

    QMutex logMutex;
    Level level = InfoLevel;
    QVector<DestinationPtr> destList;
    bool includeTimeStamp = true;
    bool includeLogLevel = true;
};

Logger& Logger::instance()
{
    Logger* logger = sInstance.load(std::memory_order_acquire);
    if (logger)
        return *logger;
    std::lock_guard<std::mutex> lock(sInstanceMutex);
    logger = sInstance.load(std::memory_order_relaxed);
    if (!logger) {
        logger = new Logger();
        sInstance.store(logger, std::memory_order_release);
    }
    return *logger;
}

void Logger::destroyInstance()
{
    std::lock_guard<std::mutex> lock(sInstanceMutex);
    delete sInstance.exchange(nullptr);
}

Level Logger::levelFromLogMessage(const QString& logMessage, bool* ok)
{
    if (ok)
        *ok = true;
    for (int i = TraceLevel; i <= FatalLevel; ++i) {
        if (logMessage.startsWith(QLatin1String(LevelTexts[i])))
            return static_cast<Level>(i);
    }
    if (ok)
        *ok = false;
    return OffLevel;
}

void Logger::writeLog(const QString& message, Level level)
{
    Logger& logger = instance();
    if (logger.loggingLevel() > level)
        return;
    Helper(level).stream() << message;
}

Logger::Logger() : d(new LoggerImpl) {}

Logger::~Logger() noexcept
{
    delete d;
    d = nullptr;
}

void Logger::addDestination(DestinationPtr destination)
{
    // A null entry would crash the first line written, far from the mistake.
    if (!destination)
        return;
    d->destList.push_back(destination);
}

void Logger::setLoggingLevel(Level newLevel)
{
    d->level = newLevel;
}

Level Logger::loggingLevel() const
{
    return d->level;
}

void Logger::setIncludeLogLevel(bool include)
{
    d->includeLogLevel = include;
}

bool Logger::includeLogLevel() const
{
    return d->includeLogLevel;
}

void Logger::setIncludeTimestamp(bool include)
{
    d->includeTimeStamp = include;
}

bool Logger::includeTimestamp() const
{
    return d->includeTimeStamp;
}

void Logger::enqueueWrite(const QString& message, Level level)
{
    write(message, level);
}

void Logger::write(const QString& message, Level level)
{
    QMutexLocker lock(&d->logMutex);
    for (const DestinationPtr& dest : qAsConst(d->destList))
        dest->write(message, level);
}

Logger::Helper::Helper(Level logLevel) : level(logLevel), qtDebug(&buffer) {}

Logger::Helper::~Helper() noexcept
{
    // A log statement never fails towards its caller, whatever is thrown.
    try {
        writeToLog();
    } catch (...) {
    }
}

void Logger::Helper::writeToLog()
{
    Logger& logger = Logger::instance();
    QString line;
    line.reserve(buffer.size() + 34);
    line += QLatin1Char('[');
    if (logger.d->includeLogLevel) {
        line += QLatin1String(levelToText(level));
        line += QLatin1Char(' ');
    }
    if (logger.d->includeTimeStamp) {
        line += QDateTime::currentDateTime().toString(TimestampFormat);
        line += QLatin1Char(' ');
    }
    line += QLatin1String("] ");
    line += buffer;
    logger.enqueueWrite(line, level);
}

} // namespace QsLogging
