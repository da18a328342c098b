#include "logic/businessLogic/FunctionImpl.h"

#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"

namespace {

const int kWheelUpKey = 113;
const int kWheelDownKey = 114;

} // namespace

FunctionImpl::FunctionImpl(IMainWindow* window, DeviceContext* context, QObject* parent)
    : QObject(parent), m_window(window)
{
    setContext(context);
    if (context)
        context->functionImpl = this;
}

void FunctionImpl::handleLeftButtonScrollUp()
{
    resolveWheelKey(kWheelUpKey);
}

void FunctionImpl::handleLeftButtonScrollDown()
{
    resolveWheelKey(kWheelDownKey);
}

void FunctionImpl::resolveWheelKey(int key)
{
    DeviceContext* device = context();
    if (!device || !device->logic)
        return;
    IDeviceLogic::DeviceKeyEvent event;
    event.clickCount = 2;
    event.clickIntervel = 0;
    event.key = key;
    device->logic->resolveKey(event);
}
