#pragma once

// What the two halves of Handle_Device share: the route bodies and the
// checks they start with.

#include "logic/businessLogic/cefProxy/CefResult.h"

#include <QMap>
#include <QString>
#include <QVariant>

class DeviceContext;
class Handle_Device;
class MouseDevice;

namespace DeviceRoutes {

using Params = QMap<QString, QVariant>;

// The current device with its settings record; null after the no-device
// failure was put into the result.
DeviceContext* requireDevice(CefResult& result);
// The current device when it is a mouse with a mouse logic; null after the
// no-device or the not-a-mouse failure (with that text) was put in.
DeviceContext* requireMouse(CefResult& result, const QString& notMouseText);
MouseDevice* mouseLogic(DeviceContext* device);

CefResult checkStatus();
CefResult productInfo(const Handle_Device& handler);
CefResult serialNumber();

CefResult deviceSetting();
CefResult setDeviceSetting(Params* params);
CefResult dpiConfig();
CefResult hardwareSetting();
CefResult setHardwareSetting(Params* params);
CefResult setFunctions(Params* params);

} // namespace DeviceRoutes
