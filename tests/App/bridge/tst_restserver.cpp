// The local HTTP server layer with a real client on 127.0.0.1: who may ask
// (Host, Origin, Referer, Sec-Fetch-Site), which methods, where it listens,
// handlers in the main thread, and the 503 answers of a main thread that is
// busy or a server that stops.

#include "LogCollector.h"
#include "RawHttp.h"
#include "TestMain.h"
#include "util/restserver/RestServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace BridgeTest;
using TestSupport::countLines;
using TestSupport::takeLog;

namespace {

// Incremented by each run of ok(), so a test can prove that a refused or abandoned request never
// reached a handler: the count stays 0.
std::atomic<int> g_calls{0};
// Holds the result of the latest ok() call only. It is read after the answer has arrived, when
// that call is over.
bool g_inMainThread = false;

// Echoes what the server parsed, so that a test can check it from the body alone:
// "/api/test/ok?b=2&a=1" gives "GET /api/test/ok a=1 b=2". No status is set, so the tests that
// expect 200 also rely on the default of Response.
Server::Response ok(const Server::Request& request)
{
    ++g_calls;
    g_inMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    Server::Response response;
    QByteArray body = request.method + ' ' + request.path.toUtf8();
    for (const auto& p : request.parameters)
        body += ' ' + p.first.toUtf8() + '=' + p.second.toUtf8();
    response.body = body;
    return response;
}

} // namespace

// All tests share one running server. A test that stops it or shortens its wait has to start it
// again with 30 seconds before it ends, because init() resets only the call count and the log, not
// the server.
class tst_RestServer : public QObject
{
    Q_OBJECT

