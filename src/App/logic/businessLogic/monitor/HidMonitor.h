#pragma once

#include <QObject>
#include <QTimer>

class DeviceContext;
class IDeviceFactory;
struct HidDeviceEntry;

// Finds the USB HID devices the program supports and gives each a context and
// a listener made by its factory; the listener identifies the product and
// announces the device. Scans only add devices: the listeners report losses.
// Every scan runs in the monitor's (the main) thread, one at a time, so the
// look-up of a device key and its registration cannot interleave.
class HidMonitor : public QObject
{
    Q_OBJECT

public:
    static HidMonitor* instance();

    // One enumeration pass. From another thread the pass is handed to the
    // monitor's thread and runs there after this returns.
    void scan();
    // Restarts the single-shot rescan timer with ms: a burst of device-change
    // notifications yields one scan, ms after the last.
    void scheduleScan(int ms);

    const QTimer& rescanTimer() const { return m_timer; }

    // The vendor and product ids of the gaming mouse.
    static constexpr int GameVendorId = 0x046D;
    static constexpr int GameProductId = 0x00BA;
    // How long a listener's reset request waits before the device is rebuilt.
    static constexpr int ResetDelayMs = 200;

private slots:
    // A listener that never identified its device asks to be rebuilt.
    void onResetListener(DeviceContext* context);

private:
    HidMonitor();

    void scanHere();
    void serve(const HidDeviceEntry& entry);
    void reset(DeviceContext* context);

    QTimer m_timer;
};
