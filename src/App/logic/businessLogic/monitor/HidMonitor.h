#pragma once

#include <QObject>
#include <QTimer>

class DeviceContext;

// Finds the USB HID devices the program supports. The rescan timer is here;
// the enumeration itself (hidapi, factories, listeners) is still to come in
// scan().
class HidMonitor : public QObject
{
    Q_OBJECT

public:
    static HidMonitor* instance();

    // One enumeration pass.
    void scan();
    // Restarts the single-shot rescan timer with ms: a burst of device-change
    // notifications yields one scan, ms after the last.
    void scheduleScan(int ms);

    const QTimer& rescanTimer() const { return m_timer; }

signals:
    void newDevice(DeviceContext* context);

private:
    HidMonitor();

    QTimer m_timer;
};
