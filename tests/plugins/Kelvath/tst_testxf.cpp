/*
 * Checks the dictation engine XFEngine against a loopback WebSocket service that records the
 * request and the frames and answers from a script. Each test gets a newly set up service from
 * init(), builds an engine for its URL, starts it and feeds it chunks of one repeated letter, so a
 * frame can be traced back to its chunk. The tests then read the recorded connection for the
 * signature, frame order and parameters, or the engine's signal and callback for the results.
 * cleanup() takes the service down and fails the test if a leak is reported.
 */
#include "EngineFixture.h"
#include "TestMain.h"

#include "XFEngine.h"

#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QUrl>

using namespace EngineTest;
using TestSupport::LoopbackWebSocketServer;
using TestSupport::WsAnswer;
using TestSupport::WsFrame;

namespace {

// Reduces a recording to the status of each frame, in order of arrival, so that a whole session
// compares as a list such as {0, 1, 1, 2}.
QList<int> statuses(const QList<WsFrame>& frames)
{
    QList<int> list;
    for (const WsFrame& f : frames)
        list << statusOf(f);
    return list;
}

// The service answers the last frame with the last result.
WsAnswer lastResultAtEnd(int, const WsFrame& frame)
{
    // The default script, set by init(). Status 2 marks the client's last frame; earlier frames
    // get no answer. results() and refusal() replace it.
    return statusOf(frame) == 2 ? WsAnswer::text(iatMessage("apd", "。", true)) : WsAnswer::none();
}

// Joins the fields as text|finishText|isCorrectFinish|isFinish. "今天||0|-1" is an open sentence
// with nothing finished yet; isFinish stays a number because it is -1 before the last result and 1
// on it.
QString dump(const AsrResult& r)
{
    return QStringList{r.text, r.finishText, r.isCorrectFinish ? "1" : "0", QString::number(r.isFinish)}.join(
        '|');
}

} // namespace

// The test dictation engine against the loopback service.
class TestTestXf : public QObject
{
    Q_OBJECT

private:
    ServiceFixture service;
    // A reference to the fixture's own pointer, so it follows when setUp() or tearDown() changes
    // the server. It must be declared after service, which has to exist first.
    std::unique_ptr<LoopbackWebSocketServer>& server = service.server;

