#include "AsrTestUtil.h"
#include "TestCertificate.h"
#include "TestMain.h"

#include "AsrProtocol.h"
#include "logic/businessLogic/AsrEngine/AIUIEngine.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QWebSocket>

using namespace AsrTest;
using TestSupport::LoopbackWebSocketServer;
using TestSupport::WsAnswer;
using TestSupport::WsFrame;

namespace {

const QString AppKey = QStringLiteral("aiui-key");

bool isEndMarker(const WsFrame& frame)
{
    return frame.binary && frame.data == "--end--";
}

// The service: closes the connection once the stream's end marker arrives.
WsAnswer closeAtEnd(int, const WsFrame& frame)
{
    return isEndMarker(frame) ? WsAnswer::close(1000) : WsAnswer::none();
}

} // namespace

class TestAiuiEngine : public QObject
{
    Q_OBJECT

private:
    ServiceFixture service;
    std::unique_ptr<AppFolder>& app = service.app;
    std::unique_ptr<LoopbackWebSocketServer>& server = service.server;

    std::unique_ptr<AIUIEngine> makeEngine(Device* device, const QString& url = QString())
    {
        auto engine =
            std::make_unique<AIUIEngine>(url.isEmpty() ? server->url("/v2/aiui") : url, "app-7", AppKey);
        if (device)
            engine->setContext(&device->context);
        return engine;
    }

private slots:
    void initTestCase() { prepareEngineTests(); }
    void init() { QVERIFY(service.setUp(closeAtEnd)); }
    void cleanup() { service.tearDown(); }

    // The server reads the raw query: order, checksum, the eleven parameters.
    void signedUrl()
    {
        Device device;
        // A scene whose Base64 holds "+", "/" and "=": runs of "?" and ">" give "/"
        // and "+" at any alignment; the length is chosen for padding.
        QString scene = QString(6, QLatin1Char('?')) + QString(6, QLatin1Char('>'));
        const auto paramText = [](const QString& s) {
            const QJsonObject params = AsrProtocol::aiuiParams(s, engineAuthId(), false);
            return QJsonDocument(params).toJson(QJsonDocument::Compact).toBase64();
        };
        while (!paramText(scene).endsWith('='))
            scene += QLatin1Char('x');
        device.settings->asr_languageAndAccent = scene + ",mandarin";
        device.settings->asr_enablePtt = false;

        auto engine = makeEngine(&device);
        engine->start();
        engine->sendData(chunk('a'));
        QVERIFY(server->waitForConnections(1));

        const auto record = server->connection(0);
        QCOMPARE(record.path(), QString("/v2/aiui"));
        QStringList names;
        for (const auto& item : record.rawQuery())
            names << QString::fromLatin1(item.first);
        QCOMPARE(names, (QStringList{"appid", "checksum", "curtime", "param", "signtype"}));
        QCOMPARE(record.rawQueryValue("appid"), QByteArray("app-7"));
        QCOMPARE(record.rawQueryValue("signtype"), QByteArray("sha256"));

        const QByteArray param = record.rawQueryValue("param");
        QVERIFY(param.contains('+') && param.contains('/') && param.endsWith('='));
        QVERIFY(!param.contains('%'));
        const QByteArray curtime = record.rawQueryValue("curtime");
        QVERIFY(qAbs(curtime.toLongLong() - QDateTime::currentSecsSinceEpoch()) < 10);
        QCOMPARE(
            record.rawQueryValue("checksum"),
            QCryptographicHash::hash(AppKey.toUtf8() + curtime + param, QCryptographicHash::Sha256).toHex());

        const QJsonObject decoded = QJsonDocument::fromJson(QByteArray::fromBase64(param)).object();
        const QJsonObject expected{{"scene", scene},       {"auth_id", engineAuthId()},
                                   {"data_type", "audio"}, {"interact_mode", "continuous"},
                                   {"close_delay", "200"}, {"result_level", "complete"},
                                   {"aue", "raw"},         {"dwa", "wpgs"},
                                   {"ptt", "0"},           {"sample_rate", "16000"},
                                   {"vad_bos", "1000"}};
        QCOMPARE(decoded, expected);
        QCOMPARE(decoded.size(), 11);
        QCOMPARE(record.header("Origin"), server->url("/v2/aiui").toUtf8());
    }

    void withoutDeviceSceneMainPttOne()
    {
        auto engine = makeEngine(nullptr);
        engine->sendData(chunk('a'));
        QVERIFY(server->waitForConnections(1));
        const QJsonObject decoded =
            QJsonDocument::fromJson(QByteArray::fromBase64(server->connection(0).rawQueryValue("param")))
                .object();
        QCOMPARE(decoded.value("scene").toString(), QString("main"));
        QCOMPARE(decoded.value("ptt").toString(), QString("1"));
    }

