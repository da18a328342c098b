#pragma once

#include <QMetaType>
#include <QString>

// A device's status as the UI shows it: the battery and the two connection
// fields the product logics set ((1, -1) over BLE, (-1, 1) over USB).
struct DeiveStatus
{
    // Percent; -1 = not known.
    int battery = -1;
    int bleState = -1;
    int usbState = 1;

    bool operator==(const DeiveStatus& o) const
    {
        return battery == o.battery && bleState == o.bleState && usbState == o.usbState;
    }
    bool operator!=(const DeiveStatus& o) const { return !(*this == o); }

    // "battery : <n> ,"
    QString toString() const { return QStringLiteral("battery : %1 ,").arg(battery); }
};

// What notifyChange reports: old and new serial texts, DeiveStatus values or
// model numbers.
enum NotifyType : int {
    NotifyType_SerialNumber = 0,
    NotifyType_Status = 1,
    NotifyType_Model = 2,
};

Q_DECLARE_METATYPE(DeiveStatus)
Q_DECLARE_METATYPE(NotifyType)

// The device types that cross threads in queued signals, under the names the
// program uses: "Quillet_Action_Type", "Quillet_Function_Flags", "NotifyType",
// "DeiveStatus", "HidDeiveStatus" and "DeviceContext*". Safe to call more than
// once.
void registerDeviceMetaTypes();
