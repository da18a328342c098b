#pragma once

// A connected device, a main web view whose scripts are recorded, a crash
// database in a temporary folder and a log collector: everything an error
// report reaches.

#include "AppDirScope.h"
#include "LogCollector.h"
#include "ThreadSync.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "form/webview/WebviewWidget.h"
#include "form/webview/cef/fake/FakeCefBackend.h"
#include "util/crash/CrashClient.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

namespace ReportTest {

using TestSupport::countLines;
using TestSupport::installLogCollector;
using TestSupport::takeLog;

// Runs the work on a thread of its own, as a device or speech thread would,
// and waits for it; false when it did not end in time.
inline bool runOnWorker(std::function<void()> work)
{
    const std::unique_ptr<QThread> worker(QThread::create(std::move(work)));
    worker->start();
    return ThreadSync::wait(worker.get(), 5000);
}

// A web view on the recording browser backend, its record at hand.
class RecordingView : public WebviewWidget
{
public:
    QStringList scripts() const { return FakeCefBackend::of(this)->scripts(); }
    // Runs in place of the page: its result is the script's, what it throws is thrown.
    void setScriptSink(FakeCefBackend::ScriptHandler handler)
    {
        FakeCefBackend::of(this)->setScriptHandler(std::move(handler));
    }
};

class Fixture
{
public:
    explicit Fixture(bool withDevice = true, bool withView = true)
    {
        CrashClient::Options options;
        options.databasePath = databasePath();
        CrashClient::init(options);
        if (withDevice)
            addDevice(QStringLiteral("SN-1"), 12, DeviceContext::Mouse);
        if (withView) {
            view = std::make_unique<RecordingView>();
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
        device->device->setSerialNumber(serial);
        device->device->setModel(model);
        device->setDeviceType(type);
        currentDevice = device.get();
    }

    QString databasePath() const { return appDir.filePath("/.sentry-native"); }

    // Every stored crash event, in no particular order.
    QList<QJsonObject> crashEvents() const
    {
        CrashClient::flush();
        QList<QJsonObject> events;
        const QDir dir(databasePath());
        for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files))
            events << QJsonDocument::fromJson(TestSupport::readFile(dir.filePath(name))).object();
        return events;
    }

    TestSupport::AppDirScope appDir;
    std::unique_ptr<DeviceContext> device;
    std::unique_ptr<RecordingView> view;
};

} // namespace ReportTest
