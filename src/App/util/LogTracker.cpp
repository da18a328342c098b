/*
 * Writes log lines from constructors and destructors, so the end of a scope is logged on early
 * returns and exceptions too. The destructors swallow exceptions, since one that escaped would end
 * the program.
 */
#include "util/LogTracker.h"

#include "QsLog.h"

namespace {

void write(const QString& text, int level)
{
    QsLogging::Logger::writeLog(text, static_cast<QsLogging::Level>(level));
}

} // namespace

LogTracker::LogTracker(const QString& name, int level) : level(level), name(name)
{
    write(QStringLiteral("[LogTracker]Begin ") + name, level);
}

LogTracker::~LogTracker() noexcept
{
    try {
        write(QStringLiteral("[LogTracker]End ") + name, level);
    } catch (...) {
    }
}

LogResultTracker::LogResultTracker(const QString& name, int level) : level(level), name(name) {}

void LogResultTracker::succeed()
{
    // Written before the flag is set: if this throws, the destructor still reports a failure.
    write(name + QStringLiteral(" Succeeded"), level);
    succeeded = true;
}

LogResultTracker::~LogResultTracker() noexcept
{
    try {
        if (!succeeded)
            write(name + QStringLiteral(" Failed"), level);
    } catch (...) {
    }
}
