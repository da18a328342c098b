#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>

class DeviceContext;
class IDeviceListener;

// One step of a device's connection check, as the web UI's check list shows it.
struct DeviceCheckItem
{
    QString text;
    int state = 1;
};

// The one lock of the three device maps below. Monitors, listener threads and
// the main window all write them; nobody takes another lock while holding it.
std::mutex& deviceRegistryMutex();

// A map from device key to V whose every access takes the registries' lock:
// no reference into the map leaves it, so a listener thread never walks a
// map the main thread is changing.
template <typename V> class DeviceKeyMap
{
public:
    using Map = QMap<QString, V>;

    DeviceKeyMap() = default;
    DeviceKeyMap(const DeviceKeyMap&) = delete;
    DeviceKeyMap& operator=(const DeviceKeyMap&) = delete;

    // Replaces what the key held.
    void insert(const QString& key, const V& value)
    {
        locked([&](Map& m) { m.insert(key, value); });
    }
    bool remove(const QString& key)
    {
        return locked([&](Map& m) { return m.remove(key) > 0; });
    }
    // A copy of the key's value; V() when the key is absent (nothing is created).
    V value(const QString& key) const
    {
        return locked([&](const Map& m) { return m.value(key); });
    }
    bool contains(const QString& key) const
    {
        return locked([&](const Map& m) { return m.contains(key); });
    }
    int size() const
    {
        return locked([](const Map& m) { return m.size(); });
    }
    bool isEmpty() const { return size() == 0; }
    QStringList keys() const
    {
        return locked([](const Map& m) { return m.keys(); });
    }
    // The whole map, copied, in key order.
    Map copy() const
    {
        return locked([](const Map& m) { return m; });
    }
    void clear()
    {
        locked([](Map& m) { m.clear(); });
    }

    // Runs f on the map under the lock and returns what f returns. f must not
    // take another lock or call back into a registry.
    template <typename F> auto locked(F&& f) -> decltype(f(std::declval<Map&>()))
    {
        std::lock_guard<std::mutex> lock(deviceRegistryMutex());
        return f(m_map);
    }
    template <typename F> auto locked(F&& f) const -> decltype(f(std::declval<const Map&>()))
    {
        std::lock_guard<std::mutex> lock(deviceRegistryMutex());
        return f(m_map);
    }

private:
    Map m_map;
};

// Device key -> primary listener of every device with a running listener.
extern DeviceKeyMap<IDeviceListener*> listenerRegistry;
// Device key -> context of every identified device.
extern DeviceKeyMap<DeviceContext*> deviceContexts;
// Device key -> the connection-check steps recorded for the device, in order.
extern DeviceKeyMap<QList<DeviceCheckItem>> deviceCheckLists;

// With a key, the context registered under it; with an empty key, the first
// context in key order. Null when there is none.
DeviceContext* findDeviceContext(const QString& key);

// Appends {text, state} to the check list of the context's device key, but
// only when that key has a list already (the first-contact step creates it).
void appendDeviceCheckItem(DeviceContext* context, const QString& text, int state);

// True when another registered device runs a voice function while this one
// does too.
bool isVoiceFunctionBusy(DeviceContext* context);

// Removes the key from the three maps (device removal, listener reset,
// catalogue reload).
void removeDeviceKey(const QString& key);

// Devices the main window set aside for another one while they stayed plugged
// in. Scans leave a parked device alone; once a scan no longer finds it (it
// was unplugged) it is forgotten, so plugging it in again announces it.
void parkDevice(const QString& key);
bool isDeviceParked(const QString& key);
// After an enumeration that found exactly these keys.
void unparkAbsentDevices(const QSet<QString>& present);
