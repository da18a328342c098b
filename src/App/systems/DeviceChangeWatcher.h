#pragma once

#include <QByteArray>
#include <QObject>

// Tells when devices of one kind come or go: the counterpart of the
// device-change message that makes the main window rescan. On Linux a udev
// monitor of the kernel subsystem (hidraw for the HID devices).
class DeviceChangeWatcher : public QObject
{
    Q_OBJECT

public:
    // Null, with a log line saying why, where no watcher can run.
    static DeviceChangeWatcher* create(const QByteArray& subsystem, QObject* parent = nullptr);

signals:
    // A device of the subsystem was added or removed.
    void devicesChanged();

protected:
    using QObject::QObject;
};
