#pragma once

#include "device/IDeviceFactory.h"

// The factory of presenter pointers: every product of the catalogue folder
// "pointer" gets a PointerDevice.
class PointerFactory : public IDeviceFactory
{
public:
    PointerFactory() = default;

    void init() override;
    QString name() override;
    // Pointer type, this factory, a PointerDevice with its settings, the
    // connection fields of the status, the microphone source.
    void createDevice(DeviceContext* context) override;
};

// The brand edition: it loads no catalogue, so it matches no device; its
// devices would get a HalvetPointerDevice.
class HalvetPointerFactory : public IDeviceFactory
{
public:
    HalvetPointerFactory() = default;

    QString name() override;
    // As the pointer factory's, without the device type and the connection fields.
    void createDevice(DeviceContext* context) override;
};
