#include "WinRtBleDevice.h"

#include "ThreadSync.h"

QString WinRtBleDevice::getAddress() const
{
    const int dash = id.lastIndexOf(QLatin1Char('-'));
    return dash < 0 ? id : id.mid(dash + 1);
}

void WinRtBleDevice::registerMetaTypes()
{
    ThreadSync::registerMetaType<WinRtBleDevice>("WinRtBleDevice");
    ThreadSync::registerMetaType<QVector<WinRtBleDevice>>("QVector<WinRtBleDevice>");
}

namespace {

// Registered as soon as the library is loaded, so a plug-in's queued signals work
// even before the program's own start-up registration.
const bool registered = (WinRtBleDevice::registerMetaTypes(), true);

} // namespace
