/*
 * Finds Bluetooth LE devices through BlueZ's D-Bus objects, connects them and passes data both
 * ways. One object listing fills maps of adapters, devices, services and characteristics, which
 * bus signals then keep current. A scan asks for a listing, opens a timed discovery window and
 * offers devices to the hooks; an accepted one gets a session that moves through Connecting,
 * Resolving, Subscribing and Ready, without the first when the system has connected it already.
 * Calls to BlueZ are asynchronous, so an answer about a session is checked against its serial
 * before it acts.
 */
#include "BluezRadio.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

namespace {

using InterfaceMap = QMap<QString, QVariantMap>;

const QString kBluez = QStringLiteral("org.bluez");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kAdapter = QStringLiteral("org.bluez.Adapter1");
const QString kDevice = QStringLiteral("org.bluez.Device1");
const QString kService = QStringLiteral("org.bluez.GattService1");
const QString kCharacteristic = QStringLiteral("org.bluez.GattCharacteristic1");
const QString kDefaultSystemBus = QStringLiteral("unix:path=/var/run/dbus/system_bus_socket");

// BlueZ's own LE connection attempt gives up after about 20 s.
constexpr int kConnectTimeoutMs = 30000;

// The maps hold bare UUIDs; the hooks, the reported devices and the log get the braced form.
QString braced(const QString& uuid)
{
    return QLatin1Char('{') + uuid + QLatin1Char('}');
}

QString errorText(const QDBusError& error)
{
    return error.name() + QStringLiteral(": ") + error.message();
}

// A missing property arrives as an invalid variant and gives an empty string, which addObject
// relies on to notice an absent Adapter.
QString pathText(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// UUIDs are compared with ==, so they are all stored in lower case.
QStringList lowered(const QStringList& list)
{
    QStringList out;
    for (const QString& item : list)
        out << item.toLower();
    return out;
}

// The last part of an object path ("hci0" of "/org/bluez/hci0").
QString leaf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// a{sa{sv}} as QtDBus hands it over inside a message.
InterfaceMap interfacesOf(const QVariant& value)
{
    InterfaceMap interfaces;
    // A value of another type leaves the map empty.
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> interfaces;
    return interfaces;
}

// An a{sv} can arrive still marshalled or already as a QVariantMap; both forms are taken.
QVariantMap propertiesOf(const QVariant& value)
{
    QVariantMap properties;
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> properties;
    else
        properties = value.toMap();
    return properties;
}

} // namespace

// The connection starts unconnected; ensureBus opens it at the first watch or scan.
BluezRadio::BluezRadio(Hooks hooks, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_bus(QString()), m_window(new QTimer(this))
{
    m_window->setSingleShot(true);
    connect(m_window, &QTimer::timeout, this, &BluezRadio::endWindow);
}

BluezRadio::~BluezRadio()
{
    // Leaving the bus ends this radio's discovery and notification sessions in
    // BlueZ; devices it connected stay connected for the system's own use.
    delete m_watcher;
    // The watcher and this member both hold the connection, which QtDBus closes only once its last
    // reference is gone, so both let go before disconnectFromBus.
    m_bus = QDBusConnection(QString());
    if (!m_busName.isEmpty())
        QDBusConnection::disconnectFromBus(m_busName);
}

void BluezRadio::log(BlueToothHelperInteface::LogType type, const QString& text) const
{
    if (m_hooks.log)
        m_hooks.log(type, text);
}

QDBusMessage BluezRadio::call(const QString& path, const QString& interface, const QString& method) const
{
    return QDBusMessage::createMethodCall(kBluez, path, interface, method);
}

// The watcher is a child of this radio, so a destroyed radio gets no more answers and callbacks
// may capture this. With a null callback the answer is ignored, but the watcher is still freed, by
// deleteLater because its own signal is running.
void BluezRadio::send(const QDBusMessage& message, std::function<void(QDBusPendingCall)> answered,
                      int timeoutMs)
{
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, answered = std::move(answered)] {
        if (answered)
            answered(*watcher);
        watcher->deleteLater();
    });
}

// --- The bus and BlueZ's objects -------------------------------------------------------

