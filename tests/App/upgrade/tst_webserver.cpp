// The local web server: Debian's nginx with the shipped configuration on a
// free port of 127.0.0.1, serving the page folder the main window's served
// addresses name to the program's own hosts only, the port query that counts
// only a listener on the exact port, a stop that ends only the server started
// here, and the server a program killed outright left behind, ended by the
// next start.
#include "AppDirScope.h"
#include "LogCollector.h"
#include "TestMain.h"

#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "form/WebMainWindow.h"
#include "systems/PortQuery.h"
#include "util/WebServerHelper.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QTcpServer>

#include <csignal>
#include <set>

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

// The status code of a GET, with the extra curl arguments.
QByteArray status(const QString& url, const QStringList& extra = QStringList())
{
    return curl(QStringList{"-o", "/dev/null", "-w", "%{http_code}"} + extra + QStringList{url});
}

// The pid in the server's pid file, 0 without one.
quint32 pidInFile()
{
    return TestSupport::readFile(WebServerHelper::runFolder() + "/nginx.pid").trimmed().toUInt();
}

// A process that runs and has not ended (a zombie has ended).
bool alive(quint32 pid)
{
    const QByteArray stat = TestSupport::readFile(QString("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    return close > 0 && stat.mid(close + 2, 1) != "Z";
}

quint32 parentOf(quint32 pid)
{
    const QByteArray stat = TestSupport::readFile(QString("/proc/%1/stat").arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toUInt() : 0;
}

// Relative name -> bytes of every file under the folder.
QMap<QString, QByteArray> files(const QString& folder)
{
    QMap<QString, QByteArray> found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        found.insert(path.mid(folder.size()), TestSupport::readFile(path));
    }
    return found;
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
        app->makeDir("/InnerWebServer/html/common");
        QVERIFY(QFile::copy(TestSupport::sourceDir() + "/config/webServer.conf",
                            app->filePath("/config/webServer.conf")));
        QVERIFY(TestSupport::writeFile(app->filePath("/InnerWebServer/html/common/index.html"), kPage));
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
        QCOMPARE(entries, (QStringList{"InnerWebServer", "config"}));
        QCOMPARE(QDir(app->filePath("/config")).entryList(QDir::Files), QStringList{"webServer.conf"});
    }

    // A product's own pages, found where the main window looks for them, are
    // what its served address gets.
    void servesTheDevicePages()
    {
        app->makeDir("/InnerWebServer/html/vmouse");
        QVERIFY(TestSupport::writeFile(app->filePath("/InnerWebServer/html/vmouse/index.html"), "vmouse"));
        Configurations::instance().useWebServer = true;
        ProductInfo product;
        product.device = "vmouse";
        DeviceContext context;
        context.productInfo = &product;
        const QString url = WebMainWindow::pageUrl(&context, "index.html");
        Configurations::instance().useWebServer = false;
        const int port = Configurations::instance().webServerPort;
        QCOMPARE(url, QString("http://localhost:%1/vmouse/index.html").arg(port));
        helper->start();
        QTRY_VERIFY_WITH_TIMEOUT(listening(port), 15000);
        QCOMPARE(curl({url}), QByteArray("vmouse"));
    }

    // The build puts the program's page set where the server serves it, as
    // it does where pages are opened from disk.
    void pageSetInstalledForTheServer()
    {
        const QMap<QString, QByteArray> served = files(CORVANE_BIN_DIR "/InnerWebServer/html");
        QVERIFY(served.contains("/common/index.html"));
        QCOMPARE(served, files(CORVANE_BIN_DIR "/assets/html"));
    }

    // Only the program's own hosts on the port get pages (a page of another
    // site whose name now points here does not), and no link leads out of
    // the page folder.
    void hostsAndLinks_data()
    {
        QTest::addColumn<QString>("host"); // "%1": the port; "-": no Host at all
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("127.0.0.1") << "127.0.0.1:%1" << "/common/index.html" << QByteArray("200");
        QTest::newRow("localhost") << "localhost:%1" << "/common/index.html" << QByteArray("200");
        QTest::newRow("localhost, capitals") << "LocalHost:%1" << "/common/" << QByteArray("200");
        QTest::newRow("another site") << "evil.example:%1" << "/common/index.html" << QByteArray("403");
        QTest::newRow("another site, no port") << "evil.example" << "/common/index.html" << QByteArray("403");
        QTest::newRow("a name ending in localhost") << "evil.localhost:%1" << "/common/index.html"
                                                    << QByteArray("403");
        QTest::newRow("another port") << "localhost:1" << "/common/index.html" << QByteArray("403");
        QTest::newRow("no port") << "localhost" << "/common/index.html" << QByteArray("403");
        QTest::newRow("no Host") << "-" << "/common/index.html" << QByteArray("403");
        QTest::newRow("link to a file outside") << "127.0.0.1:%1" << "/common/secret.html" << QByteArray("404");
        QTest::newRow("link to a folder outside") << "127.0.0.1:%1" << "/outside/secret.txt" << QByteArray("404");
    }
    void hostsAndLinks()
    {
        QFETCH(QString, host);
        QFETCH(QString, path);
        QFETCH(QByteArray, code);
        const QString outside = app->makeDir("/outside");
        QVERIFY(TestSupport::writeFile(outside + "/secret.txt", "secret"));
        QVERIFY(QFile::link(outside + "/secret.txt", app->filePath("/InnerWebServer/html/common/secret.html")));
        QVERIFY(QFile::link(outside, app->filePath("/InnerWebServer/html/outside")));
        const int port = Configurations::instance().webServerPort;
        helper->start();
        QTRY_VERIFY_WITH_TIMEOUT(listening(port), 15000);
        const QStringList header =
            host == "-" ? QStringList{"--http1.0", "-H", "Host:"} : QStringList{"-H", "Host: " + host.arg(port)};
        const QString url = QString("http://127.0.0.1:%1%2").arg(port).arg(path);
        QCOMPARE(status(url, header), code);
        const QByteArray body = curl(header + QStringList{url});
        QCOMPARE(body == kPage, code == "200");
        QVERIFY(!body.contains("secret"));
    }

    // A port that another program holds is named in a warning; nothing starts.
    void takenPortIsAWarning()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost));
        Configurations::instance().webServerPort = other.serverPort();
        helper->start();
        QCOMPARE(countLines(takeLog(), "is taken by another program"), 1);
        QTest::qWait(500);
        QVERIFY(!QFile::exists(WebServerHelper::runFolder() + "/nginx.pid"));
    }

    // A program killed outright (kill -9) leaves its server running on the
    // port; the next start ends that one and runs its own there.
    void serverOfAKilledProgram()
    {
        const int port = Configurations::instance().webServerPort;
        {
            QSettings ini(app->filePath("/config/quillet.ini"), QSettings::IniFormat);
            ini.setValue("Setting/WebServerPort", port);
            ini.setValue("Setting/LogLevel", "debug");
        }
        std::set<quint32> servers;
        // Whatever happens, no server of this test outlives it.
        auto endServers = qScopeGuard([&servers] {
            for (quint32 pid : servers) {
                if (alive(pid) && TestSupport::readFile(QString("/proc/%1/cmdline").arg(pid)).contains("InnerWebServer"))
                    ::kill(pid_t(pid), SIGKILL);
            }
        });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("CORVANE_PROBE_DIR", app->path());
        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(WEBSERVER_PROBE);
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(pidInFile() != 0 && listening(port), 15000);
        const quint32 left = pidInFile();
        servers.insert(left);
        QCOMPARE(parentOf(left), quint32(first.processId()));

        first.kill();
        QVERIFY(first.waitForFinished(10000));
        QVERIFY(alive(left));
        const QString url = QString("http://127.0.0.1:%1/common/index.html").arg(port);
        QCOMPARE(curl({url}), QByteArray(kPage));

        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(WEBSERVER_PROBE);
        QVERIFY(second.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(pidInFile() != left && pidInFile() != 0, 15000);
        const quint32 own = pidInFile();
        servers.insert(own);
        QCOMPARE(parentOf(own), quint32(second.processId()));
        QVERIFY(!alive(left));
        QTRY_COMPARE_WITH_TIMEOUT(curl({url}), QByteArray(kPage), 15000);
        const QStringList log = TestSupport::readLines(app->filePath("/logs/log.txt"));
        QCOMPARE(countLines(log, "ended the web server an earlier run left behind"), 1);

        // Its own server goes with the program's normal end.
        QVERIFY(TestSupport::writeFile(app->filePath("/stop"), ""));
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(!alive(own));
        QVERIFY(!listening(port));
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

        // A pid file naming a server that is not ours, or another program,
        // ends nothing.
        QProcess sleeper;
        sleeper.start("sleep", {"30"});
        QVERIFY(sleeper.waitForStarted());
        for (qint64 pid : {foreign->processId(), sleeper.processId()}) {
            QVERIFY(TestSupport::writeFile(WebServerHelper::runFolder() + "/nginx.pid", QByteArray::number(pid)));
            helper->start();
            helper->stop();
        }
        QCOMPARE(sleeper.state(), QProcess::Running);
        sleeper.kill();
        sleeper.waitForFinished();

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
