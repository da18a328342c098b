// The local web server: Debian's nginx with the shipped configuration on a
// free port of 127.0.0.1, the port query that counts only a listener on the
// exact port, and a stop that ends only the server started here.
#include "AppDirScope.h"
#include "LogCollector.h"
#include "TestMain.h"

#include "config/Configurations.h"
#include "systems/PortQuery.h"
#include "util/WebServerHelper.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>

using TestSupport::countLines;
using TestSupport::takeLog;

namespace {

const char kPage[] = "<html><body>corvane pages</body></html>";

QByteArray curl(const QStringList& arguments)
{
    QProcess tool;
    tool.start("curl", QStringList{"-s", "--max-time", "10"} + arguments);
    tool.waitForFinished(15000);
    return tool.readAllStandardOutput();
}

bool listening(int port)
{
    return PortQuery::listensOn(PortQuery::listeners(port, 10000), port);
}

// A free port p below 6554 whose ten-fold (the same digits and a 0) is free too.
int portWithFreeTenfold(QTcpServer& tenfold)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = 2000 + QRandomGenerator::global()->bounded(4500);
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, quint16(port)))
            continue;
        probe.close();
        if (tenfold.listen(QHostAddress::LocalHost, quint16(port * 10)))
            return port;
    }
    return 0;
}

} // namespace

class TestWebServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::AppDirScope> app;
    WebServerHelper* helper = WebServerHelper::instance();

    // A second nginx, not ours, with a prefix and port of its own.
    std::unique_ptr<QProcess> startForeign(const QString& folder, int port)
    {
        QDir().mkpath(folder + "/config");
        QDir().mkpath(folder + "/InnerWebServer/temp");
        QDir().mkpath(folder + "/assets/html");
        QFile::copy(TestSupport::sourceDir() + "/config/webServer.conf", folder + "/config/webServer.conf");
        TestSupport::writeFile(folder + "/assets/html/index.html", "foreign");
        TestSupport::writeFile(
            folder + "/InnerWebServer/site.conf",
            QString("listen 127.0.0.1:%1;\nroot \"%2/assets/html\";\n").arg(port).arg(folder).toUtf8());
        auto nginx = std::make_unique<QProcess>();
        nginx->start("/usr/sbin/nginx",
                     {"-p", folder + "/InnerWebServer/", "-c", folder + "/config/webServer.conf"});
        nginx->waitForStarted();
        return nginx;
    }

private slots:
    void initTestCase() { TestSupport::installLogCollector(QsLogging::TraceLevel); }

    void init()
    {
        app = std::make_unique<TestSupport::AppDirScope>();
        app->makeDir("/config");
        app->makeDir("/assets/html/common");
        QVERIFY(QFile::copy(TestSupport::sourceDir() + "/config/webServer.conf",
                            app->filePath("/config/webServer.conf")));
        QVERIFY(TestSupport::writeFile(app->filePath("/assets/html/common/index.html"), kPage));
        Configurations::instance().webServerPort = TestSupport::closedPort();
        takeLog();
    }

    void cleanup()
    {
        helper->stop();
        app.reset();
    }

    // Started, it serves the pages on 127.0.0.1 and the port; stopped, it is
    // gone, and everything it wrote stays in its run folder.
    void servesThePages()
    {
        const int port = Configurations::instance().webServerPort;
        QString report;
        QVERIFY(!helper->isRunning(report));
        helper->start();
        QTRY_VERIFY_WITH_TIMEOUT(helper->isRunning(report), 15000);
        QVERIFY(report.contains(QString("127.0.0.1:%1").arg(port)));
        QVERIFY(countLines(takeLog(), "Nginx is running on port ") > 0);
        const QString url = QString("http://127.0.0.1:%1/common/index.html").arg(port);
        QCOMPARE(curl({url}), QByteArray(kPage));
        QCOMPARE(curl({"-o", "/dev/null", "-w", "%{content_type}", url}),
                 QByteArray("text/html; charset=utf-8"));
        QCOMPARE(curl({"-o", "/dev/null", "-w", "%{http_code}", url + ".missing"}), QByteArray("404"));

        // A second start keeps the one server.
        helper->start();
        QVERIFY(countLines(takeLog(), "Nginx runs already") > 0);

        helper->stop();
        QVERIFY(!helper->isRunning(report));
        QVERIFY(!QFile::exists(WebServerHelper::runFolder() + "/nginx.pid"));
        QStringList entries = QDir(app->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        entries.sort();
        QCOMPARE(entries, (QStringList{"InnerWebServer", "assets", "config"}));
        QCOMPARE(QDir(app->filePath("/config")).entryList(QDir::Files), QStringList{"webServer.conf"});
    }

    // A listener on a port that merely holds the digits does not count.
    void onlyTheExactPortCounts()
    {
        QTcpServer tenfold;
        const int port = portWithFreeTenfold(tenfold);
        QVERIFY(port > 0);
        Configurations::instance().webServerPort = port;
        QString report;
        QVERIFY(!helper->isRunning(report));
        QTcpServer exact;
        QVERIFY(exact.listen(QHostAddress::LocalHost, quint16(port)));
        QVERIFY(helper->isRunning(report));
    }

    void reportLines_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("listens");
        QTest::newRow("loopback") << "LISTEN 0      511    127.0.0.1:6001 0.0.0.0:*\n" << true;
        QTest::newRow("any, IPv6") << "LISTEN 0 128 [::]:6001 [::]:*\n" << true;
        QTest::newRow("digits inside") << "LISTEN 0 511 127.0.0.1:16001 0.0.0.0:*\n"
                                          "LISTEN 0 511 127.0.0.1:60010 0.0.0.0:*\n"
                                       << false;
        QTest::newRow("peer port") << "LISTEN 0 511 127.0.0.1:7000 127.0.0.1:6001\n" << false;
        QTest::newRow("connection") << "ESTAB 0 0 127.0.0.1:6001 127.0.0.1:4242\n" << false;
        QTest::newRow("empty") << "" << false;
    }
    void reportLines()
    {
        QFETCH(QString, report);
        QFETCH(bool, listens);
        QCOMPARE(PortQuery::listensOn(report, 6001), listens);
    }

    // Stop ends the server started here and spares one that is not ours.
    void stopSparesOtherServers()
    {
        const int foreignPort = TestSupport::closedPort();
        auto foreign = startForeign(app->filePath("/foreign"), foreignPort);
        QTRY_VERIFY_WITH_TIMEOUT(listening(foreignPort), 15000);

        helper->stop();
        QVERIFY(listening(foreignPort));

        helper->start();
        const int port = Configurations::instance().webServerPort;
        QTRY_VERIFY_WITH_TIMEOUT(listening(port), 15000);
        helper->stop();
        QVERIFY(!listening(port));
        QVERIFY(listening(foreignPort));
        QCOMPARE(foreign->state(), QProcess::Running);
        QCOMPARE(curl({QString("http://127.0.0.1:%1/index.html").arg(foreignPort)}), QByteArray("foreign"));
        foreign->terminate();
        QVERIFY(foreign->waitForFinished(10000));
    }

    // A port that cannot be listened on starts nothing.
    void unusablePort()
    {
        Configurations::instance().webServerPort = 0;
        helper->start();
        QVERIFY(countLines(takeLog(), "web server not started") > 0);
        QVERIFY(!QFile::exists(WebServerHelper::runFolder() + "/site.conf"));
    }
};

CORVANE_TEST_MAIN(TestWebServer)
#include "tst_webserver.moc"
