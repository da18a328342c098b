// Voice typing end to end without hardware: a mouse on the loopback HID
// backend whose M key report starts voice typing, the test-file source, the AIUI engine against the loopback websocket service,
// the typing handler and the main window's typing slot, down to the keys at
// the input fake. The end of the file stops the function like a release.
#include "../asrengine/AsrTestUtil.h"
#include "../device/LogicFixture.h"
#include "DispatcherFixture.h"
#include "TestMain.h"

#include "device/mouse/MouseDevice.h"
#include "logic/businessLogic/TypeImp.h"
#include "logic/businessLogic/workflow/WorkNode.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace DispatcherTest;
using AsrTest::aiuiMessage;
using TestSupport::LoopbackWebSocketServer;
using TestSupport::WsAnswer;
using TestSupport::WsFrame;

namespace {

// The service: partial results while audio comes, the final ones once the
// stream's end marker arrives, then the close.
WsAnswer service(int, const WsFrame& frame)
{
    static int audioFrames = 0;
    if (frame.binary && frame.data == "--end--") {
        audioFrames = 0;
        WsAnswer answer;
        answer.texts = QStringList{aiuiMessage("apd", "世界"), aiuiMessage("rpl", "", true)};
        answer.closeCode = 1000;
        return answer;
    }
    if (!frame.binary)
        return WsAnswer::none();
    ++audioFrames;
    if (audioFrames == 1)
        return WsAnswer::text(aiuiMessage("rpl", "你"));
    if (audioFrames == 2)
        return WsAnswer::text(aiuiMessage("rpl", "你好"));
    return WsAnswer::none();
}

} // namespace

class TestVoiceTyping : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppFolder> app;
    std::unique_ptr<InputScope> input;
    std::unique_ptr<LoopbackWebSocketServer> server;

private slots:
    void initTestCase()
    {
        AsrTest::prepareEngineTests();
        qRegisterMetaType<DeviceContext*>("DeviceContext*");
    }
    void init()
    {
        app = std::make_unique<AppFolder>();
        app->makeDir("/testdata");
        QVERIFY(TestSupport::writeFile(app->filePath("/testdata/speech.pcm"), QByteArray(6 * 1024, '\x10')));
        Configurations::instance().audioFileTest = true;
        input = std::make_unique<InputScope>();
        server = std::make_unique<LoopbackWebSocketServer>();
        server->setScript(service);
        QVERIFY(server->listen());
        registerAiui(server->url("/v2/aiui"));
    }
    void cleanup()
    {
        Configurations::instance().audioFileTest = false;
        server.reset();
        input.reset();
        app.reset();
    }

    void typesWhatWasSaid_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("output mode 1: typed key by key") << 1;
        QTest::newRow("tip mode: pasted") << 0;
    }
    void typesWhatWasSaid()
    {
        QFETCH(int, mode);
        TypingWindow window;
        // Model 18: key 35 is the M key, whose function is voice typing.
        LogicTest::HidRig rig(18);
        MouseSetting settings;
        settings.key = QStringLiteral("SN-E2E");
        settings.asr_languageAndAccent = QStringLiteral("main,mandarin");
        settings.asr_typingOutputMode = mode;
        settings.asr_enablePtt = false;
        settings.mKey_function = ActionType_VoiceTyping;
        rig.context.settings = &settings;
        auto* logic = new MouseDevice(&rig.context);
        rig.context.logic = logic;
        DeviceContext& context = rig.context;
        FunctionImpl functions(&window, &context);
        QObject::connect(logic, &IDeviceLogic::invokeFunction, &functions, &FunctionImpl::invokeFunction);

        logic->handleData(LogicTest::bytes(LogicTest::keyReport(35)), 32);
        QTRY_COMPARE(context.actionType, int(ActionType_VoiceTyping));
        QCOMPARE(context.actionFlags, int(FunctionFlag_On));
        QVERIFY(server->waitForConnections(1));
        QCOMPARE(server->connection(0).path(), QString("/v2/aiui"));
        // The file's end asks for the stop; the service's last answers come after it.
        QTRY_VERIFY_WITH_TIMEOUT(functions.workFlow()->runState() == WorkNode::Stopped, 10000);
        QCOMPARE(context.actionFlags, int(FunctionFlag_Off));
        QCOMPARE(context.actionMsg, QString("Stop"));
        QVERIFY(server->waitForClose(0));

        if (mode == 1) {
            QTRY_COMPARE(input->typed(), QString("你好世界"));
            bool sawPartial = false;
            for (const auto& i : input->fake.inputs())
                sawPartial = sawPartial || i.text == "你";
            QVERIFY(sawPartial);
        } else {
            // Two sentences, each put on the clipboard and pasted through the
            // device's own keyboard (paste mode 0): no simulated keys.
            QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString("世界"));
            QCOMPARE(functions.typeHandler()->allText(), QString("你好世界"));
            QTest::qWait(300);
            QVERIFY(input->fake.inputs().isEmpty());
        }
        QTRY_VERIFY(!functions.isStopPending());
    }
};

CORVANE_TEST_GUI_MAIN(TestVoiceTyping)
#include "tst_voicetyping.moc"
