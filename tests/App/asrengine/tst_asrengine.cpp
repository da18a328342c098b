/*
 * Checks the behaviour that the AIUI and XF engines expose through their shared WebSocket base:
 * identity, callback ownership, result parsing and proxy choice. Table-driven tests take their
 * rows from the matching _data slot, and makeEngine turns the "kind" column into a concrete engine
 * so the same steps can run on both. Result messages are handed directly to the parser once a
 * loopback connection is open, while the last test sends real audio through a loopback proxy.
 * Tests that build an engine create their own settings folder first, because the rows need
 * different settings. Where a server, device or log is used, it is declared before the engine so
 * that it is destroyed after it.
 */
#include "AsrTestUtil.h"
#include "LoopbackConnectProxy.h"
#include "TestMain.h"

#include "config/RunEnv.h"
#include "logic/businessLogic/AsrEngine/AIUIEngine.h"
#include "logic/businessLogic/AsrEngine/XFEngine.h"

#include <QWebSocket>

using namespace AsrTest;
using TestSupport::LoopbackWebSocketServer;

namespace {

// Engine "aiui" or "xf", built for the loopback server.
std::unique_ptr<WebSocketAsrEngine> makeEngine(const QString& kind, const QString& url)
{
    // Any string other than "aiui" selects the XF engine, so a misspelt kind in a data row runs
    // the XF branch without an error here.
    if (kind == "aiui")
        return std::make_unique<AIUIEngine>(url, "app-1", "key-1");
    return std::make_unique<XFEngine>(url, "app-2", "key-2", "secret-2");
}

// Packs the isCorrectFinish flags into one digit per result, in arrival order, so a whole
// recognition compares as one string. Flags true, false, true, true give "1011", and no results
// give an empty string.
QString bits(const QList<AsrResult>& results)
{
    QString s;
    for (const AsrResult& r : results)
        s += r.isCorrectFinish ? '1' : '0';
    return s;
}

// Sets the process-wide area for one scope. The destructor puts the old value back even when a
// failing QCOMPARE returns early from the test, so one failed row cannot change the area seen by
// the next.
class AreaScope
{
public:
    explicit AreaScope(int area) : saved(RunEnv::area) { RunEnv::area = area; }
    ~AreaScope() { RunEnv::area = saved; }

private:
    int saved;
};

} // namespace

class TestAsrEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareEngineTests(); }

    void newEngine_data()
    {
        // The engine type travels as int, so the table needs no metatype for the enum and a
        // failure prints both numbers.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("aiui") << "aiui" << int(Engines::AIUI) << "讯飞AIUI,app-1";
        QTest::newRow("xf") << "xf" << int(Engines::XF_ASR) << "讯飞云平台app-2";
    }
    // Looks at an engine that has been constructed but never given a context, started or sent
    // audio. It must therefore report no configuration, no proxy host and no pending action.
    void newEngine()
    {
        QFETCH(QString, kind);
        QFETCH(int, type);
        QFETCH(QString, name);
        AppFolder app;
        auto engine = makeEngine(kind, "wss://speech.example/v2/x");
        QCOMPARE(int(engine->engineType()), type);
        QCOMPARE(engine->engineName(), name);
        QVERIFY(!engine->engineConfig());
        QCOMPARE(engine->proxyHostName(), QString());
        QCOMPARE(engine->moduleAction(), IAsrEngine::NoAction);
        // The socket has no QObject parent, so no parent object will delete it; its lifetime has
        // to be managed another way.
        QVERIFY(!engine->webSocket()->parent());
        QCOMPARE(engine->webSocket()->version(), QWebSocketProtocol::Version13);
        // The origin is the complete service address, path included, not just scheme and host.
        QCOMPARE(engine->webSocket()->origin(), QString("wss://speech.example/v2/x"));
    }

    // setCallback takes ownership of the raw pointer: setting a second callback destroys the first
    // at once, and destroying the engine destroys the one still held. Both logs sit outside the
    // inner block because the callbacks write to them while being destroyed.
    void callbackIsOwned()
    {
        AppFolder app;
        CallbackLog first;
        CallbackLog second;
        {
            auto engine = makeEngine("xf", "ws://127.0.0.1:1/x");
            engine->setCallback(new RecordingCallback(&first));
            engine->setCallback(new RecordingCallback(&second));
            QVERIFY(first.destroyed);
            QVERIFY(!second.destroyed);
        }
        QVERIFY(second.destroyed);
    }

    // Covers values inside and outside each enum. An unknown number such as action 3 or error 999
    // must give an empty name, while -1 is a genuine QAbstractSocket error and must keep its name.
    void enumNames_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("name");
        QTest::newRow("action 0") << "action" << 0 << "ToStop";
        QTest::newRow("action 2") << "action" << 2 << "NoAction";
        QTest::newRow("action outside") << "action" << 3 << "";
        QTest::newRow("error 1") << "error" << 1 << "RemoteHostClosedError";
        QTest::newRow("error 13") << "error" << 13 << "SslHandshakeFailedError";
        QTest::newRow("error -1") << "error" << -1 << "UnknownSocketError";
        QTest::newRow("error outside") << "error" << 999 << "";
        QTest::newRow("state 3") << "state" << 3 << "ConnectedState";
        QTest::newRow("state outside") << "state" << 42 << "";
    }
    void enumNames()
    {
        QFETCH(QString, which);
        QFETCH(int, value);
        QFETCH(QString, name);
        // Whatever is neither "action" nor "error" is looked up as a socket state.
        const QString actual = which == "action"  ? IAsrEngine::moduleActionName(value)
                               : which == "error" ? IAsrEngine::socketErrorName(value)
                                                  : IAsrEngine::socketStateName(value);
        QCOMPARE(actual, name);
    }

    // The messages of one recognition, right after a connection, straight into the
    // parser. Columns per result: text, finishText, isCorrectFinish, isFinish, and
    // getContent after the message (also the AIUI callback's content).
    void results_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("outputMode");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("finishTexts");
        QTest::addColumn<QString>("correct");
        QTest::addColumn<QList<int>>("finish");
        QTest::addColumn<QStringList>("contents");
        QTest::addColumn<int>("toasts");

        // With "main", an append first confirms the text before it: after "1" is replaced by "12",
        // the append of "3" yields finishText "12". The last message flushes the remainder as
        // "34", so the finish texts join to "1234", while getContent stays at "123".
        const QStringList aiuiFour{aiuiMessage("apd", "1"), aiuiMessage("rpl", "12"), aiuiMessage("apd", "3"),
                                   aiuiMessage("apd", "4", true)};
        QTest::newRow("aiui main") << "aiui"
                                   << "main" << 1 << aiuiFour << QStringList{"", "12", "12", ""}
                                   << QStringList{"", "", "12", "34"} << "1011" << QList<int>{0, 0, 0, 1}
                                   << QStringList{"1", "12", "123", "123"} << 0;
        // The same four messages under "english" show the difference: an append carries its own
        // piece as text straight away ("3" rather than "12"), and getContent starts again at "3"
        // instead of growing to "123".
        QTest::newRow("aiui english") << "aiui"
                                      << "english" << 1 << aiuiFour << QStringList{"1", "12", "3", ""}
                                      << QStringList{"", "", "12", "34"} << "1011" << QList<int>{0, 0, 0, 1}
                                      << QStringList{"1", "12", "3", "3"} << 0;
        QTest::newRow("aiui English, any case")
            << "aiui"
            << "English" << 1 << QStringList{aiuiMessage("apd", "1"), aiuiMessage("apd", "2")}
            << QStringList{"1", "2"} << QStringList{"", "1"} << "11" << QList<int>{0, 0}
            << QStringList{"1", "2"} << 0;
        // A rejected message gives no result, so texts, finish texts and flags are empty, yet
        // contents still has one entry because getContent is read after every message.
        QTest::newRow("aiui clock mismatch: one toast, no result")
            << "aiui"
            << "main" << 1 << QStringList{aiuiMessage("apd", "1", false, false, "10114")} << QStringList()
            << QStringList() << "" << QList<int>() << QStringList{""} << 1;
        QTest::newRow("aiui other code, other action, not an object")
            << "aiui"
            << "main" << 1
            << QStringList{aiuiMessage("apd", "1", false, false, "10107"),
                           aiuiMessage("apd", "1", false, false, "0", "vad"), "[1]", "garbage"}
            << QStringList() << QStringList() << "" << QList<int>() << QStringList{"", "", "", ""} << 0;
        // An unknown pgs value is not dropped like an error code: a result is still signalled,
        // with empty texts and a false flag, and the content stays at "1".
        QTest::newRow("aiui odd pgs keeps empty texts")
            << "aiui"
            << "main" << 1 << QStringList{aiuiMessage("rpl", "1"), aiuiMessage("x", "9")}
            << QStringList{"1", ""} << QStringList{"", ""} << "00" << QList<int>{0, 0}
            << QStringList{"1", "1"} << 0;

        QTest::newRow("xf wpgs on") << "xf"
                                    << "zh_cn" << 1
                                    << QStringList{iatMessage("apd", "1"), iatMessage("rpl", "12"),
                                                   iatMessage("apd", "3", true)}
                                    << QStringList{"", "12", "3"} << QStringList{"", "", "123"} << "101"
                                    << QList<int>{-1, -1, 1} << QStringList{"1", "12", "123"} << 0;
        // With output mode 0 a "rpl" message is appended instead of replacing: "1", "2", "3" build
        // the content "1", "12", "123". The finish texts "1" and "23" join to the same sentence,
        // and each result counts as correct.
        QTest::newRow("xf wpgs off: typing mode 0")
            << "xf"
            << "zh_cn" << 0
            << QStringList{iatMessage("", "1"), iatMessage("rpl", "2"), iatMessage("", "3", true)}
            << QStringList{"", "1", "3"} << QStringList{"", "1", "23"} << "111" << QList<int>{-1, -1, 1}
            << QStringList{"1", "12", "123"} << 0;
        QTest::newRow("xf numeric code 0 and a missing code are success")
            << "xf"
            << "zh_cn" << 1
            << QStringList{iatMessage("apd", "1", false, 0), iatMessage("rpl", "2", false, QJsonValue())}
            << QStringList{"", "2"} << QStringList{"", ""} << "10" << QList<int>{-1, -1}
            << QStringList{"1", "2"} << 0;
        // Mended: a numeric error code is an error, not a result.
        QTest::newRow("xf error codes, string or number")
            << "xf"
            << "zh_cn" << 1
            << QStringList{iatMessage("apd", "1", false, "10165"), iatMessage("apd", "1", false, 10165),
                           "nope"}
            << QStringList() << QStringList() << "" << QList<int>() << QStringList{"", "", ""} << 0;
    }
    // Opens a real connection first so the parser runs in the state of a started recognition, then
    // calls it directly. Handling is synchronous, so getContent can be read after each message
    // without waiting.
    void results()
    {
        QFETCH(QString, kind);
        QFETCH(QString, language);
        QFETCH(int, outputMode);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, finishTexts);
        QFETCH(QString, correct);
        QFETCH(QList<int>, finish);
        QFETCH(QStringList, contents);
        QFETCH(int, toasts);

        AppFolder app;
        LoopbackWebSocketServer server;
        QVERIFY(server.listen());
        Device device;
        device.settings->asr_languageAndAccent = language;
        device.settings->asr_typingOutputMode = outputMode;
        // Outlives the engine, whose callback writes to it when it is destroyed.
        CallbackLog callback;
        auto engine = makeEngine(kind, server.url("/v2/x"));
        engine->setContext(&device.context);
        engine->setCallback(new RecordingCallback(&callback));
        QSignalSpy signal(engine.get(), &IAsrEngine::handleResult);
        engine->start();
        engine->sendData(chunk('a'));
        QVERIFY(waitOpen(server, *engine));

        // Discards what was logged while connecting, so the toast count below covers only the
        // messages of this row.
        TestSupport::takeLog();
        QStringList after;
        for (const QString& message : messages) {
            engine->OnTextMessageReceived(message);
            after << engine->getContent();
        }
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "call mDlg"), toasts);

        // Both sizes are checked before the loop, which indexes the callback results and the
        // expected contents by signal position.
        QCOMPARE(signal.size(), texts.size());
        QCOMPARE(callback.results.size(), texts.size());
        QList<AsrResult> signalled;
        // qAsConst keeps the range loop from detaching, and so copying, the spy's list.
        for (const auto& args : qAsConst(signal))
            signalled << args.at(0).value<AsrResult>();
        QStringList gotTexts, gotFinish;
        QList<int> gotIsFinish;
        for (int i = 0; i < signalled.size(); ++i) {
            gotTexts << signalled.at(i).text;
            gotFinish << signalled.at(i).finishText;
            gotIsFinish << signalled.at(i).isFinish;
            QCOMPARE(signalled.at(i).content, QString());
            QCOMPARE(callback.results.at(i).text, signalled.at(i).text);
            // Here contents is indexed by result although it holds one entry per message. That
            // works because in each AIUI row either every message gives a result or none does; a
            // row mixing both would shift the comparison. The signalled copy never carries
            // content, only the AIUI callback's copy does.
            QCOMPARE(callback.results.at(i).content, kind == "aiui" ? contents.at(i) : QString());
        }
        QCOMPARE(gotTexts, texts);
        QCOMPARE(gotFinish, finishTexts);
        QCOMPARE(bits(signalled), correct);
        QCOMPARE(gotIsFinish, finish);
        QCOMPARE(after, contents);
        // A finished XF recognition must also end the connection. The emptiness test comes first
        // because last() is invalid on the empty list of the error row.
        if (kind == "xf" && !finish.isEmpty() && finish.last() == 1)
            QVERIFY(server.waitForClose(0));
    }

    // Each row binds the same engine twice where "twice" is set.
    void proxyRule_data()
    {
        QTest::addColumn<bool>("useProxy");
        QTest::addColumn<int>("area");
        QTest::addColumn<QString>("setting");
        // "-" marks the absence of a second bind, since an empty string is itself a meaningful
        // proxy setting.
        QTest::addColumn<QString>("secondSetting"); // set before a second setContext; "-" for none
        QTest::addColumn<QString>("host");          // empty: no proxy
        QTest::addColumn<int>("port");

        QTest::newRow("host and port") << true << 2 << "proxy.example:8080"
                                       << "-"
                                       << "proxy.example" << 8080;
        // A setting without a port falls back to 3128.
        QTest::newRow("host alone") << true << 2 << "proxy.example"
                                    << "-"
                                    << "proxy.example" << 3128;
        QTest::newRow("mainland: none") << true << 1 << "proxy.example:8080"
                                        << "-"
                                        << "" << 0;
        QTest::newRow("product without proxy") << false << 2 << "proxy.example:8080"
                                               << "-"
                                               << "" << 0;
        QTest::newRow("empty setting") << true << 2 << ""
                                       << "-"
                                       << "" << 0;
        QTest::newRow("second bind keeps the first") << true << 2 << "first.example:81"
                                                     << "second.example:82"
                                                     << "first.example" << 81;
        // The first bind finds no setting and leaves the proxy open, so the second may still
        // choose one. Together with the row above: the first bind that finds a proxy fixes it.
        QTest::newRow("later setting, second bind") << true << 2 << ""
                                                    << "late.example:83"
                                                    << "late.example" << 83;
    }
    // A proxy is expected only when the product allows it, the area is 2 rather than 1, and the
    // setting is not empty. Each engine kind gets a fresh object, so an earlier bind cannot
    // influence the next.
    void proxyRule()
    {
        QFETCH(bool, useProxy);
        QFETCH(int, area);
        QFETCH(QString, setting);
        QFETCH(QString, secondSetting);
        QFETCH(QString, host);
        QFETCH(int, port);

        AppFolder app({{"Setting/ProxyServer", setting}});
        AreaScope areaScope(area);
        Device device;
        device.setUseProxy(useProxy);
        for (const QString kind : {"aiui", "xf"}) {
            auto engine = makeEngine(kind, "wss://speech.example/v2/x");
            engine->setContext(&device.context);
            if (secondSetting != "-") {
                Configurations::instance().proxyServer = secondSetting;
                engine->setContext(&device.context);
                // Restores the row's setting for the next kind; otherwise the XF engine would make
                // its first bind with the second setting and the "keeps the first" row would fail.
                Configurations::instance().proxyServer = setting;
            }
            QCOMPARE(engine->context(), &device.context);
            QCOMPARE(engine->proxyHostName(), host);
            const QNetworkProxy proxy = engine->webSocket()->proxy();
            if (host.isEmpty()) {
                // A socket without an explicit proxy may report the default type rather than
                // NoProxy, so only the HTTP type is ruled out.
                QVERIFY(proxy.type() != QNetworkProxy::HttpProxy);
            } else {
                QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
                QCOMPARE(proxy.hostName(), host);
                QCOMPARE(int(proxy.port()), port);
                QCOMPARE(proxy.user(), QString());
            }
        }
    }

    // One real connection: the engine reaches the service through the proxy's tunnel.
    void throughLoopbackProxy()
    {
        TestSupport::LoopbackConnectProxy proxy;
        // The proxy must listen before the settings are written, because its port is known only
        // then.
        QVERIFY(proxy.listen());
        LoopbackWebSocketServer server;
        QVERIFY(server.listen());
        AppFolder app({{"Setting/ProxyServer", proxy.hostAndPort()}});
        AreaScope areaScope(2);
        Device device;
        device.setUseProxy(true);

        XFEngine engine(server.url("/v2/iat"), "app", "key", "secret");
        engine.setContext(&device.context);
        QCOMPARE(engine.proxyHostName(), QString("127.0.0.1"));
        engine.start();
        engine.sendData(chunk('p'));
        // Waiting for the frame first ensures the tunnel is established before the proxy's
        // counters are read.
        QVERIFY(server.waitForFrames(0, 1));
        QCOMPARE(proxy.requests().size(), 1);
        QCOMPARE(proxy.requests().first().method, QByteArray("CONNECT"));
        QCOMPARE(proxy.requests().first().target, QString("127.0.0.1:%1").arg(server.port()).toLatin1());
        QCOMPARE(proxy.tunnelCount(), 1);
        QVERIFY(proxy.bytesRelayed() > 640);
    }
};

// The test class is declared in this source file, so moc's output has to be included after it;
// without that the meta-object code would be missing at link time.
CORVANE_TEST_GUI_MAIN(TestAsrEngine)
#include "tst_asrengine.moc"
