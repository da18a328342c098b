#include "device/DeviceFactories.h"

#include "config/setting/DeviceConfigHelper.h"
#include "device/DeviceContext.h"
#include "device/DeviceStatusUpdate.h"
#include "device/IDeviceLogic.h"
#include "device/mouse/MouseFactory.h"
#include "device/podmouse/PodMouseFactory.h"
#include "device/pointer/PointerFactory.h"

void registerDeviceFactories()
{
    // Each registers itself when built: the construction order is the list order.
    static HalvetPointerFactory halvetPointer;
    static PointerFactory pointer;
    static MouseFactory mouse;
    static PodMouseFactory podMouse;
}

namespace DeviceSetup {

void attachLogic(DeviceContext* context, IDeviceLogic* logic)
{
    context->logic = logic;
    const QString key = context->device ? context->device->key : QString();
    context->settings = DeviceConfigHelper::instance()->initDeviceSetting(key, logic);
}

IAudioDevice* createAudioSource(DeviceContext*)
{
    // The device's microphone source (HidAudioDevice) is made here once the
    // voice pipeline provides it; until then a device has none.
    return nullptr;
}

void releaseAudioSource(DeviceContext* context)
{
    // Nothing to stop until the voice pipeline's source exists.
    context->audioDevice = nullptr;
}

void setUpDevice(DeviceContext* context, IDeviceFactory* factory, IDeviceLogic* logic, int deviceType)
{
    context->setDeviceType(deviceType);
    context->factory = factory;
    attachLogic(context, logic);
    DeviceStatusUpdate::setConnectionFields(context);
    context->audioDevice = createAudioSource(context);
}

} // namespace DeviceSetup
