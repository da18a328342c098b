/*
 * Checks what the host and its plug-ins must agree on: the identifiers that interface casts rely
 * on, the address taken from a device id, and the meta-type registration that lets device values
 * travel in variants and queued signals. One test loads a real plug-in library; the threaded one
 * uses an in-process fake as the sender. Devices are built and compared through two small helpers,
 * so the comparisons cover exactly the three fields those helpers know.
 */
#include "BlueToothHelperInteface.h"
#include "ProxyTestInterface.h"
#include "ScreenShotInterface.h"
#include "SpeedTestInterface.h"
#include "TestMain.h"
#include "WinRtBleDevice.h"

#include <QPluginLoader>
#include <QSequentialIterable>
#include <QThread>

namespace {

// Stands in for the outside BLE plug-in: emits what it is told to.
class FakeBle : public BlueToothHelperInteface
{
    Q_OBJECT
public:
    void setDeviceFilter(DeviceFilter deviceFilter, ServiceFilter serviceFilter) override
    {
        m_deviceFilter = std::move(deviceFilter);
        m_serviceFilter = std::move(serviceFilter);
    }
    void setLogHandler(LogHandler handler) override { m_logHandler = std::move(handler); }
    int start() override { return 0; }
    void write(const WinRtBleDevice&, const QByteArray&) override {}
    void stop() override {}
    void disconnectDevice(const WinRtBleDevice&) override {}
    void upgradeFirmware(QString, int) override {}
};

WinRtBleDevice device(const QString& id, const QString& name, const QString& service)
{
    WinRtBleDevice d;
    d.id = id;
    d.name = name;
    d.serviceUuid = service;
    return d;
}

bool same(const WinRtBleDevice& a, const WinRtBleDevice& b)
{
    return a.id == b.id && a.name == b.name && a.serviceUuid == b.serviceUuid;
}

} // namespace

class TestContract : public QObject
{
    Q_OBJECT

private slots:
    void pluginCastsByIdentifier()
    {
        QPluginLoader loader(QStringLiteral(TEST_SPEED_PLUGIN));
        // Loads the library on demand and gives null on failure, with the reason left in
        // errorString().
        QObject* root = loader.instance();
        QVERIFY2(root, qPrintable(loader.errorString()));
        QCOMPARE(loader.metaData().value("IID").toString(),
                 QStringLiteral("com.pravik.quillet.plugins.speedtest"));

        // The cast compares identifier strings, not C++ types. If two interfaces shared a string,
        // one of the three casts below would succeed with a pointer of the wrong type.
        SpeedTestInterface* speed = qobject_cast<SpeedTestInterface*>(root);
        QVERIFY(speed);
        QVERIFY(!qobject_cast<ProxyTestInterface*>(root));
        QVERIFY(!qobject_cast<ScreenShotInterface*>(root));
        QVERIFY(!qobject_cast<BlueToothHelperInteface*>(root));

        // Calls go straight to the plug-in, answers come back through the interface's signals.
        QString best = QStringLiteral("unset");
        // Sender and receiver share a thread, so the lambda runs inside chooseServer() and the
        // result can be compared without waiting.
        QObject::connect(speed, &SpeedTestInterface::bestServer, this, [&best](QString url) { best = url; });
        speed->chooseServer({QStringLiteral("a.example:8080"), QStringLiteral("b.example")});
        QCOMPARE(best, QStringLiteral("a.example:8080"));
        speed->chooseServer({});
        QCOMPARE(best, QString());
        // Unloading deletes the root object, so neither root nor speed may be used after this.
        QVERIFY(loader.unload());
    }

    // A changed identifier still compiles but makes casts fail at run time for plug-ins built with
    // the former string, so the exact text is pinned.
    void interfaceIdentifiers()
    {
        // This string does not follow the pattern of the other three and must stay exactly as it
        // is.
        QCOMPARE(QByteArray(qobject_interface_iid<BlueToothHelperInteface*>()),
                 QByteArray("com.interface.plugin.DbConnProxy"));
        QCOMPARE(QByteArray(qobject_interface_iid<ProxyTestInterface*>()),
                 QByteArray("com.pravik.quillet.plugins.proxytest"));
        QCOMPARE(QByteArray(qobject_interface_iid<ScreenShotInterface*>()),
                 QByteArray("com.pravik.quillet.plugins.screenshot"));
        QCOMPARE(QByteArray(qobject_interface_iid<SpeedTestInterface*>()),
                 QByteArray("com.pravik.quillet.plugins.speedtest"));
    }

