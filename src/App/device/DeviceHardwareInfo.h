#pragma once

#include <QString>

// The description of one physical device as the system or the BLE plug-in
// reports it. Owned by the device's DeviceContext.
class DeviceHardwareInfo
{
public:
    static constexpr int UnknownModel = 99999;

    // Names the device for its settings file: "<manufacturer>-<product>-<pid>-<vid>"
    // for HID, "bluetooth-<name>-<address without ':'>" for BLE.
    QString key;
    // Possibly empty until the device reported it.
    QString serialNumber;
    int model = UnknownModel;
};
