/*
 * Runs the checks that hold for both engines, mostly as data rows per engine type, against a
 * loopback service and, where needed, a loopback CONNECT proxy. Engines come from the factory, so
 * the tests use the same calls on either one and branch only where the wire format, the error
 * title or the log differs. The action() state is the thread through them: it is ToStart while
 * connecting, ToStop while a stream is ending, and NoAction once connected or given up. Long
 * connections are imitated by an injected clock, and the client identity is read by a separate
 * probe process inside its own network namespace.
 */
#include "EngineFixture.h"
#include "LoopbackConnectProxy.h"
#include "TestMain.h"
#include "TestSupport.h"

#include "AIUIEngine.h"
#include "EngineHelper.h"
#include "XFEngine.h"

#include <QNetworkProxy>
#include <QProcess>
#include <QRegularExpression>

using namespace EngineTest;
using TestSupport::closedPort;
using TestSupport::LoopbackConnectProxy;
using TestSupport::LoopbackWebSocketServer;
using TestSupport::WsAnswer;
using TestSupport::WsFrame;

// QTest::addColumn and QFETCH carry values in QVariant, so the enum must be known to the meta-type
// system.
Q_DECLARE_METATYPE(IEngine::ASREngineType)

namespace {} // namespace

// What both engines share: the factory, the connection and its proxy, the
// queue, the renewal and the client identity.
class TestTestEngines : public QObject
{
    Q_OBJECT

private:
    ServiceFixture service;
    // Bound to the fixture's pointer, so it follows the server of the current test; service must
    // be declared first.
    std::unique_ptr<LoopbackWebSocketServer>& server = service.server;

    // An empty url means the loopback service, with the path that belongs to the engine type.
    // Ownership of the factory's raw pointer goes to the caller, and the cast gives both engines
    // one common type.
    std::unique_ptr<WebSocketEngine> makeEngine(IEngine::ASREngineType type, const QString& url = QString())
    {
        const QString address =
            url.isEmpty() ? server->url(type == IEngine::AIUI ? "/v2/aiui" : "/v2/iat") : url;
        IEngine* engine = EngineHelper::createEngine(type, address, "app-5",
                                                     type == IEngine::AIUI ? AiuiKey : IatKey, IatSecret);
        return std::unique_ptr<WebSocketEngine>(qobject_cast<WebSocketEngine*>(engine));
    }

