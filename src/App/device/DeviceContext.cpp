#include "device/DeviceContext.h"

#include "device/DeviceHardwareInfo.h"

CurrentDevice currentDevice;

DeviceContext::DeviceContext() = default;

DeviceContext::~DeviceContext()
{
    currentDevice.forget(this);
    delete device;
    device = nullptr;
}

DeviceSnapshot CurrentDevice::snapshot() const
{
    return snapshotOf(nullptr);
}

DeviceSnapshot CurrentDevice::snapshotOf(DeviceContext* context) const
{
    // Held while copying: the current device's destructor waits for it.
    std::lock_guard<std::mutex> lock(m_mutex);
    DeviceContext* ctx = context ? context : get();
    DeviceSnapshot s;
    if (!ctx)
        return s;
    s.valid = true;
    s.deviceType = ctx->deviceType();
    if (ctx->device) {
        s.serialNumber = ctx->device->serialNumber();
        s.model = ctx->device->model();
    }
    return s;
}
