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

void FunctionImpl::invokeFunction(QuilletActionType type, QuilletFunctionFlags flags, QString message)
{
    DeviceContext* device = context();
    if (m_released || !device)
        return;
    device->actionType = type;
    device->actionFlags = int(flags);
    device->actionMsg = message;
}

void FunctionImpl::stopAll(std::function<void()> done)
{
    if (DeviceContext* device = context())
        device->actionFlags = FunctionFlag_Off;
    if (done)
        done();
}

void FunctionImpl::release()
{
    if (m_released)
        return;
    stopAll();
    m_released = true;
    setContext(nullptr);
    deleteLater();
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
    if (m_released || !device || !device->logic)
        return;
    IDeviceLogic::DeviceKeyEvent event;
    event.clickCount = 2;
    event.clickIntervel = 0;
    event.key = key;
    device->logic->resolveKey(event);
}
