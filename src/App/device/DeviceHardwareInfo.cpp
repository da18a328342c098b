/*
 * Describes one device found over HID or BLE, and opens or lists HID devices through the backend.
 * The identifying fields are filled in by the constructors, while serial numbers, model and status
 * can change later and go through one mutex, with getters returning copies so that no caller holds
 * a reference into guarded data. HidHelper stores the opened handle in the record it was given.
 */
#include "device/DeviceHardwareInfo.h"

#include "QsLog.h"
#include "device/hid/IHidBackend.h"

#include <QTextStream>

// The key is what attachLogic looks settings up by, so its format has to stay stable. The ids are
// decimal, product before vendor: manufacturer "A", product "B", product id 0x0010 and vendor id
// 0x0020 give "A-B-16-32". Passing all four texts to one arg() call keeps a "%1" inside a name
// from being replaced.
DeviceHardwareInfo::DeviceHardwareInfo(const HidDeviceEntry& entry)
    : key(QStringLiteral("%1-%2-%3-%4")
              .arg(entry.manufacturer, entry.product, QString::number(entry.productId),
                   QString::number(entry.vendorId))),
      manufacturer(entry.manufacturer),
      product(entry.product),
      productId(entry.productId),
      vendorId(entry.vendorId),
      path(QString::fromUtf8(entry.path)),
      releaseNumber(entry.releaseNumber),
      usagePage(entry.usagePage),
      usage(entry.usage),
      interfaceNumber(entry.interfaceNumber),
      m_serialNumber(entry.serialNumber)
{}

// The key and the USB ids are not set here and keep their defaults.
DeviceHardwareInfo::DeviceHardwareInfo(const WinRtBleDevice& device)
    : product(device.name), address(device.getAddress()), bleDevice(device)
{}

QString DeviceHardwareInfo::serialNumber() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serialNumber;
}

void DeviceHardwareInfo::setSerialNumber(const QString& serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serialNumber = serial;
}

QString DeviceHardwareInfo::serialNumberAlt() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serialNumberAlt;
}

void DeviceHardwareInfo::setSerialNumberAlt(const QString& serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serialNumberAlt = serial;
}

int DeviceHardwareInfo::model() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_model;
}

void DeviceHardwareInfo::setModel(int model)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_model = model;
}

DeiveStatus DeviceHardwareInfo::status() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

bool DeviceHardwareInfo::setStatus(const DeiveStatus& oldStatus, const DeiveStatus& newStatus)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status = newStatus;
    // The comparison uses the caller's oldStatus, not the value just replaced: with battery 40
    // stored, an old and a new status that both say 50 and are otherwise equal store 50 and return
    // false.
    return oldStatus != newStatus;
}

namespace {

QString textPart(const char* name, const QString& value)
{
    return QLatin1String(name) + QStringLiteral(" : ") + value + QStringLiteral(" ,");
}

QString hexPart(const char* name, int value)
{
    // Pads to four digits: 2748 becomes 0x0abc.
    return QLatin1String(name) + QStringLiteral(" : 0x") +
           QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')) + QStringLiteral(" ,");
}

} // namespace

QString DeviceHardwareInfo::toString() const
{
    if (!bleDevice.name.isEmpty())
        return textPart("key", key) + textPart("name", bleDevice.name) +
               textPart("serviceUuid", bleDevice.serviceUuid);
    // serialNumber() locks m_mutex, which is not recursive, so this must not be called with that
    // mutex held.
    return QStringLiteral("[") + manufacturer + QStringLiteral(" - ") + product + QStringLiteral("] ") +
           hexPart("vendorId", vendorId) + hexPart("productId", productId) + hexPart("usagePage", usagePage) +
           textPart("key", key) + textPart("serialNumber", serialNumber()) + textPart("path", path) +
           textPart("releaseNumber", QString::number(releaseNumber)) +
           textPart("usage", QString::number(usage)) +
           textPart("interfaceNumber", QString::number(interfaceNumber));
}

bool HidHelper::open(DeviceHardwareInfo* device)
{
    if (device->product.isEmpty() && device->path.isEmpty() && device->address.isEmpty()) {
        QLOG_WARN() << "设备路径无效：" << device->toString();
        return false;
    }
    IHidBackend* backend = hidBackend();
    device->handle = backend->open(device->path.toUtf8());
    if (device->handle)
        return true;
    QLOG_WARN() << "获取设备句柄失败：" << device->toString() << "; Error:" << backend->error();
    return false;
}

void HidHelper::dumpHidDevices(unsigned short vendorId, unsigned short productId, QTextStream* stream)
{
    for (const HidDeviceEntry& entry : hidBackend()->enumerate(vendorId, productId)) {
        // A temporary record per entry reuses toString(); no device is opened.
        const DeviceHardwareInfo device(entry);
        if (stream)
            *stream << device.toString() << "\n\n";
        else
            QLOG_DEBUG() << device.toString();
    }
}
