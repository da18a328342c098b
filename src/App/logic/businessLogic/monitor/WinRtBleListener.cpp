/*
 * Sorts the notifications of one BLE device into voice data and replies, and sends commands back
 * through the plug-in. onReceiveBleData drops what belongs to other devices; handleNotification
 * emits voice as notifyRowdata and gives the rest to the device's logic. While there is no logic
 * yet, a reply goes through identify first and then reaches the new logic itself. Each command
 * ends in write, which does nothing without a plug-in helper, context or device.
 */
#include "logic/businessLogic/monitor/WinRtBleListener.h"

#include "BlueToothHelperInteface.h"
#include "QsLog.h"
#include "device/DeviceContext.h"
#include "device/DeviceRegistry.h"
#include "device/IDeviceLogic.h"
#include "logic/businessLogic/monitor/BleDump.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "util/AppHelper.h"
#include "util/ErrorReport.h"

std::atomic<bool> bleReportFlag{false};

namespace {

// One check is shared by all listeners; as a local static it is built on first use, whatever the
// order of static initialisation.
WinRtBleListener::FirmwareCheck& firmwareCheck()
{
    static WinRtBleListener::FirmwareCheck check;
    return check;
}

const unsigned char* bytesOf(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

} // namespace

WinRtBleListener::WinRtBleListener(DeviceContext* context) : IDeviceListener(context)
{
    // With this as the receiver, Qt discards the queued call if the listener is destroyed before
    // it runs.
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void WinRtBleListener::setFirmwareCheck(FirmwareCheck check)
{
    firmwareCheck() = std::move(check);
}

void WinRtBleListener::write(const QByteArray& data)
{
    BlueToothHelperInteface* helper = BlueToothMonitor::instance()->helper();
    DeviceContext* ctx = context();
    if (helper && ctx && ctx->device)
        helper->write(ctx->device->bleDevice, data);
}

void WinRtBleListener::refresh()
{
    QLOG_DEBUG() << "BlueToothListener::refresh()";
    write(DeviceCommand::bytes(DeviceCommand::Refresh));
}

void WinRtBleListener::paste()
{
    QLOG_DEBUG() << "BlueToothListener::paste()";
    write(DeviceCommand::bytes(DeviceCommand::Paste));
}

void WinRtBleListener::enter()
{
    QLOG_DEBUG() << "WinRtBleListener::enter()";
    write(DeviceCommand::bytes(DeviceCommand::Enter));
}

void WinRtBleListener::sendWithValue(const char* prefix, int value, const char* logName)
{
    const QByteArray data = DeviceCommand::bytes(prefix, value);
    write(data);
    QLOG_DEBUG() << QStringLiteral("BlueToothListener::%1() ").arg(QLatin1String(logName)) << data.toHex();
}

void WinRtBleListener::scale(int value)
{
    sendWithValue(DeviceCommand::Scale, value, "scale");
}

void WinRtBleListener::edge(int value)
{
    sendWithValue(DeviceCommand::Edge, value, "edge");
}

void WinRtBleListener::smooth(int value)
{
    sendWithValue(DeviceCommand::Smooth, value, "smooth");
}

void WinRtBleListener::fingerLeftSwing(int value)
{
    sendWithValue(DeviceCommand::FingerLeftSwing, value, "fingerLeftSwing");
}

void WinRtBleListener::fingerRightSwing(int value)
{
    sendWithValue(DeviceCommand::FingerRightSwing, value, "fingerRightSwing");
}

void WinRtBleListener::osReport()
{
    const QByteArray data = DeviceCommand::bytes(DeviceCommand::OsReport);
    write(data);
    QLOG_DEBUG() << "BlueToothListener::osReport() " << data.toHex();
}

void WinRtBleListener::onReceiveBleData(WinRtBleDevice device, QByteArray data)
{
    // Exceptions are caught here so that none passes from the slot into Qt's event dispatch.
    try {
        if (data.isEmpty())
            return;
        DeviceContext* ctx = context();
        if (!ctx || !ctx->device) {
            QLOG_WARN() << "Device Context is invalid!";
            return;
        }
        // The plug-in's one data signal reaches every BLE listener.
        if (device.id != ctx->device->bleDevice.id)
            return;
        handleNotification(data);
    }
    CATCH_REPORT_EXCEPTION
}

void WinRtBleListener::handleNotification(const QByteArray& data)
{
    DeviceContext* ctx = context();
    // The caller has ruled out empty data, so byte 0 exists. Only whole frames are emitted: 70
    // bytes give frames at 0 and 32, and the last 6 reach just the raw data file.
    if (static_cast<unsigned char>(data[0]) == 0x9C) {
        AppHelper::instance()->writeRawData(0, data);
        for (int offset = 0; offset + VoiceFrameSize <= data.size(); offset += VoiceFrameSize)
            emit notifyRowdata(data.mid(offset, VoiceFrameSize));
        return;
    }
    // Size alone marks this kind of voice data, so a 20-byte notification never reaches
    // identification or the logic.
    if (data.size() == VoicePieceSize) {
        AppHelper::instance()->writeRawData(0, data);
        emit notifyRowdata(data);
        return;
    }

    QLOG_DEBUG() << "resolveKey value: blutooth value = " << data.toHex();
    // While the dump is open, replies are only written to it: keys do not work and no device is
    // identified.
    if (isBleDumpOpen()) {
        const int model = detectModel(ctx->device, bytesOf(data), data.size());
        BleDump::writeLine(QStringLiteral("\n (*)3-> 蓝牙设备响应： %1 model(型号) %2 \n ")
                               .arg(ctx->device->toString())
                               .arg(model));
        return;
    }
    if (ctx->logic) {
        handToLogic(data);
        return;
    }
    // No logic here but a registered key means that another context holds this device; identifying
    // it again would replace that entry.
    if (deviceContexts.contains(ctx->device->key)) {
        QLOG_WARN() << "Device is created already!";
        return;
    }
    // After a failure nothing is registered, so the next notification gets a new attempt.
    if (!identify(bytesOf(data), data.size())) {
        QLOG_WARN() << "Failed to match device!";
        return;
    }
    // The identifying notification is handed on too, so the key or status it carries is not lost.
    handToLogic(data);
    if (ctx->logic)
        ctx->logic->bleIdentified(1, 1);
    // Byte 8 is read as signed, so 0xFF would be passed on as -1.
    if (data.size() > 8 && firmwareCheck())
        firmwareCheck()(ctx->device->model(), static_cast<signed char>(data[8]), false);
}

void WinRtBleListener::handToLogic(const QByteArray& data)
{
    // Set before handleData, so the logic sees the flag of this very notification; a one-byte
    // notification leaves the old value.
    if (data.size() > 1)
        bleReportFlag = data[1] != 0;
    if (IDeviceLogic* logic = context()->logic)
        logic->handleData(bytesOf(data), data.size());
}
