// Bluetooth LE devices over BlueZ, end to end: the BLE plug-in loaded by file
// name from the application folder by the program's loader, the BLE monitor
// and listener, the web main window, against the BlueZ stand-in on a bus of
// the test's own. A device of a catalogue product gets its context and tab,
// its voice frames decode as a HID device's do, its key reports reach its
// logic, the listener's commands reach the device as bytes, and its removal
// ends the context; a device no product knows is never connected, and a
// system without adapter leaves the program running.
#include "../record/RecordTestUtil.h"
#include "AppDirScope.h"
#include "BlueToothHelperInteface.h"
#include "BluezStandIn.h"
#include "LogCollector.h"
#include "MonitorFixture.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/setting/DeviceConfigHelper.h"
#include "config/setting/MouseSetting.h"
#include "device/DeviceFactories.h"
#include "form/WebMainWindow.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "logic/businessLogic/record/RecordDeviceAdapter.h"
#include "logic/businessLogic/record/RowDataRecordDevice.h"
#include "qui/control/ZTabBar.h"

#include <QFile>
#include <QJsonArray>

using namespace MonitorTest;
using TestSupport::BluezStandIn;
using TestSupport::countLines;

namespace {

const QString quill = QStringLiteral("0000fff1-0000-1000-8000-00805f9b34fb");
const QString voiceOut = QStringLiteral("0000fff2-0000-1000-8000-00805f9b34fb");
const QString commandsIn = QStringLiteral("0000fff3-0000-1000-8000-00805f9b34fb");
const QString battery = QStringLiteral("0000180f-0000-1000-8000-00805f9b34fb");

QString addressOf(int n)
{
    return QStringLiteral("C0:FF:EE:00:01:%1").arg(n, 2, 16, QLatin1Char('0')).toUpper();
}

QString keyOf(int n)
{
    return QStringLiteral("bluetooth-Quill-") + addressOf(n).remove(QLatin1Char(':'));
}

QJsonObject device(int n, const QString& service)
{
    const QJsonArray chars{BluezStandIn::characteristic(voiceOut, {"notify"}),
                           BluezStandIn::characteristic(commandsIn, {"write-without-response"})};
    return QJsonObject{{"address", addressOf(n)},
                       {"name", "Quill"},
                       {"uuids", QJsonArray{service}},
                       {"services", QJsonArray{BluezStandIn::service(service, chars)}}};
}

QByteArray status(unsigned char byte1 = 0x01, unsigned char key = 0)
{
    return bleStatus(byte1, key);
}

// Records the reports it is handed; its settings record is a mouse's, as the
// main window wants of a device it shows.
class QuillLogic : public RecordingLogic
{
public:
    using RecordingLogic::RecordingLogic;
    BaseSetting* createSetting() override { return new MouseSetting(); }
};

class QuillFactory : public IDeviceFactory
{
public:
    QString name() override { return QStringLiteral("Test Quill Mouse Factory"); }
    void createDevice(DeviceContext* context) override
    {
        context->factory = this;
        context->setDeviceType(DeviceContext::Mouse);
        DeviceSetup::attachLogic(context, new QuillLogic(context));
    }
    void init() override
    {
        Product product;
        product.info.device = QStringLiteral("quill");
        product.info.displayName = QStringLiteral("Quill Mouse");
        TabInfo tab;
        tab.tabName = QStringLiteral("设备");
        tab.tabId = QStringLiteral("device");
        tab.url = QStringLiteral("index.html");
        product.info.tabs = {tab};
        Identification entry;
        entry.name = QStringLiteral("Quill Pro");
        entry.uuid = QStringLiteral("{0000fff1-0000-1000-8000-00805f9b34fb}");
        entry.model = -1;
        product.identifications = {entry};
        products.push_back(product);
    }
    ~QuillFactory() = default;
};

} // namespace

class TestBleBluez : public QObject
{
    Q_OBJECT

    TestSupport::AppDirScope appDir;
    BluezStandIn bluez;
    QuillFactory factory;
    std::unique_ptr<WebMainWindow> window;
    BlueToothHelperInteface* helper = nullptr;

