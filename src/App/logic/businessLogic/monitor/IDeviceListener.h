#pragma once

#include "device/ContextContainer.h"

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QThread>

class DeviceContext;
class DeviceHardwareInfo;

// The commands the listeners send, as hexadecimal text; a command with a value
// gets the value as one raw byte after the converted prefix.
namespace DeviceCommand {
inline constexpr const char* Refresh = "0a04a00000";
// Refresh of the serial-only receiver (vendor id 0x1EA7, product id 0x0066).
inline constexpr const char* RefreshSerialOnly = "b52d000000000000";
inline constexpr const char* Paste = "0a04a10119";
inline constexpr const char* Enter = "0a04a10028";
inline constexpr const char* GamePaste = "0a05a1011910";
inline constexpr const char* GameEnter = "0a05a1002803";
inline constexpr const char* Scale = "0a03c2";
inline constexpr const char* Edge = "0a03c4";
inline constexpr const char* Smooth = "0a03c3";
inline constexpr const char* FingerLeftSwing = "0a03c0";
inline constexpr const char* FingerRightSwing = "0a03c1";
inline constexpr const char* OsReport = "0a03c502";

QByteArray bytes(const char* hex);
QByteArray bytes(const char* hex, int value);
} // namespace DeviceCommand

// The input side of one device: receives its reports, identifies the device
// from its first reply, hands reports to the device logic and sends commands.
// A QThread, so a concrete listener may run its read loop as the thread body.
class IDeviceListener : public QThread, public ContextContainer
{
    Q_OBJECT

public:
    explicit IDeviceListener(DeviceContext* context, QObject* parent = nullptr);
    ~IDeviceListener() override;

    virtual void startListening() = 0;
    // Called by the context's destructor before the listener is released.
    virtual void stopListening() = 0;
    // The commands; the base sends nothing.
    virtual void write(const QByteArray& command);
    virtual void refresh();
    virtual void paste();
    virtual void enter();
    virtual void scale(int value);
    virtual void edge(int value);
    virtual void smooth(int value);
    virtual void fingerLeftSwing(int value);
    virtual void fingerRightSwing(int value);
    virtual void osReport();

    // The identification step on the device's first reply (null: no reply):
    // model and serial from the reply, then the first factory that matches
    // creates the device logic, the context is registered and newDevice
    // emitted. False while the reply is no valid answer or nothing matches.
    bool identify(const unsigned char* report, int length);

    // The device model from a reply, in the device's report layout; bytes past
    // the reply's length read as 0.
    static int detectModel(const DeviceHardwareInfo* device, const unsigned char* report, int length);
    // Composes the serial numbers from a reply into the device's hardware info.
    void readSerialNumber(const unsigned char* report, int length);
    // The serial number "pravik" + hex of bytes 10, "00", 12, 13, 14, 15 and
    // its alternative with "08" in place of byte 14.
    static QPair<QString, QString> composeSerialNumbers(const unsigned char* report, int length);
    // The BLE service identifiers of the devices whose replies use the newer
    // layout (case-insensitive).
    static bool isNewerLayoutService(const QString& serviceUuid);

    // Bytes 0 to 15 of a reply carry model and serial: a shorter one is no valid
    // answer.
    static constexpr int MinReplyLength = 16;

signals:
    void newDevice(DeviceContext* context);
    void deleteDevice(DeviceContext* context);
    void notifyRowdata(QByteArray msg);
    void resetListener(DeviceContext* context);
};
