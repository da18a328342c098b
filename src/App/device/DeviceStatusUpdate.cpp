/*
 * Builds a device's status from its battery and link type, stores it in the hardware record and
 * announces changes. Both setConnectionFields and publish go through statusOf, so the stored
 * connection fields follow the matched identification, which has to be set first.
 */
#include "device/DeviceStatusUpdate.h"

#include "QsLog.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "device/Product.h"

#include <QVariant>

namespace DeviceStatusUpdate {

bool isBleConnection(const DeviceContext* context)
{
    return context && context->identification && context->identification->isBle();
}

DeiveStatus statusOf(const DeviceContext* context, int battery)
{
    // Without a matched identification the link counts as USB: battery 80 gives (80, -1, 1).
    const bool ble = isBleConnection(context);
    return DeiveStatus{battery, ble ? 1 : -1, ble ? -1 : 1};
}

void setConnectionFields(DeviceContext* context)
{
    if (!context || !context->device)
        return;
    const DeiveStatus old = context->device->status();
    // The result is dropped, so no notifyChange goes out here.
    context->device->setStatus(old, statusOf(context, old.battery));
}

void publish(IDeviceLogic* logic, int battery)
{
    DeviceContext* context = logic ? logic->context() : nullptr;
    if (!context || !context->device)
        return;
    const DeiveStatus old = context->device->status();
    const DeiveStatus now = statusOf(context, battery);
    if (!context->device->setStatus(old, now))
        return;
    QLOG_TRACE() << QStringLiteral(" 设备(%1)状态变化: 新 %2 , 老 %3")
                        .arg(context->device->product, now.toString(), old.toString());
    emit logic->notifyChange(NotifyType_Status, QVariant::fromValue(old), QVariant::fromValue(now));
}

} // namespace DeviceStatusUpdate