bool BluezRadio::ensureBus(QString* why)
{
    if (m_bus.isConnected())
        return true;
    // A name without a live connection means that the bus went away: the sessions of the old
    // connection are ended and its name is given up before a new one is opened.
    if (!m_busName.isEmpty())
        dropBus(QStringLiteral("system bus lost"));
    QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    if (address.isEmpty())
        address = kDefaultSystemBus;
    // QtDBus returns the existing connection for a name already in use. The counter is shared by
    // all radios of the process, so each attempt gets its own name: vasquen-bluez-1, then
    // vasquen-bluez-2.
    static std::atomic<int> connections{0};
    m_busName = QStringLiteral("vasquen-bluez-%1").arg(++connections);
    m_bus = QDBusConnection::connectToBus(address, m_busName);
    if (!m_bus.isConnected()) {
        *why = QStringLiteral("no system bus at %1: %2").arg(address, m_bus.lastError().message());
        // A failed connection is registered under its name too and has to be removed; the cleared
        // m_busName tells the next attempt that there is nothing to drop.
        m_bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(m_busName);
        m_busName.clear();
        return false;
    }
    // The chain stops at the first subscription that fails. That is only logged and the bus still
    // counts as usable, since method calls work without the signals.
    const bool watching =
        m_bus.connect(kBluez, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesAdded"), this,
                      SLOT(onInterfacesAdded(QDBusMessage))) &&
        m_bus.connect(kBluez, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesRemoved"), this,
                      SLOT(onInterfacesRemoved(QDBusMessage))) &&
        // Every object's changes, in one subscription: each notification arrives once.
        m_bus.connect(kBluez, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
                      SLOT(onPropertiesChanged(QDBusMessage)));
    if (!watching)
        log(BlueToothHelperInteface::LogWarn,
            QStringLiteral("BlueZ's signals are not delivered: ") + m_bus.lastError().message());
    // Reports BlueZ starting, stopping or being replaced while this connection stays up.
    m_watcher = new QDBusServiceWatcher(kBluez, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &BluezRadio::onBluezOwnerChanged);
    return true;
}

// Reports the end of each session, then empties what was learned from BlueZ. Nothing is sent, as
// there is no BlueZ left to undo anything. keys() is a copy, which lets endSession remove entries
// during the loop.
void BluezRadio::forgetBluez(const QString& reason)
{
    for (const QString& path : m_sessions.keys())
        endSession(path, reason);
    m_adapters.clear();
    m_devices.clear();
    m_services.clear();
    m_chars.clear();
    m_adapter.clear();
    m_discovering = false;
    m_discoveryAdapter.clear();
}

void BluezRadio::dropBus(const QString& reason)
{
    forgetBluez(reason);
    delete m_watcher;
    m_watcher = nullptr;
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_busName);
    m_busName.clear();
    // Otherwise look would wait for the answer to a listing asked on the old connection and never
    // ask on the new one.
    m_looking = false;
}

// Fills the maps and the status without asking for a scan. The text in why is not used, since no
// scan is there to report it.
void BluezRadio::watch()
{
    QString why;
    if (ensureBus(&why))
        look();
    else
        m_status = NoSystemBus;
}

// One listing at a time: a scan requested while one is under way sets m_scanWanted and is served
// by the same answer.
void BluezRadio::look()
{
    if (m_looking)
        return;
    m_looking = true;
    send(call(QStringLiteral("/"), kObjectManager, QStringLiteral("GetManagedObjects")),
         [this](QDBusPendingCall answer) { lookAnswered(answer); });
}

// Turns the listing into maps and status, ends the sessions it contradicts, then begins or fails
// the scan waiting for it. m_scanWanted is cleared before the scan's outcome is reported, so a
// receiver that calls scan again makes a new request.
void BluezRadio::lookAnswered(QDBusPendingCall answer)
{
    m_looking = false;
    if (answer.isError()) {
        const QDBusError error = answer.error();
        const bool absent = error.type() == QDBusError::ServiceUnknown ||
                            error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
        QString why;
        if (!m_bus.isConnected()) {
            m_status = NoSystemBus;
            why = QStringLiteral("no system bus: the connection to it was lost");
        } else {
            // Set before statusText is asked, because that text is chosen by m_status. Refused
            // access and a silent BlueZ share this status and differ only in the text.
            m_status = NoBluez;
            if (absent)
                why = statusText();
            else if (error.type() == QDBusError::AccessDenied)
                why = QStringLiteral("the system bus does not let this user talk to BlueZ (org.bluez): ") +
                      error.message();
            else
                why = QStringLiteral("BlueZ does not answer: ") + errorText(error);
        }
        if (m_scanWanted) {
            m_scanWanted = false;
            failScan(why);
        }
        return;
    }

    const QDBusMessage reply = answer.reply();
    // The extraction below assumes this exact shape, so another one is turned away before the maps
    // are emptied.
    if (reply.signature() != QLatin1String("a{oa{sa{sv}}}")) {
        const QString why =
            QStringLiteral("BlueZ answers GetManagedObjects with \"%1\"").arg(reply.signature());
        m_status = NoBluez;
        // A scan's failure logs the warning itself.
        if (m_scanWanted) {
            m_scanWanted = false;
            failScan(why);
        } else {
            log(BlueToothHelperInteface::LogWarn, why);
        }
        return;
    }
    // The listing is complete and replaces the maps, so objects that vanished unnoticed do not
    // linger.
    m_adapters.clear();
    m_devices.clear();
    m_services.clear();
    m_chars.clear();
    const QDBusArgument objects = reply.arguments().constFirst().value<QDBusArgument>();
    // Each entry is an object path with its interfaces, and each interface has its own property
    // map.
    objects.beginMap();
    while (!objects.atEnd()) {
        QDBusObjectPath path;
        InterfaceMap interfaces;
        objects.beginMapEntry();
        objects >> path >> interfaces;
        objects.endMapEntry();
        addObject(path.path(), interfaces);
    }
    objects.endMap();
    // Whatever changed while nobody looked; a connection being made is
    // decided by BlueZ's answer to it.
    for (const QString& path : m_sessions.keys()) {
        if (!m_devices.contains(path))
            endSession(path, QStringLiteral("removed"));
        else if (!m_devices.value(path).connected && m_sessions.value(path).phase != Session::Connecting)
            endSession(path, QStringLiteral("disconnected"));
    }
    // Comes before the scan goes on: consider accepts only devices of the adapter chosen here.
    updateStatus();

    if (!m_scanWanted)
        return;
    m_scanWanted = false;
    if (m_status == Usable)
        beginWindow();
    else
        failScan(statusText());
}

