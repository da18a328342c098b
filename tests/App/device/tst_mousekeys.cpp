// The voice mouse's key resolution: the code table with click counts, the
// per-model remapping, the M-key switch, the long press at its real 500 ms,
// shortcuts, chords, function and combined keys, the AI-search paths and the
// settings writes that reach the main thread.
#include "AppDirScope.h"
#include "LogCollector.h"
#include "LogicFixture.h"
#include "TestMain.h"
#include "config/setting/DeviceConfigHelper.h"
#include "config/setting/MouseSetting.h"
#include "device/mouse/MouseDevice.h"
#include "qui/control/Toast.h"
#include "systems/fake/FakeInputSimulator.h"
#include "util/AppHelper.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <thread>

using namespace LogicTest;
using TestSupport::countLines;

namespace {

// Windows virtual-key codes, where F1 is 0x70 and the others follow in order: F2 is 0x71 and F11
// is 0x7A.
constexpr int kVkF2 = 0x71;
constexpr int kVkF7 = 0x76;
constexpr int kVkF10 = 0x79;
constexpr int kVkF11 = 0x7A;
constexpr int kVkF12 = 0x7B;
constexpr int kCtrl = Qt::ControlModifier;
constexpr int kCtrlAltShift = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;

// Joins a MouseDevice, its settings and a log of the requests it emits. A case can enter at two
// levels: report() sends raw reports, for which the base logic counts clicks and intervals, while
// resolveKey() takes an event whose count and interval the case chooses.
struct MouseRig : HidRig
{
    // The model picks the key remapping. A second rig in the same case needs another vendor id, so
    // that the two stand for different devices.
    explicit MouseRig(int model = 7, int vendorId = 0x1234) : HidRig(model, vendorId)
    {
        // Key functions that never reach the AI search, unless a case sets them.
        settings.mKey_function = 7;
        settings.aiKeyLong_function = 7;
        settings.aiKeyShort_function = 10;
        logic = new MouseDevice(&context);
        context.logic = logic;
        context.settings = &settings;
        // The log listens to the logic, so it is created after it. As the last member it is also
        // destroyed first, before the base part and its context take the logic away.
        log = std::make_unique<RequestLog>(logic);
    }

    // This is the full path from the device: the click count and the interval come from the
    // logic's own clock, so successive calls influence each other.
    void report(int key) { logic->handleData(bytes(keyReport(key)), 32); }

    // The product's "searchClick" action of the given kind ("1" browser, "2" AI dialog).
    void addSearchAction(const QString& kind,
                         const QString& url = QStringLiteral("https://ai.example/search"))
    {
        KeyAction action;
        action.key = QStringLiteral("searchClick");
        action.action = kind;
        action.url = url;
        product.info.keyActions.append(action);
    }

