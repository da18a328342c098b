// The pod mouse: its key table, the function key's cycle, DPI steps and the
// model category of its first status report, the DPI command, its settings
// record and its factory.
#include "AppDirScope.h"
#include "LogCollector.h"
#include "LogicFixture.h"
#include "TestMain.h"
#include "config/setting/DeviceConfigHelper.h"
#include "config/setting/PointerSetting.h"
#include "device/DeviceFactories.h"
#include "device/podmouse/PodMouseDevice.h"
#include "device/podmouse/PodMouseFactory.h"
#include "form/webview/WebWindow.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "qui/control/Toast.h"

#include <QFile>
#include <QScreen>
#include <QSignalSpy>

using namespace LogicTest;
using TestSupport::countLines;

// The QList<Request> column of keyTable travels through QVariant. Qt declares the list type by
// itself once its element type is declared.
Q_DECLARE_METATYPE(LogicTest::Request)

namespace {

// Compared character by character with m_hiddenMenu, so the order of the two entries and the
// spacing of this JSON text matter.
const QString hiddenMenus = QStringLiteral("[\"语音设置\",\"录音记录\"]");

// Joins a pod mouse logic, its settings and a log of its requests to the context that HidRig
// brings. Tests feed it through status() or resolveKey() and read the outcome from the log, the
// settings or the written bytes.
struct PodRig : HidRig
{
    // Passing false leaves out the "searchClick" action, for the rows that check what the keys do
    // without it.
    explicit PodRig(bool withSearchAction = true)
    {
        // Entered before the logic is constructed, so the product is complete from the logic's
        // first moment.
        if (withSearchAction)
            product.info.keyActions = {KeyAction{QStringLiteral("searchClick"), QStringLiteral("2"),
                                                 QStringLiteral("https://gpt.example/"),
                                                 QStringLiteral("WebJs"), QString(), nullptr}};
        // Starts with no menu hidden, whatever the record's default is; otherwise a hidden menu
        // could disable the keys under test.
        settings.m_hiddenMenu.clear();
        logic = new PodMouseDevice(&context);
        context.logic = logic;
        context.settings = &settings;
        // Comes last because the log attaches to the finished logic.
        requests = std::make_unique<RequestLog>(logic);
    }

    // A status report with the DPI code in byte 4 and the category in byte 7.
    void status(int code, int category = 3)
    {
        // The array is as long as the length passed to updateStatus below, and the bytes not set
        // here stay zero.
        QByteArray r(32, '\0');
        r[0] = 0x0A;
        r[1] = 0x01;
        // A code such as 0x90 exceeds a signed char, but the cast keeps its eight bits, which is
        // what a report carries.
        r[4] = char(code);
        r[7] = char(category);
        logic->updateStatus(bytes(r), 32);
    }

    PodMouseSetting settings;
    PodMouseDevice* logic;
    std::unique_ptr<RequestLog> requests;
};

} // namespace

