// The routes on the local REST server, with a real client: the wire format
// byte for byte, OPTIONS, parameters, the main thread, throwing handlers,
// the start's log lines, curl, and the 503 after the registry is cleared.

#include "AppDirScope.h"
#include "LogCollector.h"
#include "RawHttp.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "util/RestServerHelper.h"
#include "util/restserver/RestServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <stdexcept>

using namespace BridgeTest;
using TestSupport::countLines;
using TestSupport::takeLog;

namespace {

// Counts the runs of the two test handlers, so a test can prove that a request never reached one.
// init() sets it back to 0.
int g_calls = 0;
// Set by the echo handler on each run and read by parameters().
bool g_inMainThread = false;

// Adds its routes to the shared IDistributor before the server is first started, since the start
// logs the published routes.
void registerTestRoutes()
{
    IDistributor* routes = IDistributor::instance();
    routes->registerRoute(
        "test/echo", "",
        [](QList<QVariant>* arguments, QMap<QString, QVariant>* params) {
            ++g_calls;
            g_inMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            // The received parameters go back as JSON text in "data", which lets a test compare
            // exactly what the handler was given.
            const QJsonObject object = QJsonObject::fromVariantMap(*params);
            // Differs from the route's path "test/echo" by design: resultKeepsTheHandlersName()
            // checks that the reply carries this name.
            CefResult result("test/echoed");
            // A REST call is expected to pass no argument list. If one came, the message would be
            // "arguments?" and the check for "回声" would fail.
            return result.setSuccess(arguments ? "arguments?" : "回声",
                                     QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
        },
        RouteKind::Query);
    // The lambda needs its explicit return type because it has no return statement to deduce
    // CefResult from.
    routes->registerRoute(
        "test/throws", "",
        [](QList<QVariant>*, QMap<QString, QVariant>*) -> CefResult {
            ++g_calls;
            throw std::runtime_error("no");
        },
        RouteKind::Query);
    // Has no handler to run; it exists so that the start's log can be checked for its absence.
    routes->registerRoute("test/method", "", RouteHandler(), RouteKind::Method);
}

// The route's reply inside the body's "data" string.
QJsonObject replyOf(const HttpAnswer& answer)
{
    // The reply is JSON within JSON: the body is an object whose "data" is a string, and that
    // string is parsed again. A body that is not JSON ends as an empty object, so comparisons fail
    // without a crash.
    const QJsonObject body = QJsonDocument::fromJson(answer.body).object();
    return QJsonDocument::fromJson(body.value("data").toString().toUtf8()).object();
}

} // namespace

// The order of the test functions matters, and Qt Test runs them as declared. The first one starts
// the server that the others use, and the last one clears the routes they need.
class tst_RestHelper : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::AppDirScope> m_dir;

    // Asked anew on each call, because the system picks the port when the server starts.
    int port() const { return Server::RestServer::Port(); }
    HttpAnswer get(const QByteArray& target) { return exchange(port(), requestText("GET", target, port())); }

private slots:
    void initTestCase()
    {
        // Folder, configuration and routes are set up once for the whole class, so a change such
        // as the one to restServerPort carries over to later tests.
        m_dir = std::make_unique<TestSupport::AppDirScope>();
        Configurations::instance().load();
        registerTestRoutes();
        TestSupport::installLogCollector(QsLogging::DebugLevel);
    }
    // Stops the server also when the last test, which stops it itself, did not get that far.
    void cleanupTestCase() { RestServerHelper::instance()->stop(); }
    void init() { g_calls = 0; }

