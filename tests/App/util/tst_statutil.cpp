#include "ReportFixture.h"
#include "TestMain.h"
#include "ThreadSync.h"
#include "config/RunEnv.h"
#include "util/LogStat.h"
#include "util/StatUtil.h"

#include <QJsonArray>
#include <QProcess>
#include <QSysInfo>
#include <QThread>

#include <atomic>
#include <vector>

using namespace ReportTest;

namespace {

// Runs the scripts one after the other in one page-like context of a real
// JavaScript engine whose window.sendStatEvent records its arguments.
const char* const kHarness = R"JS(
const vm = require('vm');
const fs = require('fs');
const calls = [];
const errors = [];
const page = vm.createContext({});
page.window = {
    sendStatEvent: (name, obj) => calls.push({
        name, obj, keys: Object.keys(obj), types: Object.values(obj).map(v => typeof v) })
};
for (const s of JSON.parse(fs.readFileSync(process.argv[2], 'utf8'))) {
    try { vm.runInContext(s, page); } catch (e) { errors.push(String(e)); }
}
process.stdout.write(JSON.stringify({ calls, errors }));
)JS";

// Outcome of one harness run. Each entry in calls has the event name, the object, its keys in
// script order and the JavaScript type of each value. errors holds the text of exceptions the
// scripts threw.
struct NodeResult
{
    QJsonArray calls;
    QJsonArray errors;
    // Stays false when Node did not finish or failed, so empty lists are not mistaken for scripts
    // that sent nothing.
    bool ok = false;
};

// Runs the scripts in order and returns what sendStatEvent() received. They travel as a JSON array
// in a file, so quotes, line breaks and other special characters arrive unchanged. Scripts share
// one context: a name that one declares at top level is still there for the next. An exception in
// one script is recorded and the following ones still run.
NodeResult runInNode(const QStringList& scripts)
{
    NodeResult result;
    // Declared before the process object, so it is destroyed after it and the files exist as long
    // as Node may read them.
    TestSupport::TempAppDir dir;
    TestSupport::writeFile(dir.filePath("harness.js"), kHarness);
    TestSupport::writeFile(dir.filePath("scripts.json"),
                           QJsonDocument(QJsonArray::fromStringList(scripts)).toJson());
    QProcess node;
    node.start(QString::fromLocal8Bit(qgetenv("CORVANE_NODE")),
               {dir.filePath("harness.js"), dir.filePath("scripts.json")});
    // waitForFinished() also returns false when the program could not be started, so a wrong
    // CORVANE_NODE ends here too, with whatever Node wrote to its error output in the log.
    if (!node.waitForFinished(30000) || node.exitCode() != 0) {
        qWarning() << node.readAllStandardError();
        return result;
    }
    const QJsonObject out = QJsonDocument::fromJson(node.readAllStandardOutput()).object();
    result.calls = out["calls"].toArray();
    result.errors = out["errors"].toArray();
    result.ok = true;
    return result;
}

// QJsonObject sorts its members by key, so the order used in the script cannot be read from obj.
// The harness records the keys as an array for this reason.
QStringList keysOf(const QJsonObject& call)
{
    QStringList keys;
    for (const QJsonValue& k : call["keys"].toArray())
        keys << k.toString();
    return keys;
}

// Text that breaks careless quoting. The apostrophe would end a '...' literal, backslashes and
// line breaks need escaping, and %1 and %13 look like QString::arg() markers. U+2028 counts as a
// line break in older JavaScript, </script> ends a script element in HTML, and ${x} and the
// backtick matter in template literals. Tests expect it back unchanged.
const QString kTricky =
    QStringLiteral("it's \"q\" \\ back\\slash\nline\r\nCR %13 %1 \u2028 中文 </script> ${x} `");

} // namespace

