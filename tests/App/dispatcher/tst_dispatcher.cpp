/*
 * Drives FunctionImpl, chiefly through invokeFunction(), and checks what comes out at its edges:
 * engine starts and stops, typed keys, opened addresses, toasts, log lines, statistics events and
 * quota requests. init() makes a new settings folder, input fake, web view and engine factory for
 * each test function or data row, while the loopback server and the registered engine and language
 * last for the run. A test makes its Device before its FunctionImpl, so the dispatcher is
 * destroyed before the context it points to. Stops are delayed by real timers, so several tests
 * wait and measure time.
 */
#include "DispatcherFixture.h"
#include "LoopbackHttpServer.h"
#include "TestMain.h"

#include "config/setting/DeviceConfigHelper.h"
#include "form/floating/FullScreenWidget.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "qui/control/Toast.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>

using namespace DispatcherTest;
using TestSupport::HttpRecordedRequest;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

namespace {

// The flags of a key press, with off() below for the release. Tests of level keys, messages or
// both bits together build their flags themselves.
QuilletFunctionFlags on()
{
    return QuilletFunctionFlags(FunctionFlag_On);
}
QuilletFunctionFlags off()
{
    return QuilletFunctionFlags(FunctionFlag_Off);
}

// Counts lines that contain the text, not occurrences: a line holding it twice adds one.
int countLines(const QStringList& lines, const QString& text)
{
    int n = 0;
    for (const QString& line : lines)
        n += line.contains(text) ? 1 : 0;
    return n;
}


} // namespace

class TestDispatcher : public QObject
{
    Q_OBJECT

private:
    // These four are rebuilt by init() and dropped by cleanup() in the reverse order. The input
    // fake, the web view and the engine factory are installed process-wide while their objects
    // live.
    std::unique_ptr<AppFolder> app;
    std::unique_ptr<InputScope> input;
    std::unique_ptr<RecordingView> view;
    std::unique_ptr<ScriptedEngines> engines;
    // Listens once for the whole run. init() clears its recorded requests, so request counts start
    // from zero in each test.
    LoopbackHttpServer backend;

    // Reads the one toast of the process. init() does not clear it, so a comparison means
    // something only after the test has raised a toast of its own.
    QString toastText() const { return Toast::instance()->dialog()->text(); }

private slots:
    void initTestCase()
    {
        installLogCollector();
        QVERIFY(backend.listen());
        // Only the registry entry matters here: the engines themselves come from the scripted
        // factory that init() installs.
        registerAiui("ws://127.0.0.1:9/v2/aiui");
        // Device sets this language by default. Without the entry, voice starts would fail as they
        // do in languageWithoutEntry().
        QVERIFY(Languages::instance()->settingByParam(Engines::ASR, "main,mandarin"));
    }
    void init()
    {
        // The server's address has to be in the settings before a dispatcher sends its first quota
        // request, so the server is already listening by now.
        app = std::make_unique<AppFolder>(QVariantMap{{"Setting/AppServer", backend.hostAndPort()}});
        input = std::make_unique<InputScope>();
        view = std::make_unique<RecordingView>();
        engines = std::make_unique<ScriptedEngines>();
        backend.clear();
        // A code of "0" means not limited, so tests that do not care about the quota run without
        // its warning.
        backend.setDefaultReply(HttpScriptedReply::json(R"({"resp_code":"0"})"));
        // Drops what was logged so far, so a test counts only its own lines.
        takeLog();
    }
    void cleanup()
    {
        engines.reset();
        view.reset();
        input.reset();
        app.reset();
    }

