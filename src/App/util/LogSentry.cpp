/*
 * Builds a crash-service event from a message and the current device and hands it to CrashClient.
 * Text collected by a Helper statement reaches sendEvent() from the helper's destructor, by way of
 * writeToLog().
 */
#include "util/LogSentry.h"

#include "QsLog.h"
#include "device/DeviceContext.h"
#include "util/crash/CrashClient.h"

#include <QJsonObject>

LogSentry* LogSentry::instance()
{
    static LogSentry* const sentry = new LogSentry;
    return sentry;
}

void LogSentry::sendEvent(const QString& message, int level)
{
    QJsonObject user;
    // One snapshot supplies the valid flag, serial number and model, so all three come from the
    // same read.
    const DeviceSnapshot device = currentDevice.snapshot();
    if (device.valid)
        // One pass: a "%2" inside a serial number must stay as it is.
        user.insert(QStringLiteral("uuid"),
                    QStringLiteral("%1(%2)").arg(device.serialNumber, QString::number(device.model)));
    else
        user.insert(QStringLiteral("uuid"), QStringLiteral("no device"));

    QJsonObject event;
    // Only Fatal takes the exception form; any other value, not just Error, becomes a message
    // event that carries the level as given.
    if (level == Fatal) {
        event = CrashClient::newEvent();
        QJsonObject exception = CrashClient::newException(QStringLiteral("Exception"), message);
        CrashClient::setStacktrace(exception);
        CrashClient::addException(event, exception);
    } else {
        event = CrashClient::newMessageEvent(level, QStringLiteral("main"), message);
    }
    CrashClient::setUser(user);
    CrashClient::capture(event);
}

LogSentry::Helper::~Helper() noexcept
{
    try {
        writeToLog();
    } catch (...) {
        // A destructor that throws ends the program; the report is lost instead.
    }
}

void LogSentry::Helper::writeToLog()
{
    QLOG_DEBUG() << "LogSentry::Helper::writeToLog";
    LogSentry::instance()->sendEvent(buffer, level);
}