class TestStatUtil : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // errorReportFillsTheErrorEvent() expects this version in the payload.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
        // A failure in initTestCase() keeps the test functions from running, so a missing Node
        // shows up once with a clear message.
        QVERIFY2(!qgetenv("CORVANE_NODE").isEmpty(), "node is needed");
    }
    void init()
    {
        installLogCollector();
        // The address is global and one test sets it; without clearing, it would show up as the
        // location in later events.
        RunEnv::address.clear();
    }

    void eventsReachThePage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("keys");

        // These seven keys open the login, error and usage events, in this order.
        const QStringList head{"velto_event_name",   "velto_stat_model",    "velto_stat_devicetype",
                               "velto_stat_apptype", "velto_data_devicesn", "velto_data_time",
                               "velto_data_userid"};
        QTest::newRow("login") << "login"
                               << "velto_event_login"
                               << head + QStringList{"velto_stat_logintype", "velto_stat_os",
                                                     "velto_stat_version",   "velto_data_location",
                                                     "velto_data_ip",        "velto_data_remark"};
        QTest::newRow("error") << "error"
                               << "velto_event_error"
                               << head + QStringList{"velto_stat_version",      "velto_stat_os",
                                                     "velto_stat_remark",       "velto_stat_errorcode",
                                                     "velto_stat_errormessage", "velto_stat_errortype",
                                                     "velto_data_location",     "velto_data_ip"};
        // The function event puts device number, time and user first and has no velto_event_name,
        // so its list is written out in full.
        QTest::newRow("function") << "function"
                                  << "velto_event_function"
                                  << QStringList{
                                         "velto_data_devicesn", "velto_data_time",       "velto_data_userid",
                                         "velto_stat_model",    "velto_stat_devicetype", "velto_stat_apptype",
                                         "velto_stat_function", "velto_data_start",      "velto_data_end",
                                         "velto_data_duration", "velto_data_context"};
        QTest::newRow("usage") << "usage"
                               << "velto_event_usage"
                               << head + QStringList{"velto_stat_interfacetype", "velto_stat_usagetype",
                                                     "velto_stat_option", "velto_data_usage",
                                                     "velto_data_unit"};
    }
    // Sends one event of the given kind, runs its script and checks name, key order and values as
    // the page would see them. The awkward text goes into a different field for each kind.
    void eventsReachThePage()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QStringList, keys);

        // The model 12, type mouse and serial SN-1 expected further down belong to the device this
        // fixture makes current.
        Fixture f;
        const QDateTime start(QDate(2024, 5, 1), QTime(10, 0, 0));
        if (kind == "login") {
            StatUtil::LoginEvent e;
            e.loginType = "device";
            e.os = kTricky;
            e.remark = "stale"; // builders' common fields are replaced
            // model is a common field and must come out as 12 from the device. remark belongs to
            // the login event itself and must come out as it was set.
            e.model = "stale";
            StatUtil::sendEvent(e);
        } else if (kind == "error") {
            StatUtil::ErrorEvent e;
            e.errorMessage = kTricky;
            StatUtil::sendEvent(e);
        } else if (kind == "function") {
            // Passing nullptr twice falls back to the current device and view. The end is 90
            // seconds after 10:00:00, hence 10:01:30 in the checks.
            StatUtil::sendNamedFunctionEvent(kTricky, start, start.addSecs(90), nullptr, nullptr);
        } else {
            StatUtil::sendUsageEvent("asr", kTricky, 17, "s", "opt");
        }

        // On the view's own thread the script is there as soon as the call returns, with no event
        // handling in between.
        QCOMPARE(f.view->scripts().size(), 1);
        const NodeResult r = runInNode(f.view->scripts());
        QVERIFY(r.ok);
        QCOMPARE(r.errors.size(), 0);
        QCOMPARE(r.calls.size(), 1);
        const QJsonObject call = r.calls[0].toObject();
        QCOMPARE(call["name"].toString(), name);
        QCOMPARE(keysOf(call), keys);

        const QJsonObject obj = call["obj"].toObject();
        QCOMPARE(obj["velto_stat_model"].toString(), QStringLiteral("12"));
        QCOMPARE(obj["velto_stat_devicetype"].toString(), QStringLiteral("mouse"));
        QCOMPARE(obj["velto_stat_apptype"].toString(), QStringLiteral("quillet"));
        QCOMPARE(obj["velto_data_devicesn"].toString(), QStringLiteral("SN-1"));
        QCOMPARE(obj["velto_data_userid"].toString(), QString());
        // The value depends on the clock, so just its format is checked: a text that does not fit
        // gives an invalid QDateTime.
        QVERIFY(QDateTime::fromString(obj["velto_data_time"].toString(), "yyyy-MM-dd hh:mm:ss").isValid());
        if (kind != "function")
            QCOMPARE(obj["velto_event_name"].toString(), name);

        if (kind == "login") {
            QCOMPARE(obj["velto_stat_os"].toString(), kTricky);
            QCOMPARE(obj["velto_data_remark"].toString(), QStringLiteral("stale"));
        } else if (kind == "error") {
            QCOMPARE(obj["velto_stat_errormessage"].toString(), kTricky);
        } else if (kind == "function") {
            QCOMPARE(obj["velto_stat_function"].toString(), kTricky);
            QCOMPARE(obj["velto_data_start"].toString(), QStringLiteral("2024-05-01 10:00:00"));
            QCOMPARE(obj["velto_data_end"].toString(), QStringLiteral("2024-05-01 10:01:30"));
            QCOMPARE(obj["velto_data_duration"].toInt(), 90);
            // types runs parallel to keys, and the key order was checked above, so the index in
            // keys finds the matching type. The duration has to be a bare 90, not the text '90'.
            QCOMPARE(call["types"].toArray()[keys.indexOf("velto_data_duration")].toString(),
                     QStringLiteral("number"));
        } else {
            QCOMPARE(obj["velto_stat_usagetype"].toString(), kTricky);
            QCOMPARE(obj["velto_stat_option"].toString(), QStringLiteral("opt"));
            QCOMPARE(obj["velto_data_usage"].toInt(), 17);
            QCOMPARE(call["types"].toArray()[keys.indexOf("velto_data_usage")].toString(),
                     QStringLiteral("number"));
        }
    }

    // Follows log messages through LogStat into error events. The first is sent before an address
    // is known and the second after, so the location must be looked up for each report.
    void errorReportFillsTheErrorEvent()
    {
        Fixture f;
        {
            LogStat::Helper(7).stream() << "before the area lookup";
        }
        RunEnv::address = QStringLiteral("广东省深圳市");
        {
            // The Helper is a temporary that dies at the semicolon, so the report is complete
            // before the next statement.
            LogStat::Helper(4).stream() << kTricky;
        }

        const NodeResult r = runInNode(f.view->scripts());
        QVERIFY(r.ok);
        QCOMPARE(r.calls.size(), 2);
        const QJsonObject early = r.calls[0].toObject()["obj"].toObject();
        QCOMPARE(early["velto_data_location"].toString(), QString());
        // Level 7 yields this type text and level 4 yields "error".
        QCOMPARE(early["velto_stat_errortype"].toString(), QStringLiteral("unkown"));
        const QJsonObject obj = r.calls[1].toObject()["obj"].toObject();
        // The debug stream quotes a string item and escapes it, then adds a blank.
        QString streamed;
        // The temporary QDebug has written everything into streamed once the statement ends. Using
        // the real class gives the same quoting as the Qt in use.
        QDebug(&streamed) << kTricky;
        QCOMPARE(obj["velto_stat_errormessage"].toString(), streamed);
        QCOMPARE(obj["velto_stat_errortype"].toString(), QStringLiteral("error"));
        QCOMPARE(obj["velto_stat_errorcode"].toString(), QStringLiteral("-1"));
        QCOMPARE(obj["velto_stat_version"].toString(), QStringLiteral("1.2.3"));
        QCOMPARE(obj["velto_stat_os"].toString(), QSysInfo::prettyProductName());
        QCOMPARE(obj["velto_data_location"].toString(), QStringLiteral("广东省深圳市"));
        QCOMPARE(obj["velto_stat_remark"].toString(), QString());
        QCOMPARE(obj["velto_data_ip"].toString(), QString());
        QCOMPARE(countLines(takeLog(), QStringLiteral("send eror event to statistic:")), 2);
    }

    void repeatedEventsInOnePage()
    {
        // The page stays loaded: every later event must run as well as the first.
        Fixture f;
        // Types 5, 6 and 7 are sent, so the third call must carry the name of type 7. The dates
        // are invalid on purpose; such events are still sent.
        for (int i = 0; i < 3; ++i)
            StatUtil::sendFunctionEvent(i + 5, QDateTime(), QDateTime());
        const NodeResult r = runInNode(f.view->scripts());
        QVERIFY(r.ok);
        // A const declared at top level would make the second script fail, since the context
        // already has that name.
        QCOMPARE(r.errors.size(), 0);
        QCOMPARE(r.calls.size(), 3);
        QCOMPARE(r.calls[2].toObject()["obj"].toObject()["velto_stat_function"].toString(),
                 QStringLiteral("语音打字"));
    }

    // Fixes the script text line by line. Any change to the template, even in its blanks, has to
    // be made here too.
    void scriptLayout()
    {
        Fixture f;
        StatUtil::sendFunctionEvent(1, QDateTime(), QDateTime());
        // value(0) gives an empty string when no script was sent, so the size check fails instead
        // of the index going out of range.
        const QStringList lines = f.view->scripts().value(0).split('\n');
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[0], QString());
        // The braces form a block, which keeps the const on the next line local to one script and
        // lets the page run many of them.
        QCOMPARE(lines[1], QStringLiteral("    {"));
        QCOMPARE(lines[2], QStringLiteral("        const { sendStatEvent } = window;"));
        QVERIFY(lines[3].startsWith(
            QStringLiteral("        sendStatEvent('velto_event_function', {velto_data_devicesn:'SN-1', ")));
        QVERIFY(lines[3].endsWith(QStringLiteral("});")));
        QCOMPARE(lines[4], QStringLiteral("    }"));
        QCOMPARE(lines[5], QStringLiteral("    "));
    }

    void missingDeviceOrViewSendsNothing_data()
    {
        QTest::addColumn<bool>("withDevice");
        QTest::addColumn<bool>("withView");
        QTest::addColumn<QString>("line");
        QTest::newRow("no device") << false << true << "Failed to send stat event - device is nullptr";
        QTest::newRow("no view") << true << false << "Failed to send stat event - Widget is nullptr";
        // With both missing, the message about the view is logged, so the view is checked before
        // the device.
        QTest::newRow("neither") << false << false << "Failed to send stat event - Widget is nullptr";
    }
    // Sends the four event kinds and one LogStat report, each of which must log the reason and
    // send no script.
    void missingDeviceOrViewSendsNothing()
    {
        QFETCH(bool, withDevice);
        QFETCH(bool, withView);
        QFETCH(QString, line);

        Fixture f(withDevice, withView);
        RecordingView other; // never receives anything
        StatUtil::LoginEvent login;
        StatUtil::ErrorEvent error;
        StatUtil::sendEvent(login);
        StatUtil::sendEvent(error);
        StatUtil::sendFunctionEvent(7, QDateTime::currentDateTime(), QDateTime::currentDateTime());
        StatUtil::sendUsageEvent("ocr", "call", 1, "times");
        {
            LogStat::Helper(4).stream() << "x";
        }

        // Five reports were made, so the line must appear five times: one for each, with none
        // dropped silently.
        QCOMPARE(countLines(takeLog(), line), 5);
        // The fixture has no view in the rows built without one.
        if (f.view)
            QVERIFY(f.view->scripts().isEmpty());
        QVERIFY(other.scripts().isEmpty());
    }

    void explicitDeviceAndView()
    {
        // With no current device or view, the event can get through only by means of the two
        // passed in.
        Fixture f(false, false);
        DeviceContext device;
        device.device = new DeviceHardwareInfo;
        device.device->setSerialNumber("X9");
        device.setDeviceType(DeviceContext::Pointer);
        RecordingView view;
        StatUtil::sendFunctionEvent(22, QDateTime(), QDateTime(), &device, &view);
        QCOMPARE(view.scripts().size(), 1);
        QVERIFY(view.scripts()[0].contains("velto_data_devicesn:'X9'"));
        // No model was set on this device, and the event then carries 99999.
        QVERIFY(view.scripts()[0].contains("velto_stat_model:'99999'"));
        QVERIFY(view.scripts()[0].contains("velto_stat_devicetype:'pointer'"));
        QVERIFY(view.scripts()[0].contains("velto_stat_function:'会议助手'"));
    }

    void functionTimes_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("startText");
        QTest::addColumn<QString>("endText");
        QTest::addColumn<int>("duration");
        const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 5));
        QTest::newRow("both") << t << t.addSecs(90) << "2024-01-02 03:04:05"
                              << "2024-01-02 03:05:35" << 90;
        // With one end missing, its text is empty and the duration is 0.
        QTest::newRow("no start") << QDateTime() << t << ""
                                  << "2024-01-02 03:04:05" << 0;
        QTest::newRow("no end") << t << QDateTime() << "2024-01-02 03:04:05"
                                << "" << 0;
    }
    void functionTimes()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, startText);
        QFETCH(QString, endText);
        QFETCH(int, duration);

        Fixture f;
        StatUtil::sendNamedFunctionEvent("f", start, end, nullptr, nullptr);
        const QString s = f.view->scripts().value(0);
        // The arg() with two strings fills %1 and %2 in one pass and leaves %3 for the number. The
        // comma after %3 keeps an expected 90 from matching 900.
        QVERIFY2(
            s.contains(QStringLiteral("velto_data_start:'%1', velto_data_end:'%2', velto_data_duration:%3,")
                           .arg(startText, endText)
                           .arg(duration)),
            qPrintable(s));
    }

    void deviceTypes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("pointer") << 0 << "pointer";
        QTest::newRow("mouse") << 1 << "mouse";
        // Types 2 and 7 both give "other": a type without a text of its own does not stop the
        // event.
        QTest::newRow("logic not made yet") << 2 << "other";
        QTest::newRow("unknown") << 7 << "other";
    }
    void deviceTypes()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        Fixture f;
        // The type changes after the fixture has set up the device, so it must be read when the
        // event is built.
        f.device->setDeviceType(type);
        StatUtil::sendFunctionEvent(3, QDateTime(), QDateTime());
        QVERIFY(f.view->scripts().value(0).contains(QStringLiteral("velto_stat_devicetype:'%1'").arg(text)));
    }

    // The rows include the edges: -1 and 23 lie just outside 0 to 22 and get the fallback name,
    // while 0 and 1 share one.
    void functionNames_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("-1") << -1 << "其他";
        QTest::newRow("0") << 0 << "录音";
        QTest::newRow("1") << 1 << "录音";
        QTest::newRow("2") << 2 << "光标";
        QTest::newRow("12") << 12 << "回退";
        QTest::newRow("15") << 15 << "自定义快捷键";
        QTest::newRow("21") << 21 << "AI页面";
        QTest::newRow("22") << 22 << "会议助手";
        QTest::newRow("23") << 23 << "其他";
    }
    void functionNames()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QCOMPARE(StatUtil::functionName(type), name);
    }

    void workerThreadReportGoesToTheViewThread()
    {
        Fixture f;
        QVERIFY(runOnWorker([] {
            StatUtil::ErrorEvent e;
            e.errorMessage = "from worker";
            StatUtil::sendEvent(e);
        }));
        // The worker has already reported, yet nothing may have arrived: the script has to wait in
        // the queue of the view's thread.
        QVERIFY(f.view->scripts().isEmpty());
        // QTRY_COMPARE handles events while it waits, which is what delivers the queued script.
        QTRY_COMPARE(f.view->scripts().size(), 1);
        QVERIFY(f.view->scripts()[0].contains("'from worker'"));
    }

    void viewDestroyedBeforeQueuedScriptRuns()
    {
        Fixture f;
        // The script is queued while the view still exists, and no events are handled before the
        // view is destroyed.
        QVERIFY(runOnWorker([] { LogStat::Helper(4).stream() << "late"; }));
        f.view.reset(); // the queued script goes with it
        // Destroying the view has to clear mainWebView by itself; nothing here assigns it.
        QVERIFY(!mainWebView);
        // There is no result to compare. The test passes if handling the remaining events does not
        // reach the destroyed view.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }

    // Reporters on other threads queue their scripts to the main view while
    // the main thread replaces it: a view read unlocked and destroyed before
    // the call is posted shows as a use after free in the sanitizer build.
    void viewReplacedWhileWorkersReport()
    {
        // A device but no view: the loop below supplies its own views, one per round.
        Fixture f(true, false);
        // Must equal the number of workers started, since each lowers it once and the loop ends at
        // zero.
        std::atomic<int> running{3};
        auto reporter = [&running] {
            for (int i = 0; i < 3000; ++i)
                LogStat::Helper(4).stream() << "busy";
            --running;
        };
        std::vector<std::unique_ptr<QThread>> workers;
        for (int i = 0; i < 3; ++i) {
            workers.emplace_back(QThread::create(reporter));
            workers.back()->start();
        }
        int delivered = 0;
        for (int i = 0; running.load() > 0; ++i) {
            auto view = std::make_unique<RecordingView>();
            mainWebView = view.get();
            // Some rounds keep the view a moment and run the scripts queued to
            // it; the others drop them with the view.
            if (i % 8 == 0) {
                // The pause gives the workers time to queue scripts to this view before its events
                // are handled.
                QThread::msleep(1);
                QCoreApplication::processEvents();
                // Read before the view is destroyed, because the scripts are lost with it.
                delivered += view->scripts().size();
            }
            view.reset();
            QVERIFY(!mainWebView);
        }
        // A worker lowers the counter before its thread has really ended, so the threads must
        // still be waited for. Destroying a running QThread aborts the program.
        for (const auto& worker : workers)
            QVERIFY(ThreadSync::wait(worker.get(), 10000));
        QCoreApplication::processEvents();
        // Guards against a test that proves nothing: at least one script must have reached a view
        // in one of the pausing rounds.
        QVERIFY(delivered > 0);
    }

    // The counterpart for the device: it is added and removed while two threads report, so a
    // report may find a device or none.
    void deviceRemovedWhileWorkersReport()
    {
        Fixture f(false);
        std::atomic<int> running{2};
        auto reporter = [&running] {
            for (int i = 0; i < 2000; ++i)
                LogStat::Helper(4).stream() << "busy";
            --running;
        };
        QThread* a = QThread::create(reporter);
        QThread* b = QThread::create(reporter);
        a->start();
        b->start();
        for (int i = 0; running.load() > 0; ++i) {
            // Each round has a new serial number, and the type runs through 0, 1 and 2.
            f.addDevice(QStringLiteral("SN-%1").arg(i), i, i % 3);
            f.device.reset();
            // Running the queued scripts every 50 rounds keeps them from piling up until the end.
            if (i % 50 == 0)
                QCoreApplication::processEvents();
        }
        // Both threads must have ended before the deletes below.
        QVERIFY(ThreadSync::wait(a, 5000) && ThreadSync::wait(b, 5000));
        delete a;
        delete b;
        // Delivers what the workers queued last, so the check below covers those scripts too.
        QCoreApplication::processEvents();
        // A report that finds no device sends nothing, so each script that did arrive must carry a
        // serial number from the loop.
        for (const QString& s : f.view->scripts())
            QVERIFY(s.contains("velto_data_devicesn:'SN-"));
    }
};

CORVANE_TEST_GUI_MAIN(TestStatUtil)
#include "tst_statutil.moc"
