#pragma once

#include "WinRtBleDevice.h"
#include "device/DeiveStatus.h"

#include <QString>

#include <mutex>

class IHidDevice;
class QTextStream;
struct HidDeviceEntry;

// The description of one physical device as the system or the BLE plug-in
// reports it. Built by the monitors, owned by the device's DeviceContext.
//
// Ids, texts and the path are set before the device is shared and stay. The
// serial numbers, the model and the status are learnt from the device on its
// listener thread while reporters and the UI read them on others: they are
// reached only through the accessors, which take the record's lock.
class DeviceHardwareInfo
{
public:
    static constexpr int UnknownModel = 99999;

    DeviceHardwareInfo() = default;
    // A HID interface; the key is built from its strings and ids.
    explicit DeviceHardwareInfo(const HidDeviceEntry& entry);
    // A BLE device: its name as the product, its address, a copy of the value.
    explicit DeviceHardwareInfo(const WinRtBleDevice& device);
    virtual ~DeviceHardwareInfo() = default;
    DeviceHardwareInfo(const DeviceHardwareInfo&) = delete;
    DeviceHardwareInfo& operator=(const DeviceHardwareInfo&) = delete;

    // The device key: "<manufacturer>-<product>-<pid>-<vid>" (decimal ids) for
    // HID, "bluetooth-<name>-<address without ':'>" for BLE (set by the BLE
    // monitor).
    QString key;
    QString manufacturer;
    // HID product string; the BLE name for BLE devices.
    QString product;
    int productId = 0;
    int vendorId = 0;
    QString path;
    int releaseNumber = 0;
    int usagePage = 0;
    int usage = 0;
    int interfaceNumber = 0;
    // The open HID interface (HidHelper::open); closed by the HID listener.
    IHidDevice* handle = nullptr;
    QString address;
    WinRtBleDevice bleDevice;
    // The BLE service identifier matched against identification uuids.
    QString serviceUuid;

    // The USB serial string, replaced by the composed serial once the device
    // answered; possibly empty until then.
    QString serialNumber() const;
    void setSerialNumber(const QString& serial);
    QString serialNumberAlt() const;
    void setSerialNumberAlt(const QString& serial);
    int model() const;
    void setModel(int model);

    // The last status reported to the UI.
    DeiveStatus status() const;
    // Stores the new status; true when it differs from the old one.
    virtual bool setStatus(const DeiveStatus& oldStatus, const DeiveStatus& newStatus);

    // Vendor or product id 0.
    bool isBle() const { return vendorId == 0 || productId == 0; }
    bool isGameDevice() const { return m_gameDevice; }
    void setGameDevice(bool gameDevice) { m_gameDevice = gameDevice; }

    // One line for logs and dumps.
    QString toString() const;

private:
    mutable std::mutex m_mutex;
    QString m_serialNumber;
    QString m_serialNumberAlt;
    int m_model = UnknownModel;
    DeiveStatus m_status;
    bool m_gameDevice = false;
};

// The hidapi operations around a hardware record.
namespace HidHelper {
// Opens the device by its path and stores the handle; false, with a warning,
// when it has no path or the open fails.
bool open(DeviceHardwareInfo* device);
// Every HID interface with these ids (0 = any) as a toString line: to the
// stream, each followed by two line ends, or to the debug log without one.
void dumpHidDevices(unsigned short vendorId, unsigned short productId, QTextStream* stream);
} // namespace HidHelper