    // The URL comes from the running server, so this may be called only once init() has set it up.
    std::unique_ptr<XFEngine> makeEngine()
    {
        return std::make_unique<XFEngine>(server->url("/v2/iat"), "app-9", IatKey, IatSecret);
    }

private slots:
    void initTestCase() { prepareEngineTests(); }
    void init() { QVERIFY(service.setUp(lastResultAtEnd)); }
    // The engines are local to the tests and already destroyed at this point, so what tearDown()
    // reports was left behind by them. An empty text means nothing was.
    void cleanup()
    {
        const QString leaked = service.tearDown();
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked));
    }

    // The service checks the authorization with the secret: its own HMAC over
    // "host: 127.0.0.1" (no port), the decoded date and its request line.
    void signedUrl()
    {
        auto engine = makeEngine();
        engine->start();
        QVERIFY(server->waitForConnections(1));
        const auto record = server->connection(0);

        // The names are compared as a list, so their order in the query counts and an additional
        // parameter fails the test.
        QStringList names;
        for (const auto& item : record.rawQuery())
            names << QString::fromLatin1(item.first);
        QCOMPARE(names, (QStringList{"authorization", "host", "date"}));
        QCOMPARE(record.rawQueryValue("host"), QByteArray("127.0.0.1"));
        // The date travels percent-encoded, but the signature covers the decoded text, so it has
        // to be decoded before it is used below.
        const QString date = QUrl::fromPercentEncoding(record.rawQueryValue("date"));
        // The C locale gives English day and month names whatever the system language. The quoted
        // 'GMT' is matched as plain text and sets no time zone.
        QDateTime sent = QLocale::c().toDateTime(date, "ddd, dd MMM yyyy HH:mm:ss 'GMT'");
        QVERIFY2(sent.isValid(), qPrintable(date));
        // Relabels the parsed time as UTC without shifting it; otherwise it would be taken as
        // local time and differ by the zone's offset.
        sent.setTimeSpec(Qt::UTC);
        QVERIFY(qAbs(sent.secsTo(QDateTime::currentDateTimeUtc())) < 10);

        // The signed text is three lines joined by \n with none at the end: host, date and request
        // line. The request line has the path without the query, since the query holds the
        // signature itself.
        const QByteArray origin =
            "host: 127.0.0.1\ndate: " + date.toUtf8() + "\nGET " + record.path().toUtf8() + " HTTP/1.1";
        const QByteArray signature =
            QMessageAuthenticationCode::hash(origin, IatSecret.toUtf8(), QCryptographicHash::Sha256)
                .toBase64();
        // Base64 is used twice: once for the signature inside the text and once for the whole
        // text.
        QCOMPARE(QByteArray::fromBase64(record.rawQueryValue("authorization")),
                 "api_key=\"" + IatKey.toUtf8() +
                     "\", algorithm=\"hmac-sha256\", headers=\"host date request-line\", signature=\"" +
                     signature + "\"");
        QCOMPARE(record.header("Origin"), server->url("/v2/iat").toUtf8());
    }

    // Statuses 0, 1, ... then 2 with empty audio; each frame repeats the whole
    // template; the last result makes the client close with 1000.
    void frames()
    {
        auto engine = makeEngine();
        engine->start();
        engine->sendData(chunk('a'));
        engine->sendData(chunk('b'));
        // "a" and "b" are handed over right after start(), without waiting for the connection; "c"
        // follows when the service already has frames. Audio given early and late must come out as
        // one sequence.
        QVERIFY(server->waitForFrames(0, 2));
        engine->sendData(chunk('c'));
        engine->stop();
        QVERIFY(server->waitForClose(0));

        const auto record = server->connection(0);
        // "a" opens with 0, "b" and "c" continue with 1, and stop() adds the 2.
        QCOMPARE(statuses(record.frames), (QList<int>{0, 1, 1, 2}));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(audioOf(record.frames.at(i)), chunk(char('a' + i)));
        const QJsonObject last = record.frames.at(3).json();
        QCOMPARE(last.value("data").toObject().value("audio").toString(), QString(""));
        QCOMPARE(last.value("data").toObject().value("format").toString(), QString("audio/L16;rate=16000"));
        QCOMPARE(last.value("data").toObject().value("encoding").toString(), QString("raw"));
        QCOMPARE(last.value("common").toObject(), (QJsonObject{{"app_id", "app-9"}}));
        QCOMPARE(record.closeCode, 1000);
        QVERIFY(!record.closedByServer);
    }

    // Mend: the last frame of a stop before the socket is open follows the audio.
    void stopBeforeConnected()
    {
        auto engine = makeEngine();
        engine->start();
        engine->sendData(chunk('a'));
        engine->stop();
        // Read before any waiting, while the stop is still pending because the connection is not
        // open yet.
        QCOMPARE(engine->action(), IEngine::ToStop);
        QVERIFY(server->waitForClose(0));
        const auto frames = server->connection(0).frames;
        // With a single chunk there is no middle frame, so 0 is followed directly by 2.
        QCOMPARE(statuses(frames), (QList<int>{0, 2}));
        QCOMPARE(audioOf(frames.at(0)), chunk('a'));
    }

    // Language, accent and result language from the comma fields.
    void business_data()
    {
        // The parameter is split at its commas into language, accent and result language. A
        // missing or empty accent becomes "mandarin"; a missing or empty third field leaves out
        // "rlang". So "en_us,,zh_cn" gives en_us, mandarin and zh_cn.
        QTest::addColumn<QString>("param");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("accent");
        QTest::addColumn<QString>("rlang"); // empty: absent
        QTest::newRow("default") << "main"
                                 << "main"
                                 << "mandarin"
                                 << "";
        QTest::newRow("two fields") << "zh_cn,cantonese"
                                    << "zh_cn"
                                    << "cantonese"
                                    << "";
        QTest::newRow("three fields") << "zh_cn,mandarin,en"
                                      << "zh_cn"
                                      << "mandarin"
                                      << "en";
        QTest::newRow("empty accent") << "en_us,,zh_cn"
                                      << "en_us"
                                      << "mandarin"
                                      << "zh_cn";
        QTest::newRow("empty third field") << "ja_jp,ja,"
                                           << "ja_jp"
                                           << "ja"
                                           << "";
    }
    void business()
    {
        QFETCH(QString, param);
        QFETCH(QString, language);
        QFETCH(QString, accent);
        QFETCH(QString, rlang);
        auto engine = makeEngine();
        // Set before start(), and read back from the first frame.
        engine->setLanguageParam(param);
        engine->start();
        engine->sendData(chunk('a'));
        QVERIFY(server->waitForFrames(0, 1));
        // The whole object is compared, so an unexpected key fails too. That is how the rows with
        // an empty rlang prove that the key is absent.
        QJsonObject expected{{"language", language}, {"vad_eos", 20000}, {"accent", accent}, {"ptt", 1},
                             {"dwa", "wpgs"},        {"domain", "iat"}};
        if (!rlang.isEmpty())
            expected.insert("rlang", rlang);
        QCOMPARE(server->connection(0).frames.at(0).json().value("business").toObject(), expected);
    }

    // "rpl" replaces the sentence, "apd" finishes it, "ls" ends the recognition:
    // dynamic correction is always on.
    void results()
    {
        const QStringList messages{iatMessage("rpl", "今天"), iatMessage("rpl", "今天天气"),
                                   iatMessage("apd", "很好"), iatMessage("apd", "。", true)};
        // The first audio byte picks the answer: "a" gives message 0, "c" gives message 2. This
        // needs frames with audio, so the test does not call stop(), whose frame carries none.
        server->setScript([messages](int, const WsFrame& frame) {
            return WsAnswer::text(messages.value(audioOf(frame).at(0) - 'a'));
        });
        // Outlives the engine, whose callback marks it at the end.
        ListenerLog listened;
        auto engine = makeEngine();
        engine->setCallback(new RecordingListener(&listened));
        QSignalSpy signalled(engine.get(), &IEngine::handleResult);
        engine->start();
        QVERIFY(waitOpen(*server, *engine));
        for (int i = 0; i < messages.size(); ++i) {
            engine->sendData(chunk(char('a' + i)));
            // Waits for each result before sending the next chunk, so result i belongs to message
            // i.
            QVERIFY(server->waitFor([&] { return signalled.size() == i + 1; }));
        }
        QStringList got;
        for (const QList<QVariant>& args : signalled)
            got << dump(args.at(0).value<AsrResult>());
        // The third message is an "apd": it finishes "今天天气", reported as finishText, and opens
        // "很好", which is not shown yet. The fourth adds "。" and is the last, so it finishes "很好。"
        // and sets isFinish to 1.
        QCOMPARE(got,
                 (QStringList{"今天||0|-1", "今天天气||0|-1", "今天天气|今天天气|1|-1", "。|很好。|1|1"}));
        // The callback must receive the same four results as the signal.
        QCOMPARE(listened.results.size(), 4);
        QCOMPARE(dump(listened.results.last()), got.last());
        // The results leave content empty; the full text, "今天天气" followed by "很好。", comes from
        // getContent().
        QCOMPARE(listened.results.last().content, QString());
        QCOMPARE(engine->getContent(), QString("今天天气很好。"));
        // The last result closes the connection from this side.
        QVERIFY(server->waitForClose(0));
        QCOMPARE(server->connection(0).closeCode, 1000);
        QVERIFY(!server->connection(0).closedByServer);
    }

    // An answer with a code other than 0 must give no result and exactly one line in the log.
    void refusal()
    {
        server->setScript([](int, const WsFrame&) {
            return WsAnswer::text("{\"code\":10165,\"message\":\"invalid handle\"}");
        });
        auto engine = makeEngine();
        QSignalSpy signalled(engine.get(), &IEngine::handleResult);
        engine->start();
        engine->sendData(chunk('a'));
        QVERIFY(server->waitForFrames(0, 1));
        // The condition is always false, so this simply lets 200 ms pass for a wrong result to
        // arrive. The return value is ignored because running out of time is expected.
        server->waitFor([] { return false; }, 200);
        QCOMPARE(signalled.size(), 0);
        QCOMPARE(TestSupport::countLines(service.lines(), "识别出错： response:"), 1);
    }
};

CORVANE_TEST_MAIN(TestTestXf)
#include "tst_testxf.moc"