    // A voice start builds a fresh engine and speech node under the root each
    // time; the stop comes 500 ms after the release, the completion 500 ms
    // after the stop.
    void voiceFlowStartsAndStopsLate()
    {
        Device device;
        FunctionImpl functions(nullptr, &device.context);
        QCOMPARE(device.context.functionImpl, &functions);
        // The dispatcher holds no engine until the first voice start.
        QVERIFY(!functions.engine());

        functions.invokeFunction(ActionType_VoiceTyping, on(), QString());
        ScriptedEngine* first = engines->last();
        QVERIFY(first);
        QCOMPARE(first->starts, 1);
        QCOMPARE(functions.workFlow()->runState(), int(WorkNode::Started));
        QCOMPARE(functions.speechNode()->name(), QString("Node ASR"));

        bool done = false;
        QElapsedTimer clock;
        // Started before the release, so the measured time cannot come out shorter than the delay.
        // The limits of 450 and 950 ms leave 50 ms of slack for timers that fire a little early.
        clock.start();
        functions.invokeFunction(ActionType_VoiceTyping, off(), QString());
        // The close message is logged at the release itself, while the engine has not been stopped
        // yet.
        QVERIFY(countLines(takeLog(), "接受到关闭消息!") == 1);
        QCOMPARE(first->stops, 0);
        QTRY_COMPARE(first->stops, 1);
        QVERIFY(clock.elapsed() >= 450);
        // The engine's stop and the end of the flow are two steps. The stop counts as pending
        // until the second, about 1000 ms after the release.
        QVERIFY(functions.isStopPending()); // the completion waits another 500 ms
        QTRY_VERIFY(!functions.isStopPending());
        QVERIFY(clock.elapsed() >= 950);
        functions.stopFlow([&] { done = true; }, 500); // already stopped: ignored
        QCOMPARE(functions.workFlow()->runState(), int(WorkNode::Stopped));

        functions.invokeFunction(ActionType_VoiceSearch, on(), QString());
        QCOMPARE(engines->made.size(), 2);
        QVERIFY(engines->last() != first);
        QCOMPARE(functions.speechNode()->handler().isNull(), false);
        // The delay belongs to the caller: this direct stop asks for 100 ms where a key release
        // uses 500, and its callback runs once the flow has stopped.
        functions.stopFlow([&] { done = true; }, 100);
        QTRY_VERIFY(done);
        QCOMPARE(engines->last()->stops, 1);
        QVERIFY(!done || functions.workFlow()->runState() == WorkNode::Stopped);
    }

    // Pressed again within 500 ms of the release: the pending stop of the old
    // run is carried out at once and no timer ends the new run.
    void pressAgainWithinTheStopDelay()
    {
        Device device;
        FunctionImpl functions(nullptr, &device.context);
        functions.invokeFunction(ActionType_VoiceTyping, on(), QString());
        ScriptedEngine* first = engines->last();
        functions.invokeFunction(ActionType_VoiceTyping, off(), QString());
        // 100 ms is well inside the 500 ms delay, so the first engine has not been stopped when
        // the second press arrives.
        QTest::qWait(100);
        functions.invokeFunction(ActionType_VoiceTyping, on(), QString());
        QCOMPARE(first->stops, 1);
        ScriptedEngine* second = engines->last();
        QVERIFY(second != first);
        QCOMPARE(second->starts, 1);
        QVERIFY(!functions.isStopPending());
        // Longer than the 500 ms to the stop and the 500 ms to the completion together, so a timer
        // left over from the first run would have fired and stopped the second engine by now.
        QTest::qWait(1200);
        QCOMPARE(second->stops, 0);
        QCOMPARE(functions.workFlow()->runState(), int(WorkNode::Started));
    }

    // Silence stops repeat while the stop waits: one stop, one statistics event.
    void repeatedStopsCountOnce()
    {
        Device device;
        FunctionImpl functions(nullptr, &device.context);
        functions.invokeFunction(ActionType_VoiceTyping, on(), QString());
        // The three requests arrive while the first one's stop is still waiting. The later two
        // must neither stop the engine again nor send another event.
        for (int i = 0; i < 3; ++i)
            functions.invokeFunction(ActionType_VoiceTyping, off(), QStringLiteral("Stop"));
        QTRY_VERIFY(!functions.isStopPending());
        QCOMPARE(engines->last()->stops, 1);
        QCOMPARE(view->events("velto_event_function"), 1);
        // An off request without a running flow: statistics as usual.
        functions.invokeFunction(ActionType_VoiceTyping, off(), QString());
        // This release follows a completed run and is counted, unlike one before any start, for
        // which statistics() expects no event. The engine stays at one stop.
        QCOMPARE(view->events("velto_event_function"), 2);
        QCOMPARE(engines->last()->stops, 1);
    }

