/*
 * Offers Bluetooth devices through the helper interface, sending start, write, stop and disconnect
 * either to BlueZ or to the scripted radio, as m_scripted says. Radio work is posted to one
 * thread, and results come back as signals emitted there, so directly connected receivers run on
 * it. The filters, the log handler and the firmware requests share m_handlerMutex, while the
 * scripted devices have their own lock. In scripted use, devices are added first, start() posts
 * scan(), and replies and notifications then come from the devices it connected.
 */
#include "VasquenHelper.h"

#include "BluezRadio.h"
#include "ThreadSync.h"

VasquenHelper::VasquenHelper() : m_worker(new QObject)
{
    WinRtBleDevice::registerMetaTypes();
    BluezRadio::Hooks hooks;
    hooks.deviceWanted = [this](const WinRtBleDevice& device) { return wanted(device); };
    hooks.serviceKnown = [this](const WinRtBleDevice& device, const QString& service) {
        return knownService(device, service);
    };
    hooks.log = [this](LogType type, const QString& text) { log(type, text); };
    m_bluez = new BluezRadio(std::move(hooks));
    // Emitted on the radio thread, as the scripted radio's signals are.
    connect(m_bluez, &BluezRadio::devicesFound, this, &BlueToothHelperInteface::onGetBleDevices,
            Qt::DirectConnection);
    connect(m_bluez, &BluezRadio::deviceConnected, this, &BlueToothHelperInteface::onNewBleDevice,
            Qt::DirectConnection);
    connect(m_bluez, &BluezRadio::dataReceived, this, &BlueToothHelperInteface::onReceiveBleData,
            Qt::DirectConnection);
    connect(m_bluez, &BluezRadio::deviceLost, this, &BlueToothHelperInteface::onDisconnectBleDevice,
            Qt::DirectConnection);
    connect(m_bluez, &BluezRadio::scanFinished, this, &BlueToothHelperInteface::onFinish,
            Qt::DirectConnection);

    m_thread.setObjectName(QStringLiteral("Vasquen radio"));
    // Neither object has a parent, which moveToThread() requires. The worker is the target
    // onRadio() posts to.
    m_worker->moveToThread(&m_thread);
    m_bluez->moveToThread(&m_thread);
    // The radio's D-Bus objects and timers belong to its thread: they go when
    // its event loop ends, which needs no event (the plug-in is unloaded after
    // the application object is gone).
    connect(&m_thread, &QThread::finished, [this] {
        // With no context object given, the lambda runs directly in the thread that emits
        // finished, which is the radio thread itself.
        delete m_bluez;
        m_bluez = nullptr;
    });
    m_thread.start();
    // A first look at the bus, so that the first start already knows whether
    // BlueZ is there.
    onRadio([this] { m_bluez->watch(); });
}

VasquenHelper::~VasquenHelper()
{
    // The hooks and the posted jobs capture this, so the thread has to end before any member goes.
    // The worker is deleted only after the wait, when its thread can no longer be using it.
    m_thread.quit();
    ThreadSync::wait(&m_thread);
    delete m_worker;
}

void VasquenHelper::onRadio(std::function<void()> job)
{
    ThreadSync::post(m_worker, std::move(job));
}

void VasquenHelper::log(LogType type, const QString& text)
{
    // The handler is copied under the lock and called outside it, so it may itself call
    // setLogHandler() or firmwareUpgrades() without a deadlock. A call already under way may still
    // use a handler that has just been replaced. The two filters are treated the same way.
    LogHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_handlerMutex);
        handler = m_logHandler;
    }
    if (handler)
        handler(type, text);
}

void VasquenHelper::setDeviceFilter(DeviceFilter deviceFilter, ServiceFilter serviceFilter)
{
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    m_deviceFilter = std::move(deviceFilter);
    m_serviceFilter = std::move(serviceFilter);
}

void VasquenHelper::setLogHandler(LogHandler handler)
{
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    m_logHandler = std::move(handler);
}

bool VasquenHelper::wanted(const WinRtBleDevice& device)
{
    DeviceFilter filter;
    {
        std::lock_guard<std::mutex> lock(m_handlerMutex);
        filter = m_deviceFilter;
    }
    // With no filter set, every device is wanted.
    return !filter || filter(device);
}

bool VasquenHelper::knownService(const WinRtBleDevice& device, const QString& service)
{
    ServiceFilter filter;
    {
        std::lock_guard<std::mutex> lock(m_handlerMutex);
        filter = m_serviceFilter;
    }
    return !filter || filter(device, service);
}

void VasquenHelper::useScriptedRadio(bool scripted)
{
    // Only redirects later calls; connections held by either radio stay as they are.
    m_scripted = scripted;
}

void VasquenHelper::setDiscoveryWindow(int ms)
{
    onRadio([this, ms] { m_bluez->setDiscoveryWindow(ms); });
}

int VasquenHelper::start()
{
    if (m_scripted) {
        onRadio([this] { scan(); });
        return 0;
    }
    // What the last look found; this scan looks again and reports with onFinish.
    const int status = m_bluez->status();
    onRadio([this] { m_bluez->scan(); });
    // Read before the scan is posted, so it can be out of date: -3 (NoAdapter) does not hold the
    // scan back, and 0 does not promise that it succeeds.
    return status;
}