// Files an object under each known interface it carries and passes over the others. Serves both
// the full listing and InterfacesAdded; an absent property is read as empty or false, overwriting
// what was stored.
void BluezRadio::addObject(const QString& path, const InterfaceMap& interfaces)
{
    for (auto it = interfaces.constBegin(); it != interfaces.constEnd(); ++it) {
        const QVariantMap& p = it.value();
        if (it.key() == kAdapter) {
            m_adapters[path].powered = p.value(QStringLiteral("Powered")).toBool();
        } else if (it.key() == kDevice) {
            DeviceInfo& d = m_devices[path];
            d.adapter = pathText(p.value(QStringLiteral("Adapter")));
            // Without the property the parent path stands in: /org/bluez/hci0/dev_X belongs to
            // /org/bluez/hci0.
            if (d.adapter.isEmpty())
                d.adapter = path.left(path.lastIndexOf(QLatin1Char('/')));
            d.address = p.value(QStringLiteral("Address")).toString();
            d.name = p.value(QStringLiteral("Name")).toString();
            d.alias = p.value(QStringLiteral("Alias")).toString();
            d.uuids = lowered(p.value(QStringLiteral("UUIDs")).toStringList());
            d.connected = p.value(QStringLiteral("Connected")).toBool();
            d.resolved = p.value(QStringLiteral("ServicesResolved")).toBool();
            // Only the presence of RSSI counts, not its value: it marks a device that BlueZ hears
            // now.
            d.heard = p.contains(QStringLiteral("RSSI"));
        } else if (it.key() == kService) {
            // Links point upwards, from characteristic to service to device; onPropertiesChanged
            // follows them to find the session for incoming data.
            m_services[path] = {pathText(p.value(QStringLiteral("Device"))),
                                p.value(QStringLiteral("UUID")).toString().toLower()};
        } else if (it.key() == kCharacteristic) {
            m_chars[path] = {pathText(p.value(QStringLiteral("Service"))),
                             p.value(QStringLiteral("UUID")).toString().toLower(),
                             p.value(QStringLiteral("Flags")).toStringList()};
        }
    }
}

QString BluezRadio::pickAdapter() const
{
    // BlueZ's first adapter (hci0 before hci1) is the default one.
    return m_adapters.isEmpty() ? QString() : m_adapters.firstKey();
}

// The chosen adapter is kept as long as it exists, even when it is off and another is on. A new
// one is picked only when it is gone or none was chosen yet.
void BluezRadio::updateStatus()
{
    if (!m_adapters.contains(m_adapter))
        m_adapter = pickAdapter();
    if (m_adapter.isEmpty())
        m_status = NoAdapter;
    else
        m_status = m_adapters.value(m_adapter).powered ? Usable : AdapterOff;
}

QString BluezRadio::statusText() const
{
    switch (m_status) {
    case NoSystemBus:
        return QStringLiteral("no system bus");
    case NoBluez:
        return QStringLiteral("BlueZ (org.bluez) is not running on the system bus");
    case NoAdapter:
        return QStringLiteral("no Bluetooth adapter");
    case AdapterOff:
        return QStringLiteral("Bluetooth adapter %1 is powered off").arg(leaf(m_adapter));
    default:
        return QString();
    }
}

// Guards the fixed argument indexes of the signal handlers: once the signature matches, args[0]
// and args[1] exist and have the expected types. A signal of another shape is logged and dropped.
bool BluezRadio::shaped(const QDBusMessage& message, const char* signature) const
{
    if (message.signature() == QLatin1String(signature))
        return true;
    log(BlueToothHelperInteface::LogWarn,
        QStringLiteral("BlueZ's %1 of %2 has the arguments \"%3\", not \"%4\"")
            .arg(message.member(), message.path(), message.signature(), QLatin1String(signature)));
    return false;
}

// Services and characteristics are only stored here; the device's ServicesResolved tells when the
// set is complete. An adapter can change the status, and a new device may be one for the running
// scan.
void BluezRadio::onInterfacesAdded(const QDBusMessage& message)
{
    if (!shaped(message, "oa{sa{sv}}"))
        return;
    const QList<QVariant> args = message.arguments();
    const QString path = pathText(args[0]);
    const InterfaceMap interfaces = interfacesOf(args[1]);
    addObject(path, interfaces);
    if (interfaces.contains(kAdapter))
        updateStatus();
    if (interfaces.contains(kDevice))
        consider(path);
}

