#pragma once

#include "contract_global.h"

#include <QMetaType>
#include <QString>
#include <QVector>

// One BLE device as the BLE plug-in reports it.
struct QUILLET_CONTRACT_EXPORT WinRtBleDevice
{
    QString id; // the plug-in's device identifier; the program's device key
    QString name;
    QString serviceUuid; // the BLE service the plug-in found on the device

    // The part of the identifier after its last '-' (the whole identifier without one).
    QString getAddress() const;

    // Registers "WinRtBleDevice" and QVector<WinRtBleDevice> for queued connections.
    static void registerMetaTypes();
};

Q_DECLARE_METATYPE(WinRtBleDevice)
