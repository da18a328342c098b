/*
 * Identifies a device from its first reply and builds the command bytes that listeners send. A
 * concrete listener passes the raw reply to identify, which screens out answers without a model,
 * stores model and serial number in the context's hardware info and then tries the factories in
 * list order. The registry entry, the optional SystemMsgListener and the newDevice signal follow
 * only after a factory has matched, so a rejected reply leaves the context unregistered and a
 * later one can try again.
 */
#include "logic/businessLogic/monitor/IDeviceListener.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "device/DeviceContext.h"
#include "device/DeviceRegistry.h"
#include "device/IDeviceFactory.h"
#include "device/ReportFrame.h"
#include "logic/businessLogic/monitor/SystemMsgListener.h"
#include "util/ErrorReport.h"

QByteArray DeviceCommand::bytes(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

// Only the low byte of the value is sent: prefix "0a03c2" with 5 gives 0a 03 c2 05, while 300
// would go out as 2c.
QByteArray DeviceCommand::bytes(const char* hex, int value)
{
    return bytes(hex) + char(value);
}

IDeviceListener::IDeviceListener(DeviceContext* context, QObject* parent) : QThread(parent)
{
    setContext(context);
}

IDeviceListener::~IDeviceListener() = default;

// A listener that overrides none of these, such as SystemMsgListener, silently drops every command
// given to it.
void IDeviceListener::write(const QByteArray&) {}
void IDeviceListener::refresh() {}
void IDeviceListener::paste() {}
void IDeviceListener::enter() {}
void IDeviceListener::scale(int) {}
void IDeviceListener::edge(int) {}
void IDeviceListener::smooth(int) {}
void IDeviceListener::fingerLeftSwing(int) {}
void IDeviceListener::fingerRightSwing(int) {}
void IDeviceListener::osReport() {}

namespace {

void checkStep(DeviceContext* context, const char* key, const QString& defaultText)
{
    appendDeviceCheckItem(context, LangHelper::getUIString(QLatin1String(key), defaultText), 1);
}

// Devices whose replies carry the model as b[9] * 256 + b[6].
bool usesNewerLayout(const DeviceHardwareInfo& device)
{
    if (device.isBle() && IDeviceListener::isNewerLayoutService(device.serviceUuid)) {
        QLOG_DEBUG() << "新协议 uuid" << device.serviceUuid;
        return true;
    }
    const QString& maker = device.manufacturer;
    // The first name must match in exact case, the next two in any case, and the last one only as
    // a prefix.
    if (maker == QLatin1String("Velto.AI") ||
        maker.compare(QLatin1String("vesk.Ltd"), Qt::CaseInsensitive) == 0 ||
        maker.compare(QLatin1String("Velto.usbAudio"), Qt::CaseInsensitive) == 0 ||
        maker.startsWith(QLatin1String("Sorlo"), Qt::CaseInsensitive)) {
        QLOG_DEBUG() << "新协议 manufact : " << maker;
        return true;
    }
    return false;
}

QString hex2(unsigned char byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
}

} // namespace

int IDeviceListener::detectModel(const DeviceHardwareInfo* device, const unsigned char* report, int length)
{
    const ReportFrame b(report, length);
    const bool newer = device && usesNewerLayout(*device);
    // The newer layout holds a 16-bit model: b[9] = 1 and b[6] = 0xF6 give 502. The older one
    // joins two half bytes: b[9] = 0x35 and b[7] = 0x72 give 0x37, that is 55.
    const quint16 model = newer ? quint16(b[9] * 256 + b[6]) : quint16((b[9] & 0xF0) | (b[7] >> 4));
    QLOG_INFO() << "产品 型号编号: " << model;
    if (device && device->isBle()) {
        QLOG_DEBUG() << "id: " << device->serviceUuid;
    }
    return model;
}

void IDeviceListener::readSerialNumber(const unsigned char* report, int length)
{
    DeviceContext* ctx = context();
    if (!ctx || !ctx->device)
        return;
    const ReportFrame b(report, length);
    // A zero byte 10 is only reported; both serial numbers are still composed and stored, with
    // "00" in that place.
    if (b[10] == 0)
        REPORT_ERROR() << "buf[10] == 0, serial Number is empty";
    const QPair<QString, QString> serials = composeSerialNumbers(b.data(), ReportFrame::Size);
    ctx->device->setSerialNumber(serials.first);
    ctx->device->setSerialNumberAlt(serials.second);
    QLOG_INFO() << "serialNumber:" << serials.first;
}

QPair<QString, QString> IDeviceListener::composeSerialNumbers(const unsigned char* report, int length)
{
    const ReportFrame b(report, length);
    // Each byte fills two digits, so both numbers have 18 characters: values 1 to 5 in bytes 10,
    // 12, 13, 14 and 15 give pravik010002030405 and pravik010002030805.
    const QString head =
        QStringLiteral("pravik") + hex2(b[10]) + QStringLiteral("00") + hex2(b[12]) + hex2(b[13]);
    return {head + hex2(b[14]) + hex2(b[15]), head + QStringLiteral("08") + hex2(b[15])};
}

bool IDeviceListener::isNewerLayoutService(const QString& serviceUuid)
{
    for (const char* uuid :
         {"{0000fff1-0000-1000-8000-00805f9b34fb}", "{0783fff1-8535-b5a0-7140-a304d2495cb8}"}) {
        if (serviceUuid.compare(QLatin1String(uuid), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool IDeviceListener::identify(const unsigned char* report, int length)
{
    DeviceContext* ctx = context();
    if (!ctx || !ctx->device)
        return false;
    DeviceHardwareInfo* device = ctx->device;

    if (report) {
        const ReportFrame b(report, length);
        QLOG_DEBUG() << "filter buf: " << b.hex();
        checkStep(ctx, "device_on_reply", QStringLiteral("设备收到刷新回应"));
        // An empty but non-null report skips these checks, keeps the model as it was and goes
        // straight to the factories.
        if (length > 0) {
            if (b[1] == 0) {
                QLOG_TRACE() << "buf has no data!";
                return false;
            }
            // Voice data would otherwise pass for a reply and yield a meaningless model, so it is
            // turned away before anything is stored.
            if (length >= 3 && b[0] == 0x0A && b[1] == 0x9C) {
                QLOG_DEBUG() << "audio data!";
                return false;
            }
            if (length < MinReplyLength) {
                QLOG_DEBUG() << "reply too short:" << length << "bytes";
                return false;
            }
            device->setModel(detectModel(device, b.data(), ReportFrame::Size));
            // A serial number that was already composed is kept; only the model is read anew.
            if (!device->serialNumber().contains(QLatin1String("pravik")))
                readSerialNumber(b.data(), ReportFrame::Size);
        }
        checkStep(ctx, "reply_value_valid", QStringLiteral("设备回应值有效"));
    } else {
        device->setModel(DeviceHardwareInfo::UnknownModel);
    }

    // The first match wins, so the order of the factories decides between two that accept the same
    // device.
    for (IDeviceFactory* factory : IDeviceFactory::factories()) {
        if (!factory->match(ctx))
            continue;
        factory->createDevice(ctx);
        // Registered before newDevice is emitted, so a slot that looks the key up finds this
        // context.
        deviceContexts.insert(device->key, ctx);
        if (!ctx->systemListener && ctx->isFunctionEnabled(false, QStringLiteral("is_usbhelper"))) {
            ctx->systemListener = new SystemMsgListener(ctx);
            ctx->systemListener->startListening();
            QLOG_INFO() << "同时开启系统消息和Hid模式...";
        }
        emit newDevice(ctx);
        return true;
    }
    return false;
}
