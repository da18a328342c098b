// The device-change watcher on udev: a netlink monitor filtered by subsystem.
#include "systems/DeviceChangeWatcher.h"

#include "QsLog.h"

#include <QSocketNotifier>

#include <libudev.h>
#include <unistd.h>

namespace {

// Turns messages on the udev monitor's socket into devicesChanged(): the notifier calls receive()
// from the Qt event loop. Takes over the caller's references to the context and the monitor and
// drops both at the end.
class UdevDeviceWatcher : public DeviceChangeWatcher
{
public:
    UdevDeviceWatcher(udev* context, udev_monitor* monitor, QObject* parent)
        : DeviceChangeWatcher(parent),
          m_udev(context),
          m_monitor(monitor),
          m_notifier(udev_monitor_get_fd(monitor), QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &UdevDeviceWatcher::receive);
    }

    ~UdevDeviceWatcher() override
    {
        // The notifier is a member and outlives this body, so it must stop watching the descriptor
        // before the unref closes it.
        m_notifier.setEnabled(false);
        udev_monitor_unref(m_monitor);
        udev_unref(m_udev);
    }

private:
    void receive()
    {
        bool changed = false;
        // Every message waiting now; one signal for the lot.
        while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
            // Only arrivals and departures count; a change message is taken off the socket and
            // dropped. Three adds in one batch emit one signal.
            const char* action = udev_device_get_action(device);
            if (action && (qstrcmp(action, "add") == 0 || qstrcmp(action, "remove") == 0))
                changed = true;
            udev_device_unref(device);
        }
        if (changed)
            emit devicesChanged();
    }

    udev* m_udev;
    udev_monitor* m_monitor;
    QSocketNotifier m_notifier;
};

} // namespace

DeviceChangeWatcher* DeviceChangeWatcher::create(const QByteArray& subsystem, QObject* parent)
{
    udev* context = udev_new();
    if (!context) {
        QLOG_WARN() << "device changes not watched: no udev context";
        return nullptr;
    }
    // Without a running udev daemon only the kernel's own messages arrive.
    const char* source = access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
    // The filter is set before receiving is enabled, so that messages of other subsystems do not
    // get queued. Null for the device type matches all types.
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, source);
    if (!monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor, subsystem.constData(), nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        QLOG_WARN() << "device changes not watched: the udev monitor cannot listen";
        if (monitor)
            udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    return new UdevDeviceWatcher(context, monitor, parent);
}