    // First: the start on a port that is taken, then on a free one.
    void startLogsEvenWhenThePortIsTaken()
    {
        // Holds a port chosen by the system for the length of this test, so the server's first
        // start is bound to fail.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        Configurations::instance().restServerPort = taken.serverPort();
        takeLog();
        RestServerHelper::instance()->start();
        QVERIFY(!Server::RestServer::IsStarted());
        const QStringList log = takeLog();
        const QString portText = QString::number(taken.serverPort());
        // The "is started at" line appears even though the start failed; only the ERROR line next
        // to it tells the truth about the port.
        QCOMPARE(countLines(log, "Restful server is started at " + portText), 1);
        QCOMPARE(countLines(log, "Restful server could not start on 127.0.0.1:" + portText), 1);
        QVERIFY(log.filter("could not start").first().contains("ERROR"));
        // The routes are listed in spite of the failed start. This one is not from
        // registerTestRoutes().
        QCOMPARE(countLines(log, "Start Restful - [get]  /api/device/serialNum"), 1);
        QCOMPARE(countLines(log, "Start Restful - [get]  /api/test/echo"), 1);
        // Method routes are not published.
        QCOMPARE(countLines(log, "/api/test/method"), 0);

        // Port 0 lets the system choose a free one. The server started here, after the failed
        // attempt, stays up for the tests that follow.
        Configurations::instance().restServerPort = 0;
        RestServerHelper::instance()->start();
        QVERIFY(Server::RestServer::IsStarted());
    }

