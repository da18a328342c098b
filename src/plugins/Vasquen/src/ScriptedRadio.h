#pragma once

#include "WinRtBleDevice.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>

#include <mutex>

// One device in range of the scripted radio.
struct ScriptedBleDevice
{
    // Identifier and name as advertised; the service is filled in on connection.
    WinRtBleDevice device;
    // The services it offers, in the order they are tried.
    QStringList services;
    // What connecting reports: 0 connected, else the failure's message.
    int connectCode = 0;
    QString connectMessage;
    // Command prefix -> the notification the device sends back.
    QList<QPair<QByteArray, QByteArray>> replies;
    bool connected = false;
};

// The devices the plug-in sees, shared by the caller's thread and the radio
// thread. Several entries may carry one identifier: the device is then seen
// as often in one scan.
class ScriptedRadio
{
public:
    void add(const ScriptedBleDevice& device);
    void setReply(const QString& id, const QByteArray& command, const QByteArray& notification);
    void clear();
    // A copy of every entry, in range order.
    QList<ScriptedBleDevice> devices() const;
    void setConnected(const QString& id, const QString& service, bool connected);
    // The device as connected (with its service); false when it is not connected.
    bool connectedDevice(const QString& id, WinRtBleDevice* device) const;
    // Records a write; the device's answer to it, empty when it has none.
    QByteArray write(const QString& id, const QByteArray& data);
    QList<QByteArray> writes(const QString& id) const;
    // Takes the device out of range; whether it was connected.
    bool remove(const QString& id, WinRtBleDevice* device);

private:
    mutable std::mutex m_mutex;
    QList<ScriptedBleDevice> m_devices;
    QList<QPair<QString, QByteArray>> m_writes;
};
