/*
 * Supplies the two presenter pointer logics to the device factories. PointerFactory loads its
 * product folder and leaves the wiring to the shared setup, while HalvetPointerFactory sets the
 * factory, logic and audio source on the context itself.
 */
#include "device/pointer/PointerFactory.h"

#include "device/DeviceContext.h"
#include "device/DeviceFactories.h"
#include "device/pointer/PointerDevice.h"

void PointerFactory::init()
{
    loadProducts(QStringLiteral("pointer"));
}

QString PointerFactory::name()
{
    return QStringLiteral("Pointer Factory");
}

void PointerFactory::createDevice(DeviceContext* context)
{
    DeviceSetup::setUpDevice(context, this, new PointerDevice(context), DeviceContext::Pointer);
}

QString HalvetPointerFactory::name()
{
    return QStringLiteral("Halvet Pointer Factory");
}

void HalvetPointerFactory::createDevice(DeviceContext* context)
{
    context->factory = this;
    DeviceSetup::attachLogic(context, new HalvetPointerDevice(context));
    context->audioDevice = DeviceSetup::createAudioSource(context);
}
