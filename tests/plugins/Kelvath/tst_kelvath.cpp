#include "KelvathFixture.h"
#include "LoopbackConnectProxy.h"
#include "LoopbackWebSocketServer.h"
#include "TestMain.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QPluginLoader>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

using namespace KelvathTest;
using TestSupport::closedPort;
using TestSupport::LoopbackConnectProxy;
using TestSupport::LoopbackWebSocketServer;
using TestSupport::WsAnswer;
using TestSupport::WsFrame;

namespace {

QStringList items(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i) + "|" + box->itemData(i).toString();
    return list;
}

using Times = QMap<QString, qint64>;

} // namespace

// The plug-in as the program loads and drives it: its identity, what it keeps
// of the program's lists, and the proxy speed test.
class TestKelvath : public QObject
{
    Q_OBJECT

private:
    ProxyTestInterface* plugin = nullptr;
    QList<Times> reports;
    QList<QDialog*> dialogs;

    // A new tester dialog, as the developer menu opens it.
    QDialog* openTester()
    {
        QDialog* dialog = KelvathTest::openTester(plugin);
        if (dialog)
            dialogs << dialog;
        return dialog;
    }

    // One test run; the report, or an empty map with ok false when none came.
    Times run(int timeoutMs, bool* ok, qint64* took = nullptr)
    {
        reports.clear();
        QElapsedTimer clock;
        clock.start();
        plugin->testProxySpeed();
        *ok = QTest::qWaitFor([this] { return !reports.isEmpty(); }, timeoutMs);
        if (took)
            *took = clock.elapsed();
        QTest::qWait(100);
        *ok = *ok && reports.size() == 1;
        return reports.value(0);
    }

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector(QsLogging::DebugLevel);
        plugin = loadPlugin();
        QVERIFY(plugin);
        connect(plugin, &ProxyTestInterface::speedTestFinished, this,
                [this](Times& elaps) { reports << elaps; });
    }
    void cleanupTestCase() { qDeleteAll(dialogs); }

    // First, while the program has handed no list: one empty report, from the
    // event loop.
    void emptyListReportsAtOnce()
    {
        reports.clear();
        plugin->testProxySpeed();
        QCOMPARE(reports.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 1000);
        QCOMPARE(reports.first(), Times());
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "testProxySpeed"), 1);
    }

    void rootObject()
    {
        QCOMPARE(QByteArray(plugin->metaObject()->className()), QByteArray("Kelvath"));
        QVERIFY(plugin->qt_metacast("Kelvath"));
        QVERIFY(plugin->qt_metacast("ProxyTestInterface"));
        QVERIFY(plugin->qt_metacast("com.pravik.quillet.plugins.proxytest"));
        QVERIFY(!plugin->qt_metacast("com.pravik.quillet.plugins.speedtest"));
        QVERIFY(!plugin->parent());
        const QJsonObject meta = proxyTestLoader().loader->metaData();
        QCOMPARE(meta.value("IID").toString(), QString("com.pravik.quillet.plugins.proxytest"));
        QCOMPARE(meta.value("className").toString(), QString("Kelvath"));
        QVERIFY(meta.value("MetaData").toObject().isEmpty());
    }

    // The list as the dialog offers it: an empty entry is the direct connection.
    void proxyEntries_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("a direct entry between two proxies")
            << "a.test:1;;b.test" << QStringList{"a.test:1|a.test:1", "直连|", "b.test|b.test"};
        QTest::newRow("empty text") << "" << QStringList{"直连|"};
        QTest::newRow("leading separator") << ";a.test:2" << QStringList{"直连|", "a.test:2|a.test:2"};
    }
    void proxyEntries()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, entries);
        plugin->setProxyList(list);
        QDialog* dialog = openTester();
        QVERIFY(dialog);
        QCOMPARE(items(dialog->findChild<QComboBox*>("cbProxyList")), entries);
        QCOMPARE(items(dialog->findChild<QComboBox*>("cbProxy")), entries);
        QCOMPARE(dialog->findChild<QProgressBar*>("progressBar")->maximum(), entries.size());
        dialog->hide();
    }

    // Mend: each engine text replaces the one before, so changed settings reach
    // the tests and a second opening adds nothing twice; a text that is no
    // JSON array is an empty one and leaves no engine of an earlier text.
    void engineConfigReplaced()
    {
        LoopbackWebSocketServer first;
        LoopbackWebSocketServer second;
        QVERIFY(first.listen() && second.listen());
        const QString a = engineConfig(
            {engineElement("e1", 0, first.url("/v2/aiui"), "AIUI one",
                           {{"普通话", "main"}, {"英语", "english"}}),
             engineElement("e2", 1, first.url("/v2/iat"), "IAT two", {{"中文", "zh_cn,mandarin"}})});
        const QString b =
            engineConfig({engineElement("e3", 0, second.url("/v2/aiui"), "AIUI three", {{"粤语", "yueyu"}})});
        plugin->setProxyList("");

        plugin->setEngineConfig(a);
        plugin->setEngineConfig(a);
        QDialog* dialog = openTester();
        auto* engines = dialog->findChild<QComboBox*>("cbAsrEngineType");
        auto* languages = dialog->findChild<QComboBox*>("cbAsrLang");
        QCOMPARE(items(engines), (QStringList{"AIUI one|e1", "IAT two|e2"}));
        QCOMPARE(items(languages), (QStringList{"普通话|main", "英语|english"}));
        engines->setCurrentIndex(1);
        QCOMPARE(items(languages), QStringList{"中文|zh_cn,mandarin"});
        dialog->hide();

        for (const QString& none : {QString("{\"appId\":\"e9\"}"), QString("not json")}) {
            plugin->setEngineConfig(a);
            plugin->setEngineConfig(none);
            dialog = openTester();
            QCOMPARE(items(dialog->findChild<QComboBox*>("cbAsrEngineType")), QStringList());
            QCOMPARE(items(dialog->findChild<QComboBox*>("cbAsrLang")), QStringList());
            dialog->hide();
        }

        plugin->setEngineConfig(b);
        dialog = openTester();
        QCOMPARE(items(dialog->findChild<QComboBox*>("cbAsrEngineType")), QStringList{"AIUI three|e3"});
        dialog->hide();

        // The test runs on the first engine of the latest text.
        bool ok = false;
        const Times times = run(5000, &ok);
        QVERIFY(ok);
        QVERIFY(times.value("", -1) >= 0);
        QCOMPARE(second.connectionCount(), 1);
        QCOMPARE(first.connectionCount(), 0);
    }

    // Directly, through a working proxy and through a dead one: one report with
    // both times and -1, the steps 500 ms apart.
    void speedTest()
    {
        LoopbackWebSocketServer service;
        QVERIFY(service.listen());
        LoopbackConnectProxy proxy;
        QVERIFY(proxy.listen());
        const QString dead = QString("127.0.0.1:%1").arg(closedPort());
        plugin->setEngineConfig(engineConfig({engineElement("e1", 0, service.url("/v2/aiui"), "AIUI", {})}));
        plugin->setProxyList(";" + proxy.hostAndPort() + ";" + dead);
        TestSupport::takeLog();

        bool ok = false;
        qint64 took = 0;
        const Times times = run(10000, &ok, &took);
        QVERIFY(ok);
        QStringList keys{"", proxy.hostAndPort(), dead};
        keys.sort();
        QCOMPARE(QStringList(times.keys()).join(','), keys.join(','));
        QVERIFY(times.value("") >= 0);
        QVERIFY(times.value(proxy.hostAndPort()) >= 0);
        QCOMPARE(times.value(dead), -1);
        QVERIFY2(took >= 2 * 500, qPrintable(QString::number(took)));

        QCOMPARE(proxy.tunnelCount(), 1);
        QCOMPARE(service.connectionCount(), 2);
        for (const auto& record : service.connections()) {
            QVERIFY(record.frames.isEmpty());
            QCOMPARE(record.closeCode, 1000);
            QVERIFY(!record.closedByServer);
        }
        const QStringList log = TestSupport::takeLog();
        QCOMPARE(TestSupport::countLines(log, "开始直连讯飞AIUI速度测试 ..."), 1);
        QCOMPARE(TestSupport::countLines(log, "直连 AIUI 服务器成功，用时："), 1);
        QCOMPARE(TestSupport::countLines(log, "通过代理服务器:" + proxy.hostAndPort() +
                                                  " 连接 AIUI 服务器成功，用时："),
                 1);
        QCOMPARE(TestSupport::countLines(log, "通过代理服务器:" + dead + " 连接 AIUI 服务器失败"), 1);
        QCOMPARE(TestSupport::countLines(log, "断开与 AIUI 服务器连接！"), 3);
        QCOMPARE(TestSupport::countLines(log, "测试结束"), 1);
    }

    // Mend: a type without an engine gives -1 for each entry and the run goes on.
    void typeWithoutEngine()
    {
        plugin->setEngineConfig(engineConfig({engineElement("g1", 2, "wss://speech.test/v1", "Google", {})}));
        plugin->setProxyList(";x.test:1");
        bool ok = false;
        const Times times = run(5000, &ok);
        QVERIFY(ok);
        QCOMPARE(times, (Times{{"", -1}, {"x.test:1", -1}}));
        QVERIFY(TestSupport::countLines(TestSupport::takeLog(), "Unkown Engine: IEngine::GOOGLE_ASR") >= 2);
    }

    // Mend: an attempt that does not settle counts as failed after 10 s.
    void unsettledAttempt_data()
    {
        QTest::addColumn<bool>("silentServer"); // else an address that cannot be parsed
        QTest::newRow("a server that never answers") << true;
        QTest::newRow("an address that cannot be parsed") << false;
    }
    void unsettledAttempt()
    {
        QFETCH(bool, silentServer);
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        const QString url = silentServer ? QString("ws://127.0.0.1:%1/v2/aiui").arg(silent.serverPort()) : "";
        plugin->setEngineConfig(engineConfig({engineElement("e1", 0, url, "AIUI", {})}));
        plugin->setProxyList("");
        bool ok = false;
        qint64 took = 0;
        const Times times = run(15000, &ok, &took);
        QVERIFY(ok);
        QCOMPARE(times, (Times{{"", -1}}));
        QVERIFY2(took >= 10000, qPrintable(QString::number(took)));
        if (silentServer)
            QVERIFY(silent.hasPendingConnections());
    }

    // Only the second of two runs in a row reports.
    void replacedRunNeverReports()
    {
        LoopbackWebSocketServer service;
        QVERIFY(service.listen());
        plugin->setEngineConfig(engineConfig({engineElement("e1", 0, service.url("/v2/aiui"), "AIUI", {})}));
        plugin->setProxyList("");
        reports.clear();
        plugin->testProxySpeed();
        plugin->testProxySpeed();
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 5000);
        QTest::qWait(1000);
        QCOMPARE(reports.size(), 1);
    }
};

CORVANE_TEST_GUI_MAIN(TestKelvath)
#include "tst_kelvath.moc"
