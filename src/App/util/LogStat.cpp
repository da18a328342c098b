/*
 * Packs an error message with the program version, system name and RunEnv::address into a
 * statistics event for StatUtil. A Helper statement triggers this from its destructor. A flag
 * drops reports raised while one is being sent.
 */
#include "util/LogStat.h"

#include "QsLog.h"
#include "config/RunEnv.h"
#include "util/StatUtil.h"
#include "util/UpgradeHelper.h"

#include <QSysInfo>

namespace {

// Per thread, so sending on one thread does not suppress reports from another.
thread_local bool t_sending = false;

// Clears the flag on every way out, exceptions included; left set, it would silence the thread's
// later reports.
struct SendingScope
{
    SendingScope() { t_sending = true; }
    ~SendingScope() { t_sending = false; }
};

} // namespace

LogStat* LogStat::instance()
{
    static LogStat* const stat = new LogStat;
    return stat;
}

bool LogStat::isSending()
{
    return t_sending;
}

QString LogStat::levelName(int level)
{
    switch (level) {
    case 1:
        return QStringLiteral("debug");
    case 2:
        return QStringLiteral("info");
    case 3:
        return QStringLiteral("warn");
    case 4:
        return QStringLiteral("error");
    case 5:
        return QStringLiteral("fatal");
    default:
        return QStringLiteral("unkown");
    }
}

void LogStat::sendErrorEvent(const QString& message, int level)
{
    // The event goes out through the web view, whose failure reports here again.
    if (t_sending)
        return;
    // Must follow the check: the destructor clears the flag rather than restoring it, so scopes
    // cannot nest.
    SendingScope scope;

    StatUtil::ErrorEvent event;
    event.version = UpgradeHelper::instance()->version();
    event.os = QSysInfo::prettyProductName();
    event.errorCode = QStringLiteral("-1");
    event.errorMessage = message;
    event.errorType = levelName(level);
    event.location = RunEnv::address;

    QLOG_DEBUG() << "send eror event to statistic:" << message;
    StatUtil::sendEvent(event, nullptr, nullptr);
}

LogStat::Helper::~Helper() noexcept
{
    try {
        LogStat::instance()->sendErrorEvent(buffer, level);
    } catch (...) {
        // A destructor that throws ends the program; the event is lost instead.
    }
}
