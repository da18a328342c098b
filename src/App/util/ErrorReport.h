#pragma once

// The error-site convention in one statement each.
//
//   REPORT_ERROR() << "can't open" << path;
//       one error log line (when the logger's level lets it through) plus a crash
//       report of level 2 and a statistics error event of level 4, all three made
//       of the same items;
//
//   try { ... } CATCH_REPORT_EXCEPTION
//       a catch-all that writes the fatal line "Exception Happen!!" and sends the
//       same text as an exception event (level 3, with a stack trace); no
//       statistics event.
//
// The items are evaluated once per report, so keep them free of side effects.

#include "QsLog.h"
#include "util/LogSentry.h"
#include "util/LogStat.h"

#include <QDebug>

#include <optional>

namespace ErrorReport {

// Streams every item into the log statement and both report helpers; the three
// are sent when the temporary dies at the end of the full expression.
class Site
{
public:
    Site(const char* file, int line);
    ~Site() noexcept;

    template <typename T> Site& operator<<(const T& item)
    {
        if (m_log)
            m_log->stream() << item;
        m_sentry.stream() << item;
        m_stat.stream() << item;
        return *this;
    }

    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

private:
    // Destroyed in reverse order: the log line first, then the crash report,
    // then the statistics event.
    LogStat::Helper m_stat;
    LogSentry::Helper m_sentry;
    std::optional<QsLogging::Logger::Helper> m_log;
};

// The catch-all report: the fatal line and the level-3 crash event.
void reportException(const char* file, int line) noexcept;

} // namespace ErrorReport

#define REPORT_ERROR() ErrorReport::Site(__FILE__, __LINE__)

#define CATCH_REPORT_EXCEPTION                                                                               \
    catch (...)                                                                                              \
    {                                                                                                        \
        ErrorReport::reportException(__FILE__, __LINE__);                                                    \
    }
