#pragma once

// What the discovery tests share: a main window that records what the
// monitors and listeners hand it, a mouse-family factory whose catalogue the
// test fills and whose logic records its reports, and the scripted devices.

#include "LoopbackHid.h"
#include "device/DeviceContext.h"
#include "device/DeviceRegistry.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceLogic.h"
#include "device/hid/IHidBackend.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"
#include "util/AppHelper.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <mutex>
#include <QThread>
#include <QWidget>

namespace MonitorTest {

// The slots the monitors connect by name.
class RecordingWindow : public QWidget
{
    Q_OBJECT

public:
    RecordingWindow() { AppHelper::instance()->setMainWidget(this); }
    ~RecordingWindow() override { AppHelper::instance()->setMainWidget(nullptr); }

    QList<DeviceContext*> added;
    QList<DeviceContext*> removed;
    QList<QThread*> addedOn;
    QList<QThread*> removedOn;

public slots:
    void addDevice(DeviceContext* context)
    {
        added << context;
        addedOn << QThread::currentThread();
    }
    void removeDevice(DeviceContext* context)
    {
        removed << context;
        removedOn << QThread::currentThread();
    }
};

// Records every report and the thread it came on.
class RecordingLogic : public IDeviceLogic
{
public:
    using IDeviceLogic::IDeviceLogic;

    void handleData(const unsigned char* report, int length) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        reports << QByteArray(reinterpret_cast<const char*>(report), length);
    }
    void bleIdentified(int, int) override { ++bleIdentifiedCalls; }

    QList<QByteArray> takenReports()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return reports;
    }

    std::mutex mutex;
    QList<QByteArray> reports;
    int bleIdentifiedCalls = 0;
};

// A mouse-family factory (BLE devices go to the first whose name says "mouse").
class MouseFamilyFactory : public IDeviceFactory
{
public:
    ~MouseFamilyFactory() = default;

    QString name() override { return QStringLiteral("Test Mouse Factory"); }
    void createDevice(DeviceContext* context) override
    {
        context->factory = this;
        context->setDeviceType(DeviceContext::Mouse);
        context->logic = new RecordingLogic(context);
        createdOn = QThread::currentThread();
        ++created;
    }

    // One product with one identification entry.
    void addProduct(const QString& name, const Identification& entry, int createMode = 0)
    {
        Product product;
        product.info.device = name;
        product.info.deviceCreateMode = createMode;
        product.identifications = {entry};
        products.push_back(product);
    }

    QThread* createdOn = nullptr;
    int created = 0;
};

inline Identification hidEntry(int vid, int pid, int usagePage, int model)
{
    Identification id;
    id.vid = vid;
    id.pid = pid;
    id.usagePage = usagePage;
    id.model = model;
    return id;
}

inline HidDeviceEntry hidInterface(const QByteArray& path, unsigned short vid, unsigned short pid,
                                   unsigned short usagePage = 0xFF00, const QString& product = "Voice Mouse")
{
    HidDeviceEntry e;
    e.path = path;
    e.vendorId = vid;
    e.productId = pid;
    e.manufacturer = QStringLiteral("Pravik");
    e.product = product;
    e.usagePage = usagePage;
    return e;
}

// The device key the hardware record makes of an interface.
inline QString keyOf(const HidDeviceEntry& e)
{
    return DeviceHardwareInfo(e).key;
}

// A 32-byte reply of an older-layout device of the model ((b9 & 0xF0) | (b7 >> 4)).
inline QByteArray reply(int model, unsigned char key = 0)
{
    QByteArray r(32, '\0');
    r[0] = 0x0A;
    r[1] = 0x02;
    r[5] = char(key);
    r[7] = char((model & 0x0F) << 4);
    r[9] = char(model & 0xF0);
    r[10] = 0x01;
    r[12] = 0x02;
    return r;
}

// A BLE status notification of the newer layout: model 5, firmware version
// 0x12, byte 1 and the key as given.
inline QByteArray bleStatus(unsigned char byte1 = 0x01, unsigned char key = 0)
{
    QByteArray r(24, '\0');
    r[0] = 0x0A;
    r[1] = char(byte1);
    r[5] = char(key);
    r[6] = 0x05;
    r[8] = 0x12;
    r[10] = 0x01;
    return r;
}

// Forgets every device the test made: contexts are deleted, which stops and
// releases their listeners.
inline void forgetDevices(QList<DeviceContext*> contexts = {})
{
    QList<DeviceContext*> all;
    const auto add = [&all](DeviceContext* c) {
        if (c && !all.contains(c))
            all << c;
    };
    for (DeviceContext* c : contexts)
        add(c);
    for (DeviceContext* c : deviceContexts.copy())
        add(c);
    for (IDeviceListener* l : listenerRegistry.copy())
        add(l ? l->context() : nullptr);
    listenerRegistry.clear();
    deviceContexts.clear();
    deviceCheckLists.clear();
    for (DeviceContext* c : all)
        delete c;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One test's HID world: the loopback backend in place and a main window;
// when it goes, every device it saw is forgotten.
struct HidBench
{
    HidBench() { setHidBackend(&backend); }
    ~HidBench()
    {
        forgetDevices(window.added);
        setHidBackend(nullptr);
    }

    TestSupport::LoopbackHidBackend backend;
    RecordingWindow window;
};

} // namespace MonitorTest
