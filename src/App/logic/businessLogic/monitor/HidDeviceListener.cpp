/*
 * Reads a device's reports one at a time and lets takeReport decide what becomes of each; its
 * outcome sets the pause before the next read or ends the thread. Until the context has a logic,
 * every report is also an attempt at identification. Before the loop, run() tries to identify the
 * device without a report and, where the device's functions ask for it, starts the system-message
 * listener beside or instead of the reading.
 */
#include "logic/businessLogic/monitor/HidDeviceListener.h"

#include "QsLog.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "logic/businessLogic/monitor/SystemMsgListener.h"
#include "util/AppHelper.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstring>

namespace {

constexpr int DataSize = 32;
constexpr int SerialOnlyVendor = 0x1EA7;
constexpr int SerialOnlyProduct = 0x0066;

// Makes a deep copy, so a receiver may use the bytes after the read buffer has been filled again.
// Offset 1 skips a leading report id and still ends inside the 33 bytes read.
QByteArray dataBytes(const unsigned char* buffer, int offset = 0)
{
    return QByteArray(reinterpret_cast<const char*>(buffer) + offset, DataSize);
}

} // namespace

HidDeviceListener::HidDeviceListener(DeviceContext* context) : HidListenerBase(context, "HidDeviceListener")
{}

bool HidDeviceListener::isSerialOnly() const
{
    const DeviceContext* ctx = context();
    return ctx && ctx->device && ctx->device->vendorId == SerialOnlyVendor &&
           ctx->device->productId == SerialOnlyProduct;
}

void HidDeviceListener::write(const QByteArray& data)
{
    QLOG_DEBUG() << "call hid_write";
    writeReport(data, QStringLiteral("call hid_write"));
}

void HidDeviceListener::refresh()
{
    QLOG_DEBUG() << "HidDeviceListener Refresh Device: "
                 << "给设备发送更新请求, 设备收到请求后会发消息, 程序根据消息判断设备类型";
    write(DeviceCommand::bytes(isSerialOnly() ? DeviceCommand::RefreshSerialOnly : DeviceCommand::Refresh));
}

void HidDeviceListener::paste()
{
    QLOG_DEBUG() << "HidDeviceListener::paste()";
    write(DeviceCommand::bytes(DeviceCommand::Paste));
}

void HidDeviceListener::enter()
{
    QLOG_DEBUG() << "HidDeviceListener::enter()";
    write(DeviceCommand::bytes(DeviceCommand::Enter));
}

void HidDeviceListener::run()
{
    const auto handBack = qScopeGuard([this] { handLogicBack(); });
    if (!canStart())
        return;
    DeviceContext* ctx = context();

    // Without a report the identification has only the context to go by. If that isn't enough, the
    // refresh makes the device send a report for the loop to identify it by.
    if (!identify(nullptr, 0)) {
        if (!pause(1000))
            return;
        refresh();
    }
    // Sent even when the device is already identified, since its serial number comes in the
    // answer.
    if (isSerialOnly())
        refresh();

    if (ctx->isFunctionEnabled(false, QStringLiteral("enable_systemListen")) ||
        ctx->isFunctionEnabled(false, QStringLiteral("is_usbhelper"))) {
        startSystemListener();
        QLOG_INFO() << "系统消息模式开启...";
        // Without enable_hid the thread ends here, and the system listener alone serves the
        // device.
        if (!ctx->isFunctionEnabled(false, QStringLiteral("enable_hid")))
            return;
        QLOG_INFO() << "同时开启系统消息和Hid模式...";
    }

    QLOG_INFO() << "Hid消息开启...";
    unsigned char buffer[ReportSize];
    while (!isInterruptionRequested()) {
        // A short report must not keep bytes of the one before it, and a failed read must look
        // like an all-zero report to takeReport.
        std::memset(buffer, 0, sizeof buffer);
        const int result = readReport(buffer, ReportSize);
        // 0: a stop was requested; the context is going, so nothing is reported.
        if (result == 0)
            return;
        switch (takeReport(buffer, result)) {
        case ReportOutcome::Voice:
            break;
        case ReportOutcome::Taken:
            if (!pause(50))
                return;
            break;
        case ReportOutcome::Unmatched:
            if (!pause(500))
                return;
            break;
        case ReportOutcome::End:
            return;
        }
    }
}

void HidDeviceListener::startSystemListener()
{
    // The identification may have made it already; one per device.
    DeviceContext* ctx = context();
    if (ctx->systemListener)
        return;
    ctx->systemListener = new SystemMsgListener(ctx);
    ctx->systemListener->startListening();
}

HidDeviceListener::ReportOutcome HidDeviceListener::takeReport(const unsigned char* buffer, int result)
{
    DeviceContext* ctx = context();
    // Once a logic exists, identify is no longer called.
    if (ctx->logic || identify(buffer, DataSize)) {
        if (buffer[0] == 0x9C) {
            emit notifyRowdata(dataBytes(buffer));
            return ReportOutcome::Voice;
        }
        if (buffer[0] == 0x0A && buffer[1] == 0x9C) {
            emit notifyRowdata(dataBytes(buffer, 1));
            return ReportOutcome::Voice;
        }
        // Tested after the voice frames; that order does no harm, because run() clears the buffer
        // and a failed read leaves no 0x9C in it.
        if (result < 0) {
            deviceLost(result);
            return ReportOutcome::End;
        }
        if (isSerialOnly()) {
            ctx->device->setSerialNumber(AppHelper::serialFromReport(buffer));
            return ReportOutcome::End;
        }
        // identify may succeed without the context having a logic.
        if (ctx->logic)
            ctx->logic->handleData(buffer, DataSize);
        return ReportOutcome::Taken;
    }

    const bool allZero = std::all_of(buffer, buffer + DataSize, [](unsigned char b) { return b == 0; });
    // Two unmatched reports are let pass; from the third on, an all-zero one asks for a new
    // listener. With the 500 ms pauses that is about a second after the first.
    if (unmatchedCount > 1 && allZero) {
        QLOG_WARN() << "Reset Listner since buf is invalid" << ctx->device->toString() << "  - "
                    << dataBytes(buffer).toHex();
        emit resetListener(ctx);
        return ReportOutcome::End;
    }
    // Warns at the 1st, 21st, 41st unmatched report and so on, to keep the log short.
    if (unmatchedCount % 20 == 0) {
        QLOG_WARN() << "Cannot to match device: " << ctx->device->toString() << "  - "
                    << dataBytes(buffer).toHex();
    }
    ++unmatchedCount;
    return ReportOutcome::Unmatched;
}
