/*
 * Keeps the process-wide maps from device key to listener, context and check list, together with
 * the set of parked keys, behind one mutex. A look-up that needs several steps runs as one lambda
 * inside locked(), so the map cannot change between them. Removing a key deletes neither the
 * listener nor the context it led to.
 */
#include "device/DeviceRegistry.h"

#include "device/DeviceContext.h"

std::mutex& deviceRegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

DeviceKeyMap<IDeviceListener*> listenerRegistry;
DeviceKeyMap<DeviceContext*> deviceContexts;
DeviceKeyMap<QList<DeviceCheckItem>> deviceCheckLists;

DeviceContext* findDeviceContext(const QString& key)
{
    return deviceContexts.locked([&](const DeviceKeyMap<DeviceContext*>::Map& map) -> DeviceContext* {
        if (!key.isEmpty())
            return map.value(key, nullptr);
        return map.isEmpty() ? nullptr : map.first();
    });
}

void appendDeviceCheckItem(DeviceContext* context, const QString& text, int state)
{
    if (!context || !context->device)
        return;
    const QString key = context->device->key;
    deviceCheckLists.locked([&](DeviceKeyMap<QList<DeviceCheckItem>>::Map& map) {
        // find() rather than operator[], which would create a list for a device whose check never
        // began.
        auto it = map.find(key);
        if (it != map.end())
            it->append(DeviceCheckItem{text, state});
    });
}

bool isVoiceFunctionBusy(DeviceContext* context)
{
    if (!context || !context->isVoiceFunctionOn())
        return false;
    return deviceContexts.locked([&](const DeviceKeyMap<DeviceContext*>::Map& map) {
        if (map.size() <= 1)
            return false;
        for (DeviceContext* other : map) {
            // The lock is held during this call and is not recursive, so isVoiceFunctionOn() must
            // not reach into a registry.
            if (other && other != context && other->isVoiceFunctionOn())
                return true;
        }
        return false;
    });
}

void removeDeviceKey(const QString& key)
{
    // Each call locks separately, so another thread may find the key gone from one map and still
    // present in the next.
    listenerRegistry.remove(key);
    deviceContexts.remove(key);
    deviceCheckLists.remove(key);
}

namespace {

QSet<QString> g_parked;

} // namespace

void parkDevice(const QString& key)
{
    std::lock_guard<std::mutex> lock(deviceRegistryMutex());
    g_parked.insert(key);
}

bool isDeviceParked(const QString& key)
{
    std::lock_guard<std::mutex> lock(deviceRegistryMutex());
    return g_parked.contains(key);
}

void unparkAbsentDevices(const QSet<QString>& present)
{
    std::lock_guard<std::mutex> lock(deviceRegistryMutex());
    for (auto it = g_parked.begin(); it != g_parked.end();) {
        if (present.contains(*it))
            ++it;
        else
            it = g_parked.erase(it);
    }
}
