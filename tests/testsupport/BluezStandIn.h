#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace TestSupport {

// A system bus of the test's own with a BlueZ stand-in on it: dbus-daemon with
// a private configuration and address in a temporary folder, and
// bluez_standin.py (Debian's python3-dbus and python3-gi) owning "org.bluez",
// exporting the object manager, adapters, devices and their GATT services and
// characteristics as BlueZ 5 does.
//
// While the bus runs, the process's DBUS_SYSTEM_BUS_ADDRESS names it, so the
// BLE plug-in finds it as its system bus; the environment is put back when
// the bus stops. The test drives the stand-in through the methods below,
// which are blocking D-Bus calls of the test's own connection (another
// client than the plug-in). Tests that use it carry the ctest label "dbus".
class BluezStandIn
{
public:
    struct Write
    {
        QString characteristic; // its UUID
        QString type;           // "command" (without response) or "request"
        QByteArray bytes;
    };

    BluezStandIn();
    ~BluezStandIn();
    BluezStandIn(const BluezStandIn&) = delete;
    BluezStandIn& operator=(const BluezStandIn&) = delete;

    // Starts dbus-daemon; false (with error()) when it does not come up. The
    // policy's rules (<allow>, <deny>) follow the bus's own, which allow all.
    bool startBus(const QString& policy = QString());
    // Starts the stand-in on the bus with one adapter hci0 (unless withAdapter
    // is false), powered unless powered is false; waits until it owns "org.bluez".
    bool startService(bool withAdapter = true, bool powered = true);
    // Ends the stand-in: "org.bluez" leaves the bus.
    void stopService();
    void stop();
    QString error() const { return m_error; }
    QString address() const { return m_address; }
    // The test's own client connection to the bus.
    QDBusConnection bus() const;

    // desc: "address", "name", "uuids" (advertised), "known" (on the bus from
    // the start), "inRange" (found by discovery; default true), "connected"
    // (by the system already), "resolveAfterMs" (its services come that long
    // after the link), "services": [{"uuid", "chars": [{"uuid",
    // "flags"}]}], "connectError": [BlueZ error name without "org.bluez.Error.",
    // text], "connectDelayMs" (how long a connection takes to come up).
    // Returns the device's object path.
    QString addDevice(const QJsonObject& desc);
    // Parts of a device's description.
    static QJsonObject characteristic(const QString& uuid, const QStringList& flags);
    static QJsonObject service(const QString& uuid, const QJsonArray& characteristics);
    bool removeDevice(const QString& address);
    // The link drops (out of range, switched off).
    bool dropConnection(const QString& address);
    // A notification of the characteristic; false when nobody subscribed to it.
    bool notify(const QString& address, const QString& characteristic, const QByteArray& value);
    QList<Write> writes(const QString& address);
    // The object path of a connected device's characteristic (empty when none).
    QString characteristicPath(const QString& address, const QString& characteristic);
    // {"adapters": {name: {powered, discovering, discoverySessions, filters}},
    //  "devices": {address: {onBus, connected, connectCalls, disconnectCalls,
    //  notifying: {uuid: sessions}}}}
    QJsonObject state();
    bool addAdapter(const QString& name, const QString& address, bool powered);
    bool removeAdapter(const QString& name);
    bool setPowered(const QString& name, bool powered);
    // The text of the last failed control call.
    QString lastCallError() const { return m_callError; }

private:
    QDBusMessage control(const QString& method, const QList<QVariant>& arguments);
    void restoreEnvironment();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_daemon;
    std::unique_ptr<QProcess> m_service;
    QString m_address;
    QString m_connectionName;
    QString m_error;
    QString m_callError;
    QByteArray m_savedAddress;
    bool m_hadAddress = false;
};

} // namespace TestSupport