void VasquenHelper::scan()
{
    DeviceFilter wanted;
    ServiceFilter known;
    {
        std::lock_guard<std::mutex> lock(m_handlerMutex);
        wanted = m_deviceFilter;
        known = m_serviceFilter;
    }
    log(LogInfo, QStringLiteral("scan started"));
    // Works on a copy of the list, so receivers may change the script during the scan. Two
    // unconnected entries with one identifier are both reported, although connecting the first
    // marks both in the real list; the next scan skips them.
    for (const ScriptedBleDevice& entry : m_radio.devices()) {
        WinRtBleDevice device = entry.device;
        if (entry.connected || (wanted && !wanted(device)))
            continue;
        QString service;
        for (const QString& offered : entry.services) {
            // The device's own order decides: if it offers A, B and C and the filter knows B and
            // C, B is taken. Without a filter the first one is.
            if (!known || known(device, offered)) {
                service = offered;
                break;
            }
        }
        if (service.isEmpty()) {
            log(LogDebug, QStringLiteral("no known service on ") + device.id);
            continue;
        }
        device.serviceUuid = service;
        // Marked connected before the signal goes out, so a receiver that writes at once gets its
        // scripted reply. With any other code the device stays unconnected, the failure is still
        // signalled, and the next scan tries it again.
        if (entry.connectCode == 0) {
            m_radio.setConnected(device.id, service, true);
            log(LogInfo, QStringLiteral("connected ") + device.id);
        }
        emit onNewBleDevice(device, entry.connectCode, entry.connectMessage);
    }
    emit onFinish(QStringLiteral("scan finished"));
}

void VasquenHelper::write(const WinRtBleDevice& device, const QByteArray& data)
{
    if (!m_scripted) {
        const QString id = device.id;
        onRadio([this, id, data] { m_bluez->write(id, data); });
        return;
    }
    // Recorded on the caller's thread, so writesTo() shows the write as soon as this returns; only
    // the reply goes through the radio thread.
    const QByteArray answer = m_radio.write(device.id, data);
    if (answer.isEmpty())
        return;
    const QString id = device.id;
    onRadio([this, id, answer] {
        WinRtBleDevice connected;
        // Looked up again because the device may have been disconnected or dropped since the
        // write; the reply is then discarded.
        if (m_radio.connectedDevice(id, &connected))
            emit onReceiveBleData(connected, answer);
    });
}

void VasquenHelper::stop()
{
    if (!m_scripted) {
        onRadio([this] { m_bluez->stop(); });
        return;
    }
    log(LogInfo, QStringLiteral("scan stopped"));
}

void VasquenHelper::disconnectDevice(const WinRtBleDevice& device)
{
    const QString id = device.id;
    if (!m_scripted) {
        onRadio([this, id] { m_bluez->disconnectDevice(id); });
        return;
    }
    onRadio([this, id] {
        WinRtBleDevice connected;
        // A second disconnect finds nothing connected and gives no signal. The copy is taken
        // before the service is cleared, so the signal still names it. The device stays in range
        // for the next scan, unlike after dropDevice().
        if (!m_radio.connectedDevice(id, &connected))
            return;
        m_radio.setConnected(id, QString(), false);
        emit onDisconnectBleDevice(connected, QStringLiteral("disconnected"));
    });
}

void VasquenHelper::upgradeFirmware(QString path, int size)
{
    // The devices' over-the-air upgrade protocol is not known: the request is
    // only recorded, and no progress follows.
    {
        std::lock_guard<std::mutex> lock(m_handlerMutex);
        m_firmwareUpgrades << QVariantMap{{QStringLiteral("path"), path}, {QStringLiteral("size"), size}};
    }
    // Logged after the block above has released the mutex, since log() locks the same one.
    log(LogWarn, QStringLiteral("firmware upgrade refused, no over-the-air upgrade protocol: %1 (%2 bytes)")
                     .arg(path)
                     .arg(size));
}

QVariantList VasquenHelper::firmwareUpgrades() const
{
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    return m_firmwareUpgrades;
}

void VasquenHelper::addScriptedDevice(const QString& id, const QString& name, const QStringList& services,
                                      int connectCode, const QString& message)
{
    ScriptedBleDevice device;
    device.device.id = id;
    device.device.name = name;
    device.services = services;
    device.connectCode = connectCode;
    device.connectMessage = message;
    m_radio.add(device);
}

void VasquenHelper::setScriptedReply(const QString& id, const QByteArray& command,
                                     const QByteArray& notification)
{
    m_radio.setReply(id, command, notification);
}

void VasquenHelper::notifyFromDevice(const QString& id, const QByteArray& data)
{
    onRadio([this, id, data] {
        WinRtBleDevice connected;
        // Tested when the job runs, not when the caller asks, so a connection made or lost in
        // between counts.
        if (m_radio.connectedDevice(id, &connected))
            emit onReceiveBleData(connected, data);
        else
            log(LogWarn, QStringLiteral("not connected: ") + id);
    });
}

void VasquenHelper::dropDevice(const QString& id, const QString& message)
{
    onRadio([this, id, message] {
        WinRtBleDevice connected;
        // The device leaves the list either way, but only a connected one gives the signal, and
        // just once even when several entries share the identifier.
        if (m_radio.remove(id, &connected))
            emit onDisconnectBleDevice(connected, message);
    });
}

QByteArrayList VasquenHelper::writesTo(const QString& id) const
{
    return m_radio.writes(id);
}

void VasquenHelper::clearScript()
{
    // Connected devices vanish here without onDisconnectBleDevice. The radio's own lock is
    // released before the next one is taken, so the two are not nested. The filters and the log
    // handler stay set.
    m_radio.clear();
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    m_firmwareUpgrades.clear();
}
