#include "GoogleTestUtil.h"
#include "TestMain.h"

#include "logic/businessLogic/AsrEngine/AIUIEngine.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/XFEngine.h"
#include "logic/businessLogic/workflow/AsrCallbackAdapter.h"
#include "logic/businessLogic/workflow/AsrHandler.h"

using namespace GoogleTest;
using TestSupport::countLines;
using TestSupport::takeLog;

namespace {

// An output handler that keeps what reached it, from the engine's thread.
class RecordingHandler : public IWorkHandle
{
public:
    bool startHandle() override { return true; }
    bool stopHandle() override { return true; }
    QSharedPointer<WorkMessage> messageHandle(QSharedPointer<WorkMessage> message) override
    {
        if (!message || !message->isType(NodeType_Asr))
            return {};
        std::lock_guard<std::mutex> lock(mutex);
        texts << static_cast<AsrResult*>(message->payload)->text;
        contexts << message->context;
        return {};
    }
    QStringList taken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return texts;
    }

    std::mutex mutex;
    QStringList texts;
    QList<DeviceContext*> contexts;
};

// One engine configuration and language row, as the language settings hold them.
struct Setting
{
    explicit Setting(int type, const QString& secret = QString())
    {
        config.type = static_cast<Engines::EngineType>(type);
        config.appId = QStringLiteral("app-9");
        config.appKey = QStringLiteral("key-9");
        config.appSecret = secret;
        config.urls = {QStringLiteral("wss://first.example/v1"), QStringLiteral("wss://second.example/v2")};
        param.urlIndex = 1;
        setting.engine = &config;
        setting.param = &param;
    }
    EngineConfig config;
    Languages::LanguageParam param;
    Languages::LanguageSetting setting;
};

using EnginePointer = QSharedPointer<IAsrEngine>;

// The speech node of a flow as the dispatcher builds it: the engine of the
// setting, bound to the device, its adapter, and the node with two outputs.
struct SpeechFlow
{
    SpeechFlow(Languages::LanguageSetting* setting, DeviceContext* context)
        : engine(AsrEngineHelper::createEngine(setting, context), &QObject::deleteLater)
    {
        engine->setContext(context);
        node = AsynWorkNodePointer::create(QStringLiteral("Node ASR"), QSharedPointer<AsrHandler>::create(engine));
        engine->setCallback(new AsrCallbackAdapter(context, node));
        root.addNext(node);
        for (auto& output : outputs) {
            output = QSharedPointer<RecordingHandler>::create();
            node->addNext(QSharedPointer<WorkNode>::create(QStringLiteral("output"), output));
        }
    }
    // What the source's adapter does with one chunk.
    void feed(const QByteArray& audio, NodeType type = NodeType_Device)
    {
        auto message = QSharedPointer<WorkMessage>::create(engine->context());
        message->type = type;
        message->payload = const_cast<QByteArray*>(&audio);
        root.dispatch(message);
    }

    EnginePointer engine;
    WorkNode root{QStringLiteral("root"), nullptr};
    AsynWorkNodePointer node;
    QSharedPointer<RecordingHandler> outputs[2];
};

} // namespace

