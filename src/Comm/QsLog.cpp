#include "QsLog.h"
#include "QsLogWriter.h"

#include <QDateTime>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <limits>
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

// Writes "yyyy-MM-ddThh:mm:ss.zzz" (local time) at out; returns its length,
// 23. The date and time of day come from the time zone rules, which Qt reads
// under its environment lock and glibc checks against /etc/localtime on every
// call: they are built once a second per thread, the milliseconds put after.
int writeTimestamp(QChar* out)
{
    // Plain storage, never destroyed: statements in static destructors run
    // after the thread's objects are gone.
    thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
    thread_local ushort cachedText[24];
    thread_local int cachedLength = 0;
    const qint64 msecs = QDateTime::currentMSecsSinceEpoch();
    qint64 second = msecs / 1000;
    int millis = int(msecs % 1000);
    if (millis < 0) { // before 1970
        --second;
        millis += 1000;
    }
    if (second != cachedSecond) {
        const QString text =
            QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss."));
        cachedLength = qMin(text.size(), int(sizeof cachedText / sizeof cachedText[0]));
        std::copy(text.utf16(), text.utf16() + cachedLength, cachedText);
        cachedSecond = second;
    }
    const int n = cachedLength;
    std::copy(cachedText, cachedText + n, out);
    out[n] = QLatin1Char(char('0' + millis / 100));
    out[n + 1] = QLatin1Char(char('0' + millis / 10 % 10));
    out[n + 2] = QLatin1Char(char('0' + millis % 10));
    return n + 3;
}

// Room the statement buffer is given at once: the line's prefix and the
// items of most statements fit, so neither makes it grow.
const int StatementReserve = 192;

void appendDecimal(QString& text, int value)
{
    char digits[12];
    char* end = digits + sizeof digits;
    char* p = end;
    unsigned int rest = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        *--p = char('0' + rest % 10);
        rest /= 10;
    } while (rest);
    if (value < 0)
        *--p = '-';
    text.append(QLatin1String(p, int(end - p)));
}

// A source path as the debug stream would write a character string (UTF-8),
// without its temporary copy for the common all-ASCII path.
void appendPath(QString& text, const char* path)
{
    const char* end = path;
    bool ascii = true;
    for (; *end; ++end)
        ascii = ascii && static_cast<unsigned char>(*end) < 0x80;
    if (ascii)
        text.append(QLatin1String(path, int(end - path)));
    else
        text.append(QString::fromUtf8(path, int(end - path)));
}

std::atomic<Logger*> sInstance{nullptr};
std::mutex sInstanceMutex;

} // namespace

class LoggerImpl
{
public:
    LoggerImpl() : writer(destList) { destList.reserve(2); }

    Level level = InfoLevel;
    QVector<DestinationPtr> destList;
    LineWriter writer;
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
    // Encoded once for every destination, before any waiting.
    const QByteArray utf8Line = Destination::encodeLine(message);
    d->writer.write(LogLine{&message, &utf8Line, level});
}

struct Logger::Statement
{
    // The stream appends to the string it was given, so the room stays.
    Statement() { buffer.reserve(StatementReserve); }

    QString buffer;
    QDebug stream{&buffer};
    bool lent = false;
};

namespace {

// The thread's statement; gone (and not remade) once the thread's objects
// are destroyed, for statements in later destructors.
thread_local Logger::Statement* t_statement = nullptr;
thread_local bool t_statementGone = false;

struct StatementOwner
{
    ~StatementOwner()
    {
        delete t_statement;
        t_statement = nullptr;
        t_statementGone = true;
    }
};
thread_local StatementOwner t_statementOwner;

Logger::Statement* borrowStatement()
{
    Logger::Statement* statement = t_statement;
    if (!statement && !t_statementGone) {
        (void)&t_statementOwner; // made with the first statement of the thread
        statement = t_statement = new Logger::Statement;
    }
    if (!statement || statement->lent)
        return new Logger::Statement; // nested in an item, or at thread exit
    statement->lent = true;
    statement->buffer.resize(0); // keeps the reserved room
    statement->stream.resetFormat();
    return statement;
}

void returnStatement(Logger::Statement* statement)
{
    if (statement == t_statement)
        statement->lent = false;
    else
        delete statement;
}

} // namespace

Logger::Helper::Helper(Level logLevel)
    : level(logLevel), statement(borrowStatement()), buffer(statement->buffer), qtDebug(&statement->stream)
{}

Logger::Helper::Helper(Level logLevel, const char* file, int line) : Helper(logLevel)
{
    // What streaming the path, '@' and the line would write, without the
    // stream's conversions.
    appendPath(buffer, file);
    buffer.append(QLatin1String(" @ "));
    appendDecimal(buffer, line);
    buffer.append(QLatin1Char(' '));
}

Logger::Helper::~Helper() noexcept
{
    // A log statement never fails towards its caller, whatever is thrown.
    try {
        writeToLog();
    } catch (...) {
    }
    returnStatement(statement);
}

void Logger::Helper::writeToLog()
{
    Logger& logger = Logger::instance();
    // The prefix goes in front of the items in the buffer's own room.
    QChar prefix[40];
    int n = 0;
    prefix[n++] = QLatin1Char('[');
    if (logger.d->includeLogLevel) {
        for (const char* c = levelToText(level); *c; ++c)
            prefix[n++] = QLatin1Char(*c);
        prefix[n++] = QLatin1Char(' ');
    }
    if (logger.d->includeTimeStamp) {
        n += writeTimestamp(prefix + n);
        prefix[n++] = QLatin1Char(' ');
    }
    prefix[n++] = QLatin1Char(']');
    prefix[n++] = QLatin1Char(' ');
    buffer.insert(0, prefix, n);
    logger.enqueueWrite(buffer, level);
}

} // namespace QsLogging
