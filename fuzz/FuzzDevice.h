#pragma once

// A connected voice mouse for the targets whose routes serve the current
// device: its logic, a listener that sends nothing, a settings record of its
// own (no store, no file) and the current-device slot, for as long as it lives.

#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "device/mouse/MouseDevice.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"

#include <memory>
#include <utility>

namespace Fuzz {

class QuietListener : public IDeviceListener
{
public:
    using IDeviceListener::IDeviceListener;
    void startListening() override {}
    void stopListening() override {}
};

class CurrentMouse
{
public:
    CurrentMouse()
    {
        context.device = new DeviceHardwareInfo;
        context.device->key = QStringLiteral("Pravik-Voice Mouse-22136-4660");
        context.device->vendorId = 0x1234;
        context.device->productId = 0x5678;
        context.productInfo = &product.info;
        context.product = &product;
        context.logic = new MouseDevice(&context);
        context.setDeviceType(DeviceContext::Mouse);
        context.listener = new QuietListener(&context);
        currentDevice = &context;
        freshSettings();
    }
    ~CurrentMouse()
    {
        // No event loop runs any more to delete it later.
        delete std::exchange(context.listener, nullptr);
    }
    CurrentMouse(const CurrentMouse&) = delete;
    CurrentMouse& operator=(const CurrentMouse&) = delete;

    // The defaults again, so one input's changes do not carry to the next.
    void freshSettings()
    {
        settings.reset(context.logic->createSetting());
        settings->key = context.device->key;
        context.settings = settings.get();
    }

    Product product;
    std::unique_ptr<BaseSetting> settings;
    DeviceContext context;
};

} // namespace Fuzz
