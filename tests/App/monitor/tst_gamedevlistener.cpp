// The gaming-mouse listener over the loopback backend: the handshake and its
// identification, the configuration write of every setter, the answer read
// after a write, the reset, and stops and resets that do not hang.
#include "LogCollector.h"
#include "MonitorFixture.h"
#include "TestMain.h"
#include "ThreadSync.h"
#include "logic/businessLogic/monitor/GameDevListener.h"
#include "logic/businessLogic/monitor/HidMonitor.h"

#include <functional>
#include <memory>

using namespace MonitorTest;
using TestSupport::countLines;
using TestSupport::LoopbackHidBackend;
using TestSupport::ScriptedHidDevice;

using Setter = std::function<void(GameDevListener*)>;
Q_DECLARE_METATYPE(Setter)

namespace {

const QByteArray gamePath = "/dev/hidraw-game";

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The mouse's configuration: report rate 2, sleep timer 3, DPI 5, idle 1,
// lighting and sleep on, buttons 0 and 2 assigned.
QByteArray configAnswer()
{
    QByteArray r(64, '\0');
    r[2] = 1;
    r[3] = 0x10;
    r[4] = char(0xEE);
    r[5] = char(0xEF);
    r[6] = char(0xAE);
    r[7] = 0x0D;
    r[8] = 0x05;
    for (int i = 9; i <= 24; ++i)
        r[i] = char(0x40 + i);
    r[26] = 0x3F;
    r[27] = 0x02;
    for (int i = 0; i < 7; ++i)
        r[32 + i] = char(0x31 + i);
    r[63] = char(0x99);
    return r;
}

// What a setter sends for the report it left: the header, byte 3 minus 2,
// then the report from byte 6 on, one place down, and a zero last byte.
QByteArray configWrite(const QByteArray& report)
{
    QByteArray out = hex("0055aa02") + char(report[3] - 2) + report.mid(6, 58) + char(0);
    Q_ASSERT(out.size() == 64);
    return out;
}

QByteArray edited(std::function<void(QByteArray&)> edit)
{
    QByteArray r = configAnswer();
    edit(r);
    return r;
}

} // namespace

