#include "VasquenHelper.h"

#include "ThreadSync.h"

VasquenHelper::VasquenHelper() : m_worker(new QObject)
{
    WinRtBleDevice::registerMetaTypes();
    m_thread.setObjectName(QStringLiteral("Vasquen radio"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

VasquenHelper::~VasquenHelper()
{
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

int VasquenHelper::start()
{
    onRadio([this] { scan(); });
    return 0;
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
    for (const ScriptedBleDevice& entry : m_radio.devices()) {
        WinRtBleDevice device = entry.device;
        if (entry.connected || (wanted && !wanted(device)))
            continue;
        QString service;
        for (const QString& offered : entry.services) {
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
    const QByteArray answer = m_radio.write(device.id, data);
    if (answer.isEmpty())
        return;
    const QString id = device.id;
    onRadio([this, id, answer] {
        WinRtBleDevice connected;
        if (m_radio.connectedDevice(id, &connected))
            emit onReceiveBleData(connected, answer);
    });
}

void VasquenHelper::stop()
{
    log(LogInfo, QStringLiteral("scan stopped"));
}

void VasquenHelper::disconnectDevice(const WinRtBleDevice& device)
{
    const QString id = device.id;
    onRadio([this, id] {
        WinRtBleDevice connected;
        if (!m_radio.connectedDevice(id, &connected))
            return;
        m_radio.setConnected(id, QString(), false);
        emit onDisconnectBleDevice(connected, QStringLiteral("disconnected"));
    });
}

void VasquenHelper::upgradeFirmware(QString path, int size)
{
    // No radio to carry the file: the request is only recorded.
    {
        std::lock_guard<std::mutex> lock(m_handlerMutex);
        m_firmwareUpgrades << QVariantMap{{QStringLiteral("path"), path}, {QStringLiteral("size"), size}};
    }
    log(LogWarn, QStringLiteral("firmware upgrade recorded, no radio to carry it: %1 (%2 bytes)").arg(path).arg(size));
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
    m_radio.clear();
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    m_firmwareUpgrades.clear();
}
