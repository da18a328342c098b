/*
 * Fixes the contract between the program and a BLE plug-in. Orders go in through the pure virtual
 * methods and results come back as signals, while two filters and a log handler let the plug-in
 * call into the program.
 */
#pragma once

#include "WinRtBleDevice.h"
#include "contract_global.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>
#include <QtPlugin>

#include <functional>

// Implemented by the outside BLE plug-in: scanning, connections and data.
class QUILLET_CONTRACT_EXPORT BlueToothHelperInteface : public QObject
{
    Q_OBJECT
public:
    // The plug-in's classes of log message; the program logs those up to 2.
    enum LogType {
        LogTrace = 0,
        LogDebug = 1,
        LogInfo = 2,
        LogWarn = 3,
        LogError = 4,
    };
    Q_ENUM(LogType)

    using DeviceFilter = std::function<bool(const WinRtBleDevice&)>;
    using ServiceFilter = std::function<bool(const WinRtBleDevice&, const QString&)>;
    using LogHandler = std::function<void(LogType, const QString&)>;

    BlueToothHelperInteface();
    ~BlueToothHelperInteface() override;

    // Virtual methods are called by their position in the vtable, so adding, removing or
    // reordering them means rebuilding the plug-in as well.
    virtual void setDeviceFilter(DeviceFilter deviceFilter, ServiceFilter serviceFilter) = 0;
    virtual void setLogHandler(LogHandler handler) = 0;
    virtual int start() = 0;
    virtual void write(const WinRtBleDevice& device, const QByteArray& data) = 0;
    virtual void stop() = 0;
    virtual void disconnectDevice(const WinRtBleDevice& device) = 0;
    virtual void upgradeFirmware(QString path, int size) = 0;

signals:
    void onGetBleDevices(QVector<WinRtBleDevice> devices);
    void onDisconnectBleDevice(WinRtBleDevice device, QString message);
    void onNewBleDevice(WinRtBleDevice device, int code, QString message);
    void onReceiveBleData(WinRtBleDevice device, QByteArray data);
    void onFinish(QString msg);
    void upgradeProgress(int progress);

protected:
    // What the program handed over, kept for the plug-in's use.
    DeviceFilter m_deviceFilter;
    ServiceFilter m_serviceFilter;
    // Empty until an implementation stores a handler; calling an empty std::function throws
    // std::bad_function_call.
    LogHandler m_logHandler;
};

// qobject_cast finds the interface by this string, so both sides must be built with the same one.
#define BlueToothHelperInteface_iid "com.interface.plugin.DbConnProxy"
Q_DECLARE_INTERFACE(BlueToothHelperInteface, BlueToothHelperInteface_iid)
