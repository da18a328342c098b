/*
 * Turns the list of connected HID devices into running listeners. A scan always runs in the
 * monitor's own thread; it passes each device that isn't parked to serve(), which opens it, builds
 * its context and starts its listener. The key in listenerRegistry marks a device as served, so
 * repeated scans are harmless and a reset must take the key out before it scans again.
 */
#include "logic/businessLogic/monitor/HidMonitor.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "ThreadSync.h"
#include "device/DeiveStatus.h"
#include "device/DeviceContext.h"
#include "device/DeviceRegistry.h"
#include "device/IDeviceFactory.h"
#include "device/hid/IHidBackend.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <memory>
#include <utility>

namespace {

// Pads to four lower-case digits: 0xBA becomes "00ba".
QString hex4(int id)
{
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

// The first factory that supports the entry wins; null means the device is left alone.
IDeviceFactory* factoryFor(const HidDeviceEntry& entry)
{
    for (IDeviceFactory* factory : IDeviceFactory::factories()) {
        if (factory->supportsHid(&entry))
            return factory;
    }
    return nullptr;
}

// Whether the listener still serves a registered device: the route that
// searches again and the main window's removal take the key out first.
bool isRegistered(const IDeviceListener* listener)
{
    return listenerRegistry.locked([listener](const DeviceKeyMap<IDeviceListener*>::Map& map) {
        for (const IDeviceListener* registered : map) {
            if (registered == listener)
                return true;
        }
        return false;
    });
}

} // namespace

HidMonitor* HidMonitor::instance()
{
    static HidMonitor monitor;
    return &monitor;
}

// The timer is a child of the monitor, so it moves to the main thread along with it.
HidMonitor::HidMonitor() : m_timer(this)
{
    registerDeviceMetaTypes();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HidMonitor::scan, Qt::DirectConnection);
    // Scans, timers and resets belong to the main thread, whoever asked first.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

void HidMonitor::scan()
{
    if (QThread::currentThread() != thread()) {
        ThreadSync::post(this, [this] { scanHere(); });
        return;
    }
    scanHere();
}

// Each call restarts the countdown, so a burst of calls leads to one scan, ms after the last. Call
// it in the monitor's thread, as a QTimer can't be started from another.
void HidMonitor::scheduleScan(int ms)
{
    m_timer.stop();
    m_timer.setInterval(ms);
    m_timer.start();
}

void HidMonitor::scanHere()
{
    QSet<QString> present;
    for (const HidDeviceEntry& entry : hidBackend()->enumerate(0, 0)) {
        const QString key = DeviceHardwareInfo(entry).key;
        // Parked devices are entered too, so unparkAbsentDevices below counts them as still
        // plugged in.
        present.insert(key);
        // Set aside for another device while it stays plugged in.
        if (!isDeviceParked(key))
            serve(entry);
    }
    unparkAbsentDevices(present);
    QLOG_INFO() << "HidMonitor Finish Scan";
}

// Owns the hardware record through the unique_ptr until the context takes it, so the early returns
// free it. The factory is looked up before the device is opened, so a device nobody supports isn't
// touched.
void HidMonitor::serve(const HidDeviceEntry& entry)
{
    auto device = std::make_unique<DeviceHardwareInfo>(entry);
    if (listenerRegistry.contains(device->key))
        return;
    IDeviceFactory* factory = factoryFor(entry);
    if (!factory)
        return;
    QLOG_TRACE() << "Find HID devcie: " << device->toString();
    if (!HidHelper::open(device.get())) {
        QLOG_WARN() << "设备打开失败: " << device->toString();
        return;
    }

    auto* context = new DeviceContext;
    context->device = device.release();
    DeviceHardwareInfo* info = context->device;
    // Marked before createListener, so the factory finds the flag in the context it is given.
    if (info->vendorId == GameVendorId && info->productId == GameProductId) {
        QLOG_DEBUG() << "处理游戏鼠标!!!";
        info->setGameDevice(true);
    }
    IDeviceListener* listener = factory->createListener(context);
    if (!listener) {
        QLOG_WARN() << "no listener for" << info->toString();
        // Closes the device and clears the field before the context is deleted, so no dangling
        // pointer is left in the record.
        delete std::exchange(info->handle, nullptr);
        delete context;
        return;
    }
    context->listener = listener;
    const QString key = info->key;
    listenerRegistry.locked([&](DeviceKeyMap<IDeviceListener*>::Map& map) {
        if (!map.contains(key))
            map.insert(key, listener);
    });

    const QString first =
        LangHelper::getUIString(QStringLiteral("first_check_dev"), QStringLiteral("初步检测到设备"));
    deviceCheckLists.insert(key,
                            {DeviceCheckItem{QStringLiteral("%1 pid = 0x%2, vid = 0x%3")
                                                 .arg(first, hex4(info->productId), hex4(info->vendorId)),
                                             1}});

    // Connected before the thread starts, since it may announce or lose the device right away. The
    // string form is needed because the window is known here only as a QWidget.
    if (QWidget* window = AppHelper::instance()->mainWidget()) {
        connect(listener, SIGNAL(newDevice(DeviceContext*)), window, SLOT(addDevice(DeviceContext*)));
        connect(listener, SIGNAL(deleteDevice(DeviceContext*)), window, SLOT(removeDevice(DeviceContext*)));
    }
    // The signal comes from the listener's thread, so the slot is queued to the monitor's thread.
    connect(listener, &IDeviceListener::resetListener, this, &HidMonitor::onResetListener);

    QLOG_INFO() << "开启设备监听:" << info->toString();
    listener->startListening();
}

void HidMonitor::onResetListener(DeviceContext* context)
{
    // A context whose listener left the registry meanwhile is gone or served
    // by someone else: the reset leaves it alone.
    QPointer<IDeviceListener> asker = qobject_cast<IDeviceListener*>(sender());
    // Kept apart from the pointer, which turns null when the listener is deleted: a null asker
    // then means a direct call or a listener since gone, and only the second cancels the reset.
    const bool fromListener = !asker.isNull();
    QTimer::singleShot(ResetDelayMs, Qt::PreciseTimer, [this, context, asker, fromListener] {
        QLOG_DEBUG() << "onResetListener";
        if (!context)
            return;
        if (fromListener && (!asker || !isRegistered(asker))) {
            QLOG_DEBUG() << "onResetListener: the device was removed meanwhile";
            return;
        }
        reset(context);
    });
}

void HidMonitor::reset(DeviceContext* context)
{
    try {
        // Before the delete, because the key lives in the context's record, and before the scan,
        // because serve() would skip a key still registered.
        if (context->device)
            removeDeviceKey(context->device->key);
        delete context;
        scan();
    } catch (...) {
        QLOG_ERROR() << "Exception happen when Reset Listener";
        LogStat::Helper(4).stream() << "Exception happen when Reset Listener";
    }
}
