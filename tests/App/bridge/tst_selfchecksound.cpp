// The microphone check against a PulseAudio server of the test's own, whose
// null sink's monitor is the default input: a usable input passes, a muted
// capture endpoint (the OS helper's answer) fails with error 4.
#include <QFile>

#include "DeviceRouteFixture.h"
#include "LogCollector.h"
#include "PulseFixture.h"
#include "TestMain.h"
#include "logic/businessLogic/cefProxy/SelfCheck.h"
#include "systems/fake/FakeOsHelper.h"
#include "util/AppHelper.h"

#include <QAudioDeviceInfo>

using namespace BridgeTest;

class tst_SelfCheckSound : public QObject
{
    Q_OBJECT

    TestSupport::PulseFixture m_pulse;
    FakeOsHelper m_os;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
        AppHelper::setOsHelperForTesting(&m_os);
        QVERIFY(!QAudioDeviceInfo::availableDevices(QAudio::AudioInput).isEmpty());
    }
    void cleanupTestCase()
    {
        AppHelper::setOsHelperForTesting(nullptr);
        m_pulse.stop();
    }
    void cleanup()
    {
        currentDevice = nullptr;
        m_os.setMicrophoneMuted(false);
    }

    void usableInputPasses()
    {
        int code = -1, error = -1;
        QVERIFY(SelfCheck::microphoneCheck(code, error));
        QCOMPARE(code, -1);
        QCOMPARE(error, -1);
        QMap<QString, bool> items;
        QVERIFY(SelfCheck::microphoneCheck(code, error, &items));
        QCOMPARE(items, (QMap<QString, bool>{{"音频服务已开启", true}, {"麦克风已开启", true}}));
    }

    void mutedInputFails()
    {
        m_os.setMicrophoneMuted(true);
        TestDevice mouse(DeviceContext::Mouse, "usb-mouse");
        const CefResult r = callRoute("operation/oneKeyDetect");
        QCOMPARE(r.message, QStringLiteral("麦克风错误"));
        QCOMPARE(r.data, QStringLiteral(R"({"desc":"麦克风禁音","deviceCode":1,"deviceError":4})"));

        // Collecting: recorded, and the check still counts as done.
        QMap<QString, bool> items;
        int code = -1, error = -1;
        QVERIFY(SelfCheck::microphoneCheck(code, error, &items));
        QCOMPARE(items.value("麦克风禁音", true), false);
        QCOMPARE(error, 4);
    }
};

CORVANE_TEST_MAIN(tst_SelfCheckSound)
#include "tst_selfchecksound.moc"
