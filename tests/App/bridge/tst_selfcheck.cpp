// The one-key check through "operation/oneKeyDetect" and in collecting mode:
// the OS answers from the recording OS helper, no sound server (so no input
// device), the backend a server on 127.0.0.1 with a "Date" of the test's
// choosing. The test runs in a network namespace of its own when it may make
// one: offline first, then online through a veth pair.
#include "AppDirScope.h"
#include "DeviceRouteFixture.h"
#include "LogCollector.h"
#include "LoopbackHttpServer.h"
#include "NetNamespace.h"
#include "config/Configurations.h"
#include "form/NetworkMonitor.h"
#include "logic/businessLogic/cefProxy/SelfCheck.h"
#include "systems/fake/FakeOsHelper.h"
#include "util/AppHelper.h"

#include <QApplication>
#include <QAudioDeviceInfo>
#include <QLocale>
#include <QTest>
#include <QTextCodec>

using namespace BridgeTest;
using TestSupport::HttpRecordedRequest;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

Q_DECLARE_METATYPE(std::optional<int>)

namespace {

bool g_isolated = false;

const QString kPath = QStringLiteral("/api/api-product/ipBlack/getClientIpAddress");

// An RFC 2822 date as web servers send it.
QByteArray httpDate(qint64 secsSinceEpoch)
{
    return QLocale::c()
        .toString(QDateTime::fromSecsSinceEpoch(secsSinceEpoch, Qt::UTC), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
        .toLatin1() +
           " GMT";
}

QString failure(int code, int error, const QString& desc)
{
    return QStringLiteral(R"({"desc":"%3","deviceCode":%1,"deviceError":%2})").arg(code).arg(error).arg(desc);
}

} // namespace

class tst_SelfCheck : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::AppDirScope> m_dir;
    FakeOsHelper m_os;
    LoopbackHttpServer m_server;
    // Seconds the server's clock runs ahead of ours when it answers; none: no header.
    std::optional<int> m_skew = 0;

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector(QsLogging::DebugLevel);
        AppHelper::setOsHelperForTesting(&m_os);
        QVERIFY(m_server.listen());
    }
    void cleanupTestCase() { AppHelper::setOsHelperForTesting(nullptr); }
    void init()
    {
        m_dir = std::make_unique<TestSupport::AppDirScope>();
        m_dir->makeDir("/config/setting");
        Configurations::instance().load();
        Configurations::instance().appServer = m_server.hostAndPort();
        m_server.clear();
        m_server.setHandler(kPath, [this](const HttpRecordedRequest&) {
            HttpScriptedReply reply = HttpScriptedReply::json(R"({"ip":"127.0.0.1"})");
            if (m_skew) {
                // Whole seconds: round so that our clock, read a moment later,
                // stays on the side of the boundary the case names.
                const qint64 now = QDateTime::currentMSecsSinceEpoch();
                const qint64 secs = *m_skew >= -120 ? (now + 999) / 1000 : now / 1000;
                reply.headers.append({"Date", httpDate(secs + *m_skew)});
            }
            return reply;
        });
        m_skew = 0;
        m_os.setAudioServiceRunning(true);
        m_os.setMicrophonePermitted(true);
        m_os.setMicrophoneMuted(false);
    }
    void cleanup()
    {
        currentDevice = nullptr;
        DeviceConfigHelper::instance()->resetForTesting();
        m_dir.reset();
    }

    // The microphone fails before the network is asked.
    void microphoneFailures_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<bool>("permitted");
        QTest::addColumn<QString>("data");
        QTest::newRow("audio service stopped") << false << true << failure(1, 8, "音频服务关闭");
        QTest::newRow("no permission") << true << false << failure(1, 7, "无麦克风权限");
        // Without a sound server the list is empty, or holds ALSA's plug-in
        // devices, none of which can record.
        const bool none = QAudioDeviceInfo::availableDevices(QAudio::AudioInput).isEmpty();
        QTest::newRow("no usable input device")
            << true << true << (none ? failure(1, 6, "未找到麦克风") : failure(1, 5, "麦克风禁用"));
    }
    void microphoneFailures()
    {
        QFETCH(bool, service);
        QFETCH(bool, permitted);
        QFETCH(QString, data);
        m_os.setAudioServiceRunning(service);
        m_os.setMicrophonePermitted(permitted);
        TestDevice mouse(DeviceContext::Mouse, "usb-mouse");
        const CefResult r = callRoute("operation/oneKeyDetect");
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, QStringLiteral("麦克风错误"));
        QCOMPARE(r.data, data);
        QCOMPARE(m_server.requestCount(), 0);
    }

    // Voice in the HID reports skips the microphone; a BLE device skips it
    // after the service and permission steps.
    void devicesWithTheirOwnMicrophone()
    {
        Identification raw;
        raw.rawdata = true;
        TestDevice mouse(DeviceContext::Mouse, "raw-mouse");
        mouse.context->identification = &raw;
        m_os.setAudioServiceRunning(false);
        QVERIFY(callRoute("operation/oneKeyDetect").message != QStringLiteral("麦克风错误"));

        Identification ble;
        ble.rawdata = false;
        ble.uuid = QStringLiteral("0000fff0-0000-1000-8000-00805f9b34fb");
        mouse.context->identification = &ble;
        QCOMPARE(callRoute("operation/oneKeyDetect").message, QStringLiteral("麦克风错误"));
        m_os.setAudioServiceRunning(true);
        int code = -1, error = -1;
        QVERIFY(SelfCheck::microphoneCheck(code, error));
        QCOMPARE(code, -1);
        mouse.context->identification = nullptr;
    }

    // Collecting mode goes on past failures and records each step.
    void collectingMicrophone()
    {
        m_os.setMicrophonePermitted(false);
        QMap<QString, bool> items;
        int code = -1, error = -1;
        const bool none = QAudioDeviceInfo::availableDevices(QAudio::AudioInput).isEmpty();
        // An empty list fails the check; an unusable device is only recorded.
        QCOMPARE(SelfCheck::microphoneCheck(code, error, &items), !none);
        const QString last = none ? "未找到麦克风" : "麦克风禁用";
        QCOMPARE(items, (QMap<QString, bool>{{"音频服务已开启", true}, {"无麦克风权限", false}, {last, false}}));
        QCOMPARE(error, none ? 6 : 5);
    }

    void offline()
    {
        if (!g_isolated)
            QSKIP("no network namespace of its own (needs CAP_SYS_ADMIN)");
        QVERIFY(!NetworkMonitor::instance()->isOnline());
        Identification raw;
        TestDevice mouse(DeviceContext::Mouse, "raw-mouse");
        mouse.context->identification = &raw;
        const CefResult r = callRoute("operation/oneKeyDetect");
        QCOMPARE(r.message, QStringLiteral("网络错误"));
        QCOMPARE(r.data, failure(2, 1, "网络错误"));
        QCOMPARE(m_server.requestCount(), 0);

        QMap<QString, bool> items;
        int code = -1, error = -1;
        QVERIFY(SelfCheck::networkCheck(code, error, &items));
        QCOMPARE(items, (QMap<QString, bool>{{"网络错误", false}, {"服务器时间验证成功", true}}));
        QCOMPARE(m_server.requestCount(), 1);
        mouse.context->identification = nullptr;
    }

    void goOnline()
    {
        if (g_isolated) {
            QVERIFY(TestSupport::runIp({"link", "add", "sc0", "type", "veth", "peer", "name", "sc1"}));
            QVERIFY(TestSupport::runIp({"addr", "add", "10.78.0.1/24", "dev", "sc0"}));
            QVERIFY(TestSupport::runIp({"link", "set", "sc1", "up"}));
            QVERIFY(TestSupport::runIp({"link", "set", "sc0", "up"}));
            QTRY_VERIFY_WITH_TIMEOUT(NetworkMonitor::instance()->isOnline(), 15000);
        }
        if (!NetworkMonitor::instance()->isOnline())
            QSKIP("this computer is offline");
    }

    // Online: only a clock more than 120 s off fails; a backend that cannot
    // be asked passes.
    void clockAndBackend_data()
    {
        QTest::addColumn<std::optional<int>>("skew");
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("data");
        const QString done = "一键检测完成";
        const QString clock = failure(2, 3, "本地时间错误");
        QTest::newRow("same time") << std::optional<int>(0) << true << done << "";
        QTest::newRow("120 s behind") << std::optional<int>(-120) << true << done << "";
        QTest::newRow("121 s behind") << std::optional<int>(-121) << true << "网络错误" << clock;
        QTest::newRow("121 s ahead") << std::optional<int>(121) << true << "网络错误" << clock;
        QTest::newRow("no Date header") << std::optional<int>() << true << done << "";
        QTest::newRow("backend down") << std::optional<int>(-3600) << false << done << "";
    }
    void clockAndBackend()
    {
        if (!NetworkMonitor::instance()->isOnline())
            QSKIP("offline");
        QFETCH(std::optional<int>, skew);
        QFETCH(bool, serverUp);
        QFETCH(QString, message);
        QFETCH(QString, data);
        m_skew = skew;
        if (!serverUp) {
            LoopbackHttpServer closed;
            QVERIFY(closed.listen());
            Configurations::instance().appServer = closed.hostAndPort();
        }
        Identification raw;
        TestDevice mouse(DeviceContext::Mouse, "raw-mouse");
        mouse.context->identification = &raw;
        const CefResult r = callRoute("operation/oneKeyDetect");
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, message);
        QCOMPARE(r.data, data);
        QCOMPARE(m_server.requestCount(), serverUp ? 1 : 0);
        mouse.context->identification = nullptr;
    }

    void collectingOnline()
    {
        if (!NetworkMonitor::instance()->isOnline())
            QSKIP("offline");
        m_skew = -500;
        QMap<QString, bool> items;
        int code = -1, error = -1;
        QVERIFY(SelfCheck::networkCheck(code, error, &items));
        QCOMPARE(items, (QMap<QString, bool>{{"接入网络", true}, {"本地时间错误", false}}));
        QCOMPARE(code, 2);
        QCOMPARE(error, 3);
    }
};


int main(int argc, char** argv)
{
    g_isolated = TestSupport::enterOwnNetworkNamespace();
    if (g_isolated)
        g_isolated = TestSupport::runIp({"link", "set", "lo", "up"});
    qputenv("QT_BEARER_POLL_TIMEOUT", "200");
    QApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    tst_SelfCheck test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_selfcheck.moc"