class TestGameDevListener : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector();
        m_factory.addProduct(QStringLiteral("Gaming Mouse"), hidEntry(0x046D, 0x00BA, -1, 100));
    }
    void init()
    {
        m_bench = std::make_unique<HidBench>();
        m_backend = &m_bench->backend;
        m_window = &m_bench->window;
        TestSupport::takeLog();
    }
    void cleanup() { m_bench.reset(); }

    // Information request, configuration request, then the configuration
    // identifies the mouse as model 100 and is decoded.
    void handshakeIdentifiesAndDecodes()
    {
        GameDevListener* listener = plugIn(configAnswer());
        QTRY_COMPARE_WITH_TIMEOUT(m_window->added.size(), 1, 5000);
        DeviceContext* context = listener->context();
        QCOMPARE(m_window->added[0], context);
        QCOMPARE(m_window->addedOn[0], QThread::currentThread());
        QCOMPARE(m_backend->writes(gamePath), QList<QByteArray>({hex("0055aa00"), hex("0055aa01")}));
        QCOMPARE(context->device->model(), 100);
        QCOMPARE(findDeviceContext(context->device->key), context);
        QCOMPARE(listener->report(), configAnswer());

        const GameMouseConfig c = listener->config();
        QCOMPARE(c.rptRateIx, 2);
        QCOMPARE(c.sleepTmrIx, 3);
        QCOMPARE(c.dpiIx, 5);
        QCOMPARE(c.idleIx, 1);
        QVERIFY(c.lightingOn);
        QVERIFY(c.sleepEnabled);
        QCOMPARE(c.customKeyMask, 0x05);
        QCOMPARE(c.dpiMask, 0x3F);
        QCOMPARE(c.lightingEffect, 0x02);
        QCOMPARE(c.lightingZones, (std::array<int, 7>{0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37}));

        listener->paste();
        listener->enter();
        listener->refresh();
        QCOMPARE(m_backend->writes(gamePath).mid(2),
                 QList<QByteArray>({hex("0a05a1011910"), hex("0a05a1002803")}));
    }

    // Every setter changes the kept report and writes the whole configuration.
    void configurationWrites_data()
    {
        QTest::addColumn<Setter>("setter");
        QTest::addColumn<QByteArray>("report");
        QTest::newRow("report rate") << Setter([](GameDevListener* l) { l->setRptRate(1); })
                                     << edited([](QByteArray& r) { r[6] = char(0xAD); });
        QTest::newRow("sleep timer") << Setter([](GameDevListener* l) { l->setSleepTmr(5); })
                                     << edited([](QByteArray& r) { r[6] = char(0xB6); });
        QTest::newRow("DPI index above 7 loses its high bits")
            << Setter([](GameDevListener* l) { l->setDpiIndex(9); })
            << edited([](QByteArray& r) { r[6] = 0x2E; });
        QTest::newRow("idle time") << Setter([](GameDevListener* l) { l->setidleTime(2); })
                                   << edited([](QByteArray& r) { r[7] = 0x0E; });
        QTest::newRow("lighting off") << Setter([](GameDevListener* l) { l->setLightingOnOff(false); })
                                      << edited([](QByteArray& r) { r[7] = 0x09; });
        QTest::newRow("sleep off") << Setter([](GameDevListener* l) { l->setSleepEn(false); })
                                   << edited([](QByteArray& r) { r[7] = 0x05; });
        QTest::newRow("custom key of button 3")
            << Setter([](GameDevListener* l) { l->setCustomKey(0x08, 0x11, 0x22); })
            << edited([](QByteArray& r) {
                   r[8] = 0x0D;
                   r[15] = 0x11;
                   r[16] = 0x22;
               });
        QTest::newRow("custom key without a bit: button 0, mask kept")
            << Setter([](GameDevListener* l) { l->setCustomKey(0, 0x33, 0x44); })
            << edited([](QByteArray& r) {
                   r[9] = 0x33;
                   r[10] = 0x44;
               });
        QTest::newRow("cancel custom key keeps the assignment")
            << Setter([](GameDevListener* l) { l->cancelCustomKey(0x04); })
            << edited([](QByteArray& r) { r[8] = 0x01; });
        QTest::newRow("DPI list") << Setter([](GameDevListener* l) { l->setDpiList(0x07); })
                                  << edited([](QByteArray& r) { r[26] = 0x07; });
        QTest::newRow("lighting effect") << Setter([](GameDevListener* l) { l->setLightingEffect(5); })
                                         << edited([](QByteArray& r) { r[27] = 0x05; });
        QTest::newRow("lighting speed keeps the low nibbles")
            << Setter([](GameDevListener* l) { l->setLightingSpeed(9); }) << edited([](QByteArray& r) {
                   for (int i = 0; i < 7; ++i)
                       r[32 + i] = char(0x91 + i);
               });
        QTest::newRow("lighting reset")
            << Setter([](GameDevListener* l) { l->resetLightingEffect(); }) << edited([](QByteArray& r) {
                   for (int i = 0; i < 7; ++i)
                       r[32 + i] = 0x25;
               });
    }
    void configurationWrites()
    {
        QFETCH(Setter, setter);
        QFETCH(QByteArray, report);
        GameDevListener* listener = plugIn(configAnswer());
        QTRY_COMPARE_WITH_TIMEOUT(m_window->added.size(), 1, 5000);
        setter(listener);
        QCOMPARE(listener->report(), report);
        QCOMPARE(m_backend->writes(gamePath).last(), configWrite(report));
    }

    // A write wakes the thread, which reads the mouse's answer and decodes it.
    void answerIsReadAfterAWrite()
    {
        GameDevListener* listener = plugIn(configAnswer());
        QTRY_COMPARE_WITH_TIMEOUT(m_window->added.size(), 1, 5000);
        QTest::qWait(100); // in its wait
        listener->setRptRate(1);
        m_backend->queueReport(gamePath, edited([](QByteArray& r) {
                                   r[6] = char(0xAD);
                                   r[27] = 0x09;
                               }));
        QTRY_COMPARE(listener->config().lightingEffect, 0x09);
        QCOMPARE(listener->config().rptRateIx, 1);
    }

    // A bit above button 7 names no button: nothing is changed or sent.
    void customKeyBeyondTheButtons()
    {
        GameDevListener* listener = plugIn(configAnswer());
        QTRY_COMPARE_WITH_TIMEOUT(m_window->added.size(), 1, 5000);
        listener->setCustomKey(0x100, 0x01, 0x02);
        listener->setCustomKey(int(0x80000000), 0x01, 0x02);
        QCOMPARE(listener->report(), configAnswer());
        QCOMPARE(m_backend->writes(gamePath).size(), 2);
    }

    // The reset reads its answer in the caller's thread; a mouse that does
    // not answer leaves the configuration as it was, and the call returns.
    void resetDevice()
    {
        GameDevListener* listener = plugIn(configAnswer());
        QTRY_COMPARE_WITH_TIMEOUT(m_window->added.size(), 1, 5000);
        QTest::qWait(100);

        std::unique_ptr<QThread> caller(QThread::create([listener] { listener->resetDevice(); }));
        caller->start();
        QVERIFY2(ThreadSync::wait(caller.get(), 5000), "resetDevice did not return");
        QCOMPARE(m_backend->writes(gamePath).last(), hex("0055aa04"));
        QCOMPARE(listener->config().dpiMask, 0x3F);
        // The caller may have given up first: the listener's own wait for the
        // answer ends later, and a report queued before it would be taken
        // as this reset's answer.
        QStringList log;
        QTRY_COMPARE(
            TestSupport::linesSoFar(log, "resetDevice: no answer from the device"), 1);
        QCOMPARE(listener->config().dpiMask, 0x3F);

        m_backend->queueReport(gamePath, edited([](QByteArray& r) { r[26] = 0x01; }));
        listener->resetDevice();
        QCOMPARE(listener->config().dpiMask, 0x01);
        QCOMPARE(countLines(TestSupport::takeLog(), "resetDevice buf: "), 1);
    }

    // stopListening wakes the thread from its wait for a write.
    void stopWakesTheWaitingThread()
    {
        GameDevListener* listener = plugIn(configAnswer());
        QTRY_COMPARE_WITH_TIMEOUT(m_window->added.size(), 1, 5000);
        QTest::qWait(100);
        QVERIFY(listener->isRunning());
        std::unique_ptr<QThread> stopper(QThread::create([listener] { listener->stopListening(); }));
        stopper->start();
        QVERIFY2(ThreadSync::wait(stopper.get(), 5000), "stopListening did not return");
        QVERIFY(listener->isFinished());
        QVERIFY(!listener->context()->device->handle);
    }

    // A configuration whose byte 2 is not 1 identifies nothing; the thread
    // still waits for writes and notices the loss at the next one.
    void unidentifiedMouseIsLostAtTheNextWrite()
    {
        GameDevListener* listener = plugIn(edited([](QByteArray& r) { r[2] = 2; }));
        DeviceContext* context = listener->context();
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->reads(gamePath), 2, 5000);
        QTest::qWait(100);
        QVERIFY(m_window->added.isEmpty());
        QVERIFY(!findDeviceContext(context->device->key));
        QVERIFY(listener->isRunning());

        m_backend->removeDevice(gamePath);
        listener->setDpiList(0x01);
        QTRY_COMPARE(m_window->removed, QList<DeviceContext*>({context}));
        QVERIFY(!listenerRegistry.contains(context->device->key));
        QCOMPARE(countLines(TestSupport::takeLog(),
                            "GameDevListener: 设备读取失败(设备无效或者设备拔出) Result: "),
                 1);
        forgetDevices({context});
    }

private:
    GameDevListener* plugIn(const QByteArray& config)
    {
        const HidDeviceEntry entry = hidInterface(gamePath, 0x046D, 0x00BA, 0x0001, "G Mouse");
        m_backend->addDevice(ScriptedHidDevice{entry, {QByteArray(64, '\x07'), config}, -1, false});
        HidMonitor::instance()->scan();
        auto* listener = qobject_cast<GameDevListener*>(listenerRegistry.value(keyOf(entry)));
        Q_ASSERT(listener);
        return listener;
    }

    MouseFamilyFactory m_factory;
    std::unique_ptr<HidBench> m_bench;
    LoopbackHidBackend* m_backend = nullptr;
    RecordingWindow* m_window = nullptr;
};

CORVANE_TEST_GUI_MAIN(TestGameDevListener)
#include "tst_gamedevlistener.moc"
