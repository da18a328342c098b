/*
 * Drives the test AIUI engine through its public calls and checks what the loopback service
 * received, what signals and the listener delivered, and what was logged. Every test starts with a
 * service that closes at the end marker; tests that need answers replace that script, letting the
 * first byte of a chunk choose the message sent back. Engine and server run on the test's event
 * loop, so checks placed before a wait see the state from before the connection opens. After each
 * test the fixture is torn down, and whatever it reports as leaked fails the test.
 */
#include "EngineFixture.h"
#include "TestMain.h"

#include "AIUIEngine.h"

#include <QCryptographicHash>

using namespace EngineTest;
using TestSupport::LoopbackWebSocketServer;
using TestSupport::WsAnswer;
using TestSupport::WsFrame;

namespace {

// The service closes the connection once the stream's end marker arrives.
WsAnswer closeAtEnd(int, const WsFrame& frame)
{
    // Audio frames get no answer, so a test that sees the connection close knows that the marker
    // arrived.
    return isEndMarker(frame) ? WsAnswer::close(1000) : WsAnswer::none();
}

// "text|finishText|isCorrectFinish|isFinish|content" of what a listener got.
QString dump(const AsrResult& r)
{
    // The content comes last on purpose: results() cuts the line after its last '|' to get the
    // form expected from the signal, which has no content.
    return QStringList{r.text, r.finishText, r.isCorrectFinish ? "1" : "0", QString::number(r.isFinish),
                       r.content}
        .join('|');
}

} // namespace

// The test AIUI engine against the loopback service.
class TestTestAiui : public QObject
{
    Q_OBJECT

private:
    ServiceFixture service;
    // A reference to the fixture's pointer, not to one server, so it follows whichever server the
    // fixture holds. It has to stay declared after service, which it is bound to.
    std::unique_ptr<LoopbackWebSocketServer>& server = service.server;