// A device takes its services and characteristics out of the maps with it. Their own removal may
// be signalled before or after that, and removing an absent key does nothing.
void BluezRadio::onInterfacesRemoved(const QDBusMessage& message)
{
    if (!shaped(message, "oas"))
        return;
    const QList<QVariant> args = message.arguments();
    const QString path = pathText(args[0]);
    const QStringList interfaces = args[1].toStringList();
    if (interfaces.contains(kDevice))
        dropDevice(path, QStringLiteral("removed"));
    if (interfaces.contains(kAdapter))
        dropAdapter(path, QStringLiteral("Bluetooth adapter %1 removed").arg(leaf(path)));
    if (interfaces.contains(kService))
        m_services.remove(path);
    if (interfaces.contains(kCharacteristic))
        m_chars.remove(path);
}

// Sorts the changes of all BlueZ objects by the interface in the first argument: a
// characteristic's Value is incoming data, an adapter's Powered changes the status, and a device's
// changes drive its session or, without one, offer it to the scan.
void BluezRadio::onPropertiesChanged(const QDBusMessage& message)
{
    if (!shaped(message, "sa{sv}as"))
        return;
    const QList<QVariant> args = message.arguments();
    const QString path = message.path();
    const QString interface = args[0].toString();
    const QVariantMap changed = propertiesOf(args[1]);
    const QStringList invalidated = args.value(2).toStringList();

    if (interface == kCharacteristic) {
        if (!changed.contains(QStringLiteral("Value")))
            return;
        // An unknown characteristic or service gives an empty entry, so the device path is empty
        // and no session is found.
        const QString device = m_services.value(m_chars.value(path).service).device;
        auto session = m_sessions.constFind(device);
        // Only what this radio subscribed to, once the device is reported.
        if (session != m_sessions.constEnd() && session->phase == Session::Ready &&
            session->subscribed.contains(path))
            emit dataReceived(session->device, changed.value(QStringLiteral("Value")).toByteArray());
        return;
    }

    if (interface == kAdapter) {
        if (!changed.contains(QStringLiteral("Powered")) || !m_adapters.contains(path))
            return;
        const bool powered = changed.value(QStringLiteral("Powered")).toBool();
        m_adapters[path].powered = powered;
        // The sessions are ended without undo, since an adapter that is off can neither
        // unsubscribe nor disconnect.
        if (!powered) {
            const QString reason = QStringLiteral("Bluetooth adapter %1 powered off").arg(leaf(path));
            for (const QString& device : m_sessions.keys()) {
                if (m_devices.value(device).adapter == path)
                    endSession(device, reason);
            }
            if (path == m_discoveryAdapter)
                m_discovering = false; // BlueZ ends every discovery of an adapter it powers off
        }
        updateStatus();
        return;
    }

    // A device not yet in the map is skipped: InterfacesAdded or the next listing brings all its
    // properties at once.
    if (interface != kDevice || !m_devices.contains(path))
        return;
    DeviceInfo& d = m_devices[path];
    // "changed" carries new values and "invalidated" only names; a property in neither keeps its
    // stored value. A cleared name makes consider fall back to the alias.
    if (changed.contains(QStringLiteral("Name")))
        d.name = changed.value(QStringLiteral("Name")).toString();
    if (invalidated.contains(QStringLiteral("Name")))
        d.name.clear();
    if (changed.contains(QStringLiteral("Alias")))
        d.alias = changed.value(QStringLiteral("Alias")).toString();
    if (changed.contains(QStringLiteral("UUIDs")))
        d.uuids = lowered(changed.value(QStringLiteral("UUIDs")).toStringList());
    if (changed.contains(QStringLiteral("Connected")))
        d.connected = changed.value(QStringLiteral("Connected")).toBool();
    if (changed.contains(QStringLiteral("ServicesResolved")))
        d.resolved = changed.value(QStringLiteral("ServicesResolved")).toBool();
    if (changed.contains(QStringLiteral("RSSI")))
        d.heard = true;
    // No longer heard: consider passes over the device unless it is connected.
    if (invalidated.contains(QStringLiteral("RSSI")))
        d.heard = false;

    auto session = m_sessions.find(path);
    if (session != m_sessions.end()) {
        // While Connecting, other changes can arrive with Connected still false, so that phase is
        // left to the answer of Connect. A session in Resolving waits for exactly this
        // ServicesResolved.
        if (!d.connected && session->phase != Session::Connecting)
            endSession(path, QStringLiteral("disconnected"));
        else if (d.resolved && session->phase == Session::Resolving)
            subscribe(path);
        return;
    }
    // Without a session, any change may supply what consider was missing, such as a first RSSI or
    // the service UUIDs.
    consider(path);
}

// An empty new owner means that BlueZ left the bus. Any other means that it started or was
// replaced, and a new listing corrects the maps and sessions.
void BluezRadio::onBluezOwnerChanged(const QString&, const QString&, const QString& newOwner)
{
    if (!newOwner.isEmpty()) {
        // Not known until it answers.
        m_status = Usable;
        look();
        return;
    }
    const QString reason = QStringLiteral("BlueZ (org.bluez) left the system bus");
    forgetBluez(reason);
    m_status = NoBluez;
    // The window is closed without endWindow: there is no discovery left to stop, and the scan
    // ends as failed, without devicesFound.
    if (m_scanning) {
        m_window->stop();
        m_scanning = false;
        failScan(reason);
    }
}