    // Called from the _data slots of the tests that need one row per engine. It stays outside the
    // private slots, or Qt Test would run it as a test of its own.
    static void bothEngines()
    {
        QTest::addColumn<IEngine::ASREngineType>("type");
        QTest::newRow("AIUI") << IEngine::AIUI;
        QTest::newRow("IAT") << IEngine::XF_ASR;
    }

private slots:
    void initTestCase() { prepareEngineTests(); }
    void init()
    {
        // By default the service is silent and leaves the connection open; serverClose() and
        // renewal() install scripts that end it.
        QVERIFY(service.setUp([](int, const WsFrame&) { return WsAnswer::none(); }));
    }
    void cleanup()
    {
        const QString leaked = service.tearDown();
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked));
    }

    // The type is a plain int here so that a row can hold 7, which is no enumerator. The expected
    // log lines show the address without the query that factory() adds to it.
    void factory_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("className"); // empty: no engine
        QTest::addColumn<QString>("logLine");
        const QString url = "wss://speech.test:8443/v2/aiui";
        QTest::newRow("AIUI") << 0 << "AIUIEngine"
                              << "Create IEngine::AIUI - \"" + url + "\"";
        QTest::newRow("IAT") << 1 << "XFEngine"
                             << "Create IEngine::XF_ASR - \"" + url + "\"";
        QTest::newRow("Google") << 2 << ""
                                << "Unkown Engine: IEngine::GOOGLE_ASR";
        QTest::newRow("unknown") << 3 << ""
                                 << "Unkown Engine: IEngine::ENGINE_UNKNOWN";
        QTest::newRow("out of range") << 7 << ""
                                      << "Unkown Engine: IEngine::ASREngineType(7)";
    }
    void factory()
    {
        QFETCH(int, type);
        QFETCH(QString, className);
        QFETCH(QString, logLine);
        // A query on the configured address stays out of the log too.
        std::unique_ptr<IEngine> engine(EngineHelper::createEngine(
            IEngine::ASREngineType(type), "wss://speech.test:8443/v2/aiui?token=T0K3N", "app-5", AiuiKey,
            IatSecret));
        const QStringList log = service.lines();
        // Exactly one line must match, and the whole log is printed if not.
        QVERIFY2(TestSupport::countLines(log, logLine) == 1, qPrintable(log.join('\n')));
        QCOMPARE(TestSupport::countLines(log, "T0K3N"), 0);
        if (className.isEmpty()) {
            // For a type without an engine the factory returns null, after logging the type it was
            // asked for.
            QVERIFY(!engine);
            return;
        }
        QVERIFY(engine);
        QCOMPARE(QString(engine->metaObject()->className()), className);
        QCOMPARE(engine->engineType(), type);
        // The state of a fresh engine before start(): no action pending, language "main" and no
        // proxy text.
        QCOMPARE(engine->action(), IEngine::NoAction);
        QCOMPARE(engine->languageParam(), QString("main"));
        QCOMPARE(engine->proxy(), QString());
    }

    // start opens the connection at once; connected comes without any audio.
    void startConnects_data() { bothEngines(); }
    void startConnects()
    {
        QFETCH(IEngine::ASREngineType, type);
        auto engine = makeEngine(type);
        QSignalSpy connected(engine.get(), &IEngine::connected);
        engine->start();
        QCOMPARE(engine->action(), IEngine::ToStart);
        // The spy was made before start(), so the signal cannot slip by; wait() runs the event
        // loop that lets the connection open.
        QVERIFY(connected.wait());
        QCOMPARE(engine->action(), IEngine::NoAction);
        QCOMPARE(server->connectionCount(), 1);
        QCOMPARE(server->connection(0).frames.size(), 0);

        QSignalSpy disconnected(engine.get(), &IEngine::disconnected);
        engine->close();
        QVERIFY(server->waitForClose(0));
        QCOMPARE(server->connection(0).closeCode, 1000);
        QCOMPARE(server->connection(0).closedByServer, false);
        // The signal may already have come during waitForClose(). Then wait() sees no further one
        // and returns false after its timeout, and the count decides.
        QVERIFY(disconnected.wait() || disconnected.size() == 1);
        QCOMPARE(connected.size(), 1);
    }

    // The service ending the connection: with a close frame no engine reports
    // an error; dropped without one (RemoteHostClosedError) only IAT does.
    void serverClose_data()
    {
        QTest::addColumn<IEngine::ASREngineType>("type");
        QTest::addColumn<bool>("drop");
        QTest::newRow("AIUI, close frame") << IEngine::AIUI << false;
        QTest::newRow("AIUI, dropped") << IEngine::AIUI << true;
        QTest::newRow("IAT, close frame") << IEngine::XF_ASR << false;
        QTest::newRow("IAT, dropped") << IEngine::XF_ASR << true;
    }
    void serverClose()
    {
        QFETCH(IEngine::ASREngineType, type);
        QFETCH(bool, drop);
        // The script answers the first frame, so the connection ends only after the test has seen
        // it open and has sent a chunk. With abort set, the service drops the connection instead
        // of sending the close frame.
        server->setScript([drop](int, const WsFrame&) {
            WsAnswer answer = WsAnswer::close(1000);
            answer.abort = drop;
            return answer;
        });
        auto engine = makeEngine(type);
        QSignalSpy errors(engine.get(), &IEngine::error);
        QSignalSpy disconnected(engine.get(), &IEngine::disconnected);
        engine->start();
        QVERIFY(waitOpen(*server, *engine));
        engine->sendData(chunk('a'));
        QVERIFY(disconnected.wait());
        // The condition stays false, so the event loop runs on for 200 ms and an error that comes
        // after disconnected is still counted.
        server->waitFor([] { return false; }, 200);
        const bool reported = drop && type == IEngine::XF_ASR;
        QCOMPARE(errors.size(), reported ? 1 : 0);
        if (reported) {
            QCOMPARE(errors.first().at(0).toString(), QString("TransferEngine(中转服务)"));
            QVERIFY(errors.first().at(1).toString().contains("Socket服务信息:RemoteHostClosedError"));
        }
        // AIUI keeps the same socket error to the log, so a drop is not lost although no error
        // signal comes.
        if (drop && type == IEngine::AIUI)
            QCOMPARE(TestSupport::countLines(service.lines(), "Socket服务信息:RemoteHostClosedError"), 1);
        QCOMPARE(engine->action(), IEngine::NoAction);
    }

    // Through the CONNECT proxy: the tunnel goes to the service, the engine
    // keeps the text it was given.
    void throughProxy_data() { bothEngines(); }
    void throughProxy()
    {
        QFETCH(IEngine::ASREngineType, type);
        LoopbackConnectProxy proxy;
        QVERIFY(proxy.listen());
        auto engine = makeEngine(type);
        // The proxy has to be set before start(), which opens the connection at once.
        engine->setProxy(proxy.hostAndPort());
        QSignalSpy connected(engine.get(), &IEngine::connected);
        engine->start();
        QVERIFY(connected.wait());
        QCOMPARE(proxy.tunnelCount(), 1);
        QCOMPARE(proxy.requests().size(), 1);
        QCOMPARE(proxy.requests().first().method, QByteArray("CONNECT"));
        // The proxy is asked for the service's own port, not for the one it listens on itself.
        QCOMPARE(proxy.requests().first().target,
                 QStringLiteral("127.0.0.1:%1").arg(server->port()).toLatin1());
        QCOMPARE(engine->proxy(), proxy.hostAndPort());
        QCOMPARE(TestSupport::countLines(
                     service.lines(),
                     QStringLiteral("websocket proxy host: \"127.0.0.1\" , port: %1").arg(proxy.port())),
                 1);
    }

    // The rows tell a missing port from a bad one: "proxy.test" gets 3128, while "proxy.test:abc"
    // gets 0. An empty text leaves the socket's proxy alone, be it the default or "first.test:81".
    void proxyText_data()
    {
        QTest::addColumn<QString>("before"); // set first, "" for none
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("proxyType");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("host and port")
            << ""
            << "proxy.test:8080" << int(QNetworkProxy::HttpProxy) << "proxy.test" << 8080;
        QTest::newRow("no port: 3128")
            << ""
            << "proxy.test" << int(QNetworkProxy::HttpProxy) << "proxy.test" << 3128;
        QTest::newRow("port not a number: 0")
            << ""
            << "proxy.test:abc" << int(QNetworkProxy::HttpProxy) << "proxy.test" << 0;
        QTest::newRow("empty changes nothing") << ""
                                               << "" << int(QNetworkProxy::DefaultProxy) << "" << 0;
        QTest::newRow("empty keeps the one set") << "first.test:81"
                                                 << "" << int(QNetworkProxy::HttpProxy) << "first.test" << 81;
    }
    void proxyText()
    {
        QFETCH(QString, before);
        QFETCH(QString, text);
        QFETCH(int, proxyType);
        QFETCH(QString, host);
        QFETCH(int, port);
        auto engine = makeEngine(IEngine::AIUI);
        if (!before.isEmpty())
            engine->setProxy(before);
        engine->setProxy(text);
        // The engine returns the last text it was given, even an empty one. In the last row
        // proxy() is therefore empty while the socket still uses first.test.
        QCOMPARE(engine->proxy(), text);
        // Read from the socket without starting the engine, so the host names in the rows are not
        // looked up.
        const QNetworkProxy applied = engine->webSocket()->proxy();
        QCOMPARE(int(applied.type()), proxyType);
        QCOMPARE(applied.hostName(), host);
        QCOMPARE(int(applied.port()), port);
        QCOMPARE(applied.user(), QString());
        QCOMPARE(applied.password(), QString());
    }

    // A proxy that cannot be reached: an error, no connected, then disconnected.
    void unreachableProxy_data() { bothEngines(); }
    void unreachableProxy()
    {
        QFETCH(IEngine::ASREngineType, type);
        auto engine = makeEngine(type);
        // A port on which nothing listens, so the connection fails at the proxy and the service
        // sees no attempt.
        engine->setProxy(QStringLiteral("127.0.0.1:%1").arg(closedPort()));
        QSignalSpy connected(engine.get(), &IEngine::connected);
        QSignalSpy errors(engine.get(), &IEngine::error);
        QSignalSpy disconnected(engine.get(), &IEngine::disconnected);
        engine->start();
        QVERIFY(disconnected.wait());
        QCOMPARE(errors.size(), 1);
        // The title in the first argument depends on the engine; IAT uses the same one here as for
        // a dropped connection.
        QCOMPARE(errors.first().at(0).toString(),
                 type == IEngine::AIUI ? QString("AIUI识别服务") : QString("TransferEngine(中转服务)"));
        QCOMPARE(connected.size(), 0);
        QCOMPARE(server->connectionCount(), 0);
        QCOMPARE(engine->action(), IEngine::NoAction);
    }

    // Each chunk while the service cannot be reached tries again and waits in
    // the queue; from the 21st on each one is warned about; none is dropped.
    void queueWhileUnreachable_data() { bothEngines(); }
    void queueWhileUnreachable()
    {
        QFETCH(IEngine::ASREngineType, type);
        LoopbackConnectProxy proxy;
        QVERIFY(proxy.listen());
        // The proxy accepts the connection but refuses each tunnel, so every attempt fails quickly
        // and is counted in its requests.
        proxy.refuseWith(502);
        auto engine = makeEngine(type);
        engine->setProxy(proxy.hostAndPort());
        engine->start();
        // Waits until the attempt made by start() has failed. Otherwise the first chunk would meet
        // a connection still being opened.
        QVERIFY(server->waitFor([&] { return engine->action() == IEngine::NoAction; }));
        QCOMPARE(TestSupport::countLines(service.lines(), "识别服务的wss端口没有连接上 !"), 0);
        const QString warning = "识别服务的wss端口没有连接上 !";
        for (int i = 0; i < 25; ++i) {
            engine->sendData(chunk(char('A' + i)));
            // The log grows over the whole test. At i = 19, the 20th chunk, the count is still 0;
            // at i = 20 it is 1, and at i = 24 it is 5.
            QCOMPARE(TestSupport::countLines(service.lines(), warning), qMax(0, i - 19));
            // The attempt must be over before the next chunk, so that each chunk makes an attempt
            // of its own.
            QVERIFY(server->waitFor([&] { return engine->action() == IEngine::NoAction; }));
        }
        service.lines();
        // One attempt from start() and one for each of the 25 chunks.
        QCOMPARE(proxy.requests().size(), 26);

        // Ends the refusals; the next chunk's attempt gets through and takes the queue with it.
        proxy.refuseWith(0);
        engine->sendData(chunk('z'));
        QVERIFY(server->waitForFrames(0, 26, 10000));
        const QList<WsFrame> frames = server->connection(0).frames;
        for (int i = 0; i < 26; ++i) {
            // The 25 queued chunks come first in the order they were given, then 'z', which joined
            // the queue last.
            const QByteArray expected = chunk(i < 25 ? char('A' + i) : 'z');
            if (type == IEngine::AIUI) {
                QCOMPARE(frames.at(i).data, expected);
            } else {
                QCOMPARE(audioOf(frames.at(i)), expected);
                // Even from the queue, the first IAT frame opens the stream with status 0 and the
                // later ones continue it with 1.
                QCOMPARE(statusOf(frames.at(i)), i == 0 ? 0 : 1);
            }
        }
        const QStringList log = service.lines();
        // Chunks 21 to 25 bring five warnings, and 'z' as the 26th brings the sixth, since it too
        // was queued before the connection opened.
        QCOMPARE(TestSupport::countLines(log, warning), 6);
        // Only AIUI says what it does with each chunk.
        QCOMPARE(TestSupport::countLines(log, "enqueue data ..."), type == IEngine::AIUI ? 26 : 0);
        // The 25 chunks of the loop and 'z' make 26. The attempt from start() adds no such line,
        // although the proxy counted it.
        QCOMPARE(TestSupport::countLines(log, "connectIdentifyServer"), type == IEngine::AIUI ? 26 : 0);
    }

    // A connection of 58 seconds ends its stream at the next chunk, which waits
    // for the next connection; at 57 the chunk goes out.
    void renewal_data()
    {
        QTest::addColumn<IEngine::ASREngineType>("type");
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("renews");
        for (int type : {0, 1}) {
            for (int age : {57, 58}) {
                QTest::addRow("%s at %d s", type == 0 ? "AIUI" : "IAT", age)
                    << IEngine::ASREngineType(type) << age << (age == 58);
            }
        }
    }
    void renewal()
    {
        QFETCH(IEngine::ASREngineType, type);
        QFETCH(int, age);
        QFETCH(bool, renews);
        const bool aiui = type == IEngine::AIUI;
        // Ends the connection at the engine's own end of stream: the marker for AIUI, a frame with
        // status 2 for IAT.
        server->setScript([aiui](int, const WsFrame& frame) {
            return (aiui ? isEndMarker(frame) : statusOf(frame) == 2) ? WsAnswer::close(1000)
                                                                      : WsAnswer::none();
        });
        // Declared before the engine, which reads it by reference through the clock function and
        // so must be destroyed first.
        QDateTime clock = QDateTime::currentDateTime();
        auto engine = makeEngine(type);
        engine->setClock([&clock] { return clock; });
        engine->start();
        QVERIFY(waitOpen(*server, *engine));
        // The clock stands still except for this step, so the connection is exactly 57 or 58
        // seconds old, with no real waiting.
        clock = clock.addSecs(age);
        engine->sendData(chunk('a'));
        const auto audio = [aiui](const WsFrame& frame) { return aiui ? frame.data : audioOf(frame); };
        if (!renews) {
            QCOMPARE(engine->action(), IEngine::NoAction);
            QVERIFY(server->waitForFrames(0, 1));
            QCOMPARE(audio(server->connection(0).frames.at(0)), chunk('a'));
            return;
        }
        // sendData() itself has begun the ending; no event loop has run since the chunk was handed
        // over.
        QCOMPARE(engine->action(), IEngine::ToStop);
        QVERIFY(server->waitForClose(0));
        const QList<WsFrame> first = server->connection(0).frames;
        // The old connection gets just the end of its stream, not chunk 'a', which is held back
        // for the next one.
        QCOMPARE(first.size(), 1);
        QVERIFY(aiui ? isEndMarker(first.at(0)) : statusOf(first.at(0)) == 2);
        QCOMPARE(TestSupport::countLines(service.lines(),
                                         QStringLiteral("服务连接超过 %1 秒, 识别断开重连!").arg(age)),
                 1);
        // The old connection must be finished first, so that chunk 'b' opens a new one.
        QVERIFY(server->waitFor([&] { return engine->action() == IEngine::NoAction; }));
        engine->sendData(chunk('b'));
        QVERIFY(server->waitForFrames(1, 2));
        // The chunk held back goes out ahead of the one that opened the connection, so the renewal
        // neither loses nor reorders audio.
        QCOMPARE(audio(server->connection(1).frames.at(0)), chunk('a'));
        QCOMPARE(audio(server->connection(1).frames.at(1)), chunk('b'));
    }

    // The client identity on machines of known interfaces: a network namespace
    // of this user, set up by the script, runs the probe.
    void authId_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("output");
        const QString zeros = QString(32, '0') + " warned";
        // Both ends of the pair get the same address, so the identity does not depend on which end
        // is found first. With v1 down, v0 is up but has no carrier; raising v1 makes the link
        // run.
        const QString veth =
            "ip link add v0 type veth peer name v1 && ip link set v0 address 02:11:22:33:44:55 && "
            "ip link set v1 address 02:11:22:33:44:55 && ip link set v0 up && ";
        QTest::newRow("nothing up") << "true" << zeros;
        QTest::newRow("loopback only") << "ip link set lo up" << zeros;
        QTest::newRow("up without carrier") << "ip link set lo up && " + veth + "true" << zeros;
        // The address without its colons has 12 digits, filled up on the left with 20 zeros to the
        // full 32.
        QTest::newRow("running interface") << "ip link set lo up && " + veth + "ip link set v1 up"
                                           << QString(20, '0') + "021122334455 quiet";
    }
    void authId()
    {
        QFETCH(QString, setup);
        QFETCH(QString, output);
        // A missing unshare also gives a nonzero result, so the test is skipped there as well as
        // where namespaces are not allowed.
        if (QProcess::execute("unshare", {"-rn", "true"}) != 0)
            QSKIP("no user and network namespaces here");
        QProcess probe;
        // The argument after the script becomes $0 in sh -c, so the probe's path needs no quoting
        // inside the script. The && keeps the probe from running after a failed setup, and is why
        // the row without interfaces has "true" as its command.
        probe.start("unshare", {"-rn", "sh", "-c", setup + " && exec \"$0\"", AUTHID_PROBE});
        QVERIFY(probe.waitForFinished(10000));
        // The probe prints the identity and then "warned" or "quiet"; trimming removes its line
        // end. If the setup failed the output is empty and the comparison fails.
        QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), output);
    }
};

CORVANE_TEST_MAIN(TestTestEngines)
#include "tst_testengines.moc"
