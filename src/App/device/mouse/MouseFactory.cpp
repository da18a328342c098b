/*
 * Loads the products of the "mouse" catalogue folder and sets up a device context with a new
 * MouseDevice built on it.
 */
#include "device/mouse/MouseFactory.h"

#include "device/DeviceContext.h"
#include "device/DeviceFactories.h"
#include "device/mouse/MouseDevice.h"

void MouseFactory::init()
{
    loadProducts(QStringLiteral("mouse"));
}

QString MouseFactory::name()
{
    return QStringLiteral("Mouse Factory");
}

void MouseFactory::createDevice(DeviceContext* context)
{
    DeviceSetup::setUpDevice(context, this, new MouseDevice(context), DeviceContext::Mouse);
}
