#pragma once

#include "device/DeviceHardwareInfo.h"
#include "util/PublishedPointer.h"

#include <QString>

#include <atomic>

// The record of one connected device. Created with new by the monitors, one per
// physical device; everything per device hangs on it.
class DeviceContext
{
public:
    enum DeviceType { Pointer = 0, Mouse = 1, Unknown = 2 };

    DeviceContext();
    // Stops being the current device first, so reporters never see it half gone.
    virtual ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // 0 pointer, 1 mouse; 2 until a factory made the device logic. Set on the
    // thread that identifies the device, read by reporters on any thread.
    int deviceType() const { return m_deviceType.load(std::memory_order_acquire); }
    void setDeviceType(int type) { m_deviceType.store(type, std::memory_order_release); }

    // Hardware description; owned. Set by the monitor before the context is shared.
    DeviceHardwareInfo* device = nullptr;

private:
    std::atomic<int> m_deviceType{Unknown};
};

// The fields a crash or statistics report needs, copied while the device
// cannot go away.
struct DeviceSnapshot
{
    bool valid = false;
    QString serialNumber;
    int model = DeviceHardwareInfo::UnknownModel;
    int deviceType = DeviceContext::Unknown;
};

// The device last added by the main window. Written on the main thread
// (currentDevice = context). The pointer itself is for the main thread, which
// alone removes devices; reporters on other threads use snapshot(), which
// removal of the device cannot free under them.
class CurrentDevice : public PublishedPointer<DeviceContext>
{
public:
    using PublishedPointer::operator=;

    DeviceSnapshot snapshot() const;
    // The snapshot of a given context, or of the current device when null.
    DeviceSnapshot snapshotOf(DeviceContext* context) const;

private:
    friend class DeviceContext;
    using PublishedPointer::forget;
    // No member access through the pointer beside the lock.
    using PublishedPointer::operator->;
};

extern CurrentDevice currentDevice;
