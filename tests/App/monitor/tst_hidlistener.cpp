// HID listener threads over the loopback backend: identification on the
// listener's thread with the announcement queued to the main thread, voice
// frames passed on without reaching the logic, the loss of a device, the
// serial-only receiver, and stops that return while a read waits.
#include "LogCollector.h"
#include "MonitorFixture.h"
#include "SignalRecorder.h"
#include "TestMain.h"
#include "ThreadSync.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/businessLogic/monitor/HidMonitor.h"


#include <memory>

using namespace MonitorTest;
using TestSupport::countLines;
using TestSupport::LoopbackHidBackend;
using TestSupport::ScriptedHidDevice;

namespace {

const QByteArray voicePath = "/dev/hidraw-voice";
const QByteArray receiverPath = "/dev/hidraw-receiver";

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

RecordingLogic* logicOf(DeviceContext* context)
{
    return static_cast<RecordingLogic*>(context->logic);
}

} // namespace

class TestHidListener : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector();
        m_factory.addProduct(QStringLiteral("Voice Mouse"), hidEntry(0x1234, 0x5678, 0xFF00, 7));
    }
    void init()
    {
        m_bench = std::make_unique<HidBench>();
        m_backend = &m_bench->backend;
        m_window = &m_bench->window;
        TestSupport::takeLog();
    }
    void cleanup()
    {
        m_bench.reset();
        m_factory.products.erase(m_factory.products.begin() + 1, m_factory.products.end());
        m_factory.products.front().info.deviceCreateMode = 0;
        m_factory.products.front().info.enableFunctions.clear();
    }

    // The reply identifies the device on the listener's thread (the logic is
    // made there), the main window hears of it in the main thread, and the
    // identifying report also reaches the logic.
    void identifiesThenAnnounces()
    {
        IDeviceListener* listener = plugIn({reply(7, 0x21)});
        DeviceContext* context = listener->context();
        QTRY_COMPARE_WITH_TIMEOUT(m_window->added.size(), 1, 5000);
        QCOMPARE(m_window->added[0], context);
        QCOMPARE(m_window->addedOn[0], QThread::currentThread());
        QCOMPARE(m_factory.createdOn, static_cast<QThread*>(listener));
        QCOMPARE(findDeviceContext(context->device->key), context);
        QCOMPARE(context->device->model(), 7);
        QTRY_COMPARE(logicOf(context)->takenReports(), QList<QByteArray>({reply(7, 0x21)}));
        // The empty identification failed, so the device was asked to report.
        QCOMPARE(m_backend->writes(voicePath), QList<QByteArray>({hex("0a04a00000")}));
    }

    // Voice reports go to the voice pipeline as 32-byte frames, read back to
    // back, and never to the logic; other reports still do.
    void voiceFramesSkipTheLogic_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QByteArray>("frame");
        QByteArray marked(33, '\x55');
        marked[0] = char(0x9C);
        QTest::newRow("starts with 0x9C") << marked << marked.left(32);
        QByteArray withId(33, '\x66');
        withId[0] = 0x0A;
        withId[1] = char(0x9C);
        QTest::newRow("report id 0x0A, then 0x9C") << withId << withId.mid(1, 32);
    }
    void voiceFramesSkipTheLogic()
    {
        QFETCH(QByteArray, report);
        QFETCH(QByteArray, frame);
        IDeviceListener* listener = plugIn({reply(7)});
        QTRY_COMPARE_WITH_TIMEOUT(m_window->added.size(), 1, 5000);
        RecordingLogic* logic = logicOf(listener->context());
        TestSupport::SignalRecorder frames(listener, &IDeviceListener::notifyRowdata);

        m_backend->queueReport(voicePath, report);
        m_backend->queueReport(voicePath, report);
        m_backend->queueReport(voicePath, reply(7, 0x22));
        QTRY_COMPARE(logic->takenReports().size(), 2);
        QTRY_COMPARE(frames.count(), 2);
        QCOMPARE(frames[0][0].toByteArray(), frame);
        QCOMPARE(frames[1][0].toByteArray(), frame);
        QCOMPARE(logic->takenReports().last(), reply(7, 0x22));
    }

    // A read failure of an identified device: the key leaves the listener
    // registry and the check lists (the main window removes the context), and
    // the main window is told.
    void readFailureRemovesTheDevice()
    {
        IDeviceListener* listener = plugIn({reply(7)});
        DeviceContext* context = listener->context();
        const QString key = context->device->key;
        QTRY_COMPARE_WITH_TIMEOUT(m_window->added.size(), 1, 5000);

        m_backend->removeDevice(voicePath);
        QTRY_COMPARE(m_window->removed, QList<DeviceContext*>({context}));
        QCOMPARE(m_window->removedOn[0], QThread::currentThread());
        QTRY_VERIFY(listener->isFinished());
        QVERIFY(!listenerRegistry.contains(key));
        QVERIFY(!deviceCheckLists.contains(key));
        QCOMPARE(findDeviceContext(key), context);
        const QStringList log = TestSupport::takeLog();
        QCOMPARE(countLines(log, "HidDeviceListener: 设备读取失败(设备无效或者设备拔出) Result: "), 1);
        QCOMPARE(countLines(log, "HidDeviceListener: quit"), 1);
    }

    // The serial-only receiver is refreshed with its own command (twice when
    // the empty identification fails), takes its serial from its first report
    // and ends, its key staying registered.
    void serialOnlyReceiver_data()
    {
        QTest::addColumn<int>("createMode");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("identified without a reply") << 1 << 1;
        QTest::newRow("identified by its report") << 0 << 2;
    }
    void serialOnlyReceiver()
    {
        QFETCH(int, createMode);
        QFETCH(int, refreshes);
        m_factory.addProduct(QStringLiteral("Receiver"), hidEntry(0x1EA7, 0x0066, -1, -1), createMode);
        QByteArray report = reply(3);
        for (int i = 2; i <= 7; ++i)
            report[i] = char(0x10 + i);
        const HidDeviceEntry entry = hidInterface(receiverPath, 0x1EA7, 0x0066, 0x0001, "Receiver");
        m_backend->addDevice(ScriptedHidDevice{entry, {report}, -1, false});
        HidMonitor::instance()->scan();
        IDeviceListener* listener = listenerRegistry.value(keyOf(entry));
        QVERIFY(listener);

        QTRY_VERIFY_WITH_TIMEOUT(listener->isFinished(), 5000);
        QCOMPARE(listener->context()->device->serialNumber(), QStringLiteral("15141312-1716"));
        QList<QByteArray> expected;
        for (int i = 0; i < refreshes; ++i)
            expected << hex("b52d000000000000");
        QCOMPARE(m_backend->writes(receiverPath), expected);
        QCOMPARE(listenerRegistry.value(keyOf(entry)), listener);
        // newDevice is queued from the listener thread: it may still be on its way.
        QTRY_COMPARE(m_window->added.size(), 1);
        QVERIFY(m_window->removed.isEmpty());
        QVERIFY(logicOf(listener->context())->takenReports().isEmpty());
    }

    // Products that type their keys: the system-key listener starts, and
    // without "enable_hid" the thread ends before reading any report.
    void systemMessageMode_data()
    {
        QTest::addColumn<QString>("functions");
        QTest::addColumn<bool>("reads");
        QTest::newRow("keyboard messages only") << "is_usbhelper" << false;
        QTest::newRow("system listen and HID") << "enable_systemListen,enable_hid" << true;
    }
    void systemMessageMode()
    {
        QFETCH(QString, functions);
        QFETCH(bool, reads);
        m_factory.products.front().info.deviceCreateMode = 1;
        m_factory.products.front().info.enableFunctions = functions;
        IDeviceListener* listener = plugIn({reply(7, 0x21)});
        DeviceContext* context = listener->context();
        QTRY_COMPARE_WITH_TIMEOUT(m_window->added.size(), 1, 5000);
        if (reads) {
            QTRY_COMPARE(logicOf(context)->takenReports().size(), 1);
            QVERIFY(listener->isRunning());
        } else {
            QTRY_VERIFY(listener->isFinished());
            QCOMPARE(m_backend->reads(voicePath), 0);
        }
        QVERIFY(context->systemListener);
        QCOMPARE(context->systemListener->thread(), QThread::currentThread());
        const QStringList log = TestSupport::takeLog();
        QCOMPARE(countLines(log, "系统消息模式开启..."), 1);
        QCOMPARE(countLines(log, "Hid消息开启..."), reads ? 1 : 0);
    }

    // stopListening returns while the thread waits in a read for a report
    // that never comes, or in its pause before the refresh; the handle is
    // closed afterwards.
    void stopReturnsWhileWaiting_data()
    {
        QTest::addColumn<bool>("identified");
        QTest::newRow("blocked in a read") << true;
        QTest::newRow("pausing before the refresh") << false;
    }
    void stopReturnsWhileWaiting()
    {
        QFETCH(bool, identified);
        IDeviceListener* listener = plugIn(identified ? QList<QByteArray>{reply(7)} : QList<QByteArray>{});
        DeviceContext* context = listener->context();
        if (identified) {
            QTRY_COMPARE_WITH_TIMEOUT(m_window->added.size(), 1, 5000);
            QTRY_COMPARE(m_backend->reads(voicePath), 1);
        }
        QTest::qWait(2 * HidListenerBase::ReadSliceMs);
        QVERIFY(listener->isRunning());

        std::unique_ptr<QThread> stopper(QThread::create([listener] { listener->stopListening(); }));
        stopper->start();
        QVERIFY2(ThreadSync::wait(stopper.get(), 5000), "stopListening did not return");
        QVERIFY(listener->isFinished());
        QVERIFY(!context->device->handle);
        QVERIFY(m_window->removed.isEmpty());
    }

    // Another listener for a device already identified (after the route that
    // empties the listener registry) ends at once.
    void secondListenerEndsAtOnce()
    {
        IDeviceListener* first = plugIn({reply(7)});
        QTRY_COMPARE_WITH_TIMEOUT(m_window->added.size(), 1, 5000);
        listenerRegistry.clear();
        HidMonitor::instance()->scan();
        IDeviceListener* second = listenerRegistry.value(first->context()->device->key);
        QVERIFY(second && second != first);
        QTRY_VERIFY(second->isFinished());
        QCOMPARE(countLines(TestSupport::takeLog(), "Device is created already!"), 1);
        QCOMPARE(m_factory.created, 1);
    }

private:
    // The voice mouse, plugged in with its reports and scanned.
    IDeviceListener* plugIn(const QList<QByteArray>& reports)
    {
        m_factory.created = 0;
        const HidDeviceEntry entry = hidInterface(voicePath, 0x1234, 0x5678);
        m_backend->addDevice(ScriptedHidDevice{entry, reports, -1, false});
        HidMonitor::instance()->scan();
        IDeviceListener* listener = listenerRegistry.value(keyOf(entry));
        Q_ASSERT(listener);
        return listener;
    }

    MouseFamilyFactory m_factory;
    std::unique_ptr<HidBench> m_bench;
    LoopbackHidBackend* m_backend = nullptr;
    RecordingWindow* m_window = nullptr;
};

CORVANE_TEST_GUI_MAIN(TestHidListener)
#include "tst_hidlistener.moc"
