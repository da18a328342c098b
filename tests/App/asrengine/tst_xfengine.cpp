/*
 * Runs the engine against a WebSocket server on the loopback address and judges it by what that
 * server recorded: the handshake query, the JSON frames and the close code. Before each test, init
 * builds a fresh service and device, and makeEngine draws on both, so it can't be used earlier.
 * The default script answers a status 2 frame with the last result; tests that need another ending
 * replace the script before they start the engine. Since traffic is asynchronous, tests wait for a
 * connection, frame count or close before they read a record.
 */
#include "AsrTestUtil.h"
#include "TestMain.h"

#include "logic/businessLogic/AsrEngine/XFEngine.h"

#include <QMessageAuthenticationCode>
#include <QTcpServer>
#include <QUrl>
#include <QWebSocket>

using namespace AsrTest;
using TestSupport::LoopbackWebSocketServer;
using TestSupport::WsAnswer;
using TestSupport::WsFrame;

namespace {

const QString ApiKey = QStringLiteral("iat-api-key");
const QString ApiSecret = QStringLiteral("iat-api-secret");

// Gives -1 when "data" or "status" is missing or not a number, so a malformed frame can't pass for
// status 0, the first frame.
int statusOf(const WsFrame& frame)
{
    return frame.json().value("data").toObject().value("status").toInt(-1);
}

// A frame without audio and one with audio "" both give an empty array, so only a comparison with
// non-empty bytes shows that sound arrived.
QByteArray audioOf(const WsFrame& frame)
{
    return QByteArray::fromBase64(frame.json().value("data").toObject().value("audio").toString().toLatin1());
}

QList<int> statuses(const QList<WsFrame>& frames)
{
    QList<int> list;
    for (const WsFrame& f : frames)
        list << statusOf(f);
    return list;
}

// The service: the last frame gets the last result, which the client answers by closing.
WsAnswer lastResultAtEnd(int, const WsFrame& frame)
{
    return statusOf(frame) == 2 ? WsAnswer::text(iatMessage("apd", "。", true)) : WsAnswer::none();
}

} // namespace

class TestXfEngine : public QObject
{
    Q_OBJECT

private:
    ServiceFixture service;
    // These are references to the fixture's own pointers, so what setUp stores there is seen here
    // too. Keep service declared above them, as members are initialised in declaration order.
    std::unique_ptr<AppFolder>& app = service.app;
    std::unique_ptr<LoopbackWebSocketServer>& server = service.server;
    // Engines get a raw pointer to this device's context. Each test's engine is a local that is
    // gone before cleanup resets the device; an engine kept in a member would break that order.
    std::unique_ptr<Device> device;

    // An empty url means the loopback server; the refused-connection test passes its own address
    // instead.
    std::unique_ptr<XFEngine> makeEngine(const QString& url = QString())
    {
        auto engine = std::make_unique<XFEngine>(url.isEmpty() ? server->url("/v2/iat") : url, "app-9",
                                                 ApiKey, ApiSecret);
        engine->setContext(&device->context);
        return engine;
    }

private slots:
    void initTestCase() { prepareEngineTests(); }
    void init()
    {
        QVERIFY(service.setUp(lastResultAtEnd));
        device = std::make_unique<Device>();
        device->settings->asr_languageAndAccent = "zh_cn,mandarin";
    }
    void cleanup()
    {
        device.reset();
        service.tearDown();
    }

    // The server recomputes the signature over "host: 127.0.0.1" (no port), the
    // decoded date and its own request line.
    void signedUrl()
    {
        auto engine = makeEngine();
        engine->start();
        QVERIFY(server->waitForConnections(1));
        const auto record = server->connection(0);

        // Comparing whole lists checks the order of the parameters too, and an extra one would
        // fail.
        QStringList names;
        for (const auto& item : record.rawQuery())
            names << QString::fromLatin1(item.first);
        QCOMPARE(names, (QStringList{"authorization", "host", "date"}));
        QCOMPARE(record.rawQueryValue("host"), QByteArray("127.0.0.1"));
        // The comma and space of the date must arrive as %2C%20. A '+' for the space would fail
        // here, and fromPercentEncoding would leave it as '+'.
        const QByteArray rawDate = record.rawQueryValue("date");
        QVERIFY(rawDate.contains("%2C%20") && !rawDate.contains(' '));
        const QString date = QUrl::fromPercentEncoding(rawDate);
        // The C locale makes the English day and month names parse whatever the system language
        // is.
        const QDateTime sent = QLocale::c().toDateTime(date, "ddd, dd MMM yyyy HH:mm:ss 'GMT'");
        QVERIFY2(sent.isValid(), qPrintable(date));

        const QByteArray authorization = QByteArray::fromBase64(record.rawQueryValue("authorization"));
        // The path is cut at '?' because the signature travels in the query and can't cover
        // itself: "/v2/iat?authorization=..." is signed as "GET /v2/iat HTTP/1.1". No newline
        // follows the last line; one more byte would change the hash.
        const QByteArray origin = "host: 127.0.0.1\ndate: " + date.toUtf8() + "\nGET " +
                                  record.requestTarget.left(record.requestTarget.indexOf('?')) + " HTTP/1.1";
        const QByteArray signature =
            QMessageAuthenticationCode::hash(origin, ApiSecret.toUtf8(), QCryptographicHash::Sha256)
                .toBase64();
        // The signature is Base64 inside a text that is itself Base64 encoded, hence one decoding
        // above and an encoded signature here.
        QCOMPARE(authorization, "api_key=\"" + ApiKey.toUtf8() +
                                    "\", algorithm=\"hmac-sha256\", headers=\"host date request-line\", "
                                    "signature=\"" +
                                    signature + "\"");
        QCOMPARE(record.header("Origin"), server->url("/v2/iat").toUtf8());
    }