    std::unique_ptr<AIUIEngine> makeEngine()
    {
        // The address is read from the server at this moment, so an engine can be made only after
        // init() has set up the service.
        return std::make_unique<AIUIEngine>(server->url("/v2/aiui"), "app-7", AiuiKey);
    }

private slots:
    void initTestCase() { prepareEngineTests(); }
    void init() { QVERIFY(service.setUp(closeAtEnd)); }
    void cleanup()
    {
        const QString leaked = service.tearDown();
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked));
    }

    // The service reads the raw query: the order, its own checksum over the key,
    // and the eleven parameters, the whole language parameter as the scene.
    void signedRequest()
    {
        auto engine = makeEngine();
        engine->setLanguageParam("zh_cn,mandarin,en");
        engine->start();
        QVERIFY(server->waitForConnections(1));

        const auto record = server->connection(0);
        QCOMPARE(record.path(), QString("/v2/aiui"));
        QStringList names;
        for (const auto& item : record.rawQuery())
            names << QString::fromLatin1(item.first);
        // A list comparison, so both the set of names and their order in the query must match.
        QCOMPARE(names, (QStringList{"appid", "checksum", "curtime", "param", "signtype"}));
        QCOMPARE(record.rawQueryValue("appid"), QByteArray("app-7"));
        QCOMPARE(record.rawQueryValue("signtype"), QByteArray("sha256"));
        const QByteArray curtime = record.rawQueryValue("curtime");
        QVERIFY(qAbs(curtime.toLongLong() - QDateTime::currentSecsSinceEpoch()) < 10);
        const QByteArray param = record.rawQueryValue("param");
        // The digest is taken over the key, the time and the parameter in that order, with the
        // parameter still in base64. Decoding it first would give another checksum.
        QCOMPARE(
            record.rawQueryValue("checksum"),
            QCryptographicHash::hash(AiuiKey.toUtf8() + curtime + param, QCryptographicHash::Sha256).toHex());

        // Comparing parsed objects ignores key order and spacing, yet a missing or an extra
        // parameter still fails.
        const QJsonObject decoded = QJsonDocument::fromJson(QByteArray::fromBase64(param)).object();
        const QJsonObject expected{{"scene", "zh_cn,mandarin,en"},
                                   {"auth_id", IEngine::authId()},
                                   {"data_type", "audio"},
                                   {"interact_mode", "continuous"},
                                   {"close_delay", "200"},
                                   {"result_level", "complete"},
                                   {"aue", "raw"},
                                   {"dwa", "wpgs"},
                                   {"ptt", "1"},
                                   {"sample_rate", "16000"},
                                   {"vad_bos", "1000"}};
        QCOMPARE(decoded, expected);
        // The expected object takes its identity from the same authId() call, so it would match at
        // any length; the 32 characters need their own check.
        QCOMPARE(decoded.value("auth_id").toString().size(), 32);
        QCOMPARE(record.header("Origin"), server->url("/v2/aiui").toUtf8());
    }

    // What came while the socket opened goes first, in order, then the live
    // chunk; stop ends with the seven bytes of the marker.
    void audioThenEnd()
    {
        auto engine = makeEngine();
        engine->start();
        engine->sendData(chunk('1'));
        engine->sendData(chunk('2'));
        // No event loop has run since start(), so the socket cannot be open yet and both chunks
        // are still queued.
        QCOMPARE(engine->action(), IEngine::ToStart);
        // Waiting for the two queued chunks proves that the queue was sent before chunk '3' is
        // even handed over.
        QVERIFY(server->waitForFrames(0, 2));
        engine->sendData(chunk('3'));
        engine->stop();
        QCOMPARE(engine->action(), IEngine::ToStop);
        QVERIFY(server->waitForClose(0));

        const auto frames = server->connection(0).frames;
        QCOMPARE(frames.size(), 4);
        // The index gives the expected letter: i = 2 stands for chunk '3', the one sent live.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(frames.at(i).binary);
            QCOMPARE(frames.at(i).data, chunk(char('1' + i)));
        }
        QVERIFY(isEndMarker(frames.at(3)));
        QCOMPARE(TestSupport::countLines(service.lines(), "AIUIEngine::stop"), 1);
    }

    // Mend: a stop before the socket is open queues the marker behind the audio,
    // and both go out once it opens.
    void stopBeforeConnected()
    {
        auto engine = makeEngine();
        engine->start();
        engine->sendData(chunk('a'));
        engine->sendData(chunk('b'));
        engine->stop();
        // Nothing has run the event loop so far, which proves that stop() came before the
        // connection.
        QCOMPARE(server->connectionCount(), 0);
        QVERIFY(server->waitForClose(0));
        const auto frames = server->connection(0).frames;
        QCOMPARE(frames.size(), 3);
        QCOMPARE(frames.at(0).data, chunk('a'));
        QCOMPARE(frames.at(1).data, chunk('b'));
        QVERIFY(isEndMarker(frames.at(2)));
    }

    // Each result message, as the signal carries it (no content) and as the
    // listener gets it (the whole text so far).
    void results_data()
    {
        // In the first row a "rpl" replaces the running text and an "apd" moves it to the finished
        // text: after "你好", the "apd" with "世界" gives text and finished text apart and "你好世界" as
        // content. The last, empty message finishes "世界" and leaves the content as it was. In the
        // English row the content is just the newest text.
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("results");
        QTest::newRow("main") << "main"
                              << QStringList{aiuiMessage("rpl", "你"), aiuiMessage("rpl", "你好"),
                                             aiuiMessage("apd", "世界"), aiuiMessage("rpl", "", true)}
                              << QStringList{"你||0|0|你", "你好||0|0|你好", "你好|你好|1|0|你好世界",
                                             "|世界|1|1|你好世界"};
        QTest::newRow("english keeps no finished text")
            << "English" << QStringList{aiuiMessage("rpl", "hello"), aiuiMessage("apd", "world")}
            << QStringList{"hello||0|0|hello", "world|hello|1|0|world"};
    }
    void results()
    {
        QFETCH(QString, scene);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, results);
        // Chunk 'a' fetches message 0, 'b' message 1 and so on; value() gives an empty text for an
        // index outside the list. The list is captured by copy because the server lives until
        // cleanup(), after this function's variables are gone.
        server->setScript([messages](int, const WsFrame& frame) {
            const int index = frame.data.at(0) - 'a';
            return WsAnswer::text(messages.value(index));
        });
        // Outlives the engine, whose callback marks it at the end.
        ListenerLog listened;
        auto engine = makeEngine();
        engine->setLanguageParam(scene);
        engine->setCallback(new RecordingListener(&listened));
        QSignalSpy signalled(engine.get(), &IEngine::handleResult);
        engine->start();
        QVERIFY(waitOpen(*server, *engine));
        for (int i = 0; i < messages.size(); ++i) {
            engine->sendData(chunk(char('a' + i)));
            // One chunk at a time, and the next only after its result: each message must add
            // exactly one result, and the order is fixed.
            QVERIFY(server->waitFor([&] { return listened.results.size() == i + 1; }));
        }
        QStringList got;
        for (const AsrResult& r : listened.results)
            got << dump(r);
        QCOMPARE(got, results);
        QCOMPARE(signalled.size(), messages.size());
        for (int i = 0; i < signalled.size(); ++i) {
            const AsrResult r = signalled.at(i).at(0).value<AsrResult>();
            QCOMPARE(r.content, QString());
            // Keeps the expected line up to and including its last '|', so "你好||0|0|你好" becomes
            // "你好||0|0|", the dump of a result without content.
            QCOMPARE(dump(r), results.at(i).left(results.at(i).lastIndexOf('|') + 1));
        }
        QCOMPARE(engine->getContent(), listened.results.last().content);
        // Destroyed here by hand, so that the next check can see that the engine deleted the
        // listener it was given.
        engine.reset();
        QVERIFY(listened.destroyed);
    }

    // Refusals and other messages are logged and give no result; the user is
    // shown nothing.
    void serviceMessagesWithoutResult()
    {
        // In order: a refusal for the time, text that is no JSON, a message without a result, a
        // result carrying an error code, and a good one that shows the engine still works after
        // the others.
        const QStringList messages{"{\"code\":\"10114\",\"desc\":\"time\"}", "not json",
                                   "{\"code\":\"0\",\"action\":\"started\"}",
                                   aiuiMessage("rpl", "坏", false, "10105"), aiuiMessage("rpl", "好")};
        server->setScript([messages](int, const WsFrame& frame) {
            return WsAnswer::text(messages.value(frame.data.at(0) - 'a'));
        });
        auto engine = makeEngine();
        QSignalSpy signalled(engine.get(), &IEngine::handleResult);
        engine->start();
        QVERIFY(waitOpen(*server, *engine));
        for (int i = 0; i < messages.size(); ++i)
            engine->sendData(chunk(char('a' + i)));
        QVERIFY(server->waitForFrames(0, messages.size()));
        // The frames have reached the service but its answers may still be on the way. The
        // condition stays false, so this simply runs the event loop for 200 ms.
        server->waitFor([] { return false; }, 200);
        QCOMPARE(signalled.size(), 1);
        QCOMPARE(signalled.first().at(0).value<AsrResult>().text, QString("好"));
        const QStringList log = service.lines();
        // Two of the five messages carry an error code, 10114 and 10105; only the first also
        // brings the line about the clocks.
        QCOMPARE(TestSupport::countLines(log, "识别出错： response:"), 2);
        QCOMPARE(TestSupport::countLines(log, "服务器时间与本地电脑时间不一致!"), 1);
        QCOMPARE(TestSupport::countLines(log, "not object"), 1);
        QCOMPARE(QApplication::topLevelWidgets().size(), 0);
    }
};

CORVANE_TEST_GUI_MAIN(TestTestAiui)
#include "tst_testaiui.moc"
