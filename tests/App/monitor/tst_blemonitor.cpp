// BLE discovery through the Vasquen plug-in, loaded by file name from the
// application folder and driven by scripted devices: the filters, the
// connection of a device and its identification, voice data split as they
// arrive, two devices kept apart, losses, the developer dump and the switch.
#include "AppDirScope.h"
#include "BlueToothHelperInteface.h"
#include "LogCollector.h"
#include "MonitorFixture.h"
#include "SignalRecorder.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "logic/businessLogic/monitor/BleDump.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "qui/control/Toast.h"

#include <QBuffer>
#include <QFile>
#include <QPluginLoader>

#include <memory>
#include <tuple>

using namespace MonitorTest;
using TestSupport::countLines;

namespace {

const QString quillService = QStringLiteral("{0000fff1-0000-1000-8000-00805f9b34fb}");
const QString batteryService = QStringLiteral("{0000180f-0000-1000-8000-00805f9b34fb}");

// The scripted radio's id ends in the device's own address, whose last byte is n as two hex
// digits: 1 gives "...dd:ee:01", 10 would give "...dd:ee:0a". Only that tail differs between the
// tests' devices, so n must stay below 256.
QString idOf(int n)
{
    return QStringLiteral("BluetoothLE#BluetoothLEc0:ff:ee:00:00:01-aa:bb:cc:dd:ee:%1")
        .arg(n, 2, 16, QLatin1Char('0'));
}

// The key expected for idOf(n): the advertised name, then the address after the dash with its
// colons removed. It fits only devices scripted as "Quill"; a device of another name needs its key
// written out.
QString keyOf(int n)
{
    return QStringLiteral("bluetooth-Quill-aabbccddee%1").arg(n, 2, 16, QLatin1Char('0'));
}

QByteArray status(unsigned char byte1 = 0x01, unsigned char key = 0)
{
    return bleStatus(byte1, key);
}

// Each byte holds its index, so a cut at the wrong offset changes the content and not just the
// length. Only byte 0 carries the marker: in a 64-byte notification the second frame starts with
// 32 (0x20), not 0x9C. The length must be at least 1.
QByteArray voice(int length, char first = char(0x9C))
{
    QByteArray v(length, '\0');
    for (int i = 0; i < length; ++i)
        v[i] = char(i);
    v[0] = first;
    return v;
}

// The cast is unchecked. It holds because MouseFamilyFactory, the one factory these tests fill,
// gives each context it creates a RecordingLogic.
RecordingLogic* logicOf(DeviceContext* context)
{
    return static_cast<RecordingLogic*>(context->logic);
}

} // namespace