    QList<BluezStandIn::Write> writesOf(int n) { return bluez.writes(addressOf(n)); }
    // Waits until the plug-in's radio thread has done what it was asked
    // before: it answers a request of its own queue with a log line.
    void settle()
    {
        static int fences = 0;
        WinRtBleDevice fence;
        fence.id = QStringLiteral("fence-%1").arg(++fences);
        helper->disconnectDevice(fence);
        QStringList log;
        QTRY_COMPARE(TestSupport::linesSoFar(log, "[Vasquen] not connected: " + fence.id),
                     1);
        QCoreApplication::processEvents();
    }
    QStringList tabTexts() const
    {
        QStringList texts;
        for (int i = 0; i < window->tabBar()->count(); ++i)
            texts << window->tabBar()->tabText(i);
        return texts;
    }
    // A Quill in range, scanned, connected, asked to report itself, identified
    // by its answer and shown.
    DeviceContext* connectQuill(int n)
    {
        if (bluez.addDevice(device(n, quill)).isEmpty())
            return nullptr;
        BlueToothMonitor::instance()->start(false);
        // The listener's refresh reaches the device through the plug-in.
        if (!QTest::qWaitFor([&] { return !writesOf(n).isEmpty(); }, 10000))
            return nullptr;
        bluez.notify(addressOf(n), voiceOut, status());
        if (!QTest::qWaitFor([&] { return findDeviceContext(keyOf(n)) && currentDevice.get(); }, 10000))
            return nullptr;
        return findDeviceContext(keyOf(n));
    }

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector();
        registerDeviceMetaTypes();
        QVERIFY2(bluez.startBus(), qPrintable(bluez.error()));
        QVERIFY2(bluez.startService(), qPrintable(bluez.error()));
        appDir.makeDir("/assets/html/quill");
        appDir.makeDir("/config");
        Configurations::instance().load();
        QVERIFY(QFile::copy(QStringLiteral(VASQUEN_PLUGIN), appDir.filePath("/libVasquen.so")));
        factory.init();
        window = std::make_unique<WebMainWindow>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        AppHelper::instance()->setMainWidget(window.get());
        BlueToothMonitor::instance()->init();
        helper = BlueToothMonitor::instance()->helper();
        QVERIFY(helper);
        QCOMPARE(helper->metaObject()->className(), "VasquenHelper");
        QVERIFY(QMetaObject::invokeMethod(helper, "setDiscoveryWindow", Q_ARG(int, 300)));
    }
    void cleanupTestCase()
    {
        window.reset();
        forgetDevices();
    }
    void init() { TestSupport::takeLog(); }
    void cleanup()
    {
        if (DeviceContext* shown = currentDevice.get())
            window->removeDevice(shown);
        helper->stop();
        settle();
        forgetDevices();
        currentDevice = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DeviceConfigHelper::instance()->resetForTesting();
        QVERIFY2(bluez.startService(), qPrintable(bluez.error()));
    }

    // A device of a catalogue BLE product: connected, identified, shown with
    // its tab; one that offers no product's service is never connected.
    void knownDeviceGetsItsTab()
    {
        QVERIFY(!bluez.addDevice(device(2, battery)).isEmpty());
        DeviceContext* context = connectQuill(1);
        QVERIFY(context);
        QCOMPARE(currentDevice.get(), context);
        QCOMPARE(context->device->key, keyOf(1));
        QCOMPARE(context->device->bleDevice.id, addressOf(1));
        QCOMPARE(context->device->serviceUuid, "{" + quill + "}");
        QCOMPARE(context->device->model(), 5);
        QCOMPARE(context->factory, &factory);
        QCOMPARE(tabTexts(), QStringList{"Quill Mouse"});
        QCOMPARE(static_cast<QuillLogic*>(context->logic)->takenReports(), QList<QByteArray>{status()});

        const QJsonObject devices = bluez.state()["devices"].toObject();
        QVERIFY(devices[addressOf(1)].toObject()["connected"].toBool());
        QCOMPARE(devices[addressOf(2)].toObject()["connectCalls"].toInt(), 0);
        QVERIFY(!findDeviceContext(QStringLiteral("bluetooth-Quill-") + addressOf(2).remove(':')));
        QCOMPARE(deviceCheckLists.size(), 1);
    }

    // Key reports go to the device's logic, in order.
    void keyReportsReachTheLogic()
    {
        DeviceContext* context = connectQuill(3);
        QVERIFY(context);
        bluez.notify(addressOf(3), voiceOut, status(0x01, 0x21));
        bluez.notify(addressOf(3), voiceOut, status(0x00, 0x22));
        auto* logic = static_cast<QuillLogic*>(context->logic);
        QTRY_COMPARE(logic->takenReports().size(), 3);
        QCOMPARE(logic->takenReports(),
                 (QList<QByteArray>{status(), status(0x01, 0x21), status(0x00, 0x22)}));
        QVERIFY(!bleReportFlag);
    }

    // 0x9C notifications of two SBC frames each decode to the voice source's
    // blocks as the same frames from a HID device do.
    void voiceFramesDecode()
    {
        const RecordTest::SbcClip clip = RecordTest::makeSbcClip(12, 0.256);
        QVERIFY2(clip.error.isEmpty(), qPrintable(clip.error));
        QCOMPARE(clip.frames.size(), 32);
        Configurations::instance().bufferSize = 40960;
        DeviceContext* context = connectQuill(4);
        QVERIFY(context);

        RecordDeviceAdapter adapter(context);
        RecordTest::RecordingCallback callback;
        adapter.setCallback(&callback);
        adapter.setRecordDevice(RecordDeviceAdapter::RawDataType);
        adapter.start();
        for (int i = 0; i < clip.frames.size(); i += 2)
            QVERIFY(bluez.notify(addressOf(4), voiceOut, clip.frames[i] + clip.frames[i + 1]));
        QTRY_COMPARE_WITH_TIMEOUT(callback.blocks.size(), 8, 5000);
        adapter.stop();
        QCOMPARE(callback.all(), clip.reference);
        // Voice never reaches the logic.
        QCOMPARE(static_cast<QuillLogic*>(context->logic)->takenReports(), QList<QByteArray>{status()});
    }

    // What the listener sends arrives at the device's characteristic as those bytes.
    void commandsArriveAsBytes()
    {
        DeviceContext* context = connectQuill(5);
        QVERIFY(context);
        context->listener->osReport();
        QTRY_COMPARE(writesOf(5).size(), 2);
        const QList<BluezStandIn::Write> writes = writesOf(5);
        QCOMPARE(writes[0].bytes, QByteArray::fromHex("0a04a00000"));
        QCOMPARE(writes[1].bytes, QByteArray::fromHex("0a03c502"));
        for (const BluezStandIn::Write& write : writes) {
            QCOMPARE(write.characteristic, commandsIn);
            QCOMPARE(write.type, QStringLiteral("command"));
        }
    }

    // A device that goes away ends its context and tab.
    void removedDeviceEndsItsContext()
    {
        DeviceContext* context = connectQuill(6);
        QVERIFY(context);
        QVERIFY(bluez.removeDevice(addressOf(6)));
        QTRY_VERIFY(!currentDevice.get());
        QVERIFY(!findDeviceContext(keyOf(6)));
        QCOMPARE(tabTexts(), QStringList{"无设备"});
        QCOMPARE(countLines(TestSupport::takeLog(), "Delete device"), 1);
    }

    // No adapter: the scan ends with the reason in the log, the program goes
    // on, and a device is taken once an adapter is back.
    void noAdapterKeepsRunning()
    {
        QVERIFY2(bluez.startService(false), qPrintable(bluez.error()));
        // The end of the scan comes on the plug-in's thread: counted in this one.
        int finished = 0;
        QObject counter;
        connect(
            BlueToothMonitor::instance(), &BlueToothMonitor::finishScan, &counter,
            [&finished] { ++finished; }, Qt::QueuedConnection);
        BlueToothMonitor::instance()->start(false);
        QTRY_COMPARE(finished, 1);
        QStringList log = TestSupport::takeLog();
        QCOMPARE(countLines(log, "[Vasquen] scan finished: no Bluetooth adapter"), 1);
        QVERIFY(!currentDevice.get());

        QVERIFY(bluez.addAdapter("hci0", "00:1A:7D:DA:71:13", true));
        QVERIFY(connectQuill(7));
        QCOMPARE(tabTexts(), QStringList{"Quill Mouse"});
    }
};

CORVANE_TEST_GUI_MAIN(TestBleBluez)
#include "tst_blebluez.moc"