    void wireFormat()
    {
        // No device: the route answers its success with an empty serial.
        const HttpAnswer answer = get("/api/device/serialNum");
        QCOMPARE(answer.status, 200);
        // Three levels of JSON: the body, the reply as a string in its "data", and the device data
        // as a string in the reply's "data". Each level escapes the quotes again, so on the wire
        // the reply's quotes carry one backslash and the innermost ones three.
        QCOMPARE(answer.body,
                 QByteArray("{\"data\":\"{\\\"code\\\":0,\\\"data\\\":\\\"{\\\\\\\"model\\\\\\\":0,"
                            "\\\\\\\"serialNum\\\\\\\":\\\\\\\"\\\\\\\"}\\\",\\\"message\\\":"
                            "\\\"成功获取\\\",\\\"request\\\":\\\"device/serialNum\\\"}\"}"));
        // Nothing beyond these two headers is sent, not even a Content-Type.
        QCOMPARE(answer.headerNames(), (QList<QByteArray>{"Connection", "Content-Length"}));
        QCOMPARE(answer.header("Connection"), QByteArray("close"));
        // Bytes, not characters.
        QCOMPARE(answer.header("Content-Length").toInt(), answer.body.size());
        // Makes sure the length check above means something: the four Chinese characters of the
        // message take 12 bytes in UTF-8, so a length counted in characters would be 8 too small.
        QVERIFY(answer.body.size() > QString::fromUtf8(answer.body).size());
    }
    void resultKeepsTheHandlersName()
    {
        // The path says checkDeStatus, but "request" holds the name that the handler gave its
        // result.
        QCOMPARE(replyOf(get("/api/device/checkDeStatus")).value("request").toString(),
                 QStringLiteral("device/checkStatus"));
        const QJsonObject reply = replyOf(get("/api/test/echo?x=1"));
        QCOMPARE(reply.value("request").toString(), QStringLiteral("test/echoed"));
        QCOMPARE(reply.value("message").toString(), QStringLiteral("回声"));
    }
    void parameters()
    {
        // Of a repeated key the last value wins, so k is "2". The escaped bytes E4 B8 AD decode to
        // "中", and both "empty=" and the bare "flag" arrive as empty strings.
        const QJsonObject reply = replyOf(get("/api/test/echo?k=1&k=2&w=%E4%B8%AD&empty=&flag"));
        QCOMPARE(QJsonDocument::fromJson(reply.value("data").toString().toUtf8()).object(),
                 QJsonObject({{"k", "2"}, {"w", "中"}, {"empty", ""}, {"flag", ""}}));
        QCOMPARE(g_calls, 1);
        QVERIFY(g_inMainThread);
    }
    void optionsRunsNoRoute()
    {
        const HttpAnswer answer = exchange(port(), requestText("OPTIONS", "/api/test/echo?x=1", port()));
        QCOMPARE(answer.status, 200);
        // A fixed answer without the "data" wrapper that route replies have.
        QCOMPARE(answer.body, QByteArray(R"({"code":0,"msg":"","success":true})"));
        QCOMPARE(answer.headerNames(), (QList<QByteArray>{"Connection", "Content-Length"}));
        QCOMPARE(g_calls, 0);
    }
    void foreignCallersRunNothing_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        // Read when the data function runs, which is after the first test has started the server;
        // before that there would be no port to put into the requests.
        const int p = Server::RestServer::Port();
        // The connection is local, but the Host header names another machine, and that alone
        // brings the 403.
        QTest::newRow("DNS rebinding")
            << requestText("GET", "/api/test/echo", p, "Host: evil.example:" + QByteArray::number(p) + "\r\n")
            << 403;
        QTest::newRow("other origin")
            << requestText("GET", "/api/test/echo", p, "Origin: http://evil.example\r\n") << 403;
        QTest::newRow("other referer")
            << requestText("GET", "/api/test/echo", p, "Referer: http://evil.example/\r\n") << 403;
        // The path is a registered route, so the 405 is due to the method and not to an unknown
        // address.
        QTest::newRow("POST") << requestText("POST", "/api/test/echo", p, "Content-Length: 0\r\n") << 405;
        QTest::newRow("DELETE") << requestText("DELETE", "/api/test/echo", p) << 405;
    }
    void foreignCallersRunNothing()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QCOMPARE(exchange(port(), request).status, status);
        // The status alone would not show whether the handler had run before the refusal.
        QCOMPARE(g_calls, 0);
    }
    void throwingHandlerGetsThePagesAnswer()
    {
        takeLog();
        const HttpAnswer answer = get("/api/test/throws");
        QCOMPARE(answer.status, 200);
        // The exception does not change the HTTP status; it shows as code -1 in the reply. The
        // handler produced no result of its own, so "request" is the route's path.
        QCOMPARE(replyOf(answer),
                 QJsonObject({{"code", -1}, {"message", "未知"}, {"data", ""}, {"request", "test/throws"}}));
        QCOMPARE(g_calls, 1);
        QVERIFY(takeLog().filter("Exception Happen!!").first().contains("FATAL"));
    }
    void curlIsServed()
    {
        QProcess curl;
        // With -i curl prints the status line and headers too, which parseAnswer() needs; -s keeps
        // the progress display away.
        curl.start("curl",
                   {"-s", "-i", QStringLiteral("http://127.0.0.1:%1/api/test/echo?q=%E4%B8%AD").arg(port())});
        // Waits with the event loop running. The handler runs in the main thread, so a blocking
        // waitForFinished() here would keep curl waiting for an answer that could not be made.
        QVERIFY(QTest::qWaitFor([&] { return curl.state() == QProcess::NotRunning; }, 20000));
        const HttpAnswer answer = parseAnswer(curl.readAllStandardOutput());
        QCOMPARE(answer.status, 200);
        QCOMPARE(QJsonDocument::fromJson(replyOf(answer).value("data").toString().toUtf8()).object(),
                 QJsonObject({{"q", "中"}}));
    }

    // Last: the registry goes as at quit, before the server stops at exit.
    void clearedRegistryAnswers503()
    {
        // Shows that the route still works, so the 503 below comes from clear().
        QCOMPARE(get("/api/test/echo").status, 200);
        IDistributor::instance()->clear();
        QCOMPARE(get("/api/test/echo").status, 503);
        QCOMPARE(get("/api/device/serialNum").status, 503);
        // OPTIONS is answered without a route, so the empty registry does not affect it.
        QCOMPARE(exchange(port(), requestText("OPTIONS", "/api/test/echo", port())).status, 200);
        RestServerHelper::instance()->stop();
        QVERIFY(!Server::RestServer::IsStarted());
    }
};

CORVANE_TEST_MAIN(tst_RestHelper)
#include "tst_resthelper.moc"