// The tests share one plug-in helper, factory and window for the whole class. Each scripts devices
// by number, starts a scan and lets the event loop carry discovery, connection and the status
// reply through to the window's addDevice. cleanup then removes devices, script and records, so
// the next test starts from an empty world.
class TestBleMonitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector();
        // The copy has to be in place before the monitor's init, which loads the plug-in from the
        // application folder.
        QVERIFY(
            QFile::copy(QStringLiteral(VASQUEN_PLUGIN), m_appDir.filePath(QStringLiteral("/libVasquen.so"))));
        Identification entry;
        entry.name = QStringLiteral("Quill Pro");
        entry.uuid = quillService;
        entry.model = -1;
        m_factory.addProduct(QStringLiteral("Quill Mouse"), entry);
        // The hook is static and captures this test object, so cleanupTestCase takes it out again
        // before the object goes.
        WinRtBleListener::setFirmwareCheck([this](int model, int version, bool manual) {
            m_firmwareChecks << std::make_tuple(model, version, manual);
        });
        m_window = std::make_unique<RecordingWindow>();
        BlueToothMonitor::instance()->init();
        m_helper = BlueToothMonitor::instance()->helper();
        QVERIFY(m_helper);
        // The script methods are called by name through the meta-object, as the interface pointer
        // is all the test holds. invokeMethod returns false for an unknown name or signature,
        // which makes a mismatch with the plug-in show here.
        QVERIFY(QMetaObject::invokeMethod(m_helper, "useScriptedRadio", Q_ARG(bool, true)));
    }
    void cleanupTestCase() { WinRtBleListener::setFirmwareCheck(nullptr); }
    // Dropping the log of earlier tests lets each test count exact numbers of lines.
    void init() { TestSupport::takeLog(); }
    void cleanup()
    {
        // A failed check leaves dumpOnlyLists early, with the dump still set to a buffer on its
        // stack. Resetting it here keeps later tests from writing there or only listing their
        // devices.
        BleDump::setDevice(nullptr);
        // The contexts are gathered from the global registries and deleted. The window's lists
        // then hold dangling pointers, so they are emptied below without being read.
        forgetDevices();
        QMetaObject::invokeMethod(m_helper, "clearScript");
        m_window->added.clear();
        m_window->removed.clear();
        m_firmwareChecks.clear();
        Configurations::instance().disableBluetooth = false;
    }

    void pluginIsOursLoadedByFileName()
    {
        QCOMPARE(m_helper->metaObject()->className(), "VasquenHelper");
        // This loader never calls load(), so isLoaded() can be true only because the monitor
        // already loaded the same file; Qt shares that state between loaders and resolves the bare
        // name to libVasquen.so.
        QVERIFY(QPluginLoader(m_appDir.filePath(QStringLiteral("/Vasquen"))).isLoaded());
    }

    // The filters let through the known devices once per scan; a connected
    // device gets a context and a listener, which asks it to report itself
    // and is identified by the answer.
    void scanConnectsWantedDevices()
    {
        // Four cases in one scan: device 1 is seen twice, first with an unwanted service listed
        // ahead of the wanted one; device 2 has the right service but the wrong name; device 3
        // passes the filters and fails to connect.
        script(1, QStringLiteral("Quill"), {batteryService, quillService});
        script(1, QStringLiteral("Quill"), {quillService});
        script(2, QStringLiteral("Speaker"), {quillService});
        script(3, QStringLiteral("Quill"), {quillService}, 3, QStringLiteral("pairing failed"));
        TestSupport::SignalRecorder started(BlueToothMonitor::instance(), &BlueToothMonitor::startScan);
        TestSupport::SignalRecorder finished(BlueToothMonitor::instance(), &BlueToothMonitor::finishScan);

        BlueToothMonitor::instance()->start(false);
        QCOMPARE(started.count(), 1);
        QTRY_COMPARE(m_window->added.size(), 1);
        DeviceContext* context = m_window->added[0];
        QCOMPARE(context->device->key, keyOf(1));
        QCOMPARE(context->device->serviceUuid, quillService);
        QCOMPARE(context->device->bleDevice.id, idOf(1));
        QCOMPARE(context->factory, &m_factory);
        QCOMPARE(findDeviceContext(keyOf(1)), context);
        QCOMPARE(context->device->model(), 5);
        // The single write is the listener's request, and the scripted answer to it both
        // identifies the device and is handed on to its logic as the first report.
        QCOMPARE(writesTo(1), QByteArrayList({QByteArray::fromHex("0a04a00000")}));
        QCOMPARE(logicOf(context)->takenReports(), QList<QByteArray>({status()}));
        QCOMPARE(logicOf(context)->bleIdentifiedCalls, 1);
        // Model 5 and version 0x12 are bytes 6 and 8 of the answer that bleStatus builds.
        QCOMPARE(m_firmwareChecks, (QList<std::tuple<int, int, bool>>{{5, 0x12, false}}));
        QCOMPARE(deviceCheckLists.value(keyOf(1)).value(0).text,
                 QStringLiteral("初步检测到设备 uuid = ") + quillService);
        QVERIFY(finished.count() >= 2); // the plug-in's end of scan and the announcement
        QVERIFY(!deviceCheckLists.contains(QStringLiteral("bluetooth-Speaker-aabbccddee02")));
        QVERIFY(!deviceCheckLists.contains(keyOf(3)));

        const QStringList log = TestSupport::takeLog();
        QCOMPARE(countLines(log.filter("[ERROR"), "[Vasquen] \"pairing failed\""), 1);
        QCOMPARE(countLines(log, "[Vasquen] scan started"), 1);
        QCOMPARE(countLines(log, "蓝牙服务连接上 - "), 1);

        // Identified: when it is seen again, the filter refuses it.
        script(1, QStringLiteral("Quill"), {quillService});
        BlueToothMonitor::instance()->start(false);
        QStringList again;
        // The refusal in the log proves that the second scan reached the device. Without it, an
        // unchanged count could just mean the scan had not got that far; the short wait after it
        // gives a wrong second context time to appear.
        QTRY_COMPARE(
            TestSupport::linesSoFar(again, "[BlueToothMonitor] Device is added."), 1);
        QTest::qWait(50);
        QCOMPARE(m_window->added.size(), 1);
    }

    // Voice data go to the voice pipeline as they come, never to the logic.
    void voiceData_data()
    {
        QTest::addColumn<QByteArray>("notification");
        QTest::addColumn<QList<QByteArray>>("frames");
        const QByteArray seventy = voice(70);
        // 70 bytes are two frames of 32 with 6 left over, and the remainder is not kept for the
        // next notification.
        QTest::newRow("70 bytes of 0x9C frames: two, the rest dropped")
            << seventy << QList<QByteArray>{seventy.left(32), seventy.mid(32, 32)};
        QTest::newRow("64 bytes of 0x9C frames")
            << voice(64) << QList<QByteArray>{voice(64).left(32), voice(64).mid(32)};
        QTest::newRow("20 bytes of 0x9C: shorter than a frame") << voice(20) << QList<QByteArray>{};
        // The first byte alone does not make a status report: this piece starts with 0x0A as the
        // 24-byte status does, yet it is passed on whole as voice.
        QTest::newRow("20 bytes of anything: a voice piece")
            << voice(20, 0x0A) << QList<QByteArray>{voice(20, 0x0A)};
    }
    void voiceData()
    {
        QFETCH(QByteArray, notification);
        QFETCH(QList<QByteArray>, frames);
        DeviceContext* context = connectDevice(4);
        QVERIFY(context);
        TestSupport::SignalRecorder passed(context->listener, &IDeviceListener::notifyRowdata);
        notify(4, notification);
        // The status report serves as a fence. The logic already holds one report from
        // identification, so a count of 2 means the voice data before it has been handled, which
        // matters most where no frame is expected.
        notify(4, status(0x01, 0x21));
        QTRY_COMPARE(logicOf(context)->takenReports().size(), 2);
        // The frames were queued to this thread before the status report reached the logic.
        QCoreApplication::processEvents();
        QList<QByteArray> got;
        for (const QList<QVariant>& args : passed)
            got << args[0].toByteArray();
        QCOMPARE(got, frames);
    }

    // The plug-in's data signal reaches every BLE listener: each handles only
    // its own device's notifications.
    void twoDevicesKeptApart()
    {
        DeviceContext* first = connectDevice(5);
        DeviceContext* second = connectDevice(6);
        QVERIFY(first && second && first != second);
        TestSupport::SignalRecorder firstVoice(first->listener, &IDeviceListener::notifyRowdata);
        TestSupport::SignalRecorder secondVoice(second->listener, &IDeviceListener::notifyRowdata);

        notify(5, status(0x01, 0x21));
        notify(6, voice(32));
        QTRY_COMPARE(logicOf(first)->takenReports().size(), 2);
        QTRY_COMPARE(secondVoice.count(), 1);
        // The wait gives a notification delivered to the wrong listener time to show before the
        // counts are checked.
        QTest::qWait(50);
        QCOMPARE(logicOf(second)->takenReports(), QList<QByteArray>({status()}));
        QCOMPARE(firstVoice.count(), 0);
        // The flag is shared by all the devices and follows byte 1 of the latest status: device 5
        // sent 0x01, so it is set, and the 0x00 from device 6 below clears it.
        QVERIFY(bleReportFlag);

        notify(6, status(0x00, 0x22));
        QTRY_COMPARE(logicOf(second)->takenReports().size(), 2);
        QCOMPARE(logicOf(first)->takenReports().size(), 2);
        QVERIFY(!bleReportFlag);
    }

    void lossIsForwarded()
    {
        DeviceContext* context = connectDevice(7);
        QVERIFY(context);
        QMetaObject::invokeMethod(m_helper, "dropDevice", Q_ARG(QString, idOf(7)),
                                  Q_ARG(QString, QStringLiteral("gone")));
        QTRY_COMPARE(m_window->removed, QList<DeviceContext*>({context}));
        // The slot must run on the GUI thread, as a real main window changes its widgets there.
        QCOMPARE(m_window->removedOn[0], QThread::currentThread());
        QCOMPARE(countLines(TestSupport::takeLog(), "Delete device"), 1);
    }

    // While the developer dump is open, devices are only listed in it.
    void dumpOnlyLists()
    {
        // This device is identified before the dump opens, since a device found while it is open
        // gets no context. The test thus covers both a known device and a new one.
        DeviceContext* identified = connectDevice(8);
        QVERIFY(identified);
        QBuffer dump;
        dump.open(QIODevice::WriteOnly);
        BleDump::setDevice(&dump);
        QVERIFY(isBleDumpOpen());

        notify(8, status(0x01, 0x21));
        script(9, QStringLiteral("Quill"), {quillService});
        setReply(9, status());
        BlueToothMonitor::instance()->start(false);
        QTRY_VERIFY(QString::fromUtf8(dump.data()).contains(QStringLiteral("2-> 蓝牙设备连接上")));
        QTRY_VERIFY(QString::fromUtf8(dump.data()).contains(QStringLiteral("(*)3-> 蓝牙设备响应")));
        QTest::qWait(100);
        BleDump::setDevice(nullptr);

        const QString text = QString::fromUtf8(dump.data());
        QVERIFY(text.contains(QStringLiteral("\n1-> 发现WinRT蓝牙信息 - key: %1\n").arg(keyOf(9))));
        QVERIFY(text.contains(QStringLiteral("  2-> 蓝牙设备连接上 - key: %1, name: Quill, service %2\n")
                                  .arg(keyOf(9), idOf(9))));
        QVERIFY(text.contains(QStringLiteral(" model(型号) 5 \n \n")));
        QCOMPARE(m_window->added.size(), 1);
        // The one report dates from identification; the key report sent while the dump was open
        // did not reach the logic.
        QCOMPARE(logicOf(identified)->takenReports().size(), 1);
        QVERIFY(!findDeviceContext(keyOf(9)));
    }

    void bluetoothSwitchedOff()
    {
        Configurations::instance().disableBluetooth = true;
        TestSupport::SignalRecorder started(BlueToothMonitor::instance(), &BlueToothMonitor::startScan);
        BlueToothMonitor::instance()->start(true);
        QCOMPARE(started.count(), 0);
        QCOMPARE(countLines(TestSupport::takeLog(), "System disable BlueTooth"), 1);
    }

    void scanEndIsAnnounced()
    {
        Toast::instance()->setSuppressed(false);
        // The dialog pointer is tested first because it can be null until a toast has been made.
        const auto shown = [] {
            return Toast::instance()->dialog() && Toast::instance()->dialog()->isVisible() &&
                   Toast::instance()->dialog()->text() == QStringLiteral("设备扫描完成");
        };
        BlueToothMonitor::instance()->start(true);
        // The toast comes through the event loop, so it cannot be up as soon as start returns.
        QVERIFY(!shown());
        QTRY_VERIFY(shown());
    }

