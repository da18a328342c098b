// The HID monitor over scripted devices: which interfaces get a context and a
// listener, their check lists, retries after an open failure, rescans that
// coalesce, scans asked for from other threads, and the rebuild of a device
// whose listener asks for a reset.
#include "LogCollector.h"
#include "MonitorFixture.h"
#include "SignalRecorder.h"
#include "TestMain.h"
#include "ThreadSync.h"
#include "logic/businessLogic/monitor/GameDevListener.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/businessLogic/monitor/HidMonitor.h"


#include <memory>
#include <vector>

using namespace MonitorTest;
using TestSupport::countLines;
using TestSupport::LoopbackHidBackend;
using TestSupport::ScriptedHidDevice;

namespace {

QStringList checkTexts(const QString& key)
{
    QStringList texts;
    for (const DeviceCheckItem& item : deviceCheckLists.value(key))
        texts << item.text;
    return texts;
}

ScriptedHidDevice scripted(const HidDeviceEntry& entry, bool openFails = false)
{
    ScriptedHidDevice d;
    d.entry = entry;
    d.openFails = openFails;
    return d;
}

} // namespace

class TestHidMonitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector();
        m_factory.addProduct(QStringLiteral("Voice Mouse"), hidEntry(0x1234, 0x5678, 0xFF00, 7));
        m_factory.addProduct(QStringLiteral("Gaming Mouse"), hidEntry(0x046D, 0x00BA, -1, 100));
    }
    void init()
    {
        m_backend = std::make_unique<LoopbackHidBackend>();
        setHidBackend(m_backend.get());
        TestSupport::takeLog();
    }
    void cleanup()
    {
        forgetDevices();
        setHidBackend(nullptr);
    }

    // Unsupported interfaces are skipped; of two interfaces with one key the
    // first that opens gets the listener; the gaming mouse gets its own.
    void scanServesSupportedInterfaces()
    {
        const HidDeviceEntry first = hidInterface("/dev/hidraw-a0", 0x1234, 0x5678);
        const HidDeviceEntry second = hidInterface("/dev/hidraw-a1", 0x1234, 0x5678);
        const HidDeviceEntry game = hidInterface("/dev/hidraw-g", 0x046D, 0x00BA, 0x0001, "G Mouse");
        m_backend->addDevice(scripted(hidInterface("/dev/hidraw-kbd", 0x9999, 0x0001)));
        m_backend->addDevice(scripted(hidInterface("/dev/hidraw-wrongpage", 0x1234, 0x5678, 0x0001)));
        m_backend->addDevice(scripted(first, true));
        m_backend->addDevice(scripted(second));
        m_backend->addDevice(scripted(game));

        HidMonitor::instance()->scan();

        QCOMPARE(listenerRegistry.keys(), QStringList({keyOf(game), keyOf(first)}));
        QCOMPARE(m_backend->openCount("/dev/hidraw-kbd"), 0);
        QCOMPARE(m_backend->openCount("/dev/hidraw-wrongpage"), 0);
        QCOMPARE(m_backend->openCount("/dev/hidraw-a1"), 1);
        QCOMPARE(m_backend->openCount("/dev/hidraw-g"), 1);

        IDeviceListener* voice = listenerRegistry.value(keyOf(first));
        QVERIFY(qobject_cast<HidDeviceListener*>(voice));
        QCOMPARE(voice->context()->listener, voice);
        QCOMPARE(voice->context()->device->path, QStringLiteral("/dev/hidraw-a1"));
        QVERIFY(!voice->context()->device->isGameDevice());
        QVERIFY(!voice->context()->factory);
        IDeviceListener* gaming = listenerRegistry.value(keyOf(game));
        QVERIFY(qobject_cast<GameDevListener*>(gaming));
        QVERIFY(gaming->context()->device->isGameDevice());

        QCOMPARE(checkTexts(keyOf(first)), QStringList({"初步检测到设备 pid = 0x5678, vid = 0x1234"}));
        QCOMPARE(checkTexts(keyOf(game)), QStringList({"初步检测到设备 pid = 0x00ba, vid = 0x046d"}));

        const QStringList log = TestSupport::takeLog();
        QCOMPARE(countLines(log, "设备打开失败: "), 1);
        QCOMPARE(countLines(log, "处理游戏鼠标!!!"), 1);
        QCOMPARE(countLines(log, "开启设备监听:"), 2);
        QCOMPARE(countLines(log, "HidMonitor Finish Scan"), 1);

        // A registered key is never opened again.
        HidMonitor::instance()->scan();
        QCOMPARE(m_backend->openCount("/dev/hidraw-a1"), 1);
        QCOMPARE(m_backend->openCount("/dev/hidraw-g"), 1);
        QCOMPARE(listenerRegistry.size(), 2);
    }

    // An interface that does not open is left for the next scan.
    void openFailureIsRetried()
    {
        const HidDeviceEntry entry = hidInterface("/dev/hidraw-busy", 0x1234, 0x5678);
        m_backend->addDevice(scripted(entry, true));
        HidMonitor::instance()->scan();
        QVERIFY(listenerRegistry.isEmpty());
        QVERIFY(!deviceCheckLists.contains(keyOf(entry)));

        m_backend->addDevice(scripted(entry));
        HidMonitor::instance()->scan();
        QVERIFY(listenerRegistry.contains(keyOf(entry)));
        QCOMPARE(m_backend->openCount("/dev/hidraw-busy"), 1);
    }

    void emptyEnumeration()
    {
        HidMonitor::instance()->scan();
        QCOMPARE(TestSupport::takeLog().filter("HidMonitor").size(), 1);
        QVERIFY(listenerRegistry.isEmpty());
    }

    void rescansCoalesce()
    {
        for (int i = 0; i < 3; ++i)
            HidMonitor::instance()->scheduleScan(50);
        QCOMPARE(HidMonitor::instance()->rescanTimer().interval(), 50);
        QTRY_VERIFY(!HidMonitor::instance()->rescanTimer().isActive());
        QTest::qWait(100);
        QCOMPARE(countLines(TestSupport::takeLog(), "HidMonitor Finish Scan"), 1);
    }

    // Scans asked for by worker threads run one after another in the main
    // thread: one listener per device, living in the main thread, however
    // many threads ask at once.
    void scansFromWorkersRunInTheMainThread()
    {
        const HidDeviceEntry entry = hidInterface("/dev/hidraw-route", 0x1234, 0x5678);
        m_backend->addDevice(scripted(entry));

        std::vector<std::unique_ptr<QThread>> workers;
        for (int i = 0; i < 4; ++i)
            workers.emplace_back(QThread::create([] { HidMonitor::instance()->scan(); }));
        for (auto& worker : workers)
            worker->start();
        for (auto& worker : workers)
            QVERIFY(ThreadSync::wait(worker.get(), 5000));
        // Handed over, not yet run.
        QVERIFY(listenerRegistry.isEmpty());

        QStringList log;
        QTRY_COMPARE(TestSupport::linesSoFar(log, "HidMonitor Finish Scan"), 4);
        QCOMPARE(listenerRegistry.size(), 1);
        QCOMPARE(m_backend->openCount("/dev/hidraw-route"), 1);
        QCOMPARE(listenerRegistry.value(keyOf(entry))->thread(), QThread::currentThread());
    }

    // A device that only sends empty reports is never identified: from its
    // third report on the listener asks for a reset, and 200 ms later the
    // monitor forgets it and builds a fresh context and listener.
    void resetRebuildsTheDevice()
    {
        const HidDeviceEntry entry = hidInterface("/dev/hidraw-mute", 0x1234, 0x5678);
        ScriptedHidDevice device = scripted(entry);
        device.reports = {QByteArray(32, '\0'), QByteArray(32, '\0'), QByteArray(32, '\0')};
        m_backend->addDevice(device);
        RecordingWindow window;

        HidMonitor::instance()->scan();
        IDeviceListener* first = listenerRegistry.value(keyOf(entry));
        QVERIFY(first);
        TestSupport::SignalRecorder resetAsked(first, &IDeviceListener::resetListener);
        QTRY_COMPARE_WITH_TIMEOUT(resetAsked.count(), 1, 10000);
        QTRY_COMPARE(m_backend->openCount("/dev/hidraw-mute"), 2);

        IDeviceListener* second = listenerRegistry.value(keyOf(entry));
        QVERIFY(second);
        QCOMPARE(checkTexts(keyOf(entry)), QStringList({"初步检测到设备 pid = 0x5678, vid = 0x1234"}));
        QVERIFY(window.added.isEmpty());
        QVERIFY(window.removed.isEmpty());
        const QStringList log = TestSupport::takeLog();
        QCOMPARE(countLines(log, "Reset Listner since buf is invalid"), 1);
        QCOMPARE(countLines(log, "Cannot to match device: "), 1);
        QCOMPARE(countLines(log, "onResetListener"), 1);
    }

    // A reset that comes after the route took the device out (its listener is
    // no longer registered) leaves the context alone.
    void resetAfterRemovalDoesNothing()
    {
        const HidDeviceEntry entry = hidInterface("/dev/hidraw-gone", 0x1234, 0x5678);
        m_backend->addDevice(scripted(entry));
        HidMonitor::instance()->scan();
        IDeviceListener* listener = listenerRegistry.value(keyOf(entry));
        QVERIFY(listener);
        DeviceContext* context = listener->context();
        emit listener->resetListener(context);
        listenerRegistry.remove(keyOf(entry));
        QStringList log;
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::linesSoFar(log, "the device was removed meanwhile"), 1,
                                  HidMonitor::ResetDelayMs + 5000);
        QCOMPARE(m_backend->openCount("/dev/hidraw-gone"), 1);
        forgetDevices({context});
    }

private:
    MouseFamilyFactory m_factory;
    std::unique_ptr<LoopbackHidBackend> m_backend;
};

CORVANE_TEST_GUI_MAIN(TestHidMonitor)
#include "tst_hidmonitor.moc"
