// The HID layer on hidapi's hidraw flavour.
#include "device/hid/IHidBackend.h"

#include <hidapi/hidapi.h>

namespace {

// Copies the text, so the result outlives hidapi's own buffer; null gives a null string.
QString wide(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

// Owns an open hidapi handle and closes it when deleted.
class HidapiDevice : public IHidDevice
{
public:
    explicit HidapiDevice(hid_device* handle) : m_handle(handle) {}
    ~HidapiDevice() override { hid_close(m_handle); }

    int read(unsigned char* data, int length, int timeoutMs) override
    {
        // hidapi returns the number of bytes read, 0 when the timeout passes without a report, and
        // -1 on an error. A timeout of -1 blocks until a report arrives.
        return hid_read_timeout(m_handle, data, static_cast<size_t>(length), timeoutMs);
    }
    int write(const unsigned char* data, int length) override
    {
        return hid_write(m_handle, data, static_cast<size_t>(length));
    }
    QString error() const override { return wide(hid_error(m_handle)); }

private:
    hid_device* m_handle;
};

class HidapiBackend : public IHidBackend
{
public:
    int init() override { return hid_init(); }
    int exit() override { return hid_exit(); }

    QVector<HidDeviceEntry> enumerate(unsigned short vendorId, unsigned short productId) override
    {
        QVector<HidDeviceEntry> entries;
        // An id of 0 matches any vendor or product. The list is null when nothing matches or the
        // call fails, and the result is then empty.
        hid_device_info* list = hid_enumerate(vendorId, productId);
        for (const hid_device_info* info = list; info; info = info->next) {
            HidDeviceEntry entry;
            entry.path = QByteArray(info->path);
            entry.vendorId = info->vendor_id;
            entry.productId = info->product_id;
            entry.serialNumber = wide(info->serial_number);
            entry.releaseNumber = info->release_number;
            entry.manufacturer = wide(info->manufacturer_string);
            entry.product = wide(info->product_string);
            entry.usagePage = info->usage_page;
            entry.usage = info->usage;
            entry.interfaceNumber = info->interface_number;
            entries.append(entry);
        }
        // The entries hold copies of the path and strings, so the list can be freed before they
        // are returned.
        hid_free_enumeration(list);
        return entries;
    }

    IHidDevice* open(const QByteArray& path) override
    {
        hid_device* handle = hid_open_path(path.constData());
        // The caller owns the returned device, and deleting it closes the handle.
        return handle ? new HidapiDevice(handle) : nullptr;
    }

    // Without a device hidapi reports its global error, which covers a failed open, where there is
    // no handle to ask.
    QString error() const override { return wide(hid_error(nullptr)); }
};

} // namespace

IHidBackend* platformHidBackend()
{
    // One backend for the whole process, created on the first call; callers must not delete it.
    static HidapiBackend backend;
    return &backend;
}
