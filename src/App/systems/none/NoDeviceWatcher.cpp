// No device-change watcher: rescans come from the start-up scan and the tray.
#include "systems/DeviceChangeWatcher.h"

#include "QsLog.h"

DeviceChangeWatcher* DeviceChangeWatcher::create(const QByteArray& subsystem, QObject* parent)
{
    Q_UNUSED(parent);
    QLOG_WARN() << "device changes not watched for" << subsystem << ": built without libudev";
    return nullptr;
}
