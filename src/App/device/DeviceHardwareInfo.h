#pragma once

#include <QString>

#include <mutex>

// The description of one physical device as the system or the BLE plug-in
// reports it. Owned by the device's DeviceContext.
//
// The serial number and the model are learnt from the device on its listener
// thread after the device is published, while reporters on other threads copy
// them: they are reached only through the accessors, which take the record's
// lock.
class DeviceHardwareInfo
{
public:
    static constexpr int UnknownModel = 99999;

    // Names the device for its settings file: "<manufacturer>-<product>-<pid>-<vid>"
    // for HID, "bluetooth-<name>-<address without ':'>" for BLE. Set before the
    // device is shared.
    QString key;

    // Possibly empty until the device reported it.
    QString serialNumber() const;
    void setSerialNumber(const QString& serial);
    int model() const;
    void setModel(int model);

private:
    mutable std::mutex m_mutex;
    QString m_serialNumber;
    int m_model = UnknownModel;
};