    // The address is whatever follows the last dash: "a-b-c" gives "c", an id without a dash comes
    // back whole, and one ending in a dash gives an empty string.
    void getAddress_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("address");
        QTest::newRow("prefix and MAC") << "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c4:7c:8d:6a:2b:90"
                                        << "c4:7c:8d:6a:2b:90";
        QTest::newRow("no dash") << "c4:7c:8d:6a:2b:90"
                                 << "c4:7c:8d:6a:2b:90";
        QTest::newRow("ends in dash") << "prefix-"
                                      << "";
        QTest::newRow("several dashes") << "a-b-c"
                                        << "c";
        QTest::newRow("empty") << ""
                               << "";
    }
    void getAddress()
    {
        QFETCH(QString, id);
        QFETCH(QString, address);
        QCOMPARE(device(id, "n", "s").getAddress(), address);
    }

    void metaTypes()
    {
        // Loading the library registers both names, before anyone asks for them.
        QVERIFY(QMetaType::type("WinRtBleDevice") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("QVector<WinRtBleDevice>") != QMetaType::UnknownType);
        // Registering again must be harmless: the name still has to resolve to the id that the
        // template lookup gives.
        WinRtBleDevice::registerMetaTypes();
        QCOMPARE(QMetaType::type("WinRtBleDevice"), qMetaTypeId<WinRtBleDevice>());
        const int vectorId = qMetaTypeId<QVector<WinRtBleDevice>>();
        QCOMPARE(QByteArray(QMetaType::typeName(vectorId)), QByteArray("QVector<WinRtBleDevice>"));

        const QVector<WinRtBleDevice> devices{device("x-1", "one", "s1"), device("y-2", "two", "s2")};
        const QVariant variant = QVariant::fromValue(devices);
        QVERIFY(variant.canConvert<QVariantList>());
        // Reads the elements without naming the container type, which works only if the element
        // type is registered too.
        QSequentialIterable iterable = variant.value<QSequentialIterable>();
        QCOMPARE(iterable.size(), 2);
        QVERIFY(same(iterable.at(1).value<WinRtBleDevice>(), devices.at(1)));
    }

    void devicesCrossQueuedConnection()
    {
        FakeBle ble;
        QThread worker;
        // Carries no behaviour; its thread affinity decides where the lambda passed to
        // invokeMethod() runs.
        QObject inWorker;
        inWorker.moveToThread(&worker);
        worker.start();
        // A failed check returns from the function early, and destroying a running QThread aborts
        // the program. Being declared after worker and inWorker, this guard is destroyed before
        // them, so the thread has ended by then.
        struct Stop
        {
            QThread& thread;
            ~Stop()
            {
                thread.quit();
                thread.wait();
            }
        } stop{worker};

        QVector<WinRtBleDevice> gotList;
        WinRtBleDevice gotDevice;
        QByteArray gotData;
        WinRtBleDevice gotNew;
        // The emitted code is 0, so -1 marks that the signal has not arrived yet.
        int gotCode = -1;
        QString gotMessage;
        QThread* deliveredIn = nullptr;
        connect(
            &ble, &BlueToothHelperInteface::onGetBleDevices, this,
            [&](QVector<WinRtBleDevice> devices) {
                gotList = devices;
                deliveredIn = QThread::currentThread();
            },
            Qt::QueuedConnection);
        connect(
            &ble, &BlueToothHelperInteface::onReceiveBleData, this,
            [&](WinRtBleDevice d, QByteArray data) {
                gotDevice = d;
                gotData = data;
            },
            Qt::QueuedConnection);
        // No connection type is given here: Qt compares the emitting thread with the receiver's at
        // emit time, so this is queued as well, although ble itself lives in the test's thread.
        connect(&ble, &BlueToothHelperInteface::onNewBleDevice, this,
                [&](WinRtBleDevice d, int code, QString message) {
                    gotNew = d;
                    gotCode = code;
                    gotMessage = message;
                });

        const WinRtBleDevice first =
            device(QStringLiteral("BluetoothLE#x-c4:7c:8d:6a:2b:90"), QStringLiteral("鼠标 One"),
                   QStringLiteral("0000fff0-0000-1000-8000-00805f9b34fb"));
        const WinRtBleDevice second = device("id-2", "", "svc");
        // The length is explicit because of the zero byte in the middle; without it the array
        // would end after the first byte.
        const QByteArray bytes("\x9c\x00\xff", 3);

        // Emitted from another thread, as the plug-in does.
        QMetaObject::invokeMethod(&inWorker, [&]() {
            emit ble.onGetBleDevices({first, second});
            emit ble.onReceiveBleData(first, bytes);
            emit ble.onNewBleDevice(second, 0, QStringLiteral("已连接"));
        });

        // Runs the event loop so the queued calls get delivered. They reach one receiver in the
        // order posted, so once the last signal has set gotCode the earlier two have arrived as
        // well.
        QTRY_VERIFY(gotCode != -1);
        QCOMPARE(gotList.size(), 2);
        QVERIFY(same(gotList.at(0), first));
        QVERIFY(same(gotList.at(1), second));
        QCOMPARE(deliveredIn, QThread::currentThread());
        QVERIFY(same(gotDevice, first));
        QCOMPARE(gotData, bytes);
        QVERIFY(same(gotNew, second));
        QCOMPARE(gotCode, 0);
        QCOMPARE(gotMessage, QStringLiteral("已连接"));
    }
};

CORVANE_TEST_MAIN(TestContract)
#include "tst_contract.moc"
