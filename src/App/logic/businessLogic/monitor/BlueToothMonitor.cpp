/*
 * Turns the finds of the BLE plug-in into device contexts with listeners and reports devices that
 * disconnect. init connects the plug-in once, and start empties the set of seen keys and begins a
 * scan. A find passes deviceFilter and then onNewBleDevice, which builds the context and listener;
 * the listener's newDevice signal brings the device to the main window. The key from deviceKey
 * ties these steps together. Some handlers run directly on the plug-in's calling thread, so
 * seenKeys is used only under m_seenMutex.
 */
#include "logic/businessLogic/monitor/BlueToothMonitor.h"

#include "BlueToothHelperInteface.h"
#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "device/DeiveStatus.h"
#include "device/DeviceContext.h"
#include "device/DeviceRegistry.h"
#include "device/IDeviceFactory.h"
#include "logic/businessLogic/monitor/BleDump.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"
#include "util/OsVersion.h"
#include "util/PluginLoader.h"

#include <QCoreApplication>
#include <QTimer>

#include <exception>

namespace {

bool bluetoothDisabled()
{
    if (!Configurations::instance().disableBluetooth)
        return false;
    QLOG_DEBUG() << "System disable BlueTooth";
    return true;
}

// BLE devices are always served by the mouse family.
IDeviceFactory* mouseFactory()
{
    for (IDeviceFactory* factory : IDeviceFactory::factories()) {
        if (factory->name().contains(QLatin1String("mouse"), Qt::CaseInsensitive))
            return factory;
    }
    return nullptr;
}

} // namespace

BlueToothMonitor* BlueToothMonitor::instance()
{
    static BlueToothMonitor monitor;
    return &monitor;
}

