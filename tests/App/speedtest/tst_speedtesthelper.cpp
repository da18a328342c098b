#include "LoopbackHttpServer.h"
#include "SpeedTestFixture.h"
#include "TestMain.h"

#include "config/Engines.h"
#include "config/language/Languages.h"
#include "util/SpeedTestHelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

using SpeedTest::AppFolder;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

namespace {

const QString ProbePath = QStringLiteral("/api/api-product/ipBlack/getClientIpAddress");

QString closedHost()
{
    return QStringLiteral("127.0.0.1:%1").arg(TestSupport::closedPort());
}

// A candidate host answering the probe after the delay.
struct Host
{
    explicit Host(int delayMs)
    {
        server.listen();
        HttpScriptedReply reply = HttpScriptedReply::text("127.0.0.1");
        reply.delayMs = delayMs;
        server.setDefaultReply(reply);
    }
    QString text() const { return server.hostAndPort(); }
    LoopbackHttpServer server;
};

// What the busy window looked like while it was up.
struct WaitWindow
{
    int seen = 0;
    QString label;
    Qt::WindowFlags flags;
    Qt::WindowModality modality = Qt::NonModal;
    bool cancelButton = true;
    int minimum = -1;
    int maximum = -1;
};

QProgressDialog* visibleWaitWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QProgressDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

// Server choice at start-up and the proxy test, with Sindrel loaded as the
// program loads it and a recording connection tester as Kelvath.
class TestSpeedTestHelper : public QObject
{
    Q_OBJECT

private:
    SpeedTestHelper* helper = nullptr;
    WaitWindow window;
    QTimer watch;

    // Runs the start-up step and tells how long it held the start.
    qint64 startUp()
    {
        window = WaitWindow();
        TestSupport::takeLog();
        QElapsedTimer clock;
        clock.start();
        SpeedTestHelper::chooseOrCheckServer();
        return clock.elapsed();
    }

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector(QsLogging::DebugLevel);
        helper = SpeedTestHelper::instance();
        connect(&watch, &QTimer::timeout, this, [this] {
            if (QProgressDialog* dialog = visibleWaitWindow()) {
                ++window.seen;
                window.label = dialog->labelText();
                window.flags = dialog->windowFlags();
                window.modality = dialog->windowModality();
                window.cancelButton = dialog->findChild<QPushButton*>() != nullptr;
                window.minimum = dialog->minimum();
                window.maximum = dialog->maximum();
            }
        });
        watch.start(10);
    }

