/*
 * Runs CloudConfigHelper::requestProxyList against a loopback HTTP server, one table row per kind
 * of answer, and checks what it leaves in the settings file, in Configurations and in the
 * recording plug-in's calls. Each row prepares the reply, writes and loads the settings through
 * AppFolder, clears the recorded calls and the log, and only then sends the request.
 * Configurations and the plug-in object outlive a row, so this order keeps one row's results out
 * of the next. The end of a request is recognised by its log line.
 */
#include "LoopbackHttpServer.h"
#include "SpeedTestFixture.h"
#include "TestMain.h"

#include "util/CloudConfigHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using SpeedTest::AppFolder;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

namespace {

const QString ListPath = QStringLiteral("/api/api-product/clientSetting/serveList");

// The code is a QJsonValue so that a row can send the string "0" or the number 0, which must be
// told apart. The message is "list refused" even beside a success code; the refusal rows look for
// it in the log.
QByteArray listReply(const QJsonValue& code, const QList<QPair<QString, QString>>& proxies)
{
    QJsonArray datas;
    for (const auto& p : proxies)
        datas.append(QJsonObject{{"ip", p.first}, {"address", p.second}});
    return QJsonDocument(QJsonObject{{"resp_code", code}, {"resp_msg", "list refused"}, {"datas", datas}})
        .toJson(QJsonDocument::Compact);
}

const QList<QPair<QString, QString>> Three{
    {"10.0.0.1:9199", "N1"}, {"10.0.0.2:9199", "N2"}, {"10.0.0.3", "N3"}};

} // namespace

// The proxy list from the loopback backend, once per start.
class TestCloudConfig : public QObject
{
    Q_OBJECT

private:
    // A missing key and an empty value both come back as an empty string, so the rows cannot tell
    // them apart.
    QString stored(const AppFolder& app, const QString& key) const
    {
        return QSettings(app.filePath("/config/quillet.ini"), QSettings::IniFormat).value(key).toString();
    }

private slots:
    // reply() waits on log lines, so the collector has to be in place before the first row.
    void initTestCase() { TestSupport::installLogCollector(QsLogging::DebugLevel); }

    void reply_data()
    {
        QTest::addColumn<QByteArray>("body");
        // 0 is no HTTP status: it makes reply() point the program at a closed port.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("listBefore");
        QTest::addColumn<QString>("namesBefore");
        QTest::addColumn<QString>("chosen"); // the user's /Setting/ProxyServer
        QTest::addColumn<QString>("list");   // stored afterwards
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("inEffect");
        QTest::addColumn<bool>("tested");
        QTest::addColumn<QString>("logLine");

        const QString list = "10.0.0.1:9199;10.0.0.2:9199;10.0.0.3";
        QTest::newRow("first run") << listReply("0", Three) << 200 << ""
                                   << ""
                                   << "" << list << "N1;N2;N3"
                                   << "10.0.0.1:9199" << true << "requestProxyList success:";
        // Only the list is compared: N1;N2;N3 does not replace the old names, yet the first proxy
        // still takes effect and the test still runs.
        QTest::newRow("same list, new names: nothing written")
            << listReply("0", Three) << 200 << list << "old;names;here"
            << "" << list << "old;names;here"
            << "10.0.0.1:9199" << true << "requestProxyList success:";
        QTest::newRow("the user's proxy stays") << listReply("0", Three) << 200 << ""
                                                << ""
                                                << "mine.test:1" << list << "N1;N2;N3"
                                                << "mine.test:1" << true << "requestProxyList success:";
        QTest::newRow("numeric code 0 is refused") << listReply(0, Three) << 200 << "kept.test:1"
                                                   << "kept"
                                                   << ""
                                                   << "kept.test:1"
                                                   << "kept"
                                                   << "" << false << "requestProxyList failed:list refused";
        QTest::newRow("another code") << listReply("3", Three) << 200 << ""
                                      << ""
                                      << ""
                                      << ""
                                      << ""
                                      << "" << false << "requestProxyList failed:list refused";
        // A success code without entries logs success, but keeps the stored list and starts no
        // test.
        QTest::newRow("empty list") << listReply("0", {}) << 200 << "kept.test:1"
                                    << "kept"
                                    << ""
                                    << "kept.test:1"
                                    << "kept"
                                    << "" << false << "requestProxyList success:";
        // The fallback is stored and put into effect, but not tested.
        QTest::newRow("HTTP 500: the default proxy")
            << QByteArray("{}") << 500 << ""
            << ""
            << "" << CloudConfigHelper::defaultProxy() << "default" << CloudConfigHelper::defaultProxy()
            << false << "requestProxyList error:";
        QTest::newRow("no backend: the default proxy, the user's stays")
            << QByteArray() << 0 << ""
            << ""
            << "mine.test:1" << CloudConfigHelper::defaultProxy() << "default"
            << "mine.test:1" << false << "requestProxyList error:";
    }
    void reply()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, listBefore);
        QFETCH(QString, namesBefore);
        QFETCH(QString, chosen);
        QFETCH(QString, list);
        QFETCH(QString, names);
        QFETCH(QString, inEffect);
        QFETCH(bool, tested);
        QFETCH(QString, logLine);

        LoopbackHttpServer backend;
        QVERIFY(backend.listen());
        backend.setReply(ListPath, HttpScriptedReply::json(body, status));
        QString server = backend.hostAndPort();
        if (status == 0)
            server = QString("127.0.0.1:%1").arg(TestSupport::closedPort());
        // Must come before the plug-in is first used, since the constructor also copies the
        // plug-in files into the folder.
        AppFolder app({{"Setting/AppServer", server},
                       {"Setting/ProxyList", listBefore},
                       {"Setting/ProxyNameList", namesBefore},
                       {"Setting/ProxyServer", chosen}});
        SpeedTest::clearPluginCalls();
        TestSupport::takeLog();

        CloudConfigHelper::requestProxyList();
        QStringList log;
        // Lines are gathered across polls because takeLog hands each one out once.
        QVERIFY(QTest::qWaitFor(
            [&] {
                log += TestSupport::takeLog();
                return TestSupport::countLines(log, logLine) > 0;
            },
            10000));
        // Leaves time for work behind the log line, and for a second request or an unwanted test
        // to show up.
        QTest::qWait(50);

        // Without a backend the request went to another port, so this server has nothing to check.
        // Otherwise exactly one request is expected, even after HTTP 500.
        if (status != 0) {
            QCOMPARE(backend.requestCount(), 1);
            QCOMPARE(backend.lastRequest().method, QByteArray("GET"));
            QCOMPARE(backend.lastRequest().target, ListPath.toLatin1());
            QVERIFY(!backend.lastRequest().hasHeader("Authorization"));
        }
        QCOMPARE(stored(app, "Setting/ProxyList"), list);
        QCOMPARE(stored(app, "Setting/ProxyNameList"), names);
        QCOMPARE(Configurations::instance().proxyList, list);
        // The proxy in effect is for this run: the file keeps the user's choice.
        QCOMPARE(Configurations::instance().proxyServer, inEffect.isEmpty() ? chosen : inEffect);
        QCOMPARE(stored(app, "Setting/ProxyServer"), chosen);
        QCOMPARE(SpeedTest::pluginCalls().contains("testProxySpeed"), tested);
        // The engine description is call 0, so the list is call 1.
        if (tested)
            QCOMPARE(SpeedTest::pluginCalls().at(1), "setProxyList:" + list);
    }
};

CORVANE_TEST_MAIN(TestCloudConfig)
#include "tst_cloudconfig.moc"