    // Chunks queued while the socket opens go out first, in order; the stream ends
    // with the seven bytes of the end marker.
    void queueThenLiveThenEnd()
    {
        Device device;
        auto engine = makeEngine(&device);
        engine->start();
        engine->sendData(chunk('1'));
        QCOMPARE(engine->moduleAction(), IAsrEngine::ToStart);
        engine->sendData(chunk('2'));
        engine->sendData(chunk('3'));
        QVERIFY(waitOpen(*server, *engine));
        QVERIFY(server->waitForFrames(0, 3));
        engine->sendData(chunk('4'));
        engine->stop();
        QCOMPARE(engine->moduleAction(), IAsrEngine::ToStop);
        QVERIFY(server->waitForClose(0));

        const auto frames = server->connection(0).frames;
        QCOMPARE(frames.size(), 5);
        for (int i = 0; i < 4; ++i) {
            QVERIFY(frames.at(i).binary);
            QCOMPARE(frames.at(i).data, chunk(char('1' + i)));
        }
        QCOMPARE(frames.at(4).data, QByteArray("--end--", 7));
        QVERIFY(frames.at(4).binary);
        QVERIFY(server->waitFor([&] { return engine->moduleAction() == IAsrEngine::NoAction; }));
        QCOMPARE(server->connectionCount(), 1);
    }

    // Sources hand blocks that point into a buffer they fill again: what waits
    // in the queue must be the audio as it was when it was sent.
    void queuedAudioIsCopied()
    {
        Device device;
        auto engine = makeEngine(&device);
        engine->start();
        QByteArray buffer = chunk('x');
        for (char c : {'1', '2', '3'}) {
            buffer.fill(c);
            engine->sendData(QByteArray::fromRawData(buffer.constData(), buffer.size()));
        }
        buffer.fill('z');
        engine->stop();
        QVERIFY(server->waitForClose(0));
        const auto frames = server->connection(0).frames;
        QCOMPARE(frames.size(), 4);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(frames.at(i).data, chunk(char('1' + i)));
    }

    // Mend: stop before the socket is open still delivers the audio and the end.
    void stopBeforeConnected()
    {
        Device device;
        auto engine = makeEngine(&device);
        engine->start();
        engine->sendData(chunk('a'));
        engine->sendData(chunk('b'));
        engine->stop();
        QVERIFY(server->waitForClose(0));
        const auto frames = server->connection(0).frames;
        QCOMPARE(frames.size(), 3);
        QCOMPARE(frames.at(0).data, chunk('a'));
        QCOMPARE(frames.at(1).data, chunk('b'));
        QVERIFY(isEndMarker(frames.at(2)));

        // The next recognition starts clean, once the engine saw the close too
        // (a single chunk sent while it closes waits for the next one).
        QVERIFY(server->waitFor([&] { return engine->moduleAction() == IAsrEngine::NoAction; }));
        engine->start();
        engine->sendData(chunk('c'));
        QVERIFY(server->waitForFrames(1, 1));
        QCOMPARE(server->connection(1).frames.first().data, chunk('c'));
    }

    // A renewal ends the stream, and the next chunk opens a second connection with
    // a fresh curtime (and checksum); the queued chunks follow on it.
    void renewal()
    {
        app->writeSettings({{"Debug/AsrReconnectInterval", 5}});
        ManualClock clock;
        Device device;
        auto engine = makeEngine(&device);
        engine->setClock(clock.function());
        engine->start();
        engine->sendData(chunk('a'));
        QVERIFY(waitOpen(*server, *engine));
        clock.time = clock.time.addSecs(4);
        engine->sendData(chunk('b')); // not yet
        QVERIFY(server->waitForFrames(0, 2));
        clock.time = clock.time.addSecs(1);
        engine->sendData(chunk('c')); // exactly the interval: renewal
        QCOMPARE(engine->moduleAction(), IAsrEngine::ToStop);
        QVERIFY(server->waitForClose(0));
        QVERIFY(server->waitFor([&] { return engine->moduleAction() == IAsrEngine::NoAction; }));
        engine->sendData(chunk('d'));
        QVERIFY(server->waitForFrames(1, 2));

        const auto first = server->connection(0);
        const auto second = server->connection(1);
        QCOMPARE(first.frames.size(), 3);
        QVERIFY(isEndMarker(first.frames.at(2)));
        QCOMPARE(second.frames.at(0).data, chunk('c'));
        QCOMPARE(second.frames.at(1).data, chunk('d'));
        QCOMPARE(second.rawQueryValue("curtime").toLongLong() - first.rawQueryValue("curtime").toLongLong(),
                 5);
        QVERIFY(second.rawQueryValue("checksum") != first.rawQueryValue("checksum"));
    }

