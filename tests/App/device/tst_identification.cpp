// Identification on the device's first reply: model detection in both report
// layouts, serial numbers, short replies, matching through the factories and
// the announcement of the device, with reports read through the loopback HID
// backend.
#include "DeviceFixture.h"
#include "LogCollector.h"
#include "LoopbackHid.h"
#include "TestMain.h"
#include "device/DeviceRegistry.h"
#include "device/hid/IHidBackend.h"

#include <QSignalSpy>
#include <QThread>

#include <cstring>
#include <memory>

using namespace DeviceTest;
using TestSupport::countLines;

namespace {

// A reply with the model bytes 6, 7, 9 and the serial bytes 10, 12 to 15.
QByteArray reply(unsigned char b6, unsigned char b7, unsigned char b9,
                 QByteArray serial = QByteArray::fromHex("0102030405"))
{
    QByteArray r(32, '\0');
    r[0] = 0x0A;
    r[1] = 0x02;
    r[6] = char(b6);
    r[7] = char(b7);
    r[9] = char(b9);
    r[10] = serial[0];
    for (int i = 1; i < 5; ++i)
        r[11 + i] = serial[i];
    return r;
}

const unsigned char* bytes(const QByteArray& report)
{
    return reinterpret_cast<const unsigned char*>(report.constData());
}

HidDeviceEntry voiceMouse()
{
    HidDeviceEntry e;
    e.path = "/dev/hidraw-vm";
    e.vendorId = 0x1234;
    e.productId = 0x5678;
    e.manufacturer = QStringLiteral("Pravik");
    e.product = QStringLiteral("Voice Mouse");
    e.serialNumber = QStringLiteral("usb-serial");
    e.usagePage = 0xFF00;
    return e;
}

QStringList checkTexts(const QString& key)
{
    QStringList texts;
    for (const DeviceCheckItem& item : deviceCheckLists.value(key))
        texts << item.text;
    return texts;
}

// A device with a context, a listener and the first check step, as the HID
// monitor leaves them.
struct Connected
{
    explicit Connected(const HidDeviceEntry& entry)
    {
        context.device = new DeviceHardwareInfo(entry);
        listener = new TestListener(&context);
        context.listener = listener;
        deviceCheckLists.insert(context.device->key, {DeviceCheckItem{QStringLiteral("初步检测到设备"), 1}});
    }
    ~Connected() { removeDeviceKey(context.device->key); }

    DeviceContext context;
    TestListener* listener;
};

} // namespace

