#pragma once

// What the pointer, mouse and system-key tests share: a device on the loopback
// HID backend whose listener writes commands to it, a log of the function
// requests a logic emits (from any thread), and a main window that records
// the calls the logics queue to it.

#include "LoopbackHid.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "device/Product.h"
#include "device/hid/IHidBackend.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <mutex>

class WebWindow;

namespace LogicTest {

struct Request
{
    int type;
    int flags;
    QString message;

    bool operator==(const Request& o) const
    {
        return type == o.type && flags == o.flags && message == o.message;
    }
};

inline char* toString(const Request& r)
{
    return qstrdup(
        QStringLiteral("(%1, 0x%2, \"%3\")").arg(r.type).arg(r.flags, 0, 16).arg(r.message).toUtf8());
}

// The requests of one logic, recorded in the thread that emits them.
class RequestLog
{
public:
    explicit RequestLog(IDeviceLogic* logic)
    {
        QObject::connect(
            logic, &IDeviceLogic::invokeFunction, logic,
            [this](QuilletActionType type, QuilletFunctionFlags flags, const QString& message) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.append({int(type), int(flags), message});
            },
            Qt::DirectConnection);
    }

    QList<Request> take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_requests, {});
    }
    int size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests.size();
    }

private:
    mutable std::mutex m_mutex;
    QList<Request> m_requests;
};

// A listener that writes commands to its device on the loopback backend.
class LoopbackListener : public IDeviceListener
{
public:
    LoopbackListener(DeviceContext* context, IHidDevice* device) : IDeviceListener(context), m_device(device)
    {}

    void startListening() override {}
    void stopListening() override {}
    void write(const QByteArray& command) override
    {
        m_device->write(reinterpret_cast<const unsigned char*>(command.constData()), command.size());
    }
    void refresh() override { write(DeviceCommand::bytes(DeviceCommand::Refresh)); }

private:
    std::unique_ptr<IHidDevice> m_device;
};

// A HID device plugged into its own loopback backend, with a context whose
// listener writes to it. The caller creates the logic.
struct HidRig
{
    static constexpr const char* Path = "/dev/hidraw-logic";

    explicit HidRig(int model = 7, int vendorId = 0x1234, int productId = 0x5678)
    {
        TestSupport::ScriptedHidDevice scripted;
        scripted.entry.path = Path;
        scripted.entry.vendorId = static_cast<unsigned short>(vendorId);
        scripted.entry.productId = static_cast<unsigned short>(productId);
        scripted.entry.manufacturer = QStringLiteral("Pravik");
        scripted.entry.product = QStringLiteral("Voice Mouse");
        backend.addDevice(scripted);

        context.device = new DeviceHardwareInfo(scripted.entry);
        context.device->setModel(model);
        context.productInfo = &product.info;
        context.product = &product;
        context.identification = &identification;
        context.listener = new LoopbackListener(&context, backend.open(Path));
    }

    // The commands written to the device so far, as hexadecimal text.
    QStringList writes() const
    {
        QStringList hex;
        for (const QByteArray& w : backend.writes(Path))
            hex << QString::fromLatin1(w.toHex());
        return hex;
    }

    void makeBle(const QString& uuid)
    {
        identification.uuid = uuid;
        context.device->vendorId = 0;
        context.device->productId = 0;
        context.device->serviceUuid = uuid;
    }

    // Declared before the context, so they outlive it.
    TestSupport::LoopbackHidBackend backend;
    Product product;
    Identification identification;
    DeviceContext context;
};

// A report with the key code in byte 5.
inline QByteArray keyReport(int key)
{
    QByteArray r(32, '\0');
    r[0] = 0x0A;
    r[1] = 0x01;
    r[5] = char(key);
    return r;
}

inline const unsigned char* bytes(const QByteArray& report)
{
    return reinterpret_cast<const unsigned char*>(report.constData());
}

inline IDeviceLogic::DeviceKeyEvent keyEvent(int key, int clickCount = 1, int interval = 0)
{
    IDeviceLogic::DeviceKeyEvent event;
    event.key = key;
    event.clickCount = clickCount;
    event.clickIntervel = interval;
    return event;
}

// A key event of the system-key listener: modifier bits and source 1.
inline IDeviceLogic::DeviceKeyEvent keyboardEvent(int vk, int modifiers = 0, int status = 0,
                                                  int clickCount = 1)
{
    IDeviceLogic::DeviceKeyEvent event = keyEvent(vk, clickCount);
    event.reserved1 = modifiers;
    event.KeyPressStatus = status;
    event.reserved2 = 1;
    return event;
}

// The main window's slots that device logics invoke by name.
class MainWindowProbe : public QWidget
{
    Q_OBJECT

public:
    QList<int> dpiSteps;
    QList<QPair<WebWindow*, QString>> gptDialogs;

public slots:
    void setCurrentDpi(int index) { dpiSteps << index; }
    void showGptDialog(WebWindow* window, QString url) { gptDialogs << qMakePair(window, url); }
};

} // namespace LogicTest