// The tests share one main window probe and the global BLE flag, both reset by init(). Everything
// else lives in a PodRig that each test builds for itself.
class TestPodMouse : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. The collector records from debug level up, so that tests can
    // count the lines a call logs.
    void initTestCase()
    {
        registerDeviceMetaTypes();
        AppHelper::instance()->setMainWidget(&m_main);
        TestSupport::installLogCollector(QsLogging::DebugLevel);
    }
    void init()
    {
        // Qt Test calls init() before each data row too, so dialogs or DPI steps from one row
        // can't be counted in the next.
        m_main.dpiSteps.clear();
        m_main.gptDialogs.clear();
        // Several tests switch this global on and leave it on; the function key tests depend on it
        // starting as false.
        bleReportFlag = false;
        TestSupport::takeLog();
    }

    // Each row gives a key, its click count and the state before the press, then the requests and
    // the number of GPT dialogs expected from it.
    void keyTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<bool>("gptMode");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("searchAction");
        QTest::addColumn<QList<Request>>("requests");
        QTest::addColumn<int>("dialogs");
        const Request typingOn{7, 0x1, "Start Typing"};
        QTest::newRow("33 in GPT mode") << 33 << 1 << true << false << true << QList<Request>{typingOn} << 1;
        QTest::newRow("33 without GPT mode")
            << 33 << 1 << false << false << true << QList<Request>{typingOn} << 0;
        QTest::newRow("33 in GPT mode without a search action")
            << 33 << 1 << true << false << false << QList<Request>{typingOn} << 0;
        // Unlike key 66, which also acts on three clicks, key 33 ignores a double click
        // altogether: no request and no dialog.
        QTest::newRow("33 clicked twice") << 33 << 2 << true << false << true << QList<Request>{} << 0;
        // The two spaces in the text are part of the expected value.
        QTest::newRow("34") << 34 << 1 << true << false << true << QList<Request>{{7, 0x2, "Stop  Typing"}}
                            << 0;
        // Recording takes precedence: with GPT mode and the search action both present, key 65
        // stops the recording and opens no dialog.
        QTest::newRow("65 while recording")
            << 65 << 1 << true << true << true << QList<Request>{{1, 0x2, "Stop Recording"}} << 0;
        QTest::newRow("65 opens the GPT dialog") << 65 << 2 << true << false << true << QList<Request>{} << 1;
        QTest::newRow("65 without a search action")
            << 65 << 1 << true << false << false << QList<Request>{} << 0;
        QTest::newRow("66 at any click count")
            << 66 << 3 << true << false << true << QList<Request>{{1, 0x1, "Start Recording"}} << 0;
        // A second start is not requested while a recording runs.
        QTest::newRow("66 while recording") << 66 << 1 << true << true << true << QList<Request>{} << 0;
        QTest::newRow("no click") << 66 << 0 << true << false << true << QList<Request>{} << 0;
        QTest::newRow("another key") << 35 << 1 << true << false << true << QList<Request>{} << 0;
    }
    void keyTable()
    {
        QFETCH(int, key);
        QFETCH(int, clicks);
        QFETCH(bool, gptMode);
        QFETCH(bool, recording);
        QFETCH(bool, searchAction);
        QFETCH(QList<Request>, requests);
        QFETCH(int, dialogs);
        PodRig rig(searchAction);
        rig.settings.m_gptMode = gptMode;
        // The action type tells the logic whether a recording is running; the flag marks that
        // action as on in both cases.
        rig.context.actionType = recording ? ActionType_AsrRecording : ActionType_VoiceTyping;
        rig.context.actionFlags = FunctionFlag_On;

        // The result is false in every row, whether the key did something or not, so it can't be
        // used to tell if a key was acted on.
        QVERIFY(!rig.logic->resolveKey(keyEvent(key, clicks)));
        QCOMPARE(rig.requests->take(), requests);
        // Requests are read at once, but the dialog may reach the main window through the event
        // loop, so its count is polled.
        QTRY_COMPARE(m_main.gptDialogs.size(), dialogs);
        if (dialogs) {
            KeyAction* action = rig.product.info.keyAction(QStringLiteral("searchClick"));
            QCOMPARE(m_main.gptDialogs[0].second, QStringLiteral("https://gpt.example/"));
            // Both keys open the same page, but only 33 leaves its action selected in the context;
            // after 65 the selection is still null.
            QCOMPARE(rig.context.selectedAction, key == 33 ? action : nullptr);
        }
        // The missing action is logged for key 33 in GPT mode. The log was emptied in init(), so
        // exactly one line must come from this press.
        if (key == 33 && gptMode && !searchAction)
            QCOMPARE(countLines(TestSupport::takeLog(), "no \"searchClick\" key action"), 1);
    }

    // The function key cycles through the settings' list while the BLE link
    // reports byte 1; the first press starts the second function.
    void functionKeyCycles()
    {
        PodRig rig;
        rig.settings.mKey_functions = QStringLiteral("7,8,16");
        // With the BLE flag still false the press is dropped, and it must not advance the cycle
        // either: the next press still starts from -1.
        QVERIFY(!rig.logic->resolveKey(keyEvent(81)));
        QVERIFY(rig.requests->take().isEmpty());

        bleReportFlag = true;
        QList<Request> got;
        for (int i = 0; i < 4; ++i) {
            // The click count rises from 1 to 4 to show that the function key acts at each of
            // these counts.
            rig.logic->resolveKey(keyEvent(81, i + 1));
            got << rig.requests->take();
        }
        // Each press yields a pair: flag 0x2 for the function being left, then 0x1 for the next
        // one. From the list 7,8,16 the four presses give -1 to 8, 8 to 16, 16 to 7 and 7 to 8, so
        // the list wraps round after its last entry.
        QCOMPARE(got, (QList<Request>{{-1, 0x2, "M Start"},
                                      {8, 0x1, "M Start"},
                                      {8, 0x2, "M Start"},
                                      {16, 0x1, "M Start"},
                                      {16, 0x2, "M Start"},
                                      {7, 0x1, "M Start"},
                                      {7, 0x2, "M Start"},
                                      {8, 0x1, "M Start"}}));
        QCOMPARE(rig.logic->currentFunction(), 8);
    }

    // Without a function list the key warns and does nothing.
    void functionKeyWithoutAList_data()
    {
        // A list of blanks must count as empty, not as one function with a blank name.
        QTest::addColumn<QString>("functions");
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << "  ";
    }
    void functionKeyWithoutAList()
    {
        QFETCH(QString, functions);
        PodRig rig;
        rig.settings.mKey_functions = functions;
        bleReportFlag = true;
        rig.logic->resolveKey(keyEvent(81));
        QVERIFY(rig.requests->take().isEmpty());
        // -1 means that no function has been chosen yet; the failed press leaves it so.
        QCOMPARE(rig.logic->currentFunction(), -1);
        QCOMPARE(countLines(TestSupport::takeLog().filter("[WARN"), "没有自定义常用功能, 无法切换!"), 1);
    }

    // The first report sets the step silently; a later change moves the main
    // window's step and shows the DPI.
    void dpiSteps()
    {
        // The toast must be allowed to show, since its text is checked below.
        Toast::instance()->setSuppressed(false);
        PodRig rig;
        rig.status(40);
        QCOMPARE(rig.logic->dpi(), 1200);
        // Gives a queued call time to arrive before the test concludes that none was made.
        QTest::qWait(20);
        QVERIFY(m_main.dpiSteps.isEmpty());

        rig.status(41);
        QCOMPARE(rig.logic->dpi(), 1600);
        // The step is the position in dpiList(): 1600 is the third entry, so index 2.
        QTRY_COMPARE(m_main.dpiSteps, QList<int>({2}));
        QTRY_COMPARE(Toast::instance()->dialog()->text(), QStringLiteral("DPI: 1600"));
        QCOMPARE(rig.logic->hardwareSetting().dpi, 1600);
        QCOMPARE(rig.logic->hardwareSetting().dpiIndex, 2);

        // Repeating code 41 changes nothing, so the recorded steps go straight from 2 to 0 when
        // 0x90 selects 800.
        rig.status(41);
        rig.status(0x90);
        QCOMPARE(rig.logic->dpi(), 800);
        QTRY_COMPARE(m_main.dpiSteps, QList<int>({2, 0}));
        QVERIFY(rig.requests->take().isEmpty());
    }

    // The first report's category hides two menus of the smaller models; then
    // only the function key acts. Later reports change nothing.
    void categoryOfTheFirstReport_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("hidden");
        QTest::newRow("category 1") << 1 << hiddenMenus;
        QTest::newRow("category 3") << 3 << "";
    }
    void categoryOfTheFirstReport()
    {
        QFETCH(int, category);
        QFETCH(QString, hidden);
        PodRig rig;
        // A leftover value shows that the first report overwrites the setting for both categories,
        // with an empty string for category 3.
        rig.settings.m_hiddenMenu = QStringLiteral("stale");
        rig.settings.mKey_functions = QStringLiteral("7,8");
        rig.status(27, category);
        QCOMPARE(rig.settings.m_hiddenMenu, hidden);
        // The second report carries the opposite category and the same DPI code. If it were
        // obeyed, the hidden menus would flip.
        rig.status(27, category == 1 ? 3 : 1);
        QCOMPARE(rig.settings.m_hiddenMenu, hidden);

        bleReportFlag = true;
        rig.logic->resolveKey(keyEvent(66));
        rig.logic->resolveKey(keyEvent(81));
        const QList<Request> got = rig.requests->take();
        // Key 81 adds two requests, off and on. Key 66 adds one more only when no menus are
        // hidden, hence 3 or 2.
        QCOMPARE(got.size(), hidden.isEmpty() ? 3 : 2);
        QCOMPARE(got.last(), (Request{8, 0x1, "M Start"}));
    }

    // A DPI outside the list is refused without a write: of the calls with 1600, 1500 and 2400,
    // only the first and last reach the device.
    void dpiCommand()
    {
        PodRig rig;
        QCOMPARE(rig.logic->dpiList(), (QStringList{"800", "1200", "1600", "2000", "2400"}));
        rig.logic->setDpi(1600);
        rig.logic->setDpi(1500);
        rig.logic->setDpi(2400);
        QCOMPARE(rig.writes(), (QStringList{"0a032235", "0a032250"}));
    }

    void settingsRecord()
    {
        PodRig rig;
        // createSetting() returns a record that the caller owns through its base type, so the cast
        // is needed to check the concrete type.
        std::unique_ptr<BaseSetting> record(rig.logic->createSetting());
        auto* pod = dynamic_cast<PodMouseSetting*>(record.get());
        QVERIFY(pod);
        QCOMPARE(pod->asr_typingOutputMode, 2);
        QCOMPARE(countLines(TestSupport::takeLog(), "createSeting"), 1);
    }

    void detachTakesTheRequestsAway()
    {
        PodRig rig;
        // A plain spy on the signal backs up the RequestLog. Key 66 normally requests a recording,
        // and after detach() neither of them may see it.
        QSignalSpy requests(rig.logic, &IDeviceLogic::invokeFunction);
        rig.logic->detach();
        rig.logic->resolveKey(keyEvent(66));
        QCOMPARE(requests.count(), 0);
        QCOMPARE(rig.requests->size(), 0);
    }

    // The search page's window is made hidden, bound to the device, at 60% of
    // the available screen; no window without a page of kind "2".
    void preloadSearchPage()
    {
        PodRig rig;
        rig.logic->preloadSearchPage();
        KeyAction* action = rig.product.info.keyAction(QStringLiteral("searchClick"));
        // Takes over the window so that it is deleted at the end of the test, even if a later
        // check fails.
        std::unique_ptr<WebWindow> window(action->window);
        QVERIFY(window);
        QCOMPARE(window->context(), &rig.context);
        QCOMPARE(window->mark(), QStringLiteral("WebJs"));
        QVERIFY(!window->isVisible());
        // Each side is truncated to whole pixels after multiplying by 0.6, as the expected size
        // below does.
        const QSize available = AppHelper::screenAt()->availableSize();
        // The window's own minimum holds on a small screen.
        QCOMPARE(window->size(), QSize(int(available.width() * 0.6), int(available.height() * 0.6))
                                     .expandedTo(window->minimumSize()));
        QCOMPARE(countLines(TestSupport::takeLog(), "预装载页面 - https://gpt.example/"), 1);

        // Cleared first, so that a window found afterwards could only come from the second call,
        // which now meets an action of kind "1".
        action->window = nullptr;
        action->action = QStringLiteral("1");
        rig.logic->preloadSearchPage();
        QVERIFY(!action->window);
    }

    // The fourth factory: the "podmouse" folder and pod mouse logics.
    void factory()
    {
        // Puts the device folder under a test application directory, from which the factory reads
        // its products.
        TestSupport::AppDirScope appDir;
        appDir.makeDir(QStringLiteral("/config/device/podmouse/D1"));
        QFile file(appDir.filePath(QStringLiteral("/config/device/podmouse/D1/device.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"device\": \"pod\", \"identification\": []}");
        file.close();
        // Makes the config helper drop what it loaded earlier. It must come before factory.init(),
        // and it is repeated at the end so that later tests don't see this folder's device.
        DeviceConfigHelper::instance()->resetForTesting();

        PodMouseFactory factory;
        QCOMPARE(factory.name(), QStringLiteral("Pod Mouse Factory"));
        factory.init();
        QCOMPARE(factory.products.size(), size_t(1));
        QCOMPARE(factory.products[0].info.device, QStringLiteral("pod"));

        // A plain HidRig is used because the factory itself must supply the logic and settings
        // that PodRig would have filled in.
        HidRig rig;
        factory.createDevice(&rig.context);
        QCOMPARE(rig.context.deviceType(), int(DeviceContext::Mouse));
        QCOMPARE(rig.context.factory, &factory);
        QVERIFY(dynamic_cast<PodMouseDevice*>(rig.context.logic));
        auto* settings = dynamic_cast<PodMouseSetting*>(rig.context.settings);
        QVERIFY(settings);
        QCOMPARE(settings->asr_typingOutputMode, 2);
        DeviceConfigHelper::instance()->resetForTesting();
    }

private:
    // AppHelper keeps using this object as the main window, so it lives as long as the test class
    // and not just one test.
    MainWindowProbe m_main;
};

CORVANE_TEST_GUI_MAIN(TestPodMouse)
#include "tst_podmouse.moc"