class TestAsrNode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(prepareGoogleTests()); }
    void init() { takeLog(); }

    void createEngine_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("AIUI") << int(Engines::AIUI) << "AIUIEngine" << "[TRACE";
        QTest::newRow("XF_ASR") << int(Engines::XF_ASR) << "XFEngine" << "[TRACE";
        QTest::newRow("GOOGLE_ASR") << int(Engines::GOOGLE_ASR) << "GoogleEngine" << "[DEBUG";
        QTest::newRow("XF_TRANS") << int(Engines::XF_TRANS) << "" << "";
        QTest::newRow("ENGINE_UNKNOWN") << int(Engines::ENGINE_UNKNOWN) << "" << "";
    }
    void createEngine()
    {
        QFETCH(int, type);
        QFETCH(QString, className);
        QFETCH(QString, logLine);
        AsrTest::AppFolder app;
        Setting s(type);
        std::unique_ptr<IAsrEngine> engine(AsrEngineHelper::createEngine(&s.setting, nullptr));
        const QStringList lines = takeLog().filter("Create IAsrEngine");
        if (className.isEmpty()) {
            QVERIFY(!engine);
            QVERIFY(lines.isEmpty());
            return;
        }
        QVERIFY(engine);
        QCOMPARE(QString(engine->metaObject()->className()), className);
        QCOMPARE(int(engine->engineType()), type);
        QVERIFY(!engine->parent());
        QVERIFY(!engine->context());
        QCOMPARE(lines.size(), 1);
        const QString names[] = {"AIUI", "XF", "Google"};
        QVERIFY2(lines[0].startsWith(logLine), qPrintable(lines[0]));
        QVERIFY2(lines[0].contains("Create IAsrEngine::" + names[type] + " - \"wss://second.example/v2\""),
                 qPrintable(lines[0]));
        if (auto* socketEngine = qobject_cast<WebSocketAsrEngine*>(engine.get())) {
            QCOMPARE(socketEngine->webSocket()->origin(), QString("wss://second.example/v2"));
            QCOMPARE(socketEngine->webSocket()->state(), QAbstractSocket::UnconnectedState);
        } else {
            QCOMPARE(static_cast<GoogleEngine*>(engine.get())->connectionState(), int(GoogleEngine::Idle));
        }
    }

    // Audio through the speech node to the engine (also while it connects),
    // results back through the adapter to every child, in the engine thread.
    void resultsReachEveryChild()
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
        Setting s(Engines::GOOGLE_ASR, process().account.json());
        SpeechFlow flow(&s.setting, &f.device.context);

        flow.node->start();
        const QByteArray first = AsrTest::chunk('1');
        const QByteArray second = AsrTest::chunk('2');
        flow.feed(first);
        QVERIFY(waitOpen(*static_cast<GoogleEngine*>(flow.engine.data())));
        flow.feed(AsrTest::chunk('x'), NodeType_Unknown);
        flow.feed(second);
        flow.node->stop();

        for (const auto& output : flow.outputs) {
            QTRY_COMPARE(output->taken(), QStringList({"hel", "hello"}));
            QCOMPARE(output->contexts.first(), &f.device.context);
        }
        const TestSupport::SpeechCall call = f.server->lastCall();
        QCOMPARE(call.requests.size(), 3);
        QCOMPARE(call.requests[1].audio, first);
        QCOMPARE(call.requests[2].audio, second);
        QTRY_VERIFY(f.server->lastCall().halfClosed);
        QCOMPARE(countLines(takeLog(), "Expected data type is: \"NodeType_Device\" , but it is: \"NodeType_Unknown\""), 1);
    }

    // The dispatcher lets the flow go (the node with its handler, and its own
    // hold on the engine): the engine, its adapter and the node all go, the
    // engine once, also when it was connected.
    void releasedFlowIsDeletedOnce_data()
    {
        QTest::addColumn<bool>("connect");
        QTest::newRow("never started") << false;
        QTest::newRow("stopped after the stream opened") << true;
    }
    void releasedFlowIsDeletedOnce()
    {
        QFETCH(bool, connect);
        Fixture f;
        QVERIFY(f.setUp());
        Setting s(Engines::GOOGLE_ASR, process().account.json());
        auto flow = std::make_unique<SpeechFlow>(&s.setting, &f.device.context);
        QPointer<IAsrEngine> engine = flow->engine.data();
        QWeakPointer<AsynWorkNode> node = flow->node;
        if (connect) {
            flow->node->start();
            QVERIFY(waitOpen(*static_cast<GoogleEngine*>(engine.data())));
            flow->node->stop();
        }
        // A new engine takes the old one's place, as on the next voice start.
        Setting other(Engines::GOOGLE_ASR, process().account.json());
        flow->engine = EnginePointer(AsrEngineHelper::createEngine(&other.setting, nullptr), &QObject::deleteLater);
        flow.reset();
        QVERIFY(!node);
        QTRY_VERIFY(!engine);
        QTest::qWait(20);
        QCOMPARE(countLines(takeLog(), "GoogleEngine::~GoogleEngine"), 2);
    }

    void resultWithoutChildrenReachesNobody()
    {
        AsrTest::AppFolder app;
        auto node = AsynWorkNodePointer::create(QStringLiteral("Node ASR"), nullptr);
        AsrCallbackAdapter adapter(nullptr, node);
        AsrResult result;
        result.text = QStringLiteral("lost");
        adapter.onResult(nullptr, &result);
        node.reset();
        QVERIFY(!adapter.node());
        adapter.onResult(nullptr, &result); // the flow is gone: dropped
    }
};

CORVANE_TEST_GUI_MAIN(TestAsrNode)
#include "tst_asrnode.moc"
