#pragma once

#include "WinRtBleDevice.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <mutex>

class BlueToothHelperInteface;
class DeviceContext;

// Discovers BLE devices through the BLE plug-in (Vasquen, loaded by file
// name): tells it which devices are wanted, gives every device it connects a
// context and a BLE listener, wires the device's data to that listener and
// the listener's announcement to the main window, and forwards losses. Talks
// to the plug-in only through BlueToothHelperInteface.
class BlueToothMonitor : public QObject
{
    Q_OBJECT

public:
    static BlueToothMonitor* instance();

    // Loads and connects the plug-in, once; nothing while Bluetooth is off in
    // the settings. A plug-in that does not load is logged and BLE stays off.
    void init();
    // Starts a scan unless Bluetooth is off or the system has none; with
    // announceEnd a notice follows 2000 ms later.
    void start(bool announceEnd);
    // The connected plug-in; null before init or when it did not load.
    BlueToothHelperInteface* helper() const { return m_helper; }

    // "bluetooth-<name>-<address without ':'>".
    static QString deviceKey(const WinRtBleDevice& device);

signals:
    void startScan();
    // The plug-in finished a scan, or a BLE device was announced.
    void finishScan();
    void deleteDevice(DeviceContext* context);

private slots:
    void onNewBleDevice(WinRtBleDevice info, int code, QString msg);

private:
    BlueToothMonitor();

    // The plug-in's question whether a found device is wanted; its thread.
    bool deviceFilter(const WinRtBleDevice& device);
    void onDisconnect(const WinRtBleDevice& device);

    BlueToothHelperInteface* m_helper = nullptr;
    std::mutex m_seenMutex;
    // Device keys the plug-in was allowed to take since the last scan start.
    QSet<QString> seenKeys;
};