    MouseSetting settings;
    MouseDevice* logic;
    std::unique_ptr<RequestLog> log;
};

// The number of threads of this process.
int threadCount()
{
    // This works on Linux alone; elsewhere the file cannot be opened and the result is -1, which
    // the calling case rejects with its check for a positive count.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc report a size of 0, so the content is read in one go and split rather than
    // read up to a known end.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

// Stands in a table row for "no request at all". The cases turn it into an empty list before
// comparing, and -99 is a function number that no row expects.
const Request kNone{-99, 0, QString()};

} // namespace

// Makes Request usable as a column of the data tables. It has to stand outside any namespace and
// before the first addColumn<Request>().
Q_DECLARE_METATYPE(LogicTest::Request)

class TestMouseKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerDeviceMetaTypes();
        AppHelper::instance()->setMainWidget(&m_main);
        // The fake records key strokes instead of sending them to the desktop that runs the test.
        // It is a member of this object, so cleanupTestCase() takes the pointer back before the
        // object goes.
        setInputSimulator(&m_input);
        TestSupport::installLogCollector(QsLogging::TraceLevel);
    }
    void cleanupTestCase() { setInputSimulator(nullptr); }
    void init()
    {
        m_main.dpiSteps.clear();
        m_main.gptDialogs.clear();
        m_input.clear();
        // aiHotkeyRefused() leaves the simulator refusing input; without this reset the cases
        // after it would inherit that.
        m_input.refuseWith(IInputSimulator::NoError);
    }

    // A request holds the function, its flags and a text. Flag 0x1 starts a function and 0x2 stops
    // it. The text is no guide to which: letting go of the M key sends flag 0x2 with "M Start".
    void codeTable_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("functions");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("clickCount");
        QTest::addColumn<Request>("request");

        // The M key reads 7 from the start of the long-press list when held, and 11 from the
        // short-press list when clicked.
        const QString fns = QStringLiteral("7,8,16;11");
        QTest::newRow("33") << 7 << fns << 33 << 1 << Request{7, 0x1, "Start Typing"};
        QTest::newRow("34") << 7 << fns << 34 << 1 << Request{7, 0x2, "Stop Typing"};
        QTest::newRow("35 AI key held") << 7 << fns << 35 << 1 << Request{7, 0x1, "Start AI Typing"};
        QTest::newRow("36 AI key let go") << 7 << fns << 36 << 1 << Request{7, 0x2, "Stop AI Typing"};
        QTest::newRow("37 translation key held")
            << 7 << fns << 37 << 1 << Request{8, 0x1, "Start Translation Typing"};
        QTest::newRow("38 translation key let go")
            << 7 << fns << 38 << 1 << Request{8, 0x2, "Stop Translation Typing"};
        QTest::newRow("39 M key held") << 7 << fns << 39 << 1 << Request{7, 0x1, "M Start"};
        QTest::newRow("40 M key let go") << 7 << fns << 40 << 1 << Request{7, 0x2, "M Start"};
        QTest::newRow("49 without chat") << 7 << fns << 49 << 1 << Request{7, 0x1, "Start Typing"};
        QTest::newRow("50 without chat") << 7 << fns << 50 << 1 << Request{7, 0x2, "Stop Typing"};
        // The click codes 65 to 67 send a single request with the stop flag. Function 10 is the AI
        // key's short function, set in the rig's constructor.
        QTest::newRow("65 AI key click") << 7 << fns << 65 << 1 << Request{10, 0x2, "M Start"};
        QTest::newRow("66 translation key click") << 7 << fns << 66 << 1 << Request{9, 0x2, "M Start"};
        QTest::newRow("67 M key click") << 7 << fns << 67 << 1 << Request{11, 0x2, "M Stop"};
        // Click codes work at any click count, so quick repeated clicks are not lost. The codes of
        // held keys act at count 1 alone, as the rows for 33 and 39 with count 2 show.
        QTest::newRow("65 clicked again") << 7 << fns << 65 << 3 << Request{10, 0x2, "M Start"};
        QTest::newRow("67 clicked again") << 7 << fns << 67 << 2 << Request{11, 0x2, "M Stop"};
        QTest::newRow("33 again does nothing") << 7 << fns << 33 << 2 << kNone;
        QTest::newRow("39 again does nothing") << 7 << fns << 39 << 2 << kNone;
        QTest::newRow("unknown code") << 7 << fns << 99 << 1 << kNone;
        QTest::newRow("no click") << 7 << fns << 33 << 0 << kNone;
        // Remapping per model.
        QTest::newRow("280: 65 is the M key click") << 280 << fns << 65 << 1 << Request{11, 0x2, "M Stop"};
        // A remapped code behaves in every respect like its target: on 280, 35 becomes 39, 36
        // becomes 40 and 65 becomes 67. Press and release have to be remapped together, or a
        // started function would never be stopped.
        QTest::newRow("280: 35 is the M key") << 280 << fns << 35 << 1 << Request{7, 0x1, "M Start"};
        QTest::newRow("280: 36 lets it go") << 280 << fns << 36 << 1 << Request{7, 0x2, "M Start"};
        // Here 66 becomes 65, so the translation key's click runs the AI key's short function 10
        // instead of 9.
        QTest::newRow("265: 66 is the AI click") << 265 << fns << 66 << 1 << Request{10, 0x2, "M Start"};
        // On 281 and 295 the translation key's codes 37 and 38 become 35 and 36, so the request
        // carries the AI key's function 7 and not the translation 8.
        QTest::newRow("281: 37 is the AI key") << 281 << fns << 37 << 1 << Request{7, 0x1, "Start AI Typing"};
        QTest::newRow("295: 38 lets it go") << 295 << fns << 38 << 1 << Request{7, 0x2, "Stop AI Typing"};
        QTest::newRow("295: 65 is the M click") << 295 << fns << 65 << 1 << Request{11, 0x2, "M Stop"};
        QTest::newRow("18: 35 is the M key") << 18 << fns << 35 << 1 << Request{7, 0x1, "M Start"};
        QTest::newRow("18: 36 lets it go") << 18 << fns << 36 << 1 << Request{7, 0x2, "M Start"};
        // On 18, code 65 is the end of an M key press rather than a click of its own. With voice
        // typing (7) as the M function it is dropped; with 9 in the next row it sends the stop
        // request. Model 19 drops it for voice search (16).
        QTest::newRow("18: 65 dropped for voice typing") << 18 << fns << 65 << 1 << kNone;
        QTest::newRow("18: 65 lets go another function")
            << 18 << "9,8;11" << 65 << 1 << Request{9, 0x2, "M Start"};
        QTest::newRow("19: 65 dropped for voice search") << 19 << "16;11" << 65 << 1 << kNone;
    }

    void codeTable()
    {
        QFETCH(int, model);
        QFETCH(QString, functions);
        QFETCH(int, key);
        QFETCH(int, clickCount);
        QFETCH(Request, request);
        MouseRig rig(model);
        rig.settings.mKey_functions = functions;
        // The interval of 100 ms has no effect on these codes; it matters for the M-key switch
        // codes 113 and 114.
        rig.logic->resolveKey(keyEvent(key, clickCount, 100));
        const QList<Request> requests = rig.log->take();
        QCOMPARE(requests, request == kNone ? QList<Request>() : QList<Request>{request});
    }

    // A product with the short-click flag takes the M key's long-press list.
    void mKeyShortClickProduct()
    {
        MouseRig rig;
        // Position -1 selects no list entry, so the M key falls back to the single setting:
        // mKey_function gives 16 at first, and mKeyLong_function gives 8 once the product has the
        // flag.
        rig.settings.mKey_functionIndex = -1;
        rig.settings.mKey_function = 16;
        rig.settings.mKeyLong_function = 8;
        rig.logic->resolveKey(keyEvent(39));
        rig.product.info.mKeyShortClick = true;
        rig.logic->resolveKey(keyEvent(39));
        QCOMPARE(rig.log->take(), (QList<Request>{{16, 0x1, "M Start"}, {8, 0x1, "M Start"}}));
    }

    // The start flags add up: 0x01 start, 0x10 in every row, 0x20 for the translation line and
    // 0x40 for the window. With both shown that is 0x71; hiding the window leaves 0x31, hiding the
    // translation 0x51, and hiding both 0x11.
    void chat_data()
    {
        QTest::addColumn<bool>("windowHidden");
        QTest::addColumn<bool>("translationHidden");
        QTest::addColumn<int>("flags");
        QTest::newRow("both lines") << false << false << 0x71;
        QTest::newRow("no window") << true << false << 0x31;
        QTest::newRow("no translation") << false << true << 0x51;
        QTest::newRow("neither") << true << true << 0x11;
    }

    void chat()
    {
        QFETCH(bool, windowHidden);
        QFETCH(bool, translationHidden);
        QFETCH(int, flags);
        MouseRig rig;
        rig.settings.chat_enable = true;
        rig.settings.double_subtitle_ui_disable = windowHidden;
        rig.settings.double_subtitle_ui_trans_disable = translationHidden;
        // Codes 49 and 50 become function 22 while chat is enabled; codeTable() shows them as
        // plain typing without it. The display flags go with the start request, and the stop
        // carries 0x2 alone.
        rig.logic->resolveKey(keyEvent(49));
        rig.logic->resolveKey(keyEvent(50));
        QCOMPARE(rig.log->take(), (QList<Request>{{22, flags, "Start Chating"}, {22, 0x2, "Stop Chating"}}));
    }

    void mKeySwitch_data()
    {
        QTest::addColumn<QString>("functions");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("clickCount");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("indexAfter");
        QTest::addColumn<Request>("request");

        const Request clicked{5, 0x1, "M Key clicked"};
        // The limit is exclusive: a second press after 499 ms switches, one after 500 ms does not.
        // From index 2 in a list of three, the next position is (2 + 1) % 3 = 0.
        QTest::newRow("113 at 499 ms wraps") << "7,8,16" << 2 << 113 << 2 << 499 << 0 << clicked;
        QTest::newRow("113 at 500 ms") << "7,8,16" << 2 << 113 << 2 << 500 << 2 << kNone;
        QTest::newRow("113 forward") << "7,8,16" << 0 << 113 << 2 << 10 << 1 << clicked;
        // Stepping back from 0 has to wrap to the last position, 2, rather than go to -1.
        QTest::newRow("114 backward wraps") << "7,8,16" << 0 << 114 << 2 << 10 << 2 << clicked;
        // -1 means that no position has been chosen yet. Both directions then land on 0; plain
        // arithmetic backward would give -2.
        QTest::newRow("114 from -1 gives 0") << "7,8,16" << -1 << 114 << 2 << 10 << 0 << clicked;
        QTest::newRow("113 from -1 gives 0") << "7,8,16" << -1 << 113 << 2 << 10 << 0 << clicked;
        QTest::newRow("third press switches again") << "7,8,16" << 1 << 113 << 3 << 300 << 2 << clicked;
        // One press alone never switches, because the first press of a series has no earlier one
        // to be measured against.
        QTest::newRow("single press") << "7,8,16" << 0 << 113 << 1 << 0 << 0 << kNone;
        // An interval of 0 is accepted when the count is 2, so events made by the program switch
        // as well as real double presses.
        QTest::newRow("synthetic wheel event") << "7,8,16;21" << 1 << 113 << 2 << 0 << 2 << clicked;
        // With nothing to switch between, the index keeps its value and the user gets a message;
        // flag 0x10000 marks the request as such instead of a start or stop.
        QTest::newRow("empty list") << "" << 1 << 113 << 2 << 100 << 1
                                    << Request{5, 0x10000, "没有设置常用功能, 无法切换，请设置后再尝试!"};
    }

    void mKeySwitch()
    {
        QFETCH(QString, functions);
        QFETCH(int, index);
        QFETCH(int, key);
        QFETCH(int, clickCount);
        QFETCH(int, interval);
        QFETCH(int, indexAfter);
        QFETCH(Request, request);
        MouseRig rig;
        rig.settings.mKey_functions = functions;
        rig.settings.mKey_functionIndex = index;
        rig.logic->resolveKey(keyEvent(key, clickCount, interval));
        QCOMPARE(rig.settings.mKey_functionIndex, indexAfter);
        QCOMPARE(rig.log->take(), request == kNone ? QList<Request>() : QList<Request>{request});
    }

    // The switch walks the positions that the M key reads (the long-press
    // list, numbers only), so no position falls through to mKey_function.
    void mKeySwitchCyclesTheListItReads_data()
    {
        QTest::addColumn<QString>("functions");
        QTest::addColumn<int>("key");
        QTest::addColumn<QList<int>>("seen"); // the M function after each of three switches
        QTest::addColumn<QList<int>>("indexes");

        // The modulus is 3, the length of the long-press list, not 4 for all the numbers in the
        // setting. From 0 the positions run 1, 2, 0, and the M key reads 8, 16, 7 there.
        QTest::newRow("three of four") << "7,8,16;11" << 113 << QList<int>{8, 16, 7} << QList<int>{1, 2, 0};
        QTest::newRow("three of four, back")
            << "7,8,16;11" << 114 << QList<int>{16, 8, 7} << QList<int>{2, 1, 0};
        QTest::newRow("two of four") << "7,8;11,21" << 113 << QList<int>{8, 7, 8} << QList<int>{1, 0, 1};
        QTest::newRow("two of four, back")
            << "7,8;11,21" << 114 << QList<int>{8, 7, 8} << QList<int>{1, 0, 1};
        // A list of one keeps index 0 and still sends its "M Key clicked" request each time,
        // unlike an empty list.
        QTest::newRow("one") << "7" << 113 << QList<int>{7, 7, 7} << QList<int>{0, 0, 0};
        // The word is dropped before positions are counted, which leaves the list {8}. Counting it
        // as a position would make index 0 fall through to the fallback 22.
        QTest::newRow("a word is no position") << "a,8;" << 113 << QList<int>{8, 8, 8} << QList<int>{0, 0, 0};
        // Nothing to switch between: the message, and the index stays.
        QTest::newRow("empty") << "" << 113 << QList<int>{} << QList<int>{0, 0, 0};
        QTest::newRow("only a short-press list") << ";11" << 113 << QList<int>{} << QList<int>{0, 0, 0};
    }

    void mKeySwitchCyclesTheListItReads()
    {
        QFETCH(QString, functions);
        QFETCH(int, key);
        QFETCH(QList<int>, seen);
        QFETCH(QList<int>, indexes);
        MouseRig rig;
        rig.settings.mKey_function = 22; // the fallback, in no list
        rig.settings.mKey_functions = functions;
        // Each row starts at position 0, so the expected sequences describe the three steps after
        // it.
        rig.settings.mKey_functionIndex = 0;
        QList<int> functionsSeen;
        QList<int> indexesSeen;
        for (int i = 0; i < 3; ++i) {
            rig.logic->resolveKey(keyEvent(key, 2, 100));
            indexesSeen << rig.settings.mKey_functionIndex;
            // Read right after each switch: this shows that the position written and the position
            // the M key reads belong to the same list.
            functionsSeen << rig.logic->currentMKeyFunction();
        }
        QCOMPARE(indexesSeen, indexes);
        const QList<Request> requests = rig.log->take();
        QCOMPARE(requests.size(), 3);
        // An empty "seen" column marks the rows without a usable long-press list. There the
        // message is checked, and the functions read in the loop are left out of the comparison.
        if (seen.isEmpty()) {
            for (const Request& request : requests)
                QCOMPARE(request, (Request{5, 0x10000, "没有设置常用功能, 无法切换，请设置后再尝试!"}));
        } else {
            QCOMPARE(functionsSeen, seen);
            for (const Request& request : requests)
                QCOMPARE(request, (Request{5, 0x1, "M Key clicked"}));
        }
    }

    // Two reports of 113 from the device, as the base logic counts them.
    void mKeySwitchFromReports()
    {
        MouseRig rig;
        rig.settings.mKey_functions = QStringLiteral("7,8,16");
        rig.settings.mKey_functionIndex = 2;
        // A clock held in a local variable makes the 500 ms limit exact and spares the case any
        // waiting.
        qint64 now = 1000;
        IDeviceLogic::setClockForTesting([&now] { return now; });
        rig.report(113);
        now += 499;
        rig.report(113);
        // The presses come at 1000, 1499 and 1999. The second is 499 ms after the first and moves
        // the index from 2 to 0; the third is 500 ms after the second and changes nothing.
        now += 500;
        rig.report(113);
        // The clock refers to a local variable, so it is removed before the comparisons: a failed
        // QCOMPARE returns from the function at once and would skip a reset placed after it.
        IDeviceLogic::setClockForTesting(nullptr);
        QCOMPARE(rig.settings.mKey_functionIndex, 0);
        QCOMPARE(rig.log->take(), (QList<Request>{{5, 0x1, "M Key clicked"}}));
    }

    // The switch writes the index in the main thread, which saves the file,
    // also when the key arrives on a listener thread.
    void settingsWritesReachTheMainThread()
    {
        TestSupport::AppDirScope appDir;
        appDir.makeDir(QStringLiteral("/config/setting"));
        // The helper is a singleton, so its state is dropped before the first use in this
        // directory, and again at the end so that later cases do not meet this record.
        DeviceConfigHelper::instance()->resetForTesting();
        MouseRig rig;
        BaseSetting* record =
            DeviceConfigHelper::instance()->initDeviceSetting(rig.context.device->key, rig.logic);
        QVERIFY(record);
        record->setValue(QStringLiteral("mKey_functions"), QVariant(QStringLiteral("7,8,16")));
        record->setValue(QStringLiteral("mKey_functionIndex"), QVariant(0));
        // The rig's own settings are replaced by the record that the helper keeps and saves;
        // writing to the rig's member would leave no file to check.
        rig.context.settings = record;
        QThread* writer = nullptr;
        record->addListener([&writer](const QString&, const QVariant&, const QVariant&) {
            writer = QThread::currentThread();
        });

        // A plain thread, so a race checker sees the join.
        std::thread listener([&rig] {
            // The switch and then a key that reads the M function run on the same foreign thread,
            // so a race checker sees both the queued write and a read of the settings.
            rig.logic->resolveKey(keyEvent(113, 2, 100));
            rig.logic->resolveKey(keyEvent(39));
        });
        listener.join();
        // The main thread has not run its event loop since the thread started, so a listener call
        // that already happened must have come from the wrong thread.
        QCOMPARE(writer, nullptr); // queued, not written on the listener thread
        // Waiting here runs the event loop, which carries out the queued write. Position 0 then
        // becomes 1, in the record and in the saved file.
        QTRY_COMPARE(writer, QThread::currentThread());
        QCOMPARE(record->mKey_functionIndex, 1);
        QFile file(DeviceConfigHelper::settingFilePath(rig.context.device->key));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value("mKey_functionIndex").toInt(), 1);
        DeviceConfigHelper::instance()->resetForTesting();
    }

    // Model 18: a press held past 500 ms starts the AI key's long function,
    // its release stops it.
    void longPress()
    {
        // On this model 39 and 40 are not the M key's start and stop: the press starts a countdown
        // whose end decides between the AI key's long function (7 here) and its short one (10).
        MouseRig rig(18);
        QElapsedTimer clock;
        clock.start();
        rig.report(39);
        // 300 ms is well inside the countdown of 500 ms, so a request at this point would mean
        // that the long press fired early.
        QTest::qWait(300);
        QCOMPARE(rig.log->size(), 0);
        // The upper limit is generous, so a loaded machine does not fail the case; the lower limit
        // is checked on the next line. The stopwatch starts before the press, so it cannot show
        // less than the countdown took.
        QTRY_COMPARE_WITH_TIMEOUT(rig.log->size(), 1, 5000);
        QVERIFY(clock.elapsed() >= MouseDevice::LongPressMs);
        QTest::qWait(100);
        rig.report(40);
        QCOMPARE(rig.log->take(), (QList<Request>{{7, 0x1, "Start AI Typing"}, {7, 0x2, "Stop AI Typing"}}));
    }

    // Released inside the countdown (at once: a wait there could outlast it
    // on a loaded machine), then nothing more comes.
    void shortClick()
    {
        MouseRig rig(18);
        rig.report(39);
        rig.report(40);
        // Longer than the countdown, so a timer that the release failed to cancel would show up as
        // a second request.
        QTest::qWait(600);
        QCOMPARE(rig.log->take(), (QList<Request>{{10, 0x2, "M Start"}}));
    }

    // Each mouse times its own press: another mouse's release does not end it.
    void pressStatePerDevice()
    {
        MouseRig a(18);
        // With press state shared between logics, the release of b would end the countdown of a,
        // and a would send the short function 10 instead of the long function 7.
        MouseRig b(18, 0x4321);
        a.report(39);
        b.report(39);
        b.report(40);
        QTRY_COMPARE_WITH_TIMEOUT(a.log->size(), 1, 5000);
        a.report(40);
        QCOMPARE(a.log->take(), (QList<Request>{{7, 0x1, "Start AI Typing"}, {7, 0x2, "Stop AI Typing"}}));
        QCOMPARE(b.log->take(), (QList<Request>{{10, 0x2, "M Start"}}));
    }

    // A new press starts the countdown again: 500 ms from the last press.
    void countdownRestartsWithEachPress()
    {
        MouseRig rig(18);
        QElapsedTimer clock;
        clock.start();
        // The first press comes at about 0 ms, its release at 100 and the second press at 200. A
        // countdown left over from the first would end near 500, which is just 300 ms after the
        // second press.
        rig.report(39);
        QTest::qWait(100);
        rig.report(40);
        QTest::qWait(100);
        QElapsedTimer second;
        second.start();
        rig.report(39);
        // The click's function came with the release; a countdown left from
        // the first press would end before the new one, caught just below.
        QCOMPARE(rig.log->take(), (QList<Request>{{10, 0x2, "M Start"}}));
        QTRY_COMPARE_WITH_TIMEOUT(rig.log->size(), 1, 5000);
        // Measured from the second press: a leftover countdown would give about 300 ms here and
        // fail.
        QVERIFY(second.elapsed() >= MouseDevice::LongPressMs);
        rig.report(40);
    }

    // Presses reuse one timer thread.
    void pressesDoNotAddThreads()
    {
        MouseRig rig(18);
        // The first press may start the timer thread, so one click is made before the threads are
        // counted.
        rig.report(39);
        rig.report(40);
        const int before = threadCount();
        QVERIFY(before > 0);
        for (int i = 0; i < 30; ++i) {
            rig.report(39);
            rig.report(40);
        }
        QCOMPARE(threadCount(), before);
        // One click before the count and 30 in the loop, each with its short-function request: 31,
        // so none of the quick presses was lost or turned into a long one.
        QCOMPARE(rig.log->take().size(), 31);
    }

    // A logic that goes while its countdown runs leaves nothing behind.
    void logicGoesDuringPress()
    {
        auto rig = std::make_unique<MouseRig>(18);
        rig->report(39);
        // The countdown is still running at this point. The wait outlasts it, so a timer that
        // still calls the destroyed logic does so within this case, where a crash or a sanitizer
        // points at the cause.
        rig.reset();
        QTest::qWait(600);
    }

    // A status of 0 is a click, 1 a key held and 2 a key let go. A click toggles: three clicks of
    // F2 give start, stop, start and leave typing on, whereas 1 and 2 state the wanted direction
    // themselves.
    void shortcuts_data()
    {
        QTest::addColumn<int>("vk");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QList<Request>>("requests");
        QTest::addColumn<bool>("typingOn");
        QTest::newRow("F2 toggles typing")
            << kVkF2 << QList<int>{0, 0, 0}
            << QList<Request>{{7, 1, "Start Typing"}, {7, 2, "Stop Typing"}, {7, 1, "Start Typing"}} << true;
        QTest::newRow("F2 held and let go")
            << kVkF2 << QList<int>{1, 2} << QList<Request>{{7, 1, "Start Typing"}, {7, 2, "Stop Typing"}}
            << false;
        QTest::newRow("F12 translation")
            << kVkF12 << QList<int>{0} << QList<Request>{{8, 1, "Start Translation Typing"}} << true;
        QTest::newRow("F11 search held")
            << kVkF11 << QList<int>{1, 2} << QList<Request>{{16, 1, "Start Search"}, {16, 2, "Stop Search"}}
            << false;
        // Voice search does not toggle: a click sends the stop request at once, even though
        // nothing was started before.
        QTest::newRow("F11 click stops")
            << kVkF11 << QList<int>{0} << QList<Request>{{16, 2, "Stop Search"}} << false;
        QTest::newRow("F5 is no shortcut") << 0x74 << QList<int>{0} << QList<Request>() << false;
        QTest::newRow("a letter is no function key") << 0x41 << QList<int>{0} << QList<Request>() << false;
    }

    void shortcuts()
    {
        QFETCH(int, vk);
        QFETCH(QList<int>, statuses);
        QFETCH(QList<Request>, requests);
        QFETCH(bool, typingOn);
        MouseRig rig;
        // The events go to one logic in order, because the toggle depends on the typing state left
        // by the event before.
        for (int status : statuses)
            rig.logic->resolveKey(keyboardEvent(vk, 0, status));
        QCOMPARE(rig.log->take(), requests);
        QCOMPARE(rig.logic->isTypingOn(), typingOn);
    }

    // An empty shortcut setting matches no key.
    void emptyShortcut()
    {
        MouseRig rig;
        // The emptied setting belongs to typing, so if an empty text matched, F3 would start
        // function 7 instead of the translation that is bound to it.
        rig.settings.shortcut_typing.clear();
        rig.settings.shortcut_translation = QStringLiteral("F3");
        rig.logic->resolveKey(keyboardEvent(0x72, 0, 0));
        QCOMPARE(rig.log->take(), (QList<Request>{{8, 1, "Start Translation Typing"}}));
    }

    // The page column counts AI dialogs opened. With a page, V opens it and starts typing instead
    // of voice search; B then stops typing and opens nothing; U opens the page without any
    // request.
    void chords_data()
    {
        QTest::addColumn<int>("vk");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<QList<Request>>("requests");
        QTest::addColumn<int>("pages");
        QTest::newRow("Z") << int('Z') << kCtrlAltShift << false << QList<Request>{{7, 1, "Start Typing"}}
                           << 0;
        QTest::newRow("X") << int('X') << kCtrlAltShift << false << QList<Request>{{7, 2, "Stop Typing"}}
                           << 0;
        QTest::newRow("P") << int('P') << kCtrlAltShift << false << QList<Request>{{7, 1, "M Start"}} << 0;
        QTest::newRow("Y") << int('Y') << kCtrlAltShift << false << QList<Request>{{7, 2, "M Stop"}} << 0;
        QTest::newRow("G") << int('G') << kCtrlAltShift << false
                           << QList<Request>{{8, 1, "Start Translation Typing"}} << 0;
        QTest::newRow("A") << int('A') << kCtrlAltShift << false
                           << QList<Request>{{8, 2, "Stop Translation Typing"}} << 0;
        QTest::newRow("V without page")
            << int('V') << kCtrlAltShift << false << QList<Request>{{16, 1, "Start Search"}} << 0;
        QTest::newRow("V with page") << int('V') << kCtrlAltShift << true
                                     << QList<Request>{{7, 1, "Start Typing"}} << 1;
        QTest::newRow("B without page")
            << int('B') << kCtrlAltShift << false << QList<Request>{{16, 2, "Stop Search"}} << 0;
        QTest::newRow("B with page") << int('B') << kCtrlAltShift << true
                                     << QList<Request>{{7, 2, "Stop Typing"}} << 0;
        // B also works without modifiers, so a search can be stopped by the plain key. Z needs
        // Ctrl, Alt and Shift together, as the last row shows.
        QTest::newRow("plain B") << int('B') << 0 << false << QList<Request>{{16, 2, "Stop Search"}} << 0;
        QTest::newRow("U with page") << int('U') << kCtrlAltShift << true << QList<Request>() << 1;
        QTest::newRow("U without page") << int('U') << kCtrlAltShift << false << QList<Request>() << 0;
        QTest::newRow("Z without Shift")
            << int('Z') << int(Qt::ControlModifier | Qt::AltModifier) << false << QList<Request>() << 0;
    }

    void chords()
    {
        QFETCH(int, vk);
        QFETCH(int, modifiers);
        QFETCH(bool, withAction);
        QFETCH(QList<Request>, requests);
        QFETCH(int, pages);
        MouseRig rig;
        if (withAction)
            rig.addSearchAction(QStringLiteral("2"));
        // The result is true in each row, including those that send nothing, so it does not tell
        // whether a chord was found.
        QVERIFY(rig.logic->resolveChordKey(keyboardEvent(vk, modifiers)));
        QCOMPARE(rig.log->take(), requests);
        // The dialog is opened through a queued call, so pending events have to run before the
        // count, also in the rows that expect no page.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(m_main.gptDialogs.size(), pages);
        if (pages)
            // The partner query signs the page's address (with no key for this model).
            QVERIFY2(m_main.gptDialogs[0].second.startsWith(QStringLiteral("https://ai.example/search?data=")),
                     qPrintable(m_main.gptDialogs[0].second));
        // The chosen action is stored in the context for the voice search that follows, and has to
        // be the product's own "searchClick" entry.
        if (vk == 'V' && withAction)
            QCOMPARE(rig.context.selectedAction, rig.product.info.keyAction(QStringLiteral("searchClick")));
    }

    void chordsOnlyFromTheKeyboard()
    {
        MouseRig rig;
        // An event from the mouse with the same code gives true and sends nothing, while a
        // keyboard event whose last argument is 0 gives false. The empty log at the end covers all
        // four calls.
        QVERIFY(rig.logic->resolveChordKey(keyEvent('Z')));
        QVERIFY(!rig.logic->resolveChordKey(keyboardEvent('Z', kCtrlAltShift, 0, 0)));
        QVERIFY(rig.logic->resolveFunctionKey(keyEvent(kVkF7)));
        QVERIFY(rig.logic->handleCombineKey(keyEvent('1')));
        QCOMPARE(rig.log->size(), 0);
    }

    void functionKeys()
    {
        MouseRig rig;
        rig.addSearchAction(QStringLiteral("2"));
        QVERIFY(rig.logic->resolveFunctionKey(keyboardEvent(kVkF7, 0, 1)));
        QVERIFY(rig.logic->isTypingOn());
        QVERIFY(rig.logic->resolveFunctionKey(keyboardEvent(kVkF7, 0, 2)));
        QVERIFY(!rig.logic->isTypingOn());
        // F10 opens the page once for a press and its release together and sends no request, so
        // the log below holds the two entries of F7 alone.
        QVERIFY(rig.logic->resolveFunctionKey(keyboardEvent(kVkF10, 0, 1)));
        QVERIFY(rig.logic->resolveFunctionKey(keyboardEvent(kVkF10, 0, 2)));
        // A key outside the handled ones gives false, in contrast to the keys above.
        QVERIFY(!rig.logic->resolveFunctionKey(keyboardEvent('Q', 0, 2)));
        QCOMPARE(rig.log->take(), (QList<Request>{{7, 1, "Start Typing"}, {7, 2, "Stop Typing"}}));
        QTRY_COMPARE(m_main.gptDialogs.size(), 1);
    }

    // Ctrl+1 and Ctrl+2 toggle, then the typing indicator goes to the device.
    void combinedKeys()
    {
        MouseRig rig(502);
        QVERIFY(rig.logic->handleCombineKey(keyboardEvent('1', kCtrl, 0)));
        QVERIFY(rig.logic->handleCombineKey(keyboardEvent('1', kCtrl, 0)));
        // Status 1 starts the translation outright instead of toggling it. The indicator follows
        // the new state, so the writes end in 01, 00 and 01 for on, off and on.
        QVERIFY(rig.logic->handleCombineKey(keyboardEvent('2', kCtrl, 1)));
        // A last argument of 0 gives false and must add neither a request nor a write, which the
        // two lists below confirm.
        QVERIFY(!rig.logic->handleCombineKey(keyboardEvent('2', kCtrl, 1, 0)));
        QCOMPARE(rig.log->take(),
                 (QList<Request>{
                     {7, 1, "Start Typing"}, {7, 2, "Stop Typing"}, {8, 1, "Start Translation Typing"}}));
        QCOMPARE(rig.writes(), (QStringList{"0a032401", "0a032400", "0a032401"}));
    }

    // With a page, model 18 starts the translation and opens nothing, while model 7 opens the page
    // and types. Without one, model 22 types and marks it as a search, and model 7 runs voice
    // search. As elsewhere, the stop may repeat the start's text; its flag 2 is what counts.
    void aiSearchHold_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<QList<Request>>("requests");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("searchAsTyping");
        QTest::newRow("18 with page: translation")
            << 18 << true
            << QList<Request>{{8, 1, "Start Translation Typing"}, {8, 2, "Stop Translation Typing"}} << 0
            << false;
        QTest::newRow("7 with page: page and typing")
            << 7 << true << QList<Request>{{7, 1, "Start Typing"}, {7, 2, "Start Typing"}} << 1 << false;
        QTest::newRow("22 without page: typing instead of search")
            << 22 << false << QList<Request>{{7, 1, "Start Typing"}, {7, 2, "Stop Typing"}} << 0 << true;
        QTest::newRow("7 without page: voice search")
            << 7 << false << QList<Request>{{16, 1, "Start VoiceSearch"}, {16, 2, "Start VoiceSearch"}} << 0
            << false;
    }

    // The AI key's long function 23: the "searchClick" page or a fallback.
    // Model 18 remaps the AI key's codes, so its start and stop are called
    // directly.
    void aiSearchHold()
    {
        QFETCH(int, model);
        QFETCH(bool, withAction);
        QFETCH(QList<Request>, requests);
        QFETCH(int, pages);
        QFETCH(bool, searchAsTyping);
        MouseRig rig(model);
        rig.settings.aiKeyLong_function = 23;
        if (withAction)
            rig.addSearchAction(QStringLiteral("2"));
        if (model == 18) {
            // Resolving 35 here would reach the M key instead, as codeTable() shows for model 18,
            // and function 23 would never run.
            rig.logic->keyActionStart();
            rig.logic->keyActionStop();
        } else {
            rig.logic->resolveKey(keyEvent(35));
            rig.logic->resolveKey(keyEvent(36));
        }
        QCOMPARE(rig.log->take(), requests);
        // Still set after the release: the flag tells that the text typed in between is meant as a
        // search, so stopping must not clear it.
        QCOMPARE(rig.context.searchAsTyping, searchAsTyping);
        // The action is recorded even on model 18, which opens no page for it.
        if (withAction)
            QCOMPARE(rig.context.selectedAction, rig.product.info.keyAction(QStringLiteral("searchClick")));
        QCoreApplication::processEvents();
        QCOMPARE(m_main.gptDialogs.size(), pages);
    }

    // The AI key's click 21 on model 22: the page and the AI hotkey.
    void aiHotkey()
    {
        MouseRig rig(22);
        rig.settings.aiKeyShort_function = 21;
        rig.addSearchAction(QStringLiteral("2"));
        rig.logic->resolveKey(keyEvent(65));
        using In = FakeInputSimulator::Input;
        // Keys are released in the reverse order of pressing, so the modifiers enclose the
        // letters; a missing release would leave a key stuck on the user's desktop.
        QCOMPARE(m_input.inputs(), (QList<In>{{In::Down, Qt::Key_Alt, {}},
                                              {In::Down, Qt::Key_Shift, {}},
                                              {In::Down, Qt::Key_Z, {}},
                                              {In::Down, Qt::Key_X, {}},
                                              {In::Up, Qt::Key_X, {}},
                                              {In::Up, Qt::Key_Z, {}},
                                              {In::Up, Qt::Key_Shift, {}},
                                              {In::Up, Qt::Key_Alt, {}}}));
        QTRY_COMPARE(m_main.gptDialogs.size(), 1);
        // The click is answered by the page and the key strokes alone; function 21 must not be
        // passed on as a request.
        QCOMPARE(rig.log->size(), 0);
    }

    // Refused input: a log line, and one warning toast per process.
    void aiHotkeyRefused()
    {
        MouseRig rig(22);
        // The simulator now rejects what it is given, and its error code appears in the log line
        // as 0x4.
        m_input.refuseWith(IInputSimulator::NotSent);
        TestSupport::takeLog();
        rig.logic->sendAiHotkey();
        QCOMPARE(countLines(TestSupport::takeLog(), QStringLiteral("SendInput failed: 0x4")), 1);
        // The toast is shown once in the life of the process, so this holds while no earlier case
        // has had its input refused.
        QTRY_COMPARE(Toast::instance()->dialog()->text(),
                     QStringLiteral("文字粘贴失败, 请关闭系统安全软件, 或者把应用加入信任清单!"));
        // A known text replaces the warning. If the second refusal showed the toast again, the
        // marker would be overwritten.
        Toast::instance()->show(Toast::Info, QStringLiteral("marker"), 100);
        rig.logic->sendAiHotkey();
        QCoreApplication::processEvents();
        QCOMPARE(Toast::instance()->dialog()->text(), QStringLiteral("marker"));
    }

    // A browser page opens only a web address.
    void browserPageRefusesOtherSchemes()
    {
        MouseRig rig;
        rig.settings.aiKeyShort_function = 21;
        // Kind "1" goes to the browser, where the scheme of the address matters; the other cases
        // use "2", the AI dialog.
        rig.addSearchAction(QStringLiteral("1"), QStringLiteral("file:///etc/passwd"));
        TestSupport::takeLog();
        rig.logic->resolveKey(keyEvent(65));
        const QStringList log = TestSupport::takeLog();
        // The refusal is visible in the log alone: the line with "isOk:" holds the address and the
        // outcome.
        const auto line = std::find_if(log.cbegin(), log.cend(),
                                       [](const QString& l) { return l.contains(QLatin1String("isOk:")); });
        QVERIFY(line != log.cend());
        QVERIFY(line->contains(QLatin1String("file:///etc/passwd")));
        // Just the text after "isOk:" is searched, so a "false" elsewhere in the line cannot
        // satisfy the check.
        QVERIFY(line->section(QLatin1String("isOk:"), 1).contains(QLatin1String("false")));
    }

private:
    // Both probes live as long as the test object and are shared by the cases through global
    // pointers, so init() clears what an earlier case left in them.
    MainWindowProbe m_main;
    FakeInputSimulator m_input;
};

CORVANE_TEST_GUI_MAIN(TestMouseKeys)
#include "tst_mousekeys.moc"