void BluezRadio::dropDevice(const QString& path, const QString& reason)
{
    if (m_sessions.contains(path))
        endSession(path, reason);
    m_devices.remove(path);
    // The slash keeps similar paths apart: "/dev_A/" is no prefix of "/dev_AB/service1", while
    // "/dev_A" would be.
    const QString below = path + QLatin1Char('/');
    for (auto it = m_services.begin(); it != m_services.end();)
        it = it.key().startsWith(below) ? m_services.erase(it) : it + 1;
    for (auto it = m_chars.begin(); it != m_chars.end();)
        it = it.key().startsWith(below) ? m_chars.erase(it) : it + 1;
}

// The devices go first, each ending its session with the adapter's reason. updateStatus runs last
// because it chooses among the adapters that remain.
void BluezRadio::dropAdapter(const QString& path, const QString& reason)
{
    for (const QString& device : m_devices.keys()) {
        if (m_devices.value(device).adapter == path)
            dropDevice(device, reason);
    }
    m_adapters.remove(path);
    if (path == m_discoveryAdapter) {
        m_discovering = false;
        m_discoveryAdapter.clear();
    }
    updateStatus();
}

// --- Scans -------------------------------------------------------------------------------

void BluezRadio::setDiscoveryWindow(int ms)
{
    // Read when a window starts; one already running keeps its length.
    m_windowMs = ms;
}

void BluezRadio::scan()
{
    log(BlueToothHelperInteface::LogInfo, QStringLiteral("scan started"));
    QString why;
    if (!ensureBus(&why)) {
        m_status = NoSystemBus;
        failScan(why);
        return;
    }
    // Discovery begins in lookAnswered, once the listing has settled the status and the adapter.
    m_scanWanted = true;
    look();
}

void BluezRadio::failScan(const QString& why)
{
    log(BlueToothHelperInteface::LogWarn, why);
    log(BlueToothHelperInteface::LogInfo, QStringLiteral("scan finished: ") + why);
    emit scanFinished(why);
}

// A scan during a running window keeps the discovery and the devices heard so far and only
// restarts the timer: with a window of 10000 ms, a second start after 6000 ms moves the end to
// 16000 ms.
void BluezRadio::beginWindow()
{
    if (!m_scanning) {
        m_scanning = true;
        m_heard.clear();
        m_heardDevices.clear();
        startDiscovery();
    }
    // A new start offers every device again: the program forgot which it saw.
    m_offered.clear();
    m_window->start(m_windowMs);
    // Devices already listed are considered now, as BlueZ may send no further change for them.
    for (const QString& path : m_devices.keys())
        consider(path);
}

// m_scanning falls first, so a StartDiscovery answer that comes later is undone instead of
// recorded. devicesFound lists the devices in range during the window, including those the hooks
// refused or that showed no services.
void BluezRadio::endWindow()
{
    m_scanning = false;
    stopDiscovery();
    emit devicesFound(m_heardDevices);
    log(BlueToothHelperInteface::LogInfo, QStringLiteral("scan finished"));
    emit scanFinished(QStringLiteral("scan finished"));
}

// The adapter is remembered for stopping and for recognising a late answer. m_discovering becomes
// true only when BlueZ confirms the start.
void BluezRadio::startDiscovery()
{
    const QString adapter = m_adapter;
    m_discoveryAdapter = adapter;
    // Sent ahead of StartDiscovery so that it applies from the beginning. If BlueZ refuses it,
    // discovery goes on without it.
    QDBusMessage filter = call(adapter, kAdapter, QStringLiteral("SetDiscoveryFilter"));
    filter << QVariantMap{{QStringLiteral("Transport"), QStringLiteral("le")}};
    send(filter, [this](QDBusPendingCall answer) {
        if (answer.isError())
            log(BlueToothHelperInteface::LogDebug,
                QStringLiteral("no LE discovery filter: ") + errorText(answer.error()));
    });
    send(call(adapter, kAdapter, QStringLiteral("StartDiscovery")), [this, adapter](QDBusPendingCall answer) {
        // The window stays open all the same: devices that BlueZ already has connected can still
        // be offered.
        if (answer.isError()) {
            log(BlueToothHelperInteface::LogWarn, QStringLiteral("discovery on %1 not started: %2")
                                                      .arg(leaf(adapter), errorText(answer.error())));
            return;
        }
        if (m_scanning && adapter == m_discoveryAdapter) {
            m_discovering = true;
            return;
        }
        // The scan ended while BlueZ started it.
        send(call(adapter, kAdapter, QStringLiteral("StopDiscovery")), nullptr);
        QDBusMessage clear = call(adapter, kAdapter, QStringLiteral("SetDiscoveryFilter"));
        clear << QVariantMap();
        send(clear, nullptr);
    });
}

