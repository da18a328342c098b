#pragma once

// What the device tests share: a catalogue tree copied into a temporary
// application folder, a factory that loads one of its folders, and the
// smallest listener and logic the bases allow.

#include "AppDirScope.h"
#include "device/DeviceContext.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceLogic.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QVector>

namespace DeviceTest {

// Copies the fixture folder (below tests/App/device/fixtures) into the
// application folder, keeping its relative paths.
inline void copyFixtures(const TestSupport::AppDirScope& appDir)
{
    const QString root = TestSupport::sourceDir() + QStringLiteral("/tests/App/device/fixtures");
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = appDir.filePath(QLatin1Char('/') + QDir(root).relativeFilePath(from));
        QDir().mkpath(QFileInfo(to).path());
        QFile::copy(from, to);
    }
}

class TestLogic : public IDeviceLogic
{
public:
    using IDeviceLogic::IDeviceLogic;

    bool resolveKey(const DeviceKeyEvent& event) override
    {
        events.append(event);
        return handled;
    }

    QVector<DeviceKeyEvent> events;
    bool handled = false;
};

// Loads one catalogue folder; its devices get a TestLogic.
class TestFactory : public IDeviceFactory
{
public:
    explicit TestFactory(const QString& folder = QString(), int deviceType = DeviceContext::Mouse)
        : m_folder(folder), m_deviceType(deviceType)
    {}
    ~TestFactory() = default;

    void init() override
    {
        if (!m_folder.isEmpty())
            loadProducts(m_folder);
    }
    QString name() override { return QStringLiteral("Test Factory"); }
    void createDevice(DeviceContext* context) override
    {
        ++created;
        context->factory = this;
        context->setDeviceType(m_deviceType);
        context->logic = new TestLogic(context);
    }

    int created = 0;

private:
    QString m_folder;
    int m_deviceType;
};

class TestListener : public IDeviceListener
{
public:
    using IDeviceListener::IDeviceListener;
    void startListening() override { ++started; }
    void stopListening() override { ++stopped; }

    int started = 0;
    int stopped = 0;
};

} // namespace DeviceTest