    // Statuses 0, 1, ... then 2 with audio ""; every frame is the whole object.
    // The chunks queued while the socket opened go first; ls makes the client close
    // with 1000.
    void framesAndClose()
    {
        // Three comma-separated parts: language, accent, rlang. The empty middle part must come
        // out as "mandarin" in the frames.
        device->settings->asr_languageAndAccent = "en_us,,zh_cn";
        auto engine = makeEngine();
        engine->start();
        QCOMPARE(engine->moduleAction(), IAsrEngine::ToStart);
        engine->sendData(chunk('1'));
        engine->sendData(chunk('2'));
        QVERIFY(waitOpen(*server, *engine));
        // Waiting for both queued chunks makes '3' go out over the open socket, so both sending
        // paths are covered.
        QVERIFY(server->waitForFrames(0, 2));
        engine->sendData(chunk('3'));
        engine->stop();
        QCOMPARE(engine->moduleAction(), IAsrEngine::ToStop);
        QVERIFY(server->waitForClose(0));

        const auto record = server->connection(0);
        QCOMPARE(statuses(record.frames), (QList<int>{0, 1, 1, 2}));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(audioOf(record.frames.at(i)), chunk(char('1' + i)));
        QCOMPARE(record.frames.at(3).json().value("data").toObject().value("audio").toString(), QString(""));
        for (const WsFrame& frame : record.frames) {
            QVERIFY(!frame.binary);
            const QJsonObject business = frame.json().value("business").toObject();
            QCOMPARE(frame.json().value("common").toObject().value("app_id").toString(), QString("app-9"));
            QCOMPARE(business.value("language").toString(), QString("en_us"));
            QCOMPARE(business.value("accent").toString(), QString("mandarin"));
            QCOMPARE(business.value("rlang").toString(), QString("zh_cn"));
        }
        // Together with code 1000 this shows that the client, not the server, began the close.
        QVERIFY(!record.closedByServer);
        QCOMPARE(record.closeCode, 1000);
        QCOMPARE(engine->getContent(), QString("。"));
    }

    // Mend: after a connection that the service ended with ls, the next
    // connection starts with status 0 again.
    void statusZeroAfterServiceEndedWithLs()
    {
        // The service ends the stream on its own (silence) after two frames.
        server->setScript([](int, const WsFrame& frame) {
            return statusOf(frame) == 1 ? WsAnswer::text(iatMessage("apd", "好", true)) : WsAnswer::none();
        });
        auto engine = makeEngine();
        engine->start();
        engine->sendData(chunk('a'));
        QVERIFY(waitOpen(*server, *engine));
        engine->sendData(chunk('b'));
        QVERIFY(server->waitForClose(0));
        QCOMPARE(server->connection(0).closeCode, 1000);
        // The server may see the close before the engine has finished with it; chunk 'c' must meet
        // an idle engine.
        QVERIFY(server->waitFor([&] { return engine->moduleAction() == IAsrEngine::NoAction; }));

        // There is no second start(): a chunk sent to the idle engine opens connection 1 and
        // becomes its first frame.
        engine->sendData(chunk('c'));
        engine->sendData(chunk('d'));
        QVERIFY(server->waitForFrames(1, 2));
        QCOMPARE(statuses(server->connection(0).frames), (QList<int>{0, 1}));
        QCOMPARE(statuses(server->connection(1).frames), (QList<int>{0, 1}));
        QCOMPARE(audioOf(server->connection(1).frames.at(0)), chunk('c'));
    }

