#pragma once

#include "BlueToothHelperInteface.h"
#include "WinRtBleDevice.h"

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <functional>

class QDBusMessage;
class QDBusPendingCall;
class QDBusServiceWatcher;

// The plug-in's radio over BlueZ: its objects on the system bus (the address in
// DBUS_SYSTEM_BUS_ADDRESS, else the standard socket), reached through QtDBus
// with asynchronous calls only. Lives on the plug-in's radio thread; every
// method except status() is called there, and the signals are emitted there.
//
// A device is BlueZ's Device1 object; its identifier is its Bluetooth address.
// Service identifiers are handed on in braces, lower case
// ("{0000fff1-0000-1000-8000-00805f9b34fb}"), as the product catalogue writes them.
class BluezRadio : public QObject
{
    Q_OBJECT

public:
    // What a scan needs of the plug-in; called on the radio thread.
    struct Hooks
    {
        std::function<bool(const WinRtBleDevice&)> deviceWanted;
        std::function<bool(const WinRtBleDevice&, const QString&)> serviceKnown;
        std::function<void(BlueToothHelperInteface::LogType, const QString&)> log;
    };

    // Why no scan can run; the first is also "not known yet".
    enum Status {
        Usable = 0,
        NoSystemBus = -1,
        NoBluez = -2,
        NoAdapter = -3,
        AdapterOff = -4,
    };

    // What onNewBleDevice carries when a device could not be taken.
    enum ConnectFailure {
        ConnectFailed = 1,
        ServiceMissing = 2,
        SubscribeFailed = 3,
        ConnectTimedOut = 4,
        ConnectCancelled = 5,
    };

    explicit BluezRadio(Hooks hooks, QObject* parent = nullptr);
    ~BluezRadio() override;

    // Any thread: what the last look at the bus found (Usable before the first).
    int status() const { return m_status; }

    // Connects to the bus and looks at BlueZ once, offering nothing.
    void watch();
    // Lists the default adapter's connected devices, discovers the others for
    // the discovery window, connects the wanted ones; ends with scanFinished.
    void scan();
    void write(const QString& id, const QByteArray& data);
    void disconnectDevice(const QString& id);
    // Ends the scan and every connection this radio made, leaving BlueZ's
    // discovery and the devices as they were before.
    void stop();
    void setDiscoveryWindow(int ms);

signals:
    void devicesFound(QVector<WinRtBleDevice> devices);
    void deviceConnected(WinRtBleDevice device, int code, QString message);
    void dataReceived(WinRtBleDevice device, QByteArray data);
    void deviceLost(WinRtBleDevice device, QString message);
    void scanFinished(QString message);

private slots:
    void onInterfacesAdded(const QDBusMessage& message);
    void onInterfacesRemoved(const QDBusMessage& message);
    void onPropertiesChanged(const QDBusMessage& message);
    void onBluezOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    struct AdapterInfo
    {
        bool powered = false;
    };
    struct DeviceInfo
    {
        QString adapter;
        QString address;
        QString name;
        QString alias;
        QStringList uuids;
        bool connected = false;
        bool resolved = false;
        bool heard = false; // an RSSI from a running discovery
    };
    struct ServiceInfo
    {
        QString device;
        QString uuid;
    };
    struct CharInfo
    {
        QString service;
        QString uuid;
        QStringList flags;
    };
    // One device this radio is taking or has taken.
    struct Session
    {
        enum Phase { Connecting, Resolving, Subscribing, Ready };
        WinRtBleDevice device;
        QString service; // the wanted service's uuid
        Phase phase = Connecting;
        bool weConnected = false;
        quint64 serial = 0;
        int pendingNotify = 0;
        QStringList subscribed; // characteristics this radio started
        QString writer;
        bool writeCommand = false;
    };

    bool ensureBus(QString* why);
    void dropBus(const QString& reason);
    // Ends every session and empties the cache of BlueZ's objects.
    void forgetBluez(const QString& reason);
    // GetManagedObjects; the cache is rebuilt from the answer.
    void look();
    void lookAnswered(QDBusPendingCall answer);
    QString pickAdapter() const;
    void updateStatus();
    QString statusText() const;

    void beginWindow();
    void endWindow();
    void failScan(const QString& why);
    void startDiscovery();
    void stopDiscovery();

    void consider(const QString& path);
    QStringList servicesOf(const QString& path) const;
    void openSession(const QString& path, const WinRtBleDevice& device, const QString& service);
    void connectAnswered(const QString& path, quint64 serial, QDBusPendingCall answer);
    void subscribe(const QString& path);
    void notifyAnswered(const QString& path, quint64 serial, const QString& characteristic,
                        QDBusPendingCall answer);
    void ready(const QString& path);
    void failSession(const QString& path, int code, const QString& text);
    // Lost or let go: ready sessions give deviceLost, the others deviceConnected
    // with the failure code.
    void endSession(const QString& path, const QString& reason, int code = ConnectFailed);
    void undo(const QString& path, const Session& session);
    QString sessionOf(const QString& id) const;
    bool current(const QString& path, quint64 serial) const;

    // Whether a signal carries the arguments BlueZ sends with it; a warning when not.
    bool shaped(const QDBusMessage& message, const char* signature) const;
    void addObject(const QString& path, const QMap<QString, QVariantMap>& interfaces);
    void removeObject(const QString& path, const QStringList& interfaces);
    void dropDevice(const QString& path, const QString& reason);
    void dropAdapter(const QString& path, const QString& reason);

    QDBusMessage call(const QString& path, const QString& interface, const QString& method) const;
    void send(const QDBusMessage& message, std::function<void(QDBusPendingCall)> answered,
              int timeoutMs = -1);
    void log(BlueToothHelperInteface::LogType type, const QString& text) const;

    Hooks m_hooks;
    std::atomic<int> m_status{Usable};
    QString m_busName;
    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    bool m_looking = false;
    bool m_scanWanted = false;

    QMap<QString, AdapterInfo> m_adapters;
    QMap<QString, DeviceInfo> m_devices;
    QMap<QString, ServiceInfo> m_services;
    QMap<QString, CharInfo> m_chars;
    QString m_adapter;

    QMap<QString, Session> m_sessions; // by device object path
    quint64 m_serial = 0;

    QTimer* m_window;
    int m_windowMs = 10000;
    bool m_scanning = false;
    QString m_discoveryAdapter; // where this radio's discovery runs
    bool m_discovering = false; // this radio's discovery session is open
    QSet<QString> m_offered;    // device paths offered to the filters in this scan
    QStringList m_heard;        // device paths met in this scan, in order
    QVector<WinRtBleDevice> m_heardDevices;
};
