#pragma once

#include "BlueToothHelperInteface.h"
#include "ScriptedRadio.h"

#include <QByteArrayList>
#include <QThread>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <mutex>

class BluezRadio;

// The BLE plug-in. Scanning, connecting and the devices' notifications happen
// on a radio thread of its own, which also asks the program's filters and
// emits the signals, as a radio driver would. The radio is BlueZ on the system
// bus; a test may ask for the scripted radio instead, whose devices the
// invokable methods below put in range and make talk.
class VasquenHelper : public BlueToothHelperInteface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID BlueToothHelperInteface_iid)
    Q_INTERFACES(BlueToothHelperInteface)

public:
    VasquenHelper();
    ~VasquenHelper() override;

    void setDeviceFilter(DeviceFilter deviceFilter, ServiceFilter serviceFilter) override;
    void setLogHandler(LogHandler handler) override;
    // Offers every device in range to the filters and connects the wanted
    // ones through the first known service; ends with onFinish. Not 0 when
    // the radio is known to be unusable (no system bus, no BlueZ, no adapter,
    // adapter off); onFinish then carries the reason.
    int start() override;
    void write(const WinRtBleDevice& device, const QByteArray& data) override;
    // Ends the scan and the subscriptions and connections the plug-in made.
    void stop() override;
    void disconnectDevice(const WinRtBleDevice& device) override;
    // No over-the-air upgrade protocol is known: refused with a warning.
    void upgradeFirmware(QString path, int size) override;

    // The scripted radio in place of BlueZ, for tests.
    Q_INVOKABLE void useScriptedRadio(bool scripted);
    // How long a scan discovers devices (BlueZ only; 10000 ms unless set).
    Q_INVOKABLE void setDiscoveryWindow(int ms);

    // A device comes in range with its services; connecting it reports code
    // and message (0: connected).
    Q_INVOKABLE void addScriptedDevice(const QString& id, const QString& name, const QStringList& services,
                                       int connectCode, const QString& message);
    // A connected scripted device answers writes that start with the command
    // with the notification.
    Q_INVOKABLE void setScriptedReply(const QString& id, const QByteArray& command,
                                      const QByteArray& notification);
    // The connected device sends a notification.
    Q_INVOKABLE void notifyFromDevice(const QString& id, const QByteArray& data);
    // The device goes out of range; a connected one is reported lost.
    Q_INVOKABLE void dropDevice(const QString& id, const QString& message);
    // Every write to the device, oldest first.
    Q_INVOKABLE QByteArrayList writesTo(const QString& id) const;
    // Every firmware upgrade asked for, oldest first: {"path", "size"}.
    Q_INVOKABLE QVariantList firmwareUpgrades() const;
    // Forgets the devices and the recorded upgrades.
    Q_INVOKABLE void clearScript();

private:
    // Runs the job on the radio thread.
    void onRadio(std::function<void()> job);
    void scan();
    void log(LogType type, const QString& text);
    bool wanted(const WinRtBleDevice& device);
    bool knownService(const WinRtBleDevice& device, const QString& service);

    QThread m_thread;
    QObject* m_worker;
    BluezRadio* m_bluez;
    std::atomic<bool> m_scripted{false};
    ScriptedRadio m_radio;
    mutable std::mutex m_handlerMutex;
    QVariantList m_firmwareUpgrades; // under m_handlerMutex
};