void BluezRadio::stopDiscovery()
{
    if (m_discoveryAdapter.isEmpty())
        return;
    const QString adapter = m_discoveryAdapter;
    // While StartDiscovery is unanswered this is false, and the handler of that answer sends
    // StopDiscovery instead.
    if (m_discovering) {
        send(call(adapter, kAdapter, QStringLiteral("StopDiscovery")), [this,
                                                                        adapter](QDBusPendingCall answer) {
            if (answer.isError())
                log(BlueToothHelperInteface::LogDebug, QStringLiteral("discovery on %1 not stopped: %2")
                                                           .arg(leaf(adapter), errorText(answer.error())));
        });
    }
    // An empty filter takes this client's filter away.
    QDBusMessage clear = call(adapter, kAdapter, QStringLiteral("SetDiscoveryFilter"));
    clear << QVariantMap();
    send(clear, nullptr);
    m_discovering = false;
    m_discoveryAdapter.clear();
}

// Gives each UUID once, even when the device has several services with it. The order counts,
// because consider takes the first UUID the hook accepts.
QStringList BluezRadio::servicesOf(const QString& path) const
{
    QStringList uuids;
    for (auto it = m_services.constBegin(); it != m_services.constEnd(); ++it) {
        if (it->device == path && !uuids.contains(it->uuid))
            uuids << it->uuid;
    }
    // Before a connection: what it advertises, or what BlueZ keeps of an earlier one.
    if (uuids.isEmpty())
        uuids = m_devices.value(path).uuids;
    return uuids;
}

// Offers a device to the hooks at most once per window start. It is called for listed and new
// devices and again at each change, so it simply returns while a condition is unmet.
void BluezRadio::consider(const QString& path)
{
    if (!m_scanning || m_offered.contains(path) || m_sessions.contains(path))
        return;
    const auto found = m_devices.constFind(path);
    if (found == m_devices.constEnd())
        return;
    const DeviceInfo& d = *found;
    // Known to BlueZ from earlier but not in range now: not worth a connection attempt.
    if (d.adapter != m_adapter || (!d.connected && !d.heard))
        return;
    WinRtBleDevice device;
    device.id = d.address;
    device.name = d.name.isEmpty() ? d.alias : d.name;
    // Noted before the services are known, so devicesFound also lists devices that never get
    // offered. The entry keeps the name known at this moment.
    if (!m_heard.contains(path)) {
        m_heard << path;
        m_heardDevices << device;
    }
    if (d.connected && !d.resolved)
        return; // its services come with ServicesResolved
    const QStringList services = servicesOf(path);
    if (services.isEmpty())
        return; // offered once its services are known
    // Marked before the hooks are asked, so that a refused device is not asked about again at its
    // next RSSI change.
    m_offered.insert(path);

    if (m_hooks.deviceWanted && !m_hooks.deviceWanted(device)) {
        log(BlueToothHelperInteface::LogDebug, QStringLiteral("not wanted: ") + device.id);
        return;
    }
    // With services A, B and C of which the hook knows B and C, the session is opened on B.
    // Without a hook the first service is taken.
    for (const QString& uuid : services) {
        if (!m_hooks.serviceKnown || m_hooks.serviceKnown(device, braced(uuid))) {
            openSession(path, device, uuid);
            return;
        }
    }
    log(BlueToothHelperInteface::LogDebug, QStringLiteral("no known service on ") + device.id);
}

// --- Connections -------------------------------------------------------------------------

bool BluezRadio::current(const QString& path, quint64 serial) const
{
    // Each session gets a higher serial. If session 4 on a path ended and session 5 replaced it,
    // an answer carrying 4 fails here and cannot touch the new one.
    const auto it = m_sessions.constFind(path);
    return it != m_sessions.constEnd() && it->serial == serial;
}