    void statistics()
    {
        Device device;
        FunctionImpl functions(nullptr, &device.context);
        // Never started: no start time, no event.
        functions.invokeFunction(ActionType_VoiceTyping, off(), QString());
        QCOMPARE(view->events("velto_event_function"), 0);

        functions.invokeFunction(ActionType_VoiceTyping, on(), QString());
        QTest::qWait(1100);
        functions.invokeFunction(ActionType_VoiceTyping, off(), QString());
        QCOMPARE(view->events("velto_event_function"), 1);
        QCOMPARE(view->events("velto_event_usage"), 1);
        // The usage event names the engine type, taken from the engine that served the run.
        QVERIFY(view->scripts().filter("velto_event_usage").first().contains("'aiui'"));

        // Both bits: started, and a function event of no duration at once.
        QTRY_VERIFY(!functions.isStopPending());
        // One call carries both press and release, so the function event goes out without a second
        // call. Enter uses no engine, which is why the usage count stays at 1.
        functions.invokeFunction(ActionType_Enter, QuilletFunctionFlags(FunctionFlag_On | FunctionFlag_Off),
                                 QString());
        QCOMPARE(view->events("velto_event_function"), 2);
        QCOMPARE(view->events("velto_event_usage"), 1);
    }

    // The engine of a later start could not be made: the release reads no
    // engine and sends no usage event.
    void releaseAfterAStartWithoutEngine()
    {
        Device device;
        FunctionImpl functions(nullptr, &device.context);
        functions.invokeFunction(ActionType_VoiceTyping, on(), QString());
        QTest::qWait(1100);
        functions.invokeFunction(ActionType_VoiceTyping, off(), QString());
        QTRY_VERIFY(!functions.isStopPending());
        // The baseline: whatever the first, complete run sent must not grow during the second.
        const int usage = view->events("velto_event_usage");

        engines->prepare = [](ScriptedEngine*) {};
        // Replaces the factory that init() installed. The ScriptedEngines destructor clears the
        // factory in cleanup(), so this one does not reach the next test.
        FunctionImpl::setEngineFactoryForTesting([](Languages::LanguageSetting*, DeviceContext*) {
            return static_cast<IAsrEngine*>(nullptr);
        });
        functions.invokeFunction(ActionType_VoiceTyping, on(), QString());
        // The failed start must not leave the first run's engine in place, or the release below
        // would report usage for it.
        QVERIFY(!functions.engine());
        QTest::qWait(1100);
        functions.invokeFunction(ActionType_VoiceTyping, off(), QString());
        QCOMPARE(view->events("velto_event_usage"), usage);
        // One function event from each of the two runs: the second still counts as a use of the
        // function although it had no engine.
        QCOMPARE(view->events("velto_event_function"), 2);
    }

    void languageWithoutEntry()
    {
        Device device;
        device.settings->asr_languageAndAccent = QStringLiteral("klingon");
        FunctionImpl functions(nullptr, &device.context);
        functions.invokeFunction(ActionType_VoiceTyping, on(), QString());
        const QStringList log = takeLog();
        // The lookup logs one line and the failed creation another, and the user sees one toast.
        // The failure comes before the factory is asked, so no engine is made, no start time is
        // noted and the flow stays in its initial state.
        QCOMPARE(countLines(log, "No Lanuage is Found, Please check setting config!"), 1);
        QCOMPARE(countLines(log, "Failed to create ASR engine. Please check the setting."), 1);
        QCOMPARE(toastText(), QString("识别模块创建失败，请检查语言是否设置正确!"));
        QVERIFY(engines->made.isEmpty());
        QVERIFY(functions.startTimes.isEmpty());
        QCOMPARE(functions.workFlow()->runState(), int(WorkNode::Created));
    }

    // One voice function at a time across devices; the refused device is
    // stored as off and counts for nothing.
    void busyAcrossTwoDevices()
    {
        Device a("SN-A"), b("SN-B");
        FunctionImpl fa(nullptr, &a.context), fb(nullptr, &b.context);
        fa.invokeFunction(ActionType_VoiceTyping, on(), QString());
        takeLog();
        fb.invokeFunction(ActionType_VoiceSearch, on(), QString());
        // 2 is the off bit and 1 the on bit. The refused press still stores its action type, but
        // with off in place of the requested on, so the device does not look busy itself.
        QCOMPARE(b.context.actionFlags, 2);
        QCOMPARE(b.context.actionType, int(ActionType_VoiceSearch));
        QCOMPARE(countLines(takeLog(), "Only one device can execute voice function in one time"), 1);
        QCOMPARE(engines->made.size(), 1);
        QVERIFY(fb.startTimes.isEmpty());
        QVERIFY(a.context.isVoiceFunctionOn());
        // Another kind of function is not refused.
        fb.invokeFunction(ActionType_Enter, off(), QString());
        QCOMPARE(b.context.actionFlags, 2);
        // Both inputs belong to the one Return key, so the second device could act while the first
        // was still in its voice function.
        QCOMPARE(input->fake.inputs().size(), 2);

        fa.invokeFunction(ActionType_VoiceTyping, off(), QString());
        // The release frees the voice function at once. The first device's engine is stopped only
        // 500 ms later, yet the second device may already start, and the number of engines goes to
        // 2.
        fb.invokeFunction(ActionType_VoiceSearch, on(), QString());
        QCOMPARE(b.context.actionFlags, 1);
        QCOMPARE(engines->made.size(), 2);
    }

