#pragma once

#include "device/IDeviceFactory.h"

// The factory of the pod mouse: every product of the catalogue folder
// "podmouse" gets a PodMouseDevice.
class PodMouseFactory : public IDeviceFactory
{
public:
    PodMouseFactory() = default;

    void init() override;
    QString name() override;
    // Mouse type, this factory, a PodMouseDevice with its settings, the
    // connection fields of the status, the microphone source.
    void createDevice(DeviceContext* context) override;
};
