/*
 * Writes each line as UTF-8 to standard output and flushes at once, so it appears even when stdout
 * is buffered.
 */
#include "QsLogDestConsole.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace QsLogging {

void DebugOutputDestination::write(const QString& message, Level)
{
    QByteArray bytes = message.toUtf8();
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

bool DebugOutputDestination::isValid()
{
    return true;
}

} // namespace QsLogging