    // Translation keys ask for the quota of their own device on press and
    // release; a limit marks that device and warns, the function runs anyway.
    void quotaOnPressAndRelease()
    {
        Device shown("SN-SHOWN"), device("SN-Q");
        // Another device is the current one, so a quota query or a limit flag that went to the
        // current device would show up on the wrong side.
        currentDevice = &shown.context;
        FunctionImpl functions(nullptr, &device.context);
        backend.setDefaultReply(HttpScriptedReply::json(R"({"resp_code":"1","resp_msg":"limited"})"));
        functions.invokeFunction(ActionType_TranslationTyping, on(), QString());
        // The engine is made before any reply has been handled: the query runs beside the function
        // and does not hold it up.
        QCOMPARE(engines->made.size(), 1);
        QVERIFY(backend.waitForRequests(1));
        const HttpRecordedRequest request = backend.lastRequest();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, QString("/api/api-product/statistics/checkUsage"));
        QCOMPARE(request.query.queryItemValue("sn"), QString("SN-Q"));
        QCOMPARE(request.query.queryItemValue("engines"), QString("BaiDuTranslate"));
        // The reply arrives through the event loop, so the flag is waited for and not read at
        // once.
        QTRY_VERIFY(device.context.translationLimited);
        QVERIFY(!shown.context.translationLimited);
        QCOMPARE(toastText(), QString("翻译接口调用已被限制，请联系客服!"));

        backend.setDefaultReply(HttpScriptedReply::json(R"({"resp_code":"0"})"));
        functions.invokeFunction(ActionType_TranslationTyping, off(), QString());
        QVERIFY(backend.waitForRequests(2));
        // The release asks again, and a reply of "0" takes the mark away.
        QTRY_VERIFY(!device.context.translationLimited);

