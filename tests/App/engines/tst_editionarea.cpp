#include "EngineTestUtil.h"
#include "LoopbackHttpServer.h"
#include "TestMain.h"

#include "config/Configurations.h"
#include "config/RunEnv.h"
#include "config/language/Languages.h"

#include <QFile>
#include <QSignalSpy>

#include <memory>

using namespace EngineTest;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

Q_DECLARE_METATYPE(TestSupport::HttpScriptedReply)

namespace {

const QString kAreaPath = QStringLiteral("/api/api-product/ipBlack/getClientIpAddress");

QByteArray envelope(const QString& rc, const QString& msg)
{
    return QJsonDocument(QJsonObject{{"rc", rc}, {"msg", msg}, {"status", 0}, {"data", QJsonValue()}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

class TestEditionArea : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<App> app;
    std::unique_ptr<LoopbackHttpServer> server;
    std::unique_ptr<Engines> engines;
    std::unique_ptr<Languages> languages;

    void answer(const QByteArray& body, int delayMs = 0)
    {
        HttpScriptedReply reply = HttpScriptedReply::json(body);
        reply.delayMs = delayMs;
        server->setReply(kAreaPath, reply);
    }

private slots:
    void initTestCase()
    {
        installLogCollector();
        app = std::make_unique<App>();
        app->writeSettings({{"Engine/XfAppIdB", "b2b2b2b2"}});
        QVERIFY(QFile::copy(fixture("example.json"), app->dir.filePath("/config/language/main.json")));
        QVERIFY(QFile::copy(fixture("pro.json"), app->dir.filePath("/config/language/pro.json")));
        server = std::make_unique<LoopbackHttpServer>();
        QVERIFY(server->listen());
        Configurations::instance().appServer = server->hostAndPort();
        engines = std::make_unique<Engines>();
    }
    void cleanupTestCase()
    {
        languages.reset();
        engines.reset();
        server.reset();
        app.reset();
    }
    void init()
    {
        RunEnv::edition.clear();
        RunEnv::area = 0;
        RunEnv::address.clear();
        Configurations::instance().edition = QStringLiteral("main");
        Configurations::instance().userArea = 0;
        server->clear();
        answer(envelope("0", QStringLiteral("中国 广东省 深圳市")));
        languages = std::make_unique<Languages>(engines.get());
    }

    // The log of a failed case tells which way the request went.
    void cleanup()
    {
        if (QTest::currentTestFailed())
            qDebug().noquote() << takeLog().join(QLatin1Char('\n'));
    }
    void areaFromTheReply_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("area");
        QTest::newRow("mainland") << "中国 广东省 深圳市" << 1;
        QTest::newRow("Hong Kong") << "中国 香港" << 2;
        QTest::newRow("Macao") << "中国澳门" << 2;
        QTest::newRow("Taiwan") << "中国台湾" << 2;
        QTest::newRow("Japan") << "日本 东京" << 2;
        QTest::newRow("empty") << "" << 2;
    }
    void areaFromTheReply()
    {
        QFETCH(QString, message);
        QFETCH(int, area);
        answer(envelope("0", message), 200);
        languages->initialize(QString());
        QCOMPARE(RunEnv::edition, QStringLiteral("main"));
        // Undecided while the request is out.
        QCOMPARE(RunEnv::area, 0);
        QTRY_COMPARE_WITH_TIMEOUT(RunEnv::area, area, 10000);
        QCOMPARE(RunEnv::address, message);
        QCOMPARE(server->requestCount(), 1);
        QCOMPARE(server->lastRequest().method, QByteArray("GET"));
        QCOMPARE(server->lastRequest().path, kAreaPath);
        QCOMPARE(app->reports("Failed to get IP address: "), 0);
    }

    void userAreaSetting_data()
    {
        QTest::addColumn<int>("userArea");
        QTest::addColumn<int>("area");
        QTest::addColumn<int>("requests");
        QTest::newRow("1, no request") << 1 << 1 << 0;
        QTest::newRow("2, no request") << 2 << 2 << 0;
        QTest::newRow("3 kept as it is") << 3 << 3 << 0;
        QTest::newRow("0 asks") << 0 << 1 << 1;
        QTest::newRow("negative asks") << -4 << 1 << 1;
    }
    void userAreaSetting()
    {
        QFETCH(int, userArea);
        QFETCH(int, area);
        QFETCH(int, requests);
        Configurations::instance().userArea = userArea;
        languages->initialize(QString());
        if (requests)
            QVERIFY(server->waitForRequests(requests));
        QTRY_COMPARE_WITH_TIMEOUT(RunEnv::area, area, 10000);
        QTest::qWait(100);
        QCOMPARE(server->requestCount(), requests);
        // The edition's settings are loaded either way.
        QVERIFY(languages->settingByParam(Engines::ASR, "zh_cn,mandarin,"));
    }

    void editionChoice_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("edition");
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "main";
        QTest::newRow("from the settings") << "pro"
                                           << ""
                                           << "pro";
        QTest::newRow("the caller's") << "pro"
                                      << "main"
                                      << "main";
    }
    void editionChoice()
    {
        QFETCH(QString, configured);
        QFETCH(QString, argument);
        QFETCH(QString, edition);
        Configurations::instance().edition = configured;
        Configurations::instance().userArea = 1;
        languages->initialize(argument);
        QCOMPARE(RunEnv::edition, edition);
        QCOMPARE(languages->settings().size(), 1);
    }

    void sameEditionAgain()
    {
        Configurations::instance().userArea = 2;
        QSignalSpy finished(languages.get(), &Languages::initialize_finished);
        languages->initialize(QString());
        QCOMPARE(finished.count(), 1);
        RunEnv::area = 7;
        // Another case of the same name changes nothing, not even the area.
        languages->initialize(QStringLiteral("MAIN"));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(RunEnv::edition, QStringLiteral("main"));
        QCOMPARE(RunEnv::area, 7);
    }

    void deviceEdition()
    {
        Configurations::instance().userArea = 2;
        languages->initialize(QString());
        RunEnv::address = QStringLiteral("somewhere");
        QSignalSpy finished(languages.get(), &Languages::initialize_finished);

        languages->applyDeviceEdition(QStringLiteral("main"));
        QCOMPARE(finished.count(), 0);

        languages->applyDeviceEdition(QStringLiteral("pro"));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(RunEnv::edition, QStringLiteral("pro"));
        QVERIFY(languages->settingByParam(Engines::TRANS, "en"));
        QVERIFY(!languages->settingByParam(Engines::ASR, "zh_cn,mandarin,"));

        // Case-sensitive here: "Main" is another edition, whose file is absent.
        takeLog();
        languages->applyDeviceEdition(QStringLiteral("Main"));
        QCOMPARE(RunEnv::edition, QStringLiteral("Main"));
        QCOMPARE(countLines(takeLog(), "Language Setting File deosn't exist:"), 1);
        QVERIFY(languages->settings().isEmpty());
        QCOMPARE(RunEnv::area, 2);
        QCOMPARE(RunEnv::address, QStringLiteral("somewhere"));
        QCOMPARE(server->requestCount(), 0);
    }

    void failedRequest_data()
    {
        QTest::addColumn<HttpScriptedReply>("reply");
        QTest::newRow("refused by the backend") << HttpScriptedReply::json(envelope("1", "blocked"));
        QTest::newRow("server error") << HttpScriptedReply::json(envelope("500", "down"), 500);
        HttpScriptedReply dropped;
        dropped.dropConnection = true;
        QTest::newRow("connection dropped") << dropped;
    }
    void failedRequest()
    {
        QFETCH(HttpScriptedReply, reply);
        server->setReply(kAreaPath, reply);
        Configurations::instance().edition = QStringLiteral("pro");
        const int before = app->reports("Failed to get IP address: ");
        languages->initialize(QString());
        QCOMPARE(RunEnv::edition, QStringLiteral("pro"));
        QTRY_COMPARE_WITH_TIMEOUT(RunEnv::area, 2, 10000);
        QCOMPARE(RunEnv::edition, QStringLiteral("main"));
        QCOMPARE(app->reports("Failed to get IP address: "), before + 1);
        // The settings of the edition chosen first stay.
        QVERIFY(languages->settingByParam(Engines::TRANS, "en"));
        QSignalSpy finished(languages.get(), &Languages::initialize_finished);
        languages->applyDeviceEdition(QStringLiteral("main"));
        QCOMPARE(finished.count(), 0);
    }
};

CORVANE_TEST_MAIN(TestEditionArea)
#include "tst_editionarea.moc"
