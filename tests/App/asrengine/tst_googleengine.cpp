#include "GoogleTestUtil.h"
#include "LoopbackConnectProxy.h"
#include "TestMain.h"

#include <cstring>

#include "logic/businessLogic/AsrEngine/ReadResponseThread.h"
#include "logic/businessLogic/AsrEngine/speechclient/SpeechClient.h"
#include "qui/control/Toast.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

Q_DECLARE_METATYPE(std::vector<SpeechClient::RecognitionResult>)

using namespace GoogleTest;
using TestSupport::countLines;
using TestSupport::takeLog;

namespace {

const QString kFailurePrefix = QStringLiteral("Failed to connect to Google Speech Recognition Service ...");
const QString kToastText = QStringLiteral("Failed to connect to Google Speech Recognition Service!");

// A port that nothing listens on.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

bool toastShows()
{
    return Toast::instance()->dialog()->isVisible() && Toast::instance()->dialog()->text() == kToastText;
}

// A second body line of the key: what a leaked credential would show.
QString keyFragment()
{
    return process().account.privateKeyPem().split('\n').value(2);
}

using EnginePointer = QSharedPointer<GoogleEngine>;

EnginePointer released(GoogleEngine* engine)
{
    return EnginePointer(engine, &QObject::deleteLater);
}

} // namespace

class TestGoogleEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(prepareGoogleTests()); }
    void init()
    {
        Toast::instance()->dialog()->hide();
        takeLog();
    }

    void newEngine()
    {
        AsrTest::AppFolder app;
        GoogleEngine engine("default", process().account.json());
        QCOMPARE(int(engine.engineType()), int(Engines::GOOGLE_ASR));
        QCOMPARE(engine.engineName(), QString("Google Speech-to-Text Engine"));
        QCOMPARE(engine.connectionState(), int(GoogleEngine::Idle));
        QCOMPARE(engine.moduleAction(), IAsrEngine::NoAction);
        QCOMPARE(engine.getContent(), QString());
        QVERIFY(!engine.engineConfig());
        QCOMPARE(engine.proxyHostName(), QString());
        QCOMPARE(Configurations::instance().googleAsrEndpoint, QString("speech.googleapis.com:443"));
    }

    // Configuration first, queued audio then the rest in order, writes-done on
    // stop, interim and final results through signal and callback in the
    // engine thread; afterwards the engine is back and its thread gone.
    void streamingSession()
    {
        Fixture f;
        QVERIFY(f.setUp([](int, int request) {
            SpeechAnswer answer;
            if (request == 2)
                answer.responses << TestSupport::SpeechResponse{interim("hel")};
            if (request == -1)
                answer.responses << TestSupport::SpeechResponse{final("hello")};
            return answer;
        }));
        SharedLog log;
        auto engine = f.engine(&log);
        SignalLog signals_(engine.get());
        const QByteArray pcm = tonePcm();
        const QList<QByteArray> audio = chunks(pcm);
        QVERIFY(audio.size() > 10);

        // Queued blocks point into a buffer the source fills again, as the
        // device sources do: the queue must keep what was sent.
        QByteArray reused(audio[0].size(), '\0');
        for (int i = 0; i < 3; ++i) {
            memcpy(reused.data(), audio[i].constData(), size_t(audio[i].size()));
            engine->sendData(QByteArray::fromRawData(reused.constData(), audio[i].size()));
        }
        reused.fill('\0');
        QVERIFY(f.server->calls().isEmpty());
        engine->start();
        QVERIFY(waitOpen(*engine));
        for (int i = 3; i < audio.size(); ++i)
            engine->sendData(audio[i]);
        engine->stop();
        QCOMPARE(engine->connectionState(), int(GoogleEngine::Open));
        QTRY_COMPARE(log.count(), 2);
        QTRY_COMPARE(signals_.results.size(), 2);

        const TestSupport::SpeechCall call = f.server->lastCall();
        QVERIFY2(call.authorized, qPrintable(call.authError));
        QVERIFY(call.halfClosed);
        QCOMPARE(call.requests.size(), audio.size() + 1);
        const TestSupport::SpeechRequest config = call.requests.first();
        QVERIFY(config.isConfig);
        QCOMPARE(config.encoding, 1); // LINEAR16
        QCOMPARE(config.sampleRateHertz, 16000);
        QCOMPARE(config.languageCode, QString("en-US"));
        QVERIFY(config.automaticPunctuation);
        QVERIFY(config.interimResults);
        QVERIFY(!config.singleUtterance);
        QCOMPARE(audioOf(call), pcm);
        QCOMPARE(call.requests[1].audio, audio[0]);

        const QList<AsrResult> results = log.taken();
        QCOMPARE(results[0].text, QString("hel"));
        QCOMPARE(results[0].finishText, QString());
        QVERIFY(!results[0].isCorrectFinish);
        QCOMPARE(results[0].isFinish, -1);
        QCOMPARE(results[1].text, QString("hello"));
        QCOMPARE(results[1].finishText, QString("hello"));
        QVERIFY(results[1].isCorrectFinish);
        QCOMPARE(results[1].isFinish, -1);
        QCOMPARE(signals_.results[1].finishText, QString("hello"));
        QVERIFY(log.threads[0] != QThread::currentThread());

        QTRY_COMPARE(engine->thread(), QThread::currentThread());
        QTRY_VERIFY(!engine->engineThread());
        // One stream per engine: a later start does nothing.
        engine->start();
        QCOMPARE(f.server->callCount(), 1);
        const QStringList lines = takeLog();
        QCOMPARE(countLines(lines, "语音识别语言："), 1);
        QCOMPARE(countLines(lines, "GoogleEngine start success!"), 1);
    }

    void resultMessages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("results");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("finishText");
        QTest::addColumn<bool>("correct");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("interim") << R"({"code":"200","data":{"type":0,"recognizeText":"hel"}})" << 1 << "hel" << ""
                                 << false << "googleResultHandle recognizeText#";
        QTest::newRow("final") << R"({"code":"200","data":{"type":1,"recognizeText":"hello"}})" << 1 << "hello"
                               << "hello" << true << "[Asr] Calcuted Result:";
        QTest::newRow("numeric code") << R"({"code":200,"data":{"type":1,"recognizeText":"hi"}})" << 1 << "hi"
                                      << "hi" << true << "[Asr] Calcuted Result:";
        QTest::newRow("no data") << R"({"code":"200"})" << 1 << "" << "" << false << "googleResultHandle";
        QTest::newRow("other code") << R"({"code":"500","data":{"type":1,"recognizeText":"x"}})" << 0 << "" << ""
                                    << false << "识别出错： response:";
        QTest::newRow("not json") << "oops" << 0 << "" << "" << false << "not object";
    }
    void resultMessages()
    {
        QFETCH(QString, message);
        QFETCH(int, results);
        QFETCH(QString, text);
        QFETCH(QString, finishText);
        QFETCH(bool, correct);
        QFETCH(QString, logLine);
        AsrTest::AppFolder app;
        SharedLog log;
        GoogleEngine engine("default", QString());
        engine.setCallback(new SharedCallback(&log));
        SignalLog signals_(&engine);
        engine.OnTextMessageReceived(message);
        QCOMPARE(log.count(), results);
        QCOMPARE(signals_.results.size(), results);
        if (results) {
            const AsrResult r = log.taken().first();
            QCOMPARE(r.text, text);
            QCOMPARE(r.finishText, finishText);
            QCOMPARE(r.isCorrectFinish, correct);
            QCOMPARE(r.isFinish, -1);
        }
        QCOMPARE(countLines(takeLog(), logLine), 1);
    }

    void readerMessage_data()
    {
        using SpeechClient::RecognitionResult;
        QTest::addColumn<std::vector<RecognitionResult>>("results");
        QTest::addColumn<QString>("message");
        QTest::newRow("no results") << std::vector<RecognitionResult>{} << R"({"code":"200","data":{}})";
        QTest::newRow("interim") << std::vector<RecognitionResult>{{false, 0.1f, {"hel"}}}
                                 << R"({"code":"200","data":{"recognizeText":"hel","type":0}})";
        QTest::newRow("last result and alternative win")
            << std::vector<RecognitionResult>{{false, 0.1f, {"a"}}, {true, 0.9f, {"b", "c"}}}
            << R"({"code":"200","data":{"recognizeText":"c","type":1}})";
        QTest::newRow("final then interim") << std::vector<RecognitionResult>{{true, 0.9f, {"x"}}, {false, 0, {"y"}}}
                                            << R"({"code":"200","data":{"recognizeText":"y","type":0}})";
    }
    void readerMessage()
    {
        QFETCH(std::vector<SpeechClient::RecognitionResult>, results);
        QFETCH(QString, message);
        SpeechClient::StreamingResponse response;
        response.results = results;
        QCOMPARE(ReadResponseThread::resultMessage(response), message);
    }

    void queueToast()
    {
        AsrTest::AppFolder app;
        GoogleEngine engine("default", QString());
        for (int i = 0; i < 20; ++i)
            engine.sendData(AsrTest::chunk('a'));
        QVERIFY(!toastShows());
        engine.sendData(AsrTest::chunk('b'));
        QVERIFY(toastShows());
        Toast::instance()->dialog()->hide();
        engine.sendData(AsrTest::chunk('c'));
        QVERIFY(toastShows());
    }

    // A server that takes the connection and never answers: start again does
    // nothing, and stop gives the attempt up at once (the connection is still
    // waiting afterwards, so stop did not wait for gRPC to give up).
    void startWhileConnectingThenStop()
    {
        AsrTest::AppFolder app;
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        app.writeSettings({{"Engine/GoogleAsrEndpoint", QString("127.0.0.1:%1").arg(silent.serverPort())}});
        AsrTest::Device device;
        SharedLog log;
        GoogleEngine engine("default", process().account.json());
        engine.setContext(&device.context);
        engine.setCallback(new SharedCallback(&log));
        SignalLog signals_(&engine);

        engine.start();
        QCOMPARE(engine.connectionState(), int(GoogleEngine::Connecting));
        QPointer<QThread> thread = engine.engineThread();
        QVERIFY(thread);
        QTRY_VERIFY(silent.hasPendingConnections());
        QTcpSocket* held = silent.nextPendingConnection();
        engine.start();
        QCOMPARE(engine.engineThread(), thread.data());
        engine.sendData(AsrTest::chunk('a'));

        engine.stop();
        QVERIFY(!thread);
        QVERIFY(!engine.engineThread());
        QVERIFY(!engine.readThread());
        QCOMPARE(engine.thread(), QThread::currentThread());
        QTest::qWait(50);
        QCOMPARE(held->state(), QAbstractSocket::ConnectedState);
        QVERIFY(signals_.errors.isEmpty());
        QCOMPARE(log.count(), 0);
        QCOMPARE(countLines(takeLog(), "正在连接谷歌语音识别服务 ..."), 1);
    }

    // stop half-closes; the server keeps the stream open; releasing the engine
    // cancels the call and ends both threads.
    void releaseWhileServerHoldsStream()
    {
        Fixture f;
        QVERIFY(f.setUp([](int, int request) {
            SpeechAnswer answer;
            if (request == 1)
                answer.responses << TestSupport::SpeechResponse{interim("a")};
            answer.hold = request == -1;
            return answer;
        }));
        SharedLog log;
        EnginePointer engine = released(f.engine(&log).release());
        engine->start();
        QVERIFY(waitOpen(*engine));
        engine->sendData(AsrTest::chunk('a'));
        QTRY_COMPARE(log.count(), 1);
        engine->stop();
        QTRY_VERIFY(f.server->lastCall().halfClosed);
        QPointer<QThread> thread = engine->engineThread();
        QPointer<ReadResponseThread> reader = engine->readThread();
        QVERIFY(thread && reader);
        QVERIFY(reader->isRunning());

        engine.reset();
        QTRY_VERIFY(log.isDestroyed());
        QVERIFY(!reader);
        QTRY_VERIFY(!thread);
        QTRY_VERIFY(f.server->lastCall().ended);
        QVERIFY(f.server->lastCall().cancelled);
        QCOMPARE(countLines(takeLog(), "GoogleEngine::~GoogleEngine"), 1);
    }

    void connectionFailures_data()
    {
        QTest::addColumn<QString>("credential");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<bool>("refusedByServer");
        QTest::newRow("unusable credential") << R"({"type":"service_account","private_key":"x"})" << true << false;
        QTest::newRow("key the service does not know") << process().stranger.json() << true << true;
        QTest::newRow("unreachable server") << process().account.json() << false << false;
    }
    void connectionFailures()
    {
        QFETCH(QString, credential);
        QFETCH(bool, reachable);
        QFETCH(bool, refusedByServer);
        Fixture f;
        QVERIFY(f.setUp());
        if (!reachable)
            f.setEndpoint(QString("127.0.0.1:%1").arg(closedPort()));
        SharedLog log;
        auto engine = f.engine(&log, credential);
        SignalLog signals_(engine.get());

        engine->start();
        QTRY_COMPARE_WITH_TIMEOUT(signals_.errors.size(), 1, 30000);
        QCOMPARE(signals_.errors[0].first, QString("Google Service"));
        QVERIFY2(signals_.errors[0].second.startsWith(kFailurePrefix), qPrintable(signals_.errors[0].second));
        QVERIFY(signals_.errors[0].second.size() > kFailurePrefix.size());
        QTRY_COMPARE(engine->connectionState(), int(GoogleEngine::Idle));
        QTRY_VERIFY(!engine->engineThread());
        QCOMPARE(engine->thread(), QThread::currentThread());
        QCOMPARE(log.count(), 0);
        QCOMPARE(f.server->callCount(), refusedByServer ? 1 : 0);
        if (refusedByServer)
            QVERIFY(!f.server->lastCall().authorized);

        // Audio keeps waiting, and past 20 chunks the user is told.
        for (int i = 0; i < 21; ++i)
            engine->sendData(AsrTest::chunk('a'));
        QVERIFY(toastShows());

        engine.reset();
        const QStringList lines = takeLog();
        QCOMPARE(countLines(lines.filter(QRegularExpression("^\\[ERROR")), "Recognize stream finished with an error: "),
                 1);
        QCOMPARE(countLines(lines, keyFragment()), 0);
        QCOMPARE(countLines(lines, process().stranger.privateKeyPem().split('\n').value(2)), 0);
        QCOMPARE(countLines(lines, "private_key"), 0);
    }

    // GRPC_PROXY reaches the channel, with or without its scheme: the stream
    // runs through the proxy's tunnel. A value gRPC cannot use is named in a
    // warning and the stream goes direct.
    void proxyFromEnvironment_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("tunnelled");
        QTest::newRow("an http URI") << "http://%1" << true;
        QTest::newRow("host:port without a scheme") << "%1" << true;
        QTest::newRow("another scheme") << "socks5://%1" << false;
    }
    void proxyFromEnvironment()
    {
        QFETCH(QString, form);
        QFETCH(bool, tunnelled);
        Fixture f;
        QVERIFY(f.setUp([](int, int request) {
            SpeechAnswer answer;
            if (request == -1)
                answer.responses << TestSupport::SpeechResponse{final("ok")};
            return answer;
        }));
        TestSupport::LoopbackConnectProxy proxy;
        QVERIFY(proxy.listen());
        qputenv("GRPC_PROXY", form.arg(proxy.hostAndPort()).toLatin1());
        SharedLog log;
        auto engine = f.engine(&log);
        engine->start();
        const bool open = waitOpen(*engine);
        qunsetenv("GRPC_PROXY");
        QVERIFY(open);
        engine->sendData(AsrTest::chunk('p'));
        engine->stop();
        QTRY_COMPARE(log.count(), 1);
        QCOMPARE(log.taken().first().finishText, QString("ok"));
        QCOMPARE(proxy.requests().size(), tunnelled ? 1 : 0);
        if (tunnelled) {
            QCOMPARE(proxy.requests().first().method, QByteArray("CONNECT"));
            QCOMPARE(proxy.requests().first().target, f.server->endpoint().toLatin1());
        }
        QCOMPARE(countLines(takeLog(), "GRPC_PROXY cannot be used"), tunnelled ? 0 : 1);
    }

    void channelProxy_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("proxy");
        QTest::newRow("none") << "" << "";
        QTest::newRow("bare address") << " 127.0.0.1:9199 " << "http://127.0.0.1:9199";
        QTest::newRow("a host name that looks like a scheme") << "proxy.local:3128" << "http://proxy.local:3128";
        QTest::newRow("upper-case scheme") << "HTTP://proxy.local:3128" << "http://proxy.local:3128";
        QTest::newRow("https") << "https://user:secret@proxy.local:3128" << "";
        QTest::newRow("no host") << "http://:3128" << "";
    }
    void channelProxy()
    {
        QFETCH(QString, value);
        QFETCH(QString, proxy);
        takeLog();
        QCOMPARE(GoogleEngine::channelProxy(value), proxy);
        const QStringList lines = takeLog();
        QCOMPARE(countLines(lines, "GRPC_PROXY cannot be used"), !value.isEmpty() && proxy.isEmpty() ? 1 : 0);
        QCOMPARE(countLines(lines, "secret"), 0);
    }

    // The service ends an open stream with an error before any result (its
    // stream-length limit, an outage): the stream is over, which is no
    // failure to connect. Audio sent meanwhile waits for no stream, and the
    // next start opens a fresh one that gets only new audio.
    void streamEndedByTheService_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("stream-length limit") << 11 << "Exceeded maximum allowed stream duration of 305 seconds.";
        QTest::newRow("unavailable mid-stream") << 14 << "The service is currently unavailable.";
    }
    void streamEndedByTheService()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        Fixture f;
        QVERIFY(f.setUp([code, message](int call, int request) {
            SpeechAnswer answer;
            if (call == 0 && request == 3) {
                answer.end = true;
                answer.code = code;
                answer.message = message;
            }
            if (call == 1 && request == -1)
                answer.responses << TestSupport::SpeechResponse{final("again")};
            return answer;
        }));
        SharedLog log;
        auto engine = f.engine(&log);
        SignalLog signals_(engine.get());
        engine->start();
        QVERIFY(waitOpen(*engine));
        for (int i = 0; i < 3; ++i)
            engine->sendData(AsrTest::chunk('a'));
        QTRY_COMPARE(engine->connectionState(), int(GoogleEngine::Idle));
        QTRY_VERIFY(!engine->engineThread());
        for (int i = 0; i < 25; ++i)
            engine->sendData(AsrTest::chunk('s'));
        QVERIFY(!toastShows());
        QVERIFY(signals_.errors.isEmpty());

        engine->start();
        QVERIFY(waitOpen(*engine));
        engine->sendData(AsrTest::chunk('n'));
        engine->stop();
        QTRY_COMPARE(log.count(), 1);
        QCOMPARE(log.taken().first().finishText, QString("again"));
        QCOMPARE(f.server->callCount(), 2);
        QCOMPARE(audioOf(f.server->calls().at(1)), AsrTest::chunk('n'));
        QVERIFY(signals_.errors.isEmpty());
        const QStringList lines = takeLog();
        QCOMPARE(countLines(lines.filter(QRegularExpression("^\\[ERROR")), "Recognize stream"), 0);
        QCOMPARE(countLines(lines, "Recognize stream finished with an error"), 1);
    }

    // Released with deleteLater in each phase, engines are all destroyed, once.
    void releasedInEveryPhase_data()
    {
        QTest::addColumn<QString>("phase");
        for (const char* phase : {"idle", "stop at once", "stop while connecting", "open", "ended", "failed"})
            QTest::newRow(phase) << QString(phase);
    }
    void releasedInEveryPhase()
    {
        QFETCH(QString, phase);
        Fixture f;
        // Every chunk is answered: results keep coming while the engine goes.
        QVERIFY(f.setUp([](int, int request) {
            SpeechAnswer answer;
            if (request > 0)
                answer.responses << TestSupport::SpeechResponse{interim("x")};
            return answer;
        }));
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        if (phase == "stop while connecting")
            f.setEndpoint(QString("127.0.0.1:%1").arg(silent.serverPort()));
        if (phase == "failed")
            f.setEndpoint(QString("127.0.0.1:%1").arg(closedPort()));
        constexpr int rounds = 3;
        SharedLog logs[rounds];
        for (SharedLog& log : logs) {
            EnginePointer engine = released(f.engine(&log).release());
            SignalLog signals_(engine.get());
            if (phase != "idle")
                engine->start();
            if (phase == "stop at once") {
                engine->stop();
            } else if (phase == "stop while connecting") {
                QTRY_VERIFY(silent.hasPendingConnections());
                silent.nextPendingConnection();
                engine->stop();
            } else if (phase == "open") {
                QVERIFY(waitOpen(*engine));
                for (int i = 0; i < 5; ++i)
                    engine->sendData(AsrTest::chunk('o'));
            } else if (phase == "ended") {
                QVERIFY(waitOpen(*engine));
                engine->stop();
                QTRY_VERIFY(!engine->engineThread());
            } else if (phase == "failed") {
                QTRY_COMPARE(signals_.errors.size(), 1);
            }
        }
        for (SharedLog& log : logs)
            QTRY_VERIFY(log.isDestroyed());
        QCOMPARE(countLines(takeLog(), "GoogleEngine::~GoogleEngine"), rounds);
    }
};

CORVANE_TEST_GUI_MAIN(TestGoogleEngine)
#include "tst_googleengine.moc"