        // A failed query leaves the flag.
        device.context.translationLimited = true;
        backend.setDefaultReply(HttpScriptedReply::text("down", 503));
        takeLog();
        functions.invokeFunction(ActionType_SelectionTranslation, on(), QString());
        QVERIFY(backend.waitForRequests(3));
        QStringList log;
        // The flag is already true, so reading it proves something only after the failed reply has
        // been handled. The error line shows that this has happened.
        QTRY_VERIFY(TestSupport::linesSoFar(log, "queryApiLimits error:") > 0);
        QVERIFY(device.context.translationLimited);
        // Voice typing asks nothing.
        functions.invokeFunction(ActionType_VoiceTyping, on(), QString());
        // Gives a wrongly sent request time to arrive. The count stays at 3: one press, one
        // release and the failed query.
        QTest::qWait(100);
        QCOMPARE(backend.requests().size(), 3);
    }

    void stopAllOnIdleOnlyHides()
    {
        Device device;
        FunctionImpl functions(nullptr, &device.context);
        bool done = false;
        functions.stopAll([&] { done = true; });
        QVERIFY(!functions.isStopPending());
        QVERIFY(!functions.effectsOverlay()->isVisible());
        // With no flow running there is nothing to complete, so the callback is dropped. A caller
        // must not wait for it on an idle dispatcher.
        QVERIFY(!done);

        functions.invokeFunction(ActionType_VoiceTyping, on(), QString());
        functions.stopAll([&] { done = true; });
        // With a running flow the same call stops the engine once and then runs the callback.
        QTRY_VERIFY(done);
        QCOMPARE(engines->last()->stops, 1);
    }

    // The M key names the function it moved to, from the long-press list.
    void mKey_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("functions");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("direct");
        QTest::addColumn<QString>("toast");
        QTest::newRow("list index 1") << 1 << "7,8,16;21" << 1 << -1 << "M键切换至: 翻译打字 ";
        // The part before the semicolon is cut off first and then split at the commas, giving 7, 8
        // and 16, so index 2 finds 16. Splitting at the commas first would leave "16;21", which is
        // no number.
        QTest::newRow("the last long entry is not \"16;21\"") << 1 << "7,8,16;21" << 2 << -1 << "M键切换至: 语音搜索 ";
        // The long part has indexes 0 to 2. The 21 after the semicolon belongs to the short part
        // and is not reached by index 3.
        QTest::newRow("index past the long list") << 1 << "7,8,16;21" << 3 << -1 << "M设置无效!";
        QTest::newRow("no short part") << 1 << "7,8,16" << 2 << -1 << "M键切换至: 语音搜索 ";
        // An index of -1 means that no list is used and the direct function counts.
        QTest::newRow("direct function") << 1 << "" << -1 << 7 << "M键切换至: 语音打字 ";
        QTest::newRow("negative direct") << 1 << "" << -1 << -1 << "M设置无效!";
        // Index 0 asks for the list, and an empty list is an error: the valid direct function 7 is
        // not used in its place.
        QTest::newRow("empty list") << 1 << "" << 0 << 7 << "M设置无效!";
        // The same number means different things by device kind. Index 3 gives 1, which names the
        // magnifier on a pointer, while on a mouse the next row's 1 names recording.
        QTest::newRow("pointer names the effect") << 0 << "3,2,0,1" << 3 << -1 << "M键切换至: 放大镜 ";
        QTest::newRow("mouse value 1") << 1 << "1" << 0 << -1 << "M键切换至: 录音 ";
        // Entries that are not numbers are left out before counting, so index 0 finds 8 and not
        // the letter.
        QTest::newRow("a word is no position") << 1 << "a,8;16" << 0 << -1 << "M键切换至: 翻译打字 ";
    }
    void mKey()
    {
        QFETCH(int, kind);
        QFETCH(QString, functions);
        QFETCH(int, index);
        QFETCH(int, direct);
        QFETCH(QString, toast);
        Device device;
        device.context.setDeviceType(kind);
        device.settings->mKey_functions = functions;
        device.settings->mKey_functionIndex = index;
        device.settings->mKey_function = direct;
        FunctionImpl impl(nullptr, &device.context);
        impl.invokeFunction(ActionType_MKey, on(), QString());
        QCOMPARE(toastText(), toast);
        // The record file is named after the settings key, here the serial number. It is written
        // only when the switch succeeds, and only then is a start time noted.
        const bool saved = QFile::exists(app->filePath("/config/setting/SN-1.json"));
        QCOMPARE(saved, !toast.startsWith("M设置无效"));
        QCOMPARE(impl.startTimes.contains(ActionType_MKey), saved);

        // A message-only call shows its text as it stands. It also leaves "note" in the toast, so
        // the next row cannot pass on this row's text.
        impl.invokeFunction(ActionType_MKey, QuilletFunctionFlags(FunctionFlag_MessageOnly), "note");
        QCOMPARE(toastText(), QString("note"));
    }

    // Level keys step the running effect only; 0x4 wins over 0x8.
    void levelKeysOnlyWhileAnEffectRuns()
    {
        Device device("SN-P", 7, std::make_unique<PointerSetting>());
        // The cast holds because this device was given a PointerSetting; the default record would
        // be a MouseSetting.
        auto* pointer = static_cast<PointerSetting*>(device.settings.get());
        FunctionImpl functions(nullptr, &device.context);
        const int radius = pointer->mKey_spotLightRadius;
        functions.invokeFunction(ActionType_Volume, QuilletFunctionFlags(FunctionFlag_Up), QString());
        QCOMPARE(pointer->mKey_spotLightRadius, radius);
        QCOMPARE(functions.effectsOverlay()->mode(), int(FullScreenWidget::None));

        // Without the on bit, naming an effect does not start it.
        functions.invokeFunction(ActionType_Magnifier, QuilletFunctionFlags(), QString());
        QCOMPARE(functions.effectsOverlay()->mode(), int(FullScreenWidget::None));
        functions.invokeFunction(ActionType_Spotlight, on(), QString());
        QCOMPARE(functions.effectsOverlay()->mode(), int(FullScreenWidget::Spotlight));
        QVERIFY(functions.effectsOverlay()->isVisible());
        // With both bits set the radius must grow, which shows that up is taken and down is not.
        functions.invokeFunction(ActionType_Volume, QuilletFunctionFlags(FunctionFlag_Up | FunctionFlag_Down),
                                 QString());
        QVERIFY(pointer->mKey_spotLightRadius > radius);
        functions.invokeFunction(ActionType_Spotlight, off(), QString());
        QCOMPARE(functions.effectsOverlay()->mode(), int(FullScreenWidget::None));
        QVERIFY(!functions.effectsOverlay()->isVisible());
    }

    // Key and shell actions on the release; 15, 17 and 19 only with a mouse's record.
    void keyActions_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("mouse");
        // The keys pressed, in order: modifiers come before the key they modify.
        QTest::addColumn<QList<int>>("downs");
        QTest::addColumn<QString>("url");
        QTest::newRow("enter") << 11 << true << QList<int>{Qt::Key_Return} << "";
        QTest::newRow("backspace") << 12 << false << QList<int>{Qt::Key_Backspace} << "";
        QTest::newRow("desktop") << 14 << false << QList<int>{Qt::Key_Super_L, Qt::Key_D} << "";
        QTest::newRow("chord") << 15 << true << QList<int>{Qt::Key_Control, Qt::Key_Shift, Qt::Key_F5} << "";
        QTest::newRow("chord, pointer") << 15 << false << QList<int>{} << "";
        QTest::newRow("web search") << 17 << true << QList<int>{} << "http://search.example/?q=";
        QTest::newRow("web search, pointer") << 17 << false << QList<int>{} << "";
        QTest::newRow("switch window") << 18 << false << QList<int>{Qt::Key_Alt, Qt::Key_Tab} << "";
        QTest::newRow("web page") << 19 << true << QList<int>{} << "https://page.example/a";
        QTest::newRow("web page, pointer") << 19 << false << QList<int>{} << "";
    }
    void keyActions()
    {
        QFETCH(int, type);
        QFETCH(bool, mouse);
        QFETCH(QList<int>, downs);
        QFETCH(QString, url);
        // Both branches name the base pointer type because the conditional operator finds no
        // common type for the two derived ones. Device sets the mouse type in either case, so the
        // rows differ by the class of the record alone.
        Device device("SN-K", 12,
                      mouse ? std::unique_ptr<BaseSetting>(std::make_unique<MouseSetting>())
                            : std::unique_ptr<BaseSetting>(std::make_unique<PointerSetting>()));
        // The cast gives null for a pointer's record, which has none of these fields to fill.
        if (auto* m = dynamic_cast<MouseSetting*>(device.settings.get())) {
            m->mKey_shortcut_modifiers = int(Qt::ControlModifier | Qt::ShiftModifier);
            m->mKey_shortcut_key = Qt::Key_F5;
            m->mKey_searchEngine = "search.example/?q=";
            m->mKey_url = "https://page.example/a";
        }
        // Takes over the http, https and file schemes while it lives, so a row that opens an
        // address records it and starts no browser.
        UrlCatcher catcher;
        FunctionImpl functions(nullptr, &device.context);
        functions.invokeFunction(static_cast<QuilletActionType>(type), on(), QString());
        // The press must type nothing; the action belongs to the release.
        QVERIFY(input->fake.inputs().isEmpty());
        functions.invokeFunction(static_cast<QuilletActionType>(type), off(), QString());
        QList<int> pressed;
        // Only key downs are compared, so the matching ups do not have to be listed in the rows.
        for (const auto& i : input->fake.inputs())
            if (i.kind == FakeInputSimulator::Input::Down)
                pressed << i.key;
        QCOMPARE(pressed, downs);
        QCOMPARE(catcher.urls, url.isEmpty() ? QStringList() : QStringList{url});
        // Rows that type and open nothing still send one function event.
        QCOMPARE(view->events("velto_event_function"), 1);
    }

    // The wheel gestures reach the logic as double clicks of keys 113 and 114.
    void wheelGestures()
    {
        // A device logic that only notes what reaches resolveKey(). The using line takes over the
        // base's constructors, so it can be made from the context alone.
        struct KeyLogic : IDeviceLogic
        {
            using IDeviceLogic::IDeviceLogic;
            bool resolveKey(const DeviceKeyEvent& e) override
            {
                keys << e.key;
                clicks << e.clickCount;
                return true;
            }
            QList<int> keys, clicks;
        };
        Device device;
        auto* logic = new KeyLogic(&device.context);
        device.context.logic = logic;
        FunctionImpl functions(nullptr, &device.context);
        functions.handleLeftButtonScrollUp();
        functions.handleLeftButtonScrollDown();
        // Up is key 113 and down is 114, each with a click count of 2. The extra parentheses keep
        // the macro from splitting the list at its comma.
        QCOMPARE(logic->keys, (QList<int>{113, 114}));
        QCOMPARE(logic->clicks, (QList<int>{2, 2}));
    }
};

CORVANE_TEST_GUI_MAIN(TestDispatcher)
#include "tst_dispatcher.moc"
