#pragma once

#include "device/DeiveStatus.h"

class DeviceContext;
class IDeviceLogic;

// The status steps the pointer and mouse logics share.
namespace DeviceStatusUpdate {

// Whether the matched identification is a BLE entry (it has a service identifier).
bool isBleConnection(const DeviceContext* context);
// The battery with the connection fields: (1, -1) over BLE, (-1, 1) over USB.
DeiveStatus statusOf(const DeviceContext* context, int battery);
// The connection fields of the stored status set for the link, its battery
// kept; the factories do this when they create a device.
void setConnectionFields(DeviceContext* context);
// Stores the battery of a status report in the hardware record; when any of
// the three numbers changed, a trace line and the logic's notifyChange with
// the status kind, the old and the new status.
void publish(IDeviceLogic* logic, int battery);

} // namespace DeviceStatusUpdate