BlueToothMonitor::BlueToothMonitor()
{
    registerDeviceMetaTypes();
    WinRtBleDevice::registerMetaTypes();
    // The first call of instance() may come from another thread; the move makes queued slots run
    // on the application's thread in any case.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

// The name M1 with the address 0A:1B:2C gives bluetooth-M1-0A1B2C. Filter, lookup and context must
// all use this form, or a known device would be taken for a new one.
QString BlueToothMonitor::deviceKey(const WinRtBleDevice& device)
{
    return QStringLiteral("bluetooth-") + device.name + QLatin1Char('-') +
           device.getAddress().remove(QLatin1Char(':'));
}

void BlueToothMonitor::init()
{
    // A second call returns here once the plug-in is loaded, so its signals are not connected
    // twice.
    if (bluetoothDisabled() || m_helper)
        return;
    try {
        // The loader throws a pointer, so the handler has to delete it. m_helper stays null after
        // a failure, and a later init can try again.
        m_helper = bleHelperLoader().instance;
    } catch (std::exception* e) {
        QLOG_ERROR() << "PluginLoader Failed to loaded!" << e->what();
        delete e;
        return;
    }

    // A direct connection runs the lambda on the emitting thread, without waiting for the event
    // loop.
    connect(
        m_helper, &BlueToothHelperInteface::onFinish, this, [this](const QString&) { emit finishScan(); },
        Qt::DirectConnection);
    connect(
        m_helper, &BlueToothHelperInteface::onDisconnectBleDevice, this,
        [this](const WinRtBleDevice& device, const QString&) { onDisconnect(device); }, Qt::DirectConnection);
    m_helper->setLogHandler([](BlueToothHelperInteface::LogType type, const QString& text) {
        if (type >= BlueToothHelperInteface::LogTrace && type <= BlueToothHelperInteface::LogInfo) {
            QLOG_DEBUG() << QStringLiteral("[Vasquen] ") + text;
        }
    });
    m_helper->setDeviceFilter([this](const WinRtBleDevice& device) { return deviceFilter(device); },
                              [](const WinRtBleDevice& device, const QString& service) {
                                  return isKnownBleDevice(device.name, service);
                              });
    // Unlike the two direct connections above, this one uses the default type: a find emitted on
    // another thread is queued to the monitor's own thread, where the context and listener are
    // then created.
    connect(m_helper, &BlueToothHelperInteface::onNewBleDevice, this, &BlueToothMonitor::onNewBleDevice);
    if (QWidget* window = AppHelper::instance()->mainWidget())
        connect(this, SIGNAL(deleteDevice(DeviceContext*)), window, SLOT(removeDevice(DeviceContext*)));
}

void BlueToothMonitor::start(bool announceEnd)
{
    if (bluetoothDisabled())
        return;
    if (!OsVersion::isModern()) {
        QLOG_DEBUG() << "System doesn't support : BlueTooth < WINDOWS7";
        return;
    }
    emit startScan();
    QLOG_TRACE() << "BlueTooth Manager: Start";
    {
        // Emptied before the plug-in starts, so devices from an earlier scan can be reported again
        // and keys found by the new scan are not wiped.
        std::lock_guard<std::mutex> lock(m_seenMutex);
        seenKeys.clear();
    }
    if (m_helper) {
        m_helper->start();
    } else {
        QLOG_WARN() << "BlueTooth Manager: no BLE plug-in connected";
    }
    if (announceEnd) {
        QTimer::singleShot(2000, [] {
            Toast::instance()->show(Toast::Info, QCoreApplication::translate("TUI", "设备扫描完成"), 2000);
        });
    }
}

bool BlueToothMonitor::deviceFilter(const WinRtBleDevice& device)
{
    const QString key = deviceKey(device);
    if (isBleDumpOpen())
        BleDump::writeLine(QStringLiteral("\n1-> 发现WinRT蓝牙信息 - key: %1").arg(key));
    // A device that already has a context is turned away in every scan, not only after its first
    // sighting.
    if (deviceContexts.contains(key)) {
        QLOG_DEBUG() << "[BlueToothMonitor] Device is added.";
        return false;
    }
    // Looking up and inserting happen under one lock, so of two simultaneous reports of the same
    // key only one gets through.
    std::lock_guard<std::mutex> lock(m_seenMutex);
    if (seenKeys.contains(key))
        return false;
    seenKeys.insert(key);
    return true;
}

void BlueToothMonitor::onDisconnect(const WinRtBleDevice& device)
{
    QLOG_DEBUG() << "Delete device" << device.id;
    // A device that was seen but never got a registered context is passed over silently.
    if (DeviceContext* context = findDeviceContext(deviceKey(device)))
        emit deleteDevice(context);
}

void BlueToothMonitor::onNewBleDevice(WinRtBleDevice info, int code, QString msg)
{
    if (code != 0) {
        QLOG_ERROR() << "[Vasquen]" << msg;
        LogStat::Helper(4).stream() << "[Vasquen]" << msg;
        return;
    }
    IDeviceFactory* factory = mouseFactory();
    const QString key = deviceKey(info);
    if (!factory) {
        QLOG_FATAL() << "No factory is found!";
        return;
    }

    const QString first =
        LangHelper::getUIString(QStringLiteral("first_check_dev"), QStringLiteral("初步检测到设备"));
    const DeviceCheckItem found{QStringLiteral("%1 uuid = %2").arg(first, info.serviceUuid), 1};
    if (isBleDumpOpen()) {
        // Only listed: no context, as nothing would hear the device or free it.
        deviceCheckLists.insert(key, {found});
        BleDump::writeLine(QStringLiteral("  2-> 蓝牙设备连接上 - key: %1, name: %2, service %3")
                               .arg(key, info.name, info.id));
        return;
    }

    auto* context = new DeviceContext;
    context->factory = factory;
    context->device = new DeviceHardwareInfo(info);
    // Key and service are filled in before the listener is made, as the factory receives the
    // context at that point.
    context->device->key = key;
    context->device->serviceUuid = info.serviceUuid;
    // The factory may return another kind of listener or none; only a WinRtBleListener can take
    // the BLE data connected below, so otherwise the context is given up.
    auto* listener = qobject_cast<WinRtBleListener*>(factory->createListener(context));
    if (!listener) {
        QLOG_WARN() << "no BLE listener for" << key;
        delete context;
        return;
    }
    context->listener = listener;
    deviceCheckLists.insert(key, {found});

    // The plug-in's data signal is connected to each listener, so with several devices every
    // listener gets the signal for all of them.
    connect(m_helper, &BlueToothHelperInteface::onReceiveBleData, listener,
            &WinRtBleListener::onReceiveBleData);
    if (QWidget* window = AppHelper::instance()->mainWidget())
        connect(listener, SIGNAL(newDevice(DeviceContext*)), window, SLOT(addDevice(DeviceContext*)));
    // The scan also counts as finished when a listener announces its device, not only when the
    // plug-in reports its end, so finishScan can come more than once per scan.
    connect(
        listener, &IDeviceListener::newDevice, this, [this](DeviceContext*) { emit finishScan(); },
        Qt::DirectConnection);
    QLOG_DEBUG() << "蓝牙服务连接上 - " << key << " , " << info.id;
}