    // Mend: without the plug-in files the start goes on; nothing is changed and
    // no window is left.
    void pluginFilesMissing_data()
    {
        QTest::addColumn<bool>("firstStart");
        QTest::newRow("first start") << true;
        QTest::newRow("later start") << false;
    }
    void pluginFilesMissing()
    {
        QFETCH(bool, firstStart);
        AppFolder app({{"Setting/isFirstOpened", firstStart},
                       {"Setting/AppServer", "stored.test"},
                       {"Setting/ServerList", "a.test"},
                       {"Setting/ProxyList", "p.test:1"}},
                      false);
        startUp();
        QCOMPARE(app.iniValue("Setting", "AppServer"), QString("stored.test"));
        QCOMPARE(Configurations::instance().appServer, QString("stored.test"));
        QCOMPARE(window.seen, 0);
        QVERIFY(!visibleWaitWindow());
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "The plug-in Sindrel cannot be loaded"), 1);

        helper->proxyElapses = {{"p.test:1", 42}};
        helper->testProxies();
        QCOMPARE(helper->proxyElapses, (QMap<QString, qint64>{{"p.test:1", 42}}));
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "The plug-in Kelvath cannot be loaded"), 1);
    }

    // Without a proxy list nothing goes to the connection tester: its loader is
    // not even asked (its file is missing here, and nothing says so).
    void emptyProxyList()
    {
        AppFolder app({{"Setting/ProxyList", ""}}, false);
        TestSupport::takeLog();
        helper->testProxies();
        const QStringList log = TestSupport::takeLog();
        QCOMPARE(TestSupport::countLines(log, "代理列表为空，无法进行代理服务器连接测试！"), 1);
        QCOMPARE(TestSupport::countLines(log, "cannot be loaded"), 0);
    }

    // The fastest of three: one refuses, one answers after 120 ms, one after 80.
    void firstStartChoosesTheFastest()
    {
        Host slow(120);
        Host fast(80);
        AppFolder app({{"Setting/isFirstOpened", true},
                       {"Setting/AppServer", "stored.test"},
                       {"Setting/ServerList", closedHost() + ";" + slow.text() + ";" + fast.text()}});
        const qint64 took = startUp();
        QCOMPARE(app.iniValue("Setting", "AppServer"), fast.text());
        QCOMPARE(Configurations::instance().appServer, fast.text());
        QVERIFY(took >= 110);
        QVERIFY(!visibleWaitWindow());
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "no application server available!"), 0);

        // The busy window while it waited.
        QVERIFY(window.seen > 0);
        QCOMPARE(window.label, QString("Loading ..."));
        QVERIFY(window.flags & Qt::FramelessWindowHint);
        QCOMPARE(window.modality, Qt::WindowModal);
        QVERIFY(!window.cancelButton);
        QCOMPARE(window.minimum, 0);
        QCOMPARE(window.maximum, 0);
    }

    // Nothing answers: four attempts, three retry lines, the stored host stays.
    void firstStartWithoutNetwork()
    {
        AppFolder app({{"Setting/isFirstOpened", true},
                       {"Setting/AppServer", "stored.test"},
                       {"Setting/ServerList", closedHost() + ";" + closedHost() + ";" + closedHost()}});
        startUp();
        const QStringList log = TestSupport::takeLog();
        QCOMPARE(TestSupport::countLines(log, "Sindrel::chooseServer:"), 4);
        for (int retry = 1; retry <= 3; ++retry)
            QCOMPARE(TestSupport::countLines(
                         log, QString("no application server available!. retry %1").arg(retry)),
                     1);
        QCOMPARE(TestSupport::countLines(log, "no application server available!"), 3);
        QCOMPARE(app.iniValue("Setting", "AppServer"), QString("stored.test"));
        QVERIFY(!visibleWaitWindow());
    }

    // Later starts check the stored host; only a silent one leads to a choice.
    void laterStart_data()
    {
        QTest::addColumn<bool>("storedAnswers");
        QTest::newRow("stored host answers") << true;
        QTest::newRow("stored host fails, a candidate answers") << false;
    }
    void laterStart()
    {
        QFETCH(bool, storedAnswers);
        Host stored(0);
        Host candidate(0);
        const QString storedText = storedAnswers ? stored.text() : closedHost();
        AppFolder app({{"Setting/isFirstOpened", false},
                       {"Setting/AppServer", storedText},
                       {"Setting/ServerList", candidate.text()}});
        startUp();
        const QStringList log = TestSupport::takeLog();
        QCOMPARE(TestSupport::countLines(log, "SpeedTestHelper::onServerUsable: " +
                                                  QString(storedAnswers ? "true" : "false")),
                 1);
        QCOMPARE(TestSupport::countLines(log, "Sindrel::chooseServer:"), storedAnswers ? 0 : 1);
        QCOMPARE(stored.server.requestCount(), storedAnswers ? 1 : 0);
        QCOMPARE(candidate.server.requestCount(), storedAnswers ? 0 : 1);
        QCOMPARE(app.iniValue("Setting", "AppServer"), storedAnswers ? storedText : candidate.text());
        QVERIFY(!visibleWaitWindow());
    }

    // The engine description goes first, ordered by application id, then the
    // list, then the start; the report replaces the kept times.
    void proxyTest()
    {
        AppFolder app({{"Setting/ProxyList", "p1.test:9199;p2.test"}});
        Engines* engines = Engines::instance();
        engines->addEngine("IAT two", "b-app", "wss://iat.test/v2/iat", "b-key-SECRET1", "b-secret-SECRET2",
                           Engines::XF_ASR, Engines::ASR);
        engines->addEngine("AIUI one", "a-app", "wss://aiui.test/v2/aiui", "a-key-SECRET3", "", Engines::AIUI,
                           Engines::ASR);
        Languages* languages = Languages::instance();
        languages->addLanguageSetting("中文简体,XF普通话", "ASR", 1, "b-app,XF_ASR");
        languages->addLanguageSetting("中文简体,XF普通话", "ASR", 1, "a-app,AIUI");
        languages->addLanguageSetting("英语,XF英语", "ASR", 1, "a-app,AIUI");
        SpeedTest::recordingPlugin()->setProperty("report",
                                                  QVariantMap{{"p1.test:9199", 35}, {"p2.test", -1}});
        SpeedTest::clearPluginCalls();
        helper->proxyElapses = {{"old.test", 1}};
        TestSupport::takeLog();

        helper->testProxies();
        const QStringList calls = SpeedTest::pluginCalls();
        QCOMPARE(calls.size(), 3);
        QVERIFY(calls.at(0).startsWith("setEngineConfig:"));
        QCOMPARE(calls.at(1), QString("setProxyList:p1.test:9199;p2.test"));
        QCOMPARE(calls.at(2), QString("testProxySpeed"));
        QCOMPARE(helper->proxyElapses, (QMap<QString, qint64>{{"p1.test:9199", 35}, {"p2.test", -1}}));

        const QByteArray json = calls.at(0).mid(QString("setEngineConfig:").size()).toUtf8();
        QVERIFY(!json.contains('\n'));
        const QJsonArray array = QJsonDocument::fromJson(json).array();
        QCOMPARE(array.size(), 2);
        const QJsonObject a = array.at(0).toObject();
        const QJsonObject b = array.at(1).toObject();
        QCOMPARE(a.keys(), (QStringList{"appId", "appKey", "appSecret", "desc", "lang", "type", "url"}));
        QCOMPARE(a.value("appId").toString(), QString("a-app"));
        QCOMPARE(a.value("appKey").toString(), QString("a-key-SECRET3"));
        QCOMPARE(a.value("type").toInt(), 0);
        QCOMPARE(a.value("url").toString(), QString("wss://aiui.test/v2/aiui"));
        QCOMPARE(a.value("lang").toArray().size(), 2);
        QCOMPARE(b.value("appId").toString(), QString("b-app"));
        QCOMPARE(b.value("appSecret").toString(), QString("b-secret-SECRET2"));
        QCOMPARE(b.value("type").toInt(), 1);
        const QJsonArray bLang = b.value("lang").toArray();
        QCOMPARE(bLang.size(), 1);
        const Languages::LanguageSetting* setting = languages->settingsOfCategory(Engines::ASR).first();
        QCOMPARE(bLang.at(0).toObject(),
                 (QJsonObject{{"desc", setting->param->desc}, {"param", setting->param->fullParam()}}));

        // The log names the engines without their credentials.
        const QStringList log = TestSupport::takeLog();
        QCOMPARE(TestSupport::countLines(log, "jsonString:"), 1);
        QCOMPARE(TestSupport::countLines(log, "SECRET"), 0);
        QCOMPARE(TestSupport::countLines(log, "\"appId\":\"a-app\""), 1);

        // A second test connects the report once more, not twice.
        SpeedTest::recordingPlugin()->setProperty("report", QVariantMap{{"p1.test:9199", 7}});
        helper->testProxies();
        QCOMPARE(helper->proxyElapses, (QMap<QString, qint64>{{"p1.test:9199", 7}}));
        QCOMPARE(SpeedTest::pluginCalls().size(), 6);
    }

    // Two engines with one application id (the built-in IAT row without
    // traditional Chinese and the AIUI row share theirs) stay two objects,
    // each with its own type, address, key and languages.
    void oneObjectPerEngine()
    {
        AppFolder app({{"Setting/ProxyList", "p1.test"}});
        Engines* engines = Engines::instance();
        const EngineConfig* iat = engines->addEngine("IAT shared", "s-app", "wss://iat.test/v2/iat", "s-iat-key",
                                                     "s-iat-secret", Engines::XF_ASR, Engines::ASR);
        const EngineConfig* aiui = engines->addEngine("AIUI shared", "s-app", "http://aiui.test/v2/aiui",
                                                      "s-aiui-key", "", Engines::AIUI, Engines::ASR);
        Languages* languages = Languages::instance();
        languages->addLanguageSetting("中文简体,XF普通话", "ASR", 1, "s-app,AIUI");
        languages->addLanguageSetting("英语,XF英语", "ASR", 1, "s-app,XF_ASR");
        languages->addLanguageSetting("中文简体,XF普通话", "ASR", 1, "s-app,XF_ASR");
        SpeedTest::clearPluginCalls();
        helper->testProxies();
        const QStringList calls = SpeedTest::pluginCalls();
        QVERIFY(!calls.isEmpty() && calls.at(0).startsWith("setEngineConfig:"));
        QList<QJsonObject> shared;
        for (const QJsonValue& v :
             QJsonDocument::fromJson(calls.at(0).mid(QString("setEngineConfig:").size()).toUtf8()).array()) {
            if (v.toObject().value("appId").toString() == "s-app")
                shared << v.toObject();
        }
        QCOMPARE(shared.size(), 2);
        // By type within the application id: AIUI (0) before IAT (1).
        QCOMPARE(shared[0].value("type").toInt(), int(Engines::AIUI));
        QCOMPARE(shared[0].value("url").toString(), QString("http://aiui.test/v2/aiui"));
        QCOMPARE(shared[0].value("appKey").toString(), QString("s-aiui-key"));
        QCOMPARE(shared[1].value("type").toInt(), int(Engines::XF_ASR));
        QCOMPARE(shared[1].value("url").toString(), QString("wss://iat.test/v2/iat"));
        QCOMPARE(shared[1].value("appSecret").toString(), QString("s-iat-secret"));
        // Each with the languages of its own settings only.
        const auto languagesOf = [languages](const EngineConfig* engine) {
            QJsonArray list;
            for (const Languages::LanguageSetting* setting : languages->settingsOfCategory(Engines::ASR)) {
                if (setting->engine == engine)
                    list.append(QJsonObject{{"desc", setting->param->desc}, {"param", setting->param->fullParam()}});
            }
            return list;
        };
        QVERIFY(!languagesOf(aiui).isEmpty() && !languagesOf(iat).isEmpty());
        QCOMPARE(shared[0].value("lang").toArray(), languagesOf(aiui));
        QCOMPARE(shared[1].value("lang").toArray(), languagesOf(iat));
    }

    // Mend: a host that trickles its answer holds the start 30 s at the most;
    // the stored host stays, and the late answer changes nothing.
    void waitIsBounded()
    {
        LoopbackHttpServer trickling;
        QVERIFY(trickling.listen());
        // 35 bytes, one a second: past the wait, but long before anything gives up.
        HttpScriptedReply reply = HttpScriptedReply::text(QByteArray(35, 'x'));
        reply.chunkSize = 1;
        reply.chunkDelayMs = 1000;
        trickling.setDefaultReply(reply);
        AppFolder app({{"Setting/isFirstOpened", true},
                       {"Setting/AppServer", "stored.test"},
                       {"Setting/ServerList", trickling.hostAndPort()}});
        // It waits the whole limit; that it then gave up, not waited for the
        // answer, the log line below says.
        const qint64 took = startUp();
        QVERIFY2(took >= SpeedTestHelper::WaitLimitMs, qPrintable(QString::number(took)));
        QVERIFY(!visibleWaitWindow());
        QCOMPARE(app.iniValue("Setting", "AppServer"), QString("stored.test"));
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(),
                                         "No answer about the application server after 30 s"),
                 1);
        // The host's answer, late: ignored.
        QVERIFY(QTest::qWaitFor(
            [] {
                return TestSupport::countLines(TestSupport::takeLog(), "answer after the wait, ignored") > 0;
            },
            15000));
        QCOMPARE(app.iniValue("Setting", "AppServer"), QString("stored.test"));
        QCOMPARE(Configurations::instance().appServer, QString("stored.test"));
    }
};

CORVANE_TEST_GUI_MAIN(TestSpeedTestHelper)
#include "tst_speedtesthelper.moc"