    int port() const { return Server::RestServer::Port(); }
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(port()); }

    // Port 0 lets the system choose a free port, so the number can change here. Read port() after
    // this call and don't keep an older value.
    void restart(int waitSeconds)
    {
        Server::RestServer::Stop();
        QVERIFY(Server::RestServer::Start(0, waitSeconds));
    }

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector(QsLogging::DebugLevel);
        auto resource = std::make_shared<Server::Resource>();
        resource->setPath("/api/test/ok");
        resource->setMethodHandler("GET", ok);
        resource->setMethodHandler("OPTIONS", ok);
        // Never called: the server allows GET and OPTIONS only.
        resource->setMethodHandler("POST", ok);
        QVERIFY(Server::RestServer::AddResource(resource));
        auto slow = std::make_shared<Server::Resource>();
        slow->setPath("/api/test/slow");
        // The sleep of 1.5 s is longer than the one-second limit that startedHandlerIsAwaited()
        // sets, which is what makes that test meaningful. It runs in the main thread and holds it
        // up for that time.
        slow->setMethodHandler("GET", [](const Server::Request& request) {
            QThread::msleep(1500);
            return ok(request);
        });
        QVERIFY(Server::RestServer::AddResource(slow));
        auto throwing = std::make_shared<Server::Resource>();
        throwing->setPath("/api/test/throws");
        // The return type must be spelled out: a lambda that only throws would be deduced to
        // return void and would not fit a handler that returns a Response.
        throwing->setMethodHandler(
            "GET", [](const Server::Request&) -> Server::Response { throw std::runtime_error("no"); });
        QVERIFY(Server::RestServer::AddResource(throwing));
        QVERIFY(Server::RestServer::Start(0, 30));
        QVERIFY(Server::RestServer::IsStarted());
        QVERIFY(port() > 0);
    }
    void cleanupTestCase() { Server::RestServer::Stop(); }
    // Runs before each data row too. Taking the log and dropping it leaves only the lines of the
    // current row for countLines().
    void init()
    {
        g_calls = 0;
        takeLog();
    }

    void servesInTheMainThread()
    {
        // This test occupies the main thread, in which the handler must run, so the request can be
        // served only while exchange() lets that thread process events.
        const HttpAnswer answer =
            exchange(port(), requestText("GET", "/api/test/ok?b=2&a=1&a=3&c=x+y%20z", port()));
        QCOMPARE(answer.status, 200);
        // By name, equal names in order; "+" is a blank here.
        QCOMPARE(answer.body, QByteArray("GET /api/test/ok a=1 a=3 b=2 c=x y z"));
        QVERIFY(g_inMainThread);
        QCOMPARE(answer.header("Connection"), QByteArray("close"));
        QCOMPARE(answer.header("Content-Length"), QByteArray::number(answer.body.size()));
        // Exactly the two headers checked above. Any header the server adds later makes this fail,
        // on purpose or not, and must be entered here.
        QCOMPARE(answer.headers.size(), 2);
    }

    void whoMayAsk_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<int>("status");
        // The port is fixed into the rows once, while whoMayAsk() asks port() again for each
        // request. Both must mean the same server, so nothing may restart it between the rows.
        const QByteArray p = QByteArray::number(Server::RestServer::Port());
        // Adds no header of its own and still expects 200, although a request without Host is
        // refused: the default Host of requestText() has to be an accepted one.
        QTest::newRow("own host") << QByteArray() << 200;
        QTest::newRow("localhost") << "Host: localhost:" + p + "\r\n" << 200;
        QTest::newRow("LOCALHOST") << "Host: LOCALHOST:" + p + "\r\n" << 200;
        // A foreign name can be made to resolve to 127.0.0.1. The browser then connects to this
        // server but still sends that name in Host, so the name has to be checked and not just the
        // connection.
        QTest::newRow("rebound name") << "Host: evil.example:" + p + "\r\n" << 403;
        // Without a port, Host means the default port of HTTP, which is not the one this server
        // listens on.
        QTest::newRow("host without port") << QByteArray("Host: 127.0.0.1\r\n") << 403;
        QTest::newRow("other port") << QByteArray("Host: 127.0.0.1:1\r\n") << 403;
        // One accepted Host does not make up for a second one; the whole request is refused.
        QTest::newRow("two hosts") << "Host: 127.0.0.1:" + p + "\r\nHost: evil.example\r\n" << 403;
        QTest::newRow("host with a trailing dot") << "Host: localhost.:" + p + "\r\n" << 403;
        QTest::newRow("own origin") << "Origin: http://127.0.0.1:" + p + "\r\n" << 200;
        QTest::newRow("localhost origin") << "Origin: http://localhost:" + p + "\r\n" << 200;
        QTest::newRow("foreign origin") << QByteArray("Origin: https://evil.example\r\n") << 403;
        // Browsers send "null" for pages with an opaque origin, such as sandboxed frames, so it
        // must not be taken for a missing header.
        QTest::newRow("null origin") << QByteArray("Origin: null\r\n") << 403;
        QTest::newRow("https origin") << "Origin: https://127.0.0.1:" + p + "\r\n" << 403;
        QTest::newRow("origin of another port") << QByteArray("Origin: http://127.0.0.1:6001\r\n") << 403;
        QTest::newRow("own referer") << "Referer: http://localhost:" + p + "/page.html?x=1\r\n" << 200;
        // The server's own address appears only in the query. The host is evil.example, so
        // searching the text for the address would give the wrong result.
        QTest::newRow("foreign referer") << "Referer: http://evil.example/?u=http://127.0.0.1:" + p + "\r\n"
                                         << 403;
        // What stands before "@" is user info and the host is evil.example, though the text begins
        // like the server's own address. A comparison of prefixes would accept it.
        QTest::newRow("referer with user info") << "Referer: http://127.0.0.1:" + p + "@evil.example/\r\n"
                                                << 403;
        QTest::newRow("same-origin fetch") << QByteArray("Sec-Fetch-Site: same-origin\r\n") << 200;
        // Browsers send "none" when the user opens the address directly, with no page behind the
        // request.
        QTest::newRow("typed address") << QByteArray("Sec-Fetch-Site: none\r\n") << 200;
        QTest::newRow("cross-site fetch") << QByteArray("Sec-Fetch-Site: cross-site\r\n") << 403;
        // A page from another port of the same host counts as same-site but not as same-origin, so
        // this value is refused as well.
        QTest::newRow("same-site fetch") << QByteArray("Sec-Fetch-Site: same-site\r\n") << 403;
        // A no-cors request, such as one for an image, can come without Origin and Referer. Here
        // Sec-Fetch-Site alone has to lead to the refusal.
        QTest::newRow("page without referer")
            << QByteArray("Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\n") << 403;
    }
    void whoMayAsk()
    {
        QFETCH(QByteArray, headers);
        QFETCH(int, status);
        // OPTIONS gets no exemption from the checks. The count is reset inside the loop because
        // init() runs once for a row, not once for each method.
        for (const QByteArray& method : {QByteArray("GET"), QByteArray("OPTIONS")}) {
            g_calls = 0;
            const HttpAnswer answer = exchange(port(), requestText(method, "/api/test/ok", port(), headers));
            QCOMPARE(answer.status, status);
            QCOMPARE(g_calls.load(), status == 200 ? 1 : 0);
            // Checked for accepted and refused requests alike: without these headers a browser
            // does not let a page of another origin read the answer. Header names ignore case,
            // hence toLower().
            for (const QByteArray& name : answer.headerNames())
                QVERIFY2(!name.toLower().startsWith("access-control"), name.constData());
        }
        // Two requests were refused by now, but one log line is enough; the test does not fix how
        // many there are.
        if (status == 403)
            QVERIFY(countLines(takeLog(), "REST: refused") >= 1);
    }
    void requestWithoutHostIsRefused()
    {
        // Written out by hand, so that no Host line gets in.
        const HttpAnswer answer = exchange(port(), "GET /api/test/ok HTTP/1.1\r\n\r\n");
        QCOMPARE(answer.status, 403);
        QCOMPARE(g_calls.load(), 0);
    }

    void methodsAndPaths_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");
        QTest::newRow("GET") << QByteArray("GET") << QByteArray("/api/test/ok") << 200;
        QTest::newRow("OPTIONS") << QByteArray("OPTIONS") << QByteArray("/api/test/ok") << 200;
        // The path and its handler exist, yet the answer is 405: the list of allowed methods
        // decides, not what a resource has registered.
        QTest::newRow("POST, though it has a handler")
            << QByteArray("POST") << QByteArray("/api/test/ok") << 405;
        QTest::newRow("PUT") << QByteArray("PUT") << QByteArray("/api/test/ok") << 405;
        QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray("/api/test/ok") << 405;
        QTest::newRow("PATCH") << QByteArray("PATCH") << QByteArray("/api/test/ok") << 405;
        QTest::newRow("HEAD") << QByteArray("HEAD") << QByteArray("/api/test/ok") << 405;
        QTest::newRow("unknown path") << QByteArray("GET") << QByteArray("/api/test/nothing") << 404;
        // Paths are matched exactly; a slash at the end makes another path.
        QTest::newRow("trailing slash") << QByteArray("GET") << QByteArray("/api/test/ok/") << 404;
        // "%2F" is decoded before the lookup, so this finds the handler of "/api/test/ok".
        QTest::newRow("escaped path") << QByteArray("GET") << QByteArray("/api/test%2Fok") << 200;
        QTest::newRow("root") << QByteArray("GET") << QByteArray("/") << 404;
    }
    void methodsAndPaths()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        // The announced length must match the two bytes "{}" appended below. If it were larger,
        // the request would be incomplete.
        const QByteArray body = method == "POST" || method == "PUT" || method == "PATCH"
                                    ? QByteArray("Content-Length: 2\r\n")
                                    : QByteArray();
        QByteArray request = requestText(method, target, port(), body);
        if (!body.isEmpty())
            request += "{}";
        const HttpAnswer answer = exchange(port(), request);
        QCOMPARE(answer.status, status);
        QCOMPARE(g_calls.load(), status == 200 ? 1 : 0);
        // HTTP requires a 405 answer to name the allowed methods in Allow.
        if (status == 405)
            QCOMPARE(answer.header("Allow"), QByteArray("GET, OPTIONS"));
    }

    // Requests that come together are each answered, in full.
    void requestsTogether()
    {
        std::vector<std::future<HttpAnswer>> pending;
        // The padding of 3000 bytes comes back in the body, so each answer is long enough for a
        // cut one to show. Names are sorted, so "n" comes before "pad" in the echo.
        for (int i = 0; i < 12; ++i)
            pending.push_back(exchangeLater(
                port(), requestText("GET", "/api/test/ok?n=" + QByteArray::number(i) + "&pad=" + QByteArray(3000, 'p'),
                                    port())));
        for (int i = 0; i < 12; ++i) {
            // The handlers need the main thread, and qWaitFor() keeps its events running. A plain
            // get() would block it, and no request could be served.
            QVERIFY(QTest::qWaitFor(
                [&] { return pending[i].wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
            const HttpAnswer answer = pending[i].get();
            QCOMPARE(answer.status, 200);
            QVERIFY(answer.body.startsWith("GET /api/test/ok n=" + QByteArray::number(i) + " pad=ppp"));
            QCOMPARE(answer.body.size(), answer.header("Content-Length").toInt());
        }
        QCOMPARE(g_calls.load(), 12);
    }

    // The exception must end as an answer and not leave the main thread; the second request shows
    // that the server still works afterwards.
    void throwingHandlerGets500()
    {
        QCOMPARE(exchange(port(), requestText("GET", "/api/test/throws", port())).status, 500);
        QCOMPARE(exchange(port(), requestText("GET", "/api/test/ok", port())).status, 200);
    }

    void listensOnLoopbackOnly()
    {
        QProcess ss;
        ss.start("ss", {"-ltnH"});
        QVERIFY(ss.waitForFinished(10000));
        const QList<QByteArray> lines = ss.readAllStandardOutput().split('\n');
        int found = 0;
        for (const QByteArray& line : lines) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 4 || !fields.at(3).endsWith(":" + QByteArray::number(port())))
                continue;
            ++found;
            QCOMPARE(fields.at(3), host());
        }
        QCOMPARE(found, 1);
    }

    void busyMainThreadGets503()
    {
        // With a limit of 1 s, the sleep of 2.5 s below leaves enough time for the 503. No events
        // are processed during it, so the request is never taken up.
        restart(1);
        std::future<HttpAnswer> pending = exchangeLater(port(), requestText("GET", "/api/test/ok", port()));
        // The main thread does not come back within the second.
        QThread::msleep(2500);
        // Blocking in get() is fine here, because this answer must come without the main thread.
        QCOMPARE(pending.get().status, 503);
        // The handed-over call was given up: it never runs.
        QCoreApplication::processEvents();
        QCOMPARE(g_calls.load(), 0);
        QVERIFY(countLines(takeLog(), "REST: no answer from the main thread") == 1);
        restart(30);
    }

    // Only the wait for the main thread to take a request up is bounded: a
    // handler that has started is waited for, however long it takes.
    void startedHandlerIsAwaited()
    {
        restart(1);
        const HttpAnswer answer = exchange(port(), requestText("GET", "/api/test/slow?x=1", port()));
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, QByteArray("GET /api/test/slow x=1"));
        QCOMPARE(g_calls.load(), 1);
        restart(30);
    }

    // Stop runs in the main thread, which the waiting request needs: it must
    // answer the request itself instead of waiting for it.
    void stopAnswersWaitingRequests()
    {
        // The limit of 300 s is far longer than the polling below, at most about 20 s of sleep, so
        // a 503 can come only from Stop() and not from a wait that ran out.
        restart(300);
        const int served = port();
        std::future<HttpAnswer> first = exchangeLater(served, requestText("GET", "/api/test/ok", served));
        std::future<HttpAnswer> second =
            exchangeLater(served, requestText("GET", "/api/test/ok?x=1", served));
        // Both wait; the main thread serves nothing meanwhile.
        for (int i = 0; i < 2000 && Server::RestServer::Waiting() < 2; ++i)
            QThread::msleep(10);
        QCOMPARE(Server::RestServer::Waiting(), 2);
        QVERIFY(Server::RestServer::Stop());
        QCOMPARE(Server::RestServer::Waiting(), 0);
        QVERIFY(!Server::RestServer::IsStarted());
        QCOMPARE(Server::RestServer::Port(), 0);
        QCOMPARE(first.get().status, 503);
        QCOMPARE(second.get().status, 503);
        // Gives a call that is still queued for the main thread its chance to run. The count of 0
        // then shows that Stop() really dropped both.
        QCoreApplication::processEvents();
        QCOMPARE(g_calls.load(), 0);
        // Stop() reports whether there was a server to stop, so the second call returns false.
        QVERIFY(!Server::RestServer::Stop());
        QVERIFY(Server::RestServer::Start(0, 30));
        QCOMPARE(exchange(port(), requestText("GET", "/api/test/ok", port())).status, 200);
    }

    // Clients that send a header line every two seconds and never end their
    // request: each gets cut once its request is late, and meanwhile an
    // ordinary request is answered at once.
    void slowClientsDoNotHoldTheServer()
    {
        const int served = port();
        const int slowCount = 100;
        std::vector<int> slow;
        for (int i = 0; i < slowCount; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            QVERIFY(fd >= 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(quint16(served));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            QVERIFY(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
            // The blank line that ends the headers is missing, so the server keeps waiting for the
            // rest.
            const QByteArray start = "GET /api/test/ok HTTP/1.1\r\nHost: " + host() + "\r\n";
            QVERIFY(::send(fd, start.constData(), size_t(start.size()), MSG_NOSIGNAL) == start.size());
            slow.push_back(fd);
        }
        QElapsedTimer held;
        held.start();
        std::atomic<bool> done{false};
        // Five rounds of 20 sleeps of 100 ms make about 10 s. The short sleeps let the thread
        // notice "done" soon instead of after a whole two-second round.
        std::thread dribble([&] {
            for (int round = 0; round < 5 && !done; ++round) {
                for (int i = 0; i < 20 && !done; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // MSG_NOSIGNAL keeps a connection the server has already closed from raising
                // SIGPIPE, and MSG_DONTWAIT keeps one full socket from delaying the others.
                // Failures are expected once the server cuts connections, so the result is
                // ignored.
                for (const int fd : slow)
                    ::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
        });
        // Let the server take them all.
        QTest::qWait(300);

        // Read without blocking: the server's work may be this thread's.
        std::vector<bool> ended(slow.size(), false);
        int closed = 0;
        // Reads and discards what has arrived, then counts each connection once when it ends. It
        // returns whether all have ended, so it also serves as the condition for qWaitFor().
        const auto lookForEnds = [&] {
            for (size_t i = 0; i < slow.size(); ++i) {
                char buffer[512];
                while (!ended[i]) {
                    const ssize_t n = ::recv(slow[i], buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n > 0)
                        continue;
                    // 0 is an orderly close, and an error other than "nothing to read yet" also
                    // means the connection is gone. EAGAIN leaves it open for the next look.
                    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                        ended[i] = true;
                        ++closed;
                    }
                    break;
                }
            }
            return closed == slowCount;
        };

        const HttpAnswer answer = exchange(served, requestText("GET", "/api/test/ok?normal=1", served));
        QCOMPARE(answer.status, 200);
        // Answered while every slow client still held its connection, not
        // once they were cut.
        lookForEnds();
        QCOMPARE(closed, 0);

        // Every slow connection is closed by the server, well before the
        // dribble would have ended on its own (10 s).
        (void)QTest::qWaitFor(lookForEnds, int(qMax<qint64>(0, 8000 - held.elapsed())));
        // The order matters: the thread must have ended before the sockets are closed, or it could
        // send to a descriptor number already in use for something else. The result is compared
        // only after this clean-up.
        done = true;
        dribble.join();
        for (const int fd : slow)
            ::close(fd);
        QCOMPARE(closed, slowCount);
        // Only the ordinary request reached the handler; an unfinished one must not.
        QCOMPARE(g_calls.load(), 1);
    }

    void startFailures()
    {
        // Running already.
        QVERIFY(!Server::RestServer::Start(0, 30));
        Server::RestServer::Stop();
        // Holds a port on the loopback address until the end of the test, so that Start() cannot
        // bind it. The last Start() shows that a failed attempt does not stand in the way of a
        // later one.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        QVERIFY(!Server::RestServer::Start(taken.serverPort(), 30));
        QVERIFY(!Server::RestServer::IsStarted());
        QVERIFY(Server::RestServer::Start(0, 30));
    }
};

CORVANE_TEST_MAIN(tst_RestServer)
#include "tst_restserver.moc"
