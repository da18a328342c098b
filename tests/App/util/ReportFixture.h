#pragma once

// A connected device, a main web view whose scripts are recorded, a crash
// database in a temporary folder and a log collector: everything an error
// report reaches.

#include "AppDirScope.h"
#include "QsLog.h"
#include "QsLogDest.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "form/webview/WebviewWidget.h"
#include "util/crash/CrashClient.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>

#include <memory>

namespace ReportTest {

inline QMutex& logMutex()
{
    static QMutex m;
    return m;
}

inline QStringList& logLines()
{
    static QStringList lines;
    return lines;
}

inline void collectLog(const QString& message, QsLogging::Level)
{
    QMutexLocker lock(&logMutex());
    logLines() << message;
}

inline QStringList takeLog()
{
    QMutexLocker lock(&logMutex());
    QStringList lines = logLines();
    logLines().clear();
    return lines;
}

// Log lines that contain the text.
inline int countLog(const QStringList& lines, const QString& text)
{
    int n = 0;
    for (const QString& l : lines)
        n += l.contains(text) ? 1 : 0;
    return n;
}

// Installs the collector once per process and resets the level.
inline void installLogCollector(QsLogging::Level level = QsLogging::TraceLevel)
{
    static bool installed = false;
    if (!installed) {
        QsLogging::Logger::instance().addDestination(
            QsLogging::DestinationFactory::MakeFunctorDestination(&collectLog));
        installed = true;
    }
    QsLogging::Logger::instance().setLoggingLevel(level);
    takeLog();
}

class Fixture
{
public:
    explicit Fixture(bool withDevice = true, bool withView = true)
    {
        CrashClient::Options options;
        options.databasePath = appDir.filePath("/.sentry-native");
        CrashClient::init(options);
        if (withDevice)
            addDevice(QStringLiteral("SN-1"), 12, DeviceContext::Mouse);
        if (withView) {
            view = std::make_unique<WebviewWidget>();
            mainWebView = view.get();
        }
    }
    ~Fixture()
    {
        mainWebView = nullptr;
        view.reset();
        currentDevice = nullptr;
        device.reset();
        CrashClient::close(0);
    }

    void addDevice(const QString& serial, int model, int type)
    {
        device = std::make_unique<DeviceContext>();
        device->device = new DeviceHardwareInfo;
        device->device->serialNumber = serial;
        device->device->model = model;
        device->deviceType = type;
        currentDevice = device.get();
    }

    QString databasePath() const { return appDir.filePath("/.sentry-native"); }

    // Every stored crash event, in no particular order.
    QList<QJsonObject> crashEvents() const
    {
        QList<QJsonObject> events;
        const QDir dir(databasePath());
        for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files))
            events << QJsonDocument::fromJson(TestSupport::readFile(dir.filePath(name))).object();
        return events;
    }

    TestSupport::AppDirScope appDir;
    std::unique_ptr<DeviceContext> device;
    std::unique_ptr<WebviewWidget> view;
};

} // namespace ReportTest