private:
    // A code of 0 lets the connection succeed; device 3 shows that another code makes it fail with
    // the message in the log. Each device also gets the default status answer, which setReply can
    // replace afterwards.
    void script(int n, const QString& name, const QStringList& services, int code = 0,
                const QString& message = {})
    {
        QVERIFY(QMetaObject::invokeMethod(m_helper, "addScriptedDevice", Q_ARG(QString, idOf(n)),
                                          Q_ARG(QString, name), Q_ARG(QStringList, services),
                                          Q_ARG(int, code), Q_ARG(QString, message)));
        setReply(n, status());
    }
    void setReply(int n, const QByteArray& answer)
    {
        // The answer is tied to these exact request bytes. If the listener's request changes, this
        // must change with it, or no device is identified and connectDevice times out.
        QMetaObject::invokeMethod(m_helper, "setScriptedReply", Q_ARG(QString, idOf(n)),
                                  Q_ARG(QByteArray, QByteArray::fromHex("0a04a00000")),
                                  Q_ARG(QByteArray, answer));
    }
    void notify(int n, const QByteArray& data)
    {
        QMetaObject::invokeMethod(m_helper, "notifyFromDevice", Q_ARG(QString, idOf(n)),
                                  Q_ARG(QByteArray, data));
    }
    QByteArrayList writesTo(int n)
    {
        QByteArrayList writes;
        // A return value can be fetched only from a direct or blocking call, so writes is filled
        // when invokeMethod returns.
        QMetaObject::invokeMethod(m_helper, "writesTo", Q_RETURN_ARG(QByteArrayList, writes),
                                  Q_ARG(QString, idOf(n)));
        return writes;
    }
    // A Quill in range, scanned, connected and identified.
    DeviceContext* connectDevice(int n)
    {
        script(n, QStringLiteral("Quill"), {quillService});
        // Counting from the present size lets a test connect a second device while the first
        // stays. The first is still scripted and is seen again, but being identified it is
        // refused, so the last entry is the new one. After 5 seconds without it the result is
        // null, which callers must check.
        const int before = m_window->added.size();
        BlueToothMonitor::instance()->start(false);
        if (!QTest::qWaitFor([&] { return m_window->added.size() > before; }, 5000))
            return nullptr;
        return m_window->added.last();
    }

    TestSupport::AppDirScope m_appDir;
    MouseFamilyFactory m_factory;
    // Members are destroyed in reverse order, so the window unregisters itself as main widget
    // before the factory and the application folder go.
    std::unique_ptr<RecordingWindow> m_window;
    BlueToothHelperInteface* m_helper = nullptr;
    QList<std::tuple<int, int, bool>> m_firmwareChecks;
};

CORVANE_TEST_GUI_MAIN(TestBleMonitor)
#include "tst_blemonitor.moc"
