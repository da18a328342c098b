/*
 * Ties the pod mouse to the device factories: init loads its product folder, and createDevice
 * hands a new logic object to the shared setup.
 */
#include "device/podmouse/PodMouseFactory.h"

#include "device/DeviceContext.h"
#include "device/DeviceFactories.h"
#include "device/podmouse/PodMouseDevice.h"

void PodMouseFactory::init()
{
    loadProducts(QStringLiteral("podmouse"));
}

QString PodMouseFactory::name()
{
    return QStringLiteral("Pod Mouse Factory");
}

void PodMouseFactory::createDevice(DeviceContext* context)
{
    DeviceSetup::setUpDevice(context, this, new PodMouseDevice(context), DeviceContext::Mouse);
}
