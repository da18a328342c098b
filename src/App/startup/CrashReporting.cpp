/*
 * Sets up the crash client from the settings and closes it again, with a callback that reads the
 * current device at the moment of a crash rather than at start-up.
 */
#include "startup/CrashReporting.h"

#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "util/UpgradeHelper.h"
#include "util/crash/CrashClient.h"

#include "QsLog.h"

namespace {

const int kShutdownTimeoutMs = 50;

} // namespace

namespace CrashReporting {

QString releaseName()
{
    return QStringLiteral("Quillet-H5-Mornwick-Destop-") + UpgradeHelper::instance()->version();
}

QJsonObject deviceUser()
{
    const DeviceSnapshot device = currentDevice.snapshot();
    QJsonObject user;
    if (!device.valid) {
        user.insert(QStringLiteral("uuid"), QStringLiteral("no device"));
        return user;
    }
    // Both values go in with one arg() call, so a "%2" inside the serial number is not replaced:
    // serial A1 and model 7 give "A1(7)".
    const QString uuid = QStringLiteral("%1(%2)").arg(device.serialNumber, QString::number(device.model));
    QLOG_DEBUG() << "[SentryReporter] uuid: " + uuid;
    user.insert(QStringLiteral("uuid"), uuid);
    return user;
}

bool init()
{
    CrashClient::Options options;
    options.dsn = Configurations::instance().crashReportDsn;
    options.databasePath = QStringLiteral(".sentry-native");
    options.release = releaseName();
    options.catchCrashes = true;
    // Every crash names the device in use.
    options.onCrash = [](QJsonObject& event) { event.insert(QStringLiteral("user"), deviceUser()); };
    return CrashClient::init(options);
}

// runGuarded and Scope both call this, so it must cope with a client that is not open.
void close()
{
    if (CrashClient::isInitialized())
        CrashClient::close(kShutdownTimeoutMs);
}

} // namespace CrashReporting