class TestIdentification : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector();
        registerDeviceMetaTypes();
    }
    void cleanup() { setHidBackend(nullptr); }

    void detectModel_data()
    {
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<bool>("ble");
        QTest::addColumn<QString>("serviceUuid");
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<int>("model");
        const QByteArray r = reply(0x34, 0x5F, 0x12);
        QTest::newRow("newer layout: Velto.AI") << "Velto.AI" << false << "" << r << 0x1234;
        QTest::newRow("older layout: other maker") << "Pravik" << false << "" << r << 0x15;
        QTest::newRow("Velto.AI compared with case") << "velto.ai" << false << "" << r << 0x15;
        QTest::newRow("vesk.Ltd without case") << "VESK.LTD" << false << "" << r << 0x1234;
        QTest::newRow("Velto.usbAudio without case") << "velto.USBAUDIO" << false << "" << r << 0x1234;
        QTest::newRow("Sorlo prefix") << "sorlo Devices" << false << "" << r << 0x1234;
        QTest::newRow("Sorl is no prefix") << "Sorl" << false << "" << r << 0x15;
        QTest::newRow("BLE with the new service")
            << "" << true << "{0000FFF1-0000-1000-8000-00805F9B34FB}" << r << 0x1234;
        QTest::newRow("BLE with the other new service")
            << "" << true << "{0783fff1-8535-b5a0-7140-a304d2495cb8}" << r << 0x1234;
        QTest::newRow("BLE with another service")
            << "" << true << "{0000ffe1-0000-1000-8000-00805f9b34fb}" << r << 0x15;
        QTest::newRow("HID with a BLE service text")
            << "" << false << "{0000fff1-0000-1000-8000-00805f9b34fb}" << r << 0x15;
        QTest::newRow("16 bits") << "Velto.AI" << false << "" << reply(0xFF, 0, 0xFF) << 0xFFFF;
        QTest::newRow("older layout masks") << "x" << false << "" << reply(0, 0xF0, 0xAB) << 0xAF;
    }
    void detectModel()
    {
        QFETCH(QString, manufacturer);
        QFETCH(bool, ble);
        QFETCH(QString, serviceUuid);
        QFETCH(QByteArray, report);
        QFETCH(int, model);
        DeviceHardwareInfo device;
        device.manufacturer = manufacturer;
        device.serviceUuid = serviceUuid;
        device.vendorId = ble ? 0 : 0x1234;
        device.productId = ble ? 0 : 0x5678;
        QCOMPARE(IDeviceListener::detectModel(&device, bytes(report), 32), model);
    }

    void serialNumbers()
    {
        Connected c(voiceMouse());
        c.listener->readSerialNumber(bytes(reply(0, 0, 0)), 32);
        QCOMPARE(c.context.device->serialNumber(), QStringLiteral("pravik010002030405"));
        QCOMPARE(c.context.device->serialNumberAlt(), QStringLiteral("pravik010002030805"));

        TestSupport::takeLog();
        c.listener->readSerialNumber(bytes(reply(0, 0, 0, QByteArray::fromHex("00aabbccdd"))), 32);
        QCOMPARE(c.context.device->serialNumber(), QStringLiteral("pravik0000aabbccdd"));
        QCOMPARE(countLines(TestSupport::takeLog().filter("[ERROR"), "buf[10] == 0, serial Number is empty"),
                 1);
    }

    // The first reply fills model and serial; a USB serial that already names
    // the maker stays.
    void identifyKeepsAMakerSerial()
    {
        TestFactory factory;
        HidDeviceEntry entry = voiceMouse();
        entry.serialNumber = QStringLiteral("pravik-usb-1");
        Connected c(entry);
        QVERIFY(!c.listener->identify(bytes(reply(0, 0x70, 0)), 32));
        QCOMPARE(c.context.device->model(), 7);
        QCOMPARE(c.context.device->serialNumber(), QStringLiteral("pravik-usb-1"));
    }

    // Replies come through the loopback backend: a voice frame and an empty
    // report are no answer, the valid reply identifies the device, which is
    // announced once and registered.
    void identifyThroughTheBackend()
    {
        TestSupport::AppDirScope appDir;
        copyFixtures(appDir);
        TestFactory factory(QStringLiteral("mouse"));
        factory.init();

        TestSupport::LoopbackHidBackend backend;
        setHidBackend(&backend);
        QByteArray voice(32, '\x11');
        voice[0] = 0x0A;
        voice[1] = char(0x9C);
        QByteArray empty(32, '\0');
        empty[0] = 0x0A;
        empty[9] = 0x70; // model bytes of an empty report are never read
        backend.addDevice({voiceMouse(), {voice, empty, reply(0, 0x70, 0)}, -1, false});

        Connected c(hidBackend()->enumerate(0x1234, 0).value(0));
        QVERIFY(HidHelper::open(c.context.device));
        std::unique_ptr<IHidDevice> handle(c.context.device->handle);
        QSignalSpy announced(c.listener, &IDeviceListener::newDevice);

        // The listener's first call, before any reply: the model is unknown.
        QVERIFY(!c.listener->identify(nullptr, 0));
        QCOMPARE(c.context.device->model(), DeviceHardwareInfo::UnknownModel);

        unsigned char buffer[33];
        QVector<bool> results;
        for (int i = 0; i < 3; ++i) {
            const int n = handle->read(buffer, 33, 1000);
            QCOMPARE(n, 32);
            results << c.listener->identify(buffer, n);
            if (i < 2)
                QCOMPARE(c.context.device->model(), DeviceHardwareInfo::UnknownModel);
        }
        QCOMPARE(results, (QVector<bool>{false, false, true}));
        QCOMPARE(c.context.device->model(), 7);
        QCOMPARE(c.context.device->serialNumber(), QStringLiteral("pravik010002030405"));
        QCOMPARE(handle->read(buffer, 33, 10), 0);

        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced[0][0].value<DeviceContext*>(), &c.context);
        QCOMPARE(factory.created, 1);
        QCOMPARE(findDeviceContext(c.context.device->key), &c.context);
        QCOMPARE(c.context.productInfo->device, QStringLiteral("A Mouse"));
        QCOMPARE(c.context.deviceType(), int(DeviceContext::Mouse));
        QVERIFY(c.context.logic);
        QCOMPARE(checkTexts(c.context.device->key),
                 QStringList({"初步检测到设备", "设备收到刷新回应", "设备收到刷新回应", "设备收到刷新回应",
                              "设备回应值有效", "设备匹配上产品 : A Mouse, model : 7"}));
        QCOMPARE(backend.reads("/dev/hidraw-vm"), 3);
    }

    // Without a reply only products in create mode 1 (and ignore entries) match.
    void identifyWithoutAReply()
    {
        TestFactory factory;
        Product generic;
        generic.info.device = QStringLiteral("Generic");
        generic.info.deviceCreateMode = 1;
        Identification id;
        id.vid = 0x1234;
        id.pid = 0x5678;
        id.model = -1;
        generic.identifications = {id};
        factory.products.push_back(generic);

        Connected c(voiceMouse());
        QSignalSpy announced(c.listener, &IDeviceListener::newDevice);
        QVERIFY(c.listener->identify(nullptr, 0));
        QCOMPARE(announced.count(), 1);
        QCOMPARE(c.context.device->model(), DeviceHardwareInfo::UnknownModel);
        QCOMPARE(checkTexts(c.context.device->key),
                 QStringList({"初步检测到设备", "model没有匹配，最终使用通用产品"}));
    }

    // Replies shorter than the 16 bytes the step reads are no answer, and the
    // bytes after their end are never read (here they would give model 7).
    void shortReplies_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("answer");
        QTest::newRow("one byte") << 1 << false;
        QTest::newRow("two bytes") << 2 << false;
        QTest::newRow("a voice header") << 3 << false;
        QTest::newRow("model bytes, no serial") << 12 << false;
        QTest::newRow("fifteen bytes") << 15 << false;
        QTest::newRow("sixteen bytes") << 16 << true;
        QTest::newRow("BLE twenty bytes") << 20 << true;
    }
    void shortReplies()
    {
        QFETCH(int, length);
        QFETCH(bool, answer);
        TestFactory factory;
        Connected c(voiceMouse());
        const QByteArray full = reply(0, 0x70, 0);
        // Exactly the reply's bytes on the heap, so a sanitizer sees any read past them.
        std::unique_ptr<unsigned char[]> exact(new unsigned char[size_t(length)]);
        std::memcpy(exact.get(), full.constData(), size_t(length));
        if (length >= 2)
            exact[1] = 0x9C; // no voice frame without byte 0 = 0x0A
        exact[0] = length == 3 ? 0x0A : 0x01;

        c.listener->identify(exact.get(), length);
        const bool learnt = c.context.device->model() != DeviceHardwareInfo::UnknownModel;
        QCOMPARE(learnt, answer);
        QCOMPARE(c.context.device->serialNumber() != QStringLiteral("usb-serial"), answer);
        if (answer) {
            QCOMPARE(c.context.device->model(), 7);
            QCOMPARE(c.context.device->serialNumber(), QStringLiteral("pravik010002030405"));
        }
    }

    // On a listener thread: the logic is created there and newDevice reaches
    // the main thread queued.
    void identifyOnAListenerThread()
    {
        TestFactory factory;
        Product any;
        Identification id;
        id.ignore = true;
        id.model = 3;
        any.identifications = {id};
        factory.products.push_back(any);

        Connected c(voiceMouse());
        QThread* announcedOn = nullptr;
        int announcements = 0;
        QObject receiver;
        connect(
            c.listener, &IDeviceListener::newDevice, &receiver,
            [&](DeviceContext*) {
                announcedOn = QThread::currentThread();
                ++announcements;
            },
            Qt::QueuedConnection);
        std::unique_ptr<QThread> worker(QThread::create([&] { c.listener->identify(nullptr, 0); }));
        worker->start();
        QVERIFY(worker->wait(5000));
        QVERIFY(c.context.logic);
        QCOMPARE(c.context.logic->thread(), worker.get());
        QTRY_COMPARE(announcements, 1);
        QCOMPARE(announcedOn, QThread::currentThread());
        // The logic belongs to a finished thread; hand it back before the context deletes it.
        c.context.logic->moveToThread(QThread::currentThread());
    }
};

CORVANE_TEST_MAIN(TestIdentification)
#include "tst_identification.moc"