    // Mend: stop before the socket is open still sends the audio, then the last frame.
    void stopBeforeConnected()
    {
        auto engine = makeEngine();
        engine->start();
        engine->sendData(chunk('a'));
        engine->stop();
        QVERIFY(server->waitForClose(0));
        const auto frames = server->connection(0).frames;
        // One chunk gives {0, 2}: it is the first frame, and the end is a separate frame, so no
        // status 1 occurs.
        QCOMPARE(statuses(frames), (QList<int>{0, 2}));
        QCOMPARE(audioOf(frames.at(0)), chunk('a'));
        QCOMPARE(server->connection(0).closeCode, 1000);
    }

    // The fixed 58 seconds, on the engine's clock: 57 keeps the connection, 58
    // ends the stream; the next chunk opens a newly signed connection.
    void renewalAt58Seconds()
    {
        // Here the server closes on status 2 without sending a last result, so renewal has to work
        // from the close alone.
        server->setScript([](int, const WsFrame& frame) {
            return statusOf(frame) == 2 ? WsAnswer::close(1000) : WsAnswer::none();
        });
        // Declared before the engine so that it is destroyed after it, as the engine reads time
        // through it.
        ManualClock clock;
        auto engine = makeEngine();
        engine->setClock(clock.function());
        engine->start();
        // The clock stands still until the socket is open, so the seconds added below count from
        // the opening.
        QVERIFY(waitOpen(*server, *engine));
        engine->sendData(chunk('a'));
        clock.time = clock.time.addSecs(57);
        engine->sendData(chunk('b'));
        QVERIFY(server->waitForFrames(0, 2));
        clock.time = clock.time.addSecs(1);
        // At 57 + 1 = 58 seconds this chunk triggers the status 2 frame. It isn't sent on the old
        // connection but kept, and arrives as status 0 of the next one, ahead of 'd'.
        engine->sendData(chunk('c'));
        QCOMPARE(engine->moduleAction(), IAsrEngine::ToStop);
        QVERIFY(server->waitForClose(0));
        QVERIFY(server->waitFor([&] { return engine->moduleAction() == IAsrEngine::NoAction; }));
        engine->sendData(chunk('d'));
        QVERIFY(server->waitForFrames(1, 2));

        const auto first = server->connection(0);
        QCOMPARE(statuses(first.frames), (QList<int>{0, 1, 2}));
        QCOMPARE(first.frames.at(2).json().value("data").toObject().value("audio").toString(), QString(""));
        const auto second = server->connection(1);
        QCOMPARE(statuses(second.frames), (QList<int>{0, 1}));
        QCOMPARE(audioOf(second.frames.at(0)), chunk('c'));
        QCOMPARE(audioOf(second.frames.at(1)), chunk('d'));
        const QString firstDate = QUrl::fromPercentEncoding(first.rawQueryValue("date"));
        const QString secondDate = QUrl::fromPercentEncoding(second.rawQueryValue("date"));
        const QString format = "ddd, dd MMM yyyy HH:mm:ss 'GMT'";
        // Exactly 58 is expected because both dates come from the manual clock, however long the
        // test really takes.
        QCOMPARE(
            QLocale::c().toDateTime(firstDate, format).secsTo(QLocale::c().toDateTime(secondDate, format)),
            58);
    }

    // Mend: the opening line shows the service without the key and signature.
    void openingLogHasNoQuery()
    {
        auto engine = makeEngine();
        // Takes away earlier lines, so the counts below cover this start() alone.
        TestSupport::takeLog();
        engine->start();
        QVERIFY(server->waitForConnections(1));
        const QStringList log = TestSupport::takeLog();
        // The closing quote right after the path proves that no query follows it in the log.
        QCOMPARE(TestSupport::countLines(log, "识别服务正在打开连接: \"" + server->url("/v2/iat") + "\""), 1);
        QCOMPARE(TestSupport::countLines(log, "authorization"), 0);
    }

    // Listening on port 0 lets the system pick a free port; closing the probe leaves nobody
    // listening there, so the connection is refused. The spy is attached before start() so that
    // the error can't be missed.
    void connectionErrorNamesTheRelay()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        auto engine = makeEngine(QString("ws://127.0.0.1:%1/v2/iat").arg(port));
        QSignalSpy errors(engine.get(), &IAsrEngine::error);
        engine->start();
        QVERIFY(errors.wait());
        QCOMPARE(errors.first().at(0).toString(), QString("TransferEngine(中转服务)"));
        const QString msg = errors.first().at(1).toString();
        QVERIFY2(msg.contains("Socket服务信息:ConnectionRefusedError") && msg.contains(",出错信息:"),
                 qPrintable(msg));
        // After the error the engine must return to idle by itself, without stop().
        QVERIFY(server->waitFor([&] { return engine->moduleAction() == IAsrEngine::NoAction; }));
    }
};

CORVANE_TEST_GUI_MAIN(TestXfEngine)
#include "tst_xfengine.moc"
