#include "device/DeviceFactories.h"

#include "config/setting/DeviceConfigHelper.h"
#include "device/DeviceContext.h"
#include "device/DeviceStatusUpdate.h"
#include "device/IDeviceLogic.h"
#include "device/mouse/MouseFactory.h"
#include "device/podmouse/PodMouseFactory.h"
#include "device/pointer/PointerFactory.h"
#include "logic/businessLogic/record/HidAudioDevice.h"

#include <QCoreApplication>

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

IAudioDevice* createAudioSource(DeviceContext* context)
{
    // The context does not delete its microphone; a context that goes without
    // the main window's release takes it along all the same.
    static const int goneHandler = DeviceContext::addGoneHandler(&releaseAudioSource);
    Q_UNUSED(goneHandler)
    auto* microphone = new HidAudioDevice(context);
    // HID devices are set up in their listener's thread, which ends before them.
    if (QCoreApplication::instance())
        microphone->moveToThread(QCoreApplication::instance()->thread());
    return microphone;
}

void releaseAudioSource(DeviceContext* context)
{
    // Deleted in the main thread it serves, after the event being handled; its
    // destructor stops a recording that still runs.
    if (context->audioDevice)
        context->audioDevice->deleteLater();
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