    // Mend: a stop while a renewal closes the connection still delivers the chunk
    // the renewal queued, and the end, on a new connection.
    void stopDuringRenewal()
    {
        app->writeSettings({{"Debug/AsrReconnectInterval", 5}});
        ManualClock clock;
        auto engine = makeEngine(nullptr);
        engine->setClock(clock.function());
        engine->start();
        engine->sendData(chunk('a'));
        QVERIFY(waitOpen(*server, *engine));
        clock.time = clock.time.addSecs(5);
        engine->sendData(chunk('b')); // renewal: the end marker goes, b waits
        engine->stop();
        QVERIFY(server->waitForClose(1));
        QCOMPARE(server->connection(0).frames.size(), 2);
        QVERIFY(isEndMarker(server->connection(0).frames.at(1)));
        const auto frames = server->connection(1).frames;
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames.at(0).data, chunk('b'));
        QVERIFY(isEndMarker(frames.at(1)));
        // The service closed the second one; nothing opens a third.
        server->waitFor([] { return false; }, 200);
        QCOMPARE(server->connectionCount(), 2);
    }

    // A service that cannot be reached is not retried after stop.
    void stopWithoutServiceDoesNotRetry()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        auto engine = makeEngine(nullptr, QString("ws://127.0.0.1:%1/v2/aiui").arg(port));
        QSignalSpy errors(engine.get(), &IAsrEngine::error);
        engine->sendData(chunk('a'));
        engine->stop();
        QVERIFY(errors.wait());
        server->waitFor([] { return false; }, 300);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(engine->moduleAction(), IAsrEngine::NoAction);
    }

    // Mend: the log names the service without the signed query.
    void openingLogHasNoQuery()
    {
        auto engine = makeEngine(nullptr);
        TestSupport::takeLog();
        engine->sendData(chunk('a'));
        QVERIFY(server->waitForConnections(1));
        const QStringList log = TestSupport::takeLog();
        QCOMPARE(TestSupport::countLines(log, "识别服务正在打开连接: \"" + server->url("/v2/aiui") + "\""),
                 1);
        QCOMPARE(TestSupport::countLines(log, "checksum"), 0);
        QCOMPARE(TestSupport::countLines(log, "curtime"), 0);
    }

    // Mend: an untrusted certificate gives the error signal and keeps "wss": the
    // settings file keeps bNoWss false and the next attempt is encrypted again.
    void tlsHandshakeFailureKeepsWss()
    {
        TestSupport::TestCertificate certificate;
        QVERIFY2(certificate.isValid(), qPrintable(certificate.error()));
        LoopbackWebSocketServer tls;
        QVERIFY(tls.listenTls(certificate));

        auto engine = makeEngine(nullptr, tls.url("/v2/aiui"));
        QSignalSpy errors(engine.get(), &IAsrEngine::error);
        TestSupport::takeLog();
        engine->sendData(chunk('a'));
        QVERIFY(errors.wait(10000) || errors.size() > 0);
        QCOMPARE(errors.first().at(0).toString(), QString("AIUI识别服务"));
        QVERIFY(errors.first().at(1).toString().contains("SslHandshakeFailedError"));
        QVERIFY(tls.waitFor([&] { return engine->moduleAction() == IAsrEngine::NoAction; }));
        QVERIFY(!Configurations::instance().noWss);
        QVERIFY(!app->storedValue("Setting/bNoWss").toBool());

        engine->sendData(chunk('b'));
        QVERIFY(tls.waitFor([&] { return tls.tlsFailures() >= 2; }, 10000));
        const QStringList log = TestSupport::takeLog();
        QCOMPARE(TestSupport::countLines(log, "识别服务正在打开连接: \"wss://"), 2);
        QCOMPARE(TestSupport::countLines(log, "staying on wss"), 2);
    }

    void trustedTls()
    {
        TestSupport::TestCertificate certificate;
        QVERIFY2(certificate.isValid(), qPrintable(certificate.error()));
        TestSupport::TrustScope trust(certificate.certificate());
        LoopbackWebSocketServer tls;
        QVERIFY(tls.listenTls(certificate));
        auto engine = makeEngine(nullptr, tls.url("/v2/aiui"));
        engine->sendData(chunk('a'));
        QVERIFY(tls.waitForFrames(0, 1, 10000));
        QCOMPARE(tls.connection(0).frames.first().data, chunk('a'));
    }

    // Plain "ws" only when a person set bNoWss.
    void noWssSetByPerson()
    {
        app->writeSettings({{"Setting/bNoWss", true}});
        const QString wssUrl = server->url("/v2/aiui").replace(QRegularExpression("^ws"), "wss");
        auto engine = makeEngine(nullptr, wssUrl);
        engine->sendData(chunk('a'));
        QVERIFY(server->waitForFrames(0, 1));
        QVERIFY(app->storedValue("Setting/bNoWss").toBool());
    }
};

CORVANE_TEST_GUI_MAIN(TestAiuiEngine)
#include "tst_aiuiengine.moc"
