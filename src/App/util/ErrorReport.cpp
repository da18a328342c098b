/*
 * Begins each error report with its file and line, which go to the log alone.
 */
#include "util/ErrorReport.h"

namespace ErrorReport {

Site::Site(const char* file, int line) : m_stat(4), m_sentry(2)
{
    if (QsLogging::Logger::instance().loggingLevel() <= QsLogging::ErrorLevel) {
        m_log.emplace(QsLogging::ErrorLevel);
        m_log->stream() << file << '@' << line;
    }
}

Site::~Site() noexcept = default;

void reportException(const char* file, int line) noexcept
{
    // A throw while reporting ends here; leaving a noexcept function, it would terminate the
    // program.
    try {
        if (QsLogging::Logger::instance().loggingLevel() <= QsLogging::FatalLevel)
            QsLogging::Logger::Helper(QsLogging::FatalLevel).stream()
                << file << '@' << line << "Exception Happen!!";
        LogSentry::Helper(3).stream() << "Exception Happen!!";
    } catch (...) {
    }
}

} // namespace ErrorReport
