#pragma once

#include "device/IDeviceFactory.h"

// The factory of voice mice: every product of the catalogue folder "mouse"
// gets a MouseDevice.
class MouseFactory : public IDeviceFactory
{
public:
    MouseFactory() = default;

    void init() override;
    QString name() override;
    // Mouse type, this factory, a MouseDevice with its settings, the
    // connection fields of the status, the microphone source.
    void createDevice(DeviceContext* context) override;
};
