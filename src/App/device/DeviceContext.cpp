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

CurrentDevice& CurrentDevice::operator=(DeviceContext* context)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_context.store(context, std::memory_order_release);
    return *this;
}

void CurrentDevice::forget(DeviceContext* context)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    DeviceContext* expected = context;
    m_context.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

DeviceSnapshot CurrentDevice::snapshot() const
{
    return snapshotOf(nullptr);
}

DeviceSnapshot CurrentDevice::snapshotOf(DeviceContext* context) const
{
    // Held while copying: the current device's destructor waits for it.
    std::lock_guard<std::mutex> lock(m_mutex);
    DeviceContext* ctx = context ? context : m_context.load(std::memory_order_acquire);
    DeviceSnapshot s;
    if (!ctx)
        return s;
    s.valid = true;
    s.deviceType = ctx->deviceType;
    if (ctx->device) {
        s.serialNumber = ctx->device->serialNumber;
        s.model = ctx->device->model;
    }
    return s;
}
