/*
 * Holds scripted devices and a log of the writes made to them behind one mutex, so that one thread
 * can set up the script while another connects, writes and removes. Each method locks for its
 * whole body and hands results out as copies, so no caller keeps a reference into the lists. The
 * mutex is not recursive, so these methods must not call one another.
 */
#include "ScriptedRadio.h"

void ScriptedRadio::add(const ScriptedBleDevice& device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devices.append(device);
}

// The device must have been added first: an unknown identifier changes nothing, and entries
// sharing one each get the reply.
void ScriptedRadio::setReply(const QString& id, const QByteArray& command, const QByteArray& notification)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (ScriptedBleDevice& d : m_devices) {
        if (d.device.id == id)
            d.replies.append({command, notification});
    }
}

void ScriptedRadio::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devices.clear();
    m_writes.clear();
}

QList<ScriptedBleDevice> ScriptedRadio::devices() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices;
}

void ScriptedRadio::setConnected(const QString& id, const QString& service, bool connected)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (ScriptedBleDevice& d : m_devices) {
        if (d.device.id == id) {
            d.connected = connected;
            d.device.serviceUuid = service;
        }
    }
}

bool ScriptedRadio::connectedDevice(const QString& id, WinRtBleDevice* device) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ScriptedBleDevice& d : m_devices) {
        if (d.device.id == id && d.connected) {
            *device = d.device;
            return true;
        }
    }
    return false;
}

QByteArray ScriptedRadio::write(const QString& id, const QByteArray& data)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writes.append({id, data});
    for (const ScriptedBleDevice& d : m_devices) {
        // The write is already recorded by now, so writes() also lists data sent to a device that
        // is unknown or not connected.
        if (d.device.id != id || !d.connected)
            continue;
        // The first matching prefix in the order added wins: with "A" added before "AB", the data
        // "ABC" gets the reply for "A". Longer prefixes therefore have to be added first.
        for (const auto& reply : d.replies) {
            if (data.startsWith(reply.first))
                return reply.second;
        }
    }
    return QByteArray();
}

QList<QByteArray> ScriptedRadio::writes(const QString& id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<QByteArray> out;
    for (const auto& w : m_writes) {
        if (w.first == id)
            out.append(w.second);
    }
    return out;
}

bool ScriptedRadio::remove(const QString& id, WinRtBleDevice* device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    bool wasConnected = false;
    // Runs from the end because removeAt() shifts the later entries down. *device is written only
    // for a connected entry and stays untouched when the result is false.
    for (int i = m_devices.size() - 1; i >= 0; --i) {
        if (m_devices[i].device.id != id)
            continue;
        if (m_devices[i].connected) {
            wasConnected = true;
            *device = m_devices[i].device;
        }
        m_devices.removeAt(i);
    }
    return wasConnected;
}