QString BluezRadio::sessionOf(const QString& id) const
{
    // The id is the device's address, matched in either letter case. An unknown one gives an empty
    // path, which the callers test for.
    for (auto it = m_sessions.constBegin(); it != m_sessions.constEnd(); ++it) {
        if (it->device.id.compare(id, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return QString();
}

// Puts a session for one service in the map and sets it going. Every later step finds it by path,
// and the asynchronous ones also compare the serial.
void BluezRadio::openSession(const QString& path, const WinRtBleDevice& device, const QString& service)
{
    Session session;
    session.device = device;
    session.service = service;
    session.serial = ++m_serial;
    const quint64 serial = session.serial;
    const DeviceInfo& d = m_devices[path];
    log(BlueToothHelperInteface::LogInfo,
        QStringLiteral("connecting %1 through %2").arg(device.id, braced(service)));
    // Covers the whole way to Ready, as ServicesResolved or an answer to StartNotify may not come
    // in time. At 35000 ms it falls after Connect's own limit of 30000 ms, so an unanswered
    // Connect is reported as ConnectFailed first.
    QTimer::singleShot(kConnectTimeoutMs + 5000, this, [this, path, serial] {
        if (current(path, serial) && m_sessions.value(path).phase != Session::Ready)
            failSession(path, ConnectTimedOut,
                        QStringLiteral("connecting %1 timed out").arg(m_sessions.value(path).device.id));
    });
    if (d.connected) {
        // Connected by the system already: only subscribed, and left connected.
        session.phase = Session::Resolving;
        // Inserted before subscribe, which works on the session in the map and not on this local
        // one.
        m_sessions.insert(path, session);
        if (d.resolved)
            subscribe(path);
        return;
    }
    session.phase = Session::Connecting;
    // Makes undo disconnect the device again; a device the system had connected keeps its
    // connection.
    session.weConnected = true;
    m_sessions.insert(path, session);
    send(
        call(path, kDevice, QStringLiteral("Connect")),
        [this, path, serial](QDBusPendingCall answer) { connectAnswered(path, serial, answer); },
        kConnectTimeoutMs);
}

void BluezRadio::connectAnswered(const QString& path, quint64 serial, QDBusPendingCall answer)
{
    if (!current(path, serial)) {
        // Let go while BlueZ connected it: put it back as it was.
        if (!answer.isError())
            send(call(path, kDevice, QStringLiteral("Disconnect")), nullptr);
        return;
    }
    Session& session = m_sessions[path];
    if (answer.isError()) {
        failSession(
            path, ConnectFailed,
            QStringLiteral("connecting %1 failed: %2").arg(session.device.id, errorText(answer.error())));
        return;
    }
    session.phase = Session::Resolving;
    // The services may have been resolved before Connect was answered. That change came during
    // Connecting and started nothing, so it is picked up here.
    if (m_devices.value(path).resolved)
        subscribe(path);
}

// Finds the session's service among the resolved objects, chooses where to write and starts all
// its notifications. The session becomes Ready when the last of them is confirmed.
void BluezRadio::subscribe(const QString& path)
{
    Session& session = m_sessions[path];
    // Reached from openSession, connectAnswered and onPropertiesChanged; the phase lets each
    // session through once.
    if (session.phase != Session::Resolving)
        return;
    QString servicePath;
    for (auto it = m_services.constBegin(); it != m_services.constEnd(); ++it) {
        if (it->device == path && it->uuid == session.service) {
            servicePath = it.key();
            break;
        }
    }
    // The UUID may come from what the device advertised, so the service can prove absent once the
    // real ones are known.
    if (servicePath.isEmpty()) {
        failSession(path, ServiceMissing,
                    QStringLiteral("%1 has no service %2").arg(session.device.id, braced(session.service)));
        return;
    }
    session.phase = Session::Subscribing;
    QStringList notifiers;
    // Collects every notifying characteristic but only one writer. Within one characteristic
    // "write" is preferred; across them the first wins, so one with only "write-without-response"
    // is kept even when a later one offers "write".
    for (auto it = m_chars.constBegin(); it != m_chars.constEnd(); ++it) {
        if (it->service != servicePath)
            continue;
        const QStringList& flags = it->flags;
        if (flags.contains(QLatin1String("notify")) || flags.contains(QLatin1String("indicate")))
            notifiers << it.key();
        // The first characteristic that takes writes, with a response when it offers one.
        if (session.writer.isEmpty() && flags.contains(QLatin1String("write"))) {
            session.writer = it.key();
            session.writeCommand = false;
        } else if (session.writer.isEmpty() && flags.contains(QLatin1String("write-without-response"))) {
            session.writer = it.key();
            session.writeCommand = true;
        }
    }
    // No StartNotify is sent, so no answer would take the session on to Ready.
    if (notifiers.isEmpty()) {
        ready(path);
        return;
    }
    const quint64 serial = session.serial;
    // notifyAnswered counts this down: three notifiers give 3, 2, 1, 0, and 0 makes the session
    // Ready.
    session.pendingNotify = notifiers.size();
    for (const QString& characteristic : notifiers) {
        send(call(characteristic, kCharacteristic, QStringLiteral("StartNotify")),
             [this, path, serial, characteristic](QDBusPendingCall answer) {
                 notifyAnswered(path, serial, characteristic, answer);
             });
    }
}

void BluezRadio::notifyAnswered(const QString& path, quint64 serial, const QString& characteristic,
                                QDBusPendingCall answer)
{
    // The session ended while BlueZ was subscribing. undo knew only the confirmed subscriptions,
    // so this one is taken back here.
    if (!current(path, serial)) {
        if (!answer.isError())
            send(call(characteristic, kCharacteristic, QStringLiteral("StopNotify")), nullptr);
        return;
    }
    Session& session = m_sessions[path];
    // One refusal fails the whole session. undo takes back the subscriptions confirmed so far, and
    // answers still to come are caught by the check above.
    if (answer.isError()) {
        failSession(path, SubscribeFailed,
                    QStringLiteral("subscribing to %1 of %2 failed: %3")
                        .arg(braced(m_chars.value(characteristic).uuid), session.device.id,
                             errorText(answer.error())));
        return;
    }
    session.subscribed << characteristic;
    if (--session.pendingNotify == 0)
        ready(path);
}

void BluezRadio::ready(const QString& path)
{
    Session& session = m_sessions[path];
    // Set before the signal is emitted, so a receiver may write at once: write accepts only
    // sessions that are Ready.
    session.phase = Session::Ready;
    session.device.serviceUuid = braced(session.service);
    log(BlueToothHelperInteface::LogInfo, QStringLiteral("connected ") + session.device.id);
    // Code 0 means success; failSession and endSession use the same signal with a failure's code
    // and text.
    emit deviceConnected(session.device, 0, QStringLiteral("connected"));
}

// Reverses only what this radio did: its confirmed subscriptions and a connection it made itself.
// It needs the session's data, so it runs on a copy or before the session is removed. A refusal is
// only logged, as nothing waits for it.
void BluezRadio::undo(const QString& path, const Session& session)
{
    for (const QString& characteristic : session.subscribed) {
        send(call(characteristic, kCharacteristic, QStringLiteral("StopNotify")),
             [this](QDBusPendingCall answer) {
                 if (answer.isError())
                     log(BlueToothHelperInteface::LogDebug,
                         QStringLiteral("StopNotify: ") + errorText(answer.error()));
             });
    }
    // A connection still being made is undone when BlueZ answers it.
    if (session.weConnected && session.phase != Session::Connecting) {
        send(call(path, kDevice, QStringLiteral("Disconnect")), [this](QDBusPendingCall answer) {
            if (answer.isError())
                log(BlueToothHelperInteface::LogDebug,
                    QStringLiteral("Disconnect: ") + errorText(answer.error()));
        });
    }
}

// For a connection that fails while BlueZ still holds the device, hence the undo. The session is
// out of the map before the signal goes out, so a receiver finds the device free and late answers
// find no session.
void BluezRadio::failSession(const QString& path, int code, const QString& text)
{
    Session session = m_sessions.take(path);
    undo(path, session);
    session.device.serviceUuid = braced(session.service);
    log(BlueToothHelperInteface::LogWarn, text);
    emit deviceConnected(session.device, code, text);
}

// Removes the session and reports it by how far it came: a Ready one as deviceLost, an earlier one
// as a failed deviceConnected with the code, which is not used for a Ready one. Nothing is sent to
// BlueZ; callers that must let go of the device run undo first.
void BluezRadio::endSession(const QString& path, const QString& reason, int code)
{
    Session session = m_sessions.take(path);
    if (session.phase == Session::Ready) {
        log(BlueToothHelperInteface::LogInfo, QStringLiteral("lost %1: %2").arg(session.device.id, reason));
        emit deviceLost(session.device, reason);
        return;
    }
    const QString text = QStringLiteral("connecting %1 failed: %2").arg(session.device.id, reason);
    session.device.serviceUuid = braced(session.service);
    log(BlueToothHelperInteface::LogWarn, text);
    emit deviceConnected(session.device, code, text);
}

void BluezRadio::write(const QString& id, const QByteArray& data)
{
    const QString path = sessionOf(id);
    // Data is not queued: what comes before Ready is logged and dropped.
    if (path.isEmpty() || m_sessions.value(path).phase != Session::Ready) {
        log(BlueToothHelperInteface::LogWarn, QStringLiteral("write to %1 dropped: not connected").arg(id));
        return;
    }
    const Session& session = m_sessions[path];
    if (session.writer.isEmpty()) {
        log(BlueToothHelperInteface::LogWarn,
            QStringLiteral("write to %1 dropped: %2 takes no writes").arg(id, braced(session.service)));
        return;
    }
    // A "request" is acknowledged by the device and a "command" is not; subscribe chose between
    // them from the characteristic's flags.
    QDBusMessage message = call(session.writer, kCharacteristic, QStringLiteral("WriteValue"));
    message << data
            << QVariantMap{{QStringLiteral("type"),
                            session.writeCommand ? QStringLiteral("command") : QStringLiteral("request")}};
    // Captures the id and not the session, which may be gone when the answer arrives.
    send(message, [this, id](QDBusPendingCall answer) {
        if (answer.isError())
            log(BlueToothHelperInteface::LogWarn,
                QStringLiteral("write to %1 failed: %2").arg(id, errorText(answer.error())));
    });
}

void BluezRadio::disconnectDevice(const QString& id)
{
    const QString path = sessionOf(id);
    if (path.isEmpty()) {
        log(BlueToothHelperInteface::LogDebug, QStringLiteral("not connected: ") + id);
        return;
    }
    // Before endSession, which removes the session. If it is still Connecting, no Disconnect goes
    // out now; connectAnswered sends it should the connection succeed after all.
    undo(path, m_sessions.value(path));
    endSession(path, QStringLiteral("disconnected"), ConnectCancelled);
}

// Ends scans and sessions alike. A scan still waiting for its listing is dropped without a signal,
// while the listing itself goes on and updates the maps. A running window closes with scanFinished
// but without devicesFound.
void BluezRadio::stop()
{
    m_scanWanted = false;
    if (m_scanning) {
        m_window->stop();
        m_scanning = false;
        stopDiscovery();
        log(BlueToothHelperInteface::LogInfo, QStringLiteral("scan stopped"));
        emit scanFinished(QStringLiteral("scan stopped"));
    }
    // Runs over a copy of the keys, since each endSession takes its entry out of the map.
    for (const QString& path : m_sessions.keys()) {
        undo(path, m_sessions.value(path));
        endSession(path, QStringLiteral("disconnected"), ConnectCancelled);
    }
}
