#pragma once

#include <QObject>

class DeviceContext;

// Discovers BLE devices through the BLE plug-in. So far it only announces a
// scan start; connecting the plug-in and its devices is still to come.
class BlueToothMonitor : public QObject
{
    Q_OBJECT

public:
    static BlueToothMonitor* instance();

    // Starts a scan unless Bluetooth is switched off or the system has none.
    void start(bool announceEnd);

signals:
    void startScan();
    void finishScan();
    void deleteDevice(DeviceContext* context);
    void newDevice(DeviceContext* context);

private:
    BlueToothMonitor() = default;
};
