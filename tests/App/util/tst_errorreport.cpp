/*
 * Drives the error reporting paths end to end and checks what each one leaves behind: events in
 * the crash client's database, scripts sent to the view, and lines in the log. A typical test
 * builds a Fixture, makes a report through a LogSentry or LogStat helper or one of the macros,
 * then reads the results back from the fixture and takeLog(). The CrashClient is reached through
 * static functions, so its state is shared by the whole process, and tests that start it
 * themselves must pair init() with close() before they look at the database directory.
 */
#include "LoopbackHttpServer.h"
#include "ReportFixture.h"
#include "TestMain.h"
#include "util/ErrorReport.h"
#include "util/LogSentry.h"
#include "util/LogStat.h"
#include "util/LogTracker.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <stdexcept>

using namespace ReportTest;

namespace {

// Bytes the calling thread has written through system calls so far.
qint64 threadBytesWritten()
{
    // The thread-self entry of /proc belongs to whichever thread opens it, so this has to be
    // called on the thread being measured. The wchar figure counts bytes passed to write calls,
    // whether or not they have reached the disk.
    const QList<QByteArray> lines = TestSupport::readFile(QStringLiteral("/proc/thread-self/io")).split('\n');
    for (const QByteArray& line : lines) {
        // The label is six characters long, so "wchar: 1234" leaves " 1234", which is trimmed
        // before the conversion.
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

class TestErrorReport : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so log lines are collected
    // afresh. Tests that need another log level install the collector again as their first step.
    void init() { installLogCollector(); }

    void levelThreeIsAnExceptionWithStackTrace()
    {
        // The default Fixture comes with a current device, whose serial SN-1 and model 12 show up
        // in the uuid checked at the end.
        Fixture f;
        {
            // The Helper is a temporary that lives until the end of the full statement, so the
            // whole text has been streamed before it is destroyed.
            LogSentry::Helper(3).stream() << "Exception Happen!!";
        }

        // The size is checked before events[0] is read; a failed QCOMPARE returns from the test,
        // so the index below cannot run past the list.
        const QList<QJsonObject> events = f.crashEvents();
        QCOMPARE(events.size(), 1);
        const QJsonArray values = events[0]["exception"].toObject()["values"].toArray();
        QCOMPARE(values.size(), 1);
        const QJsonObject exception = values[0].toObject();
        QCOMPARE(exception["type"].toString(), QStringLiteral("Exception"));
        // The debug stream puts one blank after every item.
        QCOMPARE(exception["value"].toString(), QStringLiteral("Exception Happen!! "));
        const QJsonArray frames = exception["stacktrace"].toObject()["frames"].toArray();
        // The call chain from main() through Qt Test to this slot is already deeper than two
        // frames, so a shorter trace means the stack was not walked.
        QVERIFY(frames.size() > 2);
        QVERIFY(frames.last().toObject()["instruction_addr"].toString().startsWith("0x"));
        QCOMPARE(events[0]["user"].toObject()["uuid"].toString(), QStringLiteral("SN-1(12)"));
    }

    void levelTwoIsAMessageEvent()
    {
        Fixture f;
        {
            // QDebug puts quotes around a QString but not around a plain C string, and a blank
            // after each item. Here that makes "disk" with its quotes, a blank, 3 and a blank.
            LogSentry::Helper(2).stream() << QStringLiteral("disk") << 3;
        }

        const QList<QJsonObject> events = f.crashEvents();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0]["level"].toString(), QStringLiteral("error"));
        QCOMPARE(events[0]["logger"].toString(), QStringLiteral("main"));
        QCOMPARE(events[0]["message"].toObject()["formatted"].toString(), QStringLiteral("\"disk\" 3 "));
        // Level 2 must stay a plain message; the exception block is what sets a level 3 event
        // apart.
        QVERIFY(!events[0].contains("exception"));
    }

    void userUuid_data()
    {
        // The uuid is the serial followed by the model in brackets. An empty serial still gives
        // "(12)", while a missing device gives the fixed text "no device".
        QTest::addColumn<bool>("withDevice");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("uuid");
        QTest::newRow("no device") << false << "" << 0 << "no device";
        QTest::newRow("empty serial") << true << "" << 12 << "(12)";
        QTest::newRow("unknown model") << true << "A7" << 99999 << "A7(99999)";
        QTest::newRow("non-ascii serial") << true << "序列" << 5 << "序列(5)";
        // Guards the way the text is put together. With chained arg() calls on "%1(%2)", the
        // serial A%1%2B would bring in placeholders of its own, and the model 5 would then replace
        // the %1 inside the serial, giving "A5%2B(%2)".
        QTest::newRow("placeholders in the serial") << true << "A%1%2B" << 5 << "A%1%2B(5)";
    }
    void userUuid()
    {
        QFETCH(bool, withDevice);
        QFETCH(QString, serial);
        QFETCH(int, model);
        QFETCH(QString, uuid);

        // Starts without a device, so the row alone decides whether there is one and what it is
        // called.
        Fixture f(false);
        if (withDevice)
            f.addDevice(serial, model, DeviceContext::Pointer);
        LogSentry::instance()->sendEvent(QStringLiteral("m"), 2);

        const QList<QJsonObject> events = f.crashEvents();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0]["user"].toObject()["uuid"].toString(), uuid);
        // The user stays on the scope for later crash reports.
        QCOMPARE(CrashClient::user()["uuid"].toString(), uuid);
    }

    void removedDeviceIsNotReported()
    {
        Fixture f;
        f.device.reset(); // removal clears the current device
        QVERIFY(!currentDevice);
        LogSentry::instance()->sendEvent(QStringLiteral("m"), 2);
        // value(0) yields an empty object when no event was stored, so a missing report fails the
        // comparison instead of reading past the end of the list.
        QCOMPARE(f.crashEvents().value(0)["user"].toObject()["uuid"].toString(), QStringLiteral("no device"));
    }

    void reportsBeforeInitAreHarmless()
    {
        // Closes whatever client may still be running, so that both reporters meet an
        // uninitialised one.
        CrashClient::close(0);
        {
            LogSentry::Helper(3).stream() << "early";
        }
        {
            LogStat::Helper(4).stream() << "early";
        }
        // The reporters must drop the text and not start the client on demand, or the later init()
        // would no longer be the one that sets the options.
        QVERIFY(!CrashClient::isInitialized());
    }

    // An event the service took leaves the database; one it refused stays for
    // the next start.
    void dsnPostsTheEvent_data()
    {
        // The only difference between the rows is the reply status: 200 removes the stored file,
        // 500 leaves it.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("kept");
        QTest::newRow("taken") << 200 << false;
        QTest::newRow("refused") << 500 << true;
    }
    void dsnPostsTheEvent()
    {
        QFETCH(int, status);
        QFETCH(bool, kept);
        TestSupport::LoopbackHttpServer server;
        QVERIFY(server.listen());
        // The default reply answers any request, so the client gets the row's status whatever path
        // it posts to; the path itself is checked further down.
        server.setDefaultReply(TestSupport::HttpScriptedReply::json("{}", status));
        TestSupport::TempAppDir dir;
        CrashClient::Options options;
        options.databasePath = dir.filePath("/db");
        // The part before the @ becomes the key in the auth header and the last path segment
        // becomes the project number, hence /api/42/store/ and sentry_key=pubkey below.
        options.dsn = QStringLiteral("http://pubkey@%1/42").arg(server.hostAndPort());
        options.release = QStringLiteral("corvane@1.0.0");
        QVERIFY(CrashClient::init(options));

        const QString id = CrashClient::capture(CrashClient::newMessageEvent(2, "main", "hello"));
        QVERIFY(!id.isEmpty());
        QVERIFY(server.waitForRequests(1));
        // A request seen by the server does not mean that the client has dealt with the reply yet.
        // The file is looked at only after close(), when that work has ended.
        CrashClient::close();

        const TestSupport::HttpRecordedRequest request = server.lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/api/42/store/"));
        QVERIFY(request.header("X-Sentry-Auth").contains("sentry_key=pubkey"));
        const QJsonObject posted = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(posted["event_id"].toString(), id);
        QCOMPARE(posted["release"].toString(), options.release);
        // The database names each file after the event id, which is how a test can find one event
        // among several.
        const QString file = dir.filePath("/db/" + id + ".json");
        QCOMPARE(QFile::exists(file), kept);
        // The stored copy must equal the posted body field for field, since it is what a later
        // start sends again.
        if (kept)
            QCOMPARE(QJsonDocument::fromJson(TestSupport::readFile(file)).object(), posted);
    }

    // What an earlier run could not send goes out at the next start.
    void leftoverEventsArePostedAtStart()
    {
        TestSupport::LoopbackHttpServer server;
        QVERIFY(server.listen());
        TestSupport::TempAppDir dir;
        CrashClient::Options options;
        options.databasePath = dir.filePath("/db");
        // No dsn is set for this first run, so both events can only be stored; the second init()
        // opens the same directory with a dsn.
        QVERIFY(CrashClient::init(options));
        const QString first = CrashClient::capture(CrashClient::newMessageEvent(2, "main", "one"));
        const QString second = CrashClient::capture(CrashClient::newMessageEvent(2, "main", "two"));
        CrashClient::close(0);
        // Confirms that both events are on disk before the restart; otherwise the requests counted
        // later could not be put down to leftovers.
        QCOMPARE(QDir(options.databasePath).entryList(QDir::Files).size(), 2);

        options.dsn = QStringLiteral("http://pubkey@%1/42").arg(server.hostAndPort());
        QVERIFY(CrashClient::init(options));
        QVERIFY(server.waitForRequests(2));
        CrashClient::close();
        QStringList posted;
        for (const auto& request : server.requests())
            posted << QJsonDocument::fromJson(request.body).object()["event_id"].toString();
        // Both lists are sorted because the order of sending is not part of the rule being tested.
        posted.sort();
        QStringList ids{first, second};
        ids.sort();
        QCOMPARE(posted, ids);
        QCOMPARE(QDir(options.databasePath).entryList(QDir::Files), QStringList());
    }

    // Without a service nothing is taken: the newest 100 events stay.
    void unsentEventsAreCapped()
    {
        Fixture f(false, false);
        QStringList ids;
        // Three more than the limit: the events with messages 0, 1 and 2 have to go, and
        // ids.mid(3) is what remains, 100 ids.
        for (int i = 0; i < 103; ++i)
            ids << CrashClient::capture(CrashClient::newMessageEvent(2, "main", QString::number(i)));
        QStringList stored;
        for (const QJsonObject& event : f.crashEvents())
            stored << event["event_id"].toString();
        stored.sort();
        QStringList newest = ids.mid(3);
        newest.sort();
        QCOMPARE(stored, newest);
    }

    // A report from a device thread hands the event over; the disk is written
    // on the client's own thread.
    void eventsAreWrittenOffTheReportingThread()
    {
        Fixture f(false, false);
        // Each x is one byte in UTF-8, so writing this event takes at least 300000 bytes and
        // stands far above any incidental writes.
        const QString message(300000, QLatin1Char('x'));
        // Stays at -1 if the worker never gets to the end of the lambda, which the check after it
        // would catch.
        qint64 written = -1;
        QVERIFY(runOnWorker([&] {
            // Both readings are taken inside the lambda because the counter is kept per thread; a
            // reading on the test's own thread would measure the wrong one.
            const qint64 before = threadBytesWritten();
            CrashClient::capture(CrashClient::newMessageEvent(2, "main", message));
            written = threadBytesWritten() - before;
        }));
        QVERIFY(written >= 0);
        // The bound is the message size and not zero, since waking another thread can cost a few
        // written bytes of its own.
        QVERIFY2(written < message.size(), qPrintable(QString::number(written)));
        const QList<QJsonObject> events = f.crashEvents();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0]["message"].toObject()["formatted"].toString(), message);
    }

    void dsnForms_data()
    {
        // An empty endpoint marks a dsn that must be refused. In the accepted forms the last path
        // segment is the project and whatever stands before it is kept as a prefix: /sub/7 becomes
        // /sub/api/7/store/.
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("port") << "http://k@127.0.0.1:9/7"
                              << "http://127.0.0.1:9/api/7/store/";
        QTest::newRow("path prefix") << "https://k@h.example/sub/7"
                                     << "https://h.example/sub/api/7/store/";
        QTest::newRow("no key") << "http://h.example/7"
                                << "";
        QTest::newRow("no project") << "http://k@h.example/"
                                    << "";
        QTest::newRow("other scheme") << "ftp://k@h.example/7"
                                      << "";
    }
    void dsnForms()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, endpoint);
        QString got;
        QString auth;
        // The return value tells whether the dsn was usable; the endpoint is compared only then,
        // so these rows set no rule for its content after a refusal.
        QCOMPARE(CrashClient::parseDsn(dsn, &got, &auth), !endpoint.isEmpty());
        if (!endpoint.isEmpty())
            QCOMPARE(got, endpoint);
    }

    void throwingClientDoesNotEndTheProgram()
    {
        Fixture f;
        // Replaces the fixture's options but keeps its database, so that f.crashEvents() still
        // looks where the new client would store.
        CrashClient::Options options;
        options.databasePath = f.databasePath();
        // Throws for each event handed to it, which means an exception starts inside the reporting
        // code itself.
        options.beforeSend = [](QJsonObject&) { throw std::runtime_error("client broke"); };
        CrashClient::init(options);

        {
            LogSentry::Helper(2).stream() << "a";
        }
        {
            LogSentry::Helper(3).stream() << "b";
        }
        REPORT_ERROR() << "c";
        try {
            // An int is not a std::exception, so this passes only if the macro's handler takes
            // thrown values of other types too.
            throw 42;
        }
        // The macro supplies the catch part of the try block above, which is why it has to follow
        // the closing brace directly.
        CATCH_REPORT_EXCEPTION
        QVERIFY(f.crashEvents().isEmpty());
    }

    void errorSiteMakesThreeReports()
    {
        installLogCollector(QsLogging::InfoLevel); // without the reporters' debug lines
        Fixture f;
        // The next line must be the REPORT_ERROR statement. Anything put between the two, even a
        // comment, shifts the reported line number and breaks the check on the log line.
        const int line = __LINE__ + 1;
        REPORT_ERROR() << "open failed" << QStringLiteral("a.txt");

        const QStringList log = takeLog();
        QCOMPARE(countLines(log, QStringLiteral("open failed")), 1);
        const QString logLine = log.filter(QStringLiteral("open failed")).first();
        QVERIFY2(logLine.contains(QStringLiteral("tst_errorreport.cpp @ %1").arg(line)), qPrintable(logLine));

        const QList<QJsonObject> events = f.crashEvents();
        QCOMPARE(events.size(), 1);
        // The event keeps the streamed text exactly, with the quotes around the QString and the
        // trailing blank.
        QCOMPARE(events[0]["message"].toObject()["formatted"].toString(),
                 QStringLiteral("open failed \"a.txt\" "));
        QCOMPARE(f.view->scripts().size(), 1);
        // The same text travels to the page as a single-quoted script string, in which the double
        // quotes can stand as they are.
        QVERIFY(f.view->scripts()[0].contains(QStringLiteral("'open failed \"a.txt\" '")));
    }

    void exceptionSiteSendsNoStatistics()
    {
        Fixture f;
        try {
            throw std::runtime_error("x");
        }
        CATCH_REPORT_EXCEPTION

        QCOMPARE(countLines(takeLog(), QStringLiteral("Exception Happen!!")), 1);
        const QList<QJsonObject> events = f.crashEvents();
        QCOMPARE(events.size(), 1);
        QVERIFY(events[0].contains("exception"));
        // An exception goes to the log and the crash client; the view must see no script for it,
        // unlike an error site.
        QVERIFY(f.view->scripts().isEmpty());
    }

    void errorSiteWithLogOffStillReports()
    {
        // Switching the log off silences the log lines alone; the event and the script do not
        // depend on the log level.
        installLogCollector(QsLogging::OffLevel);
        Fixture f;
        REPORT_ERROR() << "quiet";
        QVERIFY(takeLog().isEmpty());
        QCOMPARE(f.crashEvents().size(), 1);
        QCOMPARE(f.view->scripts().size(), 1);
    }

    void failingRunJsGivesOneReport()
    {
        installLogCollector(QsLogging::InfoLevel);
        Fixture f;
        int calls = 0;
        // Stands in for the page. It counts before it throws, so failed attempts are counted too.
        f.view->setScriptSink([&calls](const QString&) -> bool {
            ++calls;
            throw std::runtime_error("page gone");
        });

        // runJs() has to catch the exception and turn it into a false result, since callers do not
        // expect it to throw.
        QVERIFY(!f.view->runJs(QStringLiteral("1")));

        // The failure's own statistics event tried the page once more, and that
        // second failure was not reported again.
        QCOMPARE(calls, 2);
        const QList<QJsonObject> events = f.crashEvents();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0]["message"].toObject()["formatted"].toString(),
                 QStringLiteral("Crash in WebWindow::runJs "));
        // Both failures reach the log although just the first becomes an event: the stop against
        // endless reporting cuts off the reports, not the log lines.
        QCOMPARE(countLines(takeLog(), QStringLiteral("Crash in WebWindow::runJs")), 2);
    }

    void failingRunJsFromWorkerGivesOneReport()
    {
        Fixture f;
        int calls = 0;
        f.view->setScriptSink([&calls](const QString&) -> bool {
            ++calls;
            throw std::runtime_error("page gone");
        });

        QVERIFY(runOnWorker([] { LogStat::Helper(4).stream() << "from worker"; }));
        QCOMPARE(calls, 0); // handed to the view's thread, not run in the worker
        // QTRY_COMPARE runs this thread's event loop while it waits, and that is what lets the
        // queued script run. The count goes to 2 for the first failure and the one attempt by its
        // own statistics event.
        QTRY_COMPARE(calls, 2);
        // Leaves time for a third call to turn up, which would mean that the failure keeps
        // reporting itself.
        QTest::qWait(50);
        QCOMPARE(calls, 2);
        QCOMPARE(f.crashEvents().size(), 1);
    }

    void levelNames_data()
    {
        // Levels 1 to 5 have names of their own; 0 and 6 lie just outside on either side and share
        // one fallback text.
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "unkown";
        QTest::newRow("1") << 1 << "debug";
        QTest::newRow("2") << 2 << "info";
        QTest::newRow("3") << 3 << "warn";
        QTest::newRow("4") << 4 << "error";
        QTest::newRow("5") << 5 << "fatal";
        QTest::newRow("6") << 6 << "unkown";
    }
    void levelNames()
    {
        QFETCH(int, level);
        QFETCH(QString, name);
        QCOMPARE(LogStat::levelName(level), name);
    }

    void trackers_data()
    {
        // The result column picks the class under test: LogResultTracker when true, LogTracker
        // when false. The succeed column matters just for the first of these.
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("loggerLevel");
        QTest::addColumn<int>("trackerLevel");
        QTest::addColumn<bool>("succeed");
        QTest::addColumn<QStringList>("expected");
        const QStringList beginEnd{"[LogTracker]Begin scan", "[LogTracker]End scan"};
        QTest::newRow("begin and end") << false << 0 << 1 << false << beginEnd;
        // A tracker below the logger's level writes neither line: level 1 under logger level 2
        // gives an empty log, while level 3 in the next row gives both.
        QTest::newRow("debug tracker under info") << false << 2 << 1 << false << QStringList{};
        QTest::newRow("warn tracker under info") << false << 2 << 3 << false << beginEnd;
        QTest::newRow("result failed") << true << 0 << 2 << false << QStringList{"scan Failed"};
        QTest::newRow("result succeeded") << true << 0 << 2 << true << QStringList{"scan Succeeded"};
    }
    void trackers()
    {
        QFETCH(bool, result);
        QFETCH(int, loggerLevel);
        QFETCH(int, trackerLevel);
        QFETCH(bool, succeed);
        QFETCH(QStringList, expected);

        installLogCollector(static_cast<QsLogging::Level>(loggerLevel));
        if (result) {
            // The tracker ends with this block, before the log is taken. Without a call to
            // succeed() it reports a failure, so leaving early counts as failed.
            LogResultTracker tracker(QStringLiteral("scan"), trackerLevel);
            if (succeed)
                tracker.succeed();
        } else {
            LogTracker tracker(QStringLiteral("scan"), trackerLevel);
        }
        const QStringList log = takeLog();
        // Equal sizes are required first, which keeps log[i] in range and also catches surplus
        // lines.
        QCOMPARE(log.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(log[i].contains(expected[i]), qPrintable(log[i]));
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated moc code has to be
// included after it, as done below.
CORVANE_TEST_GUI_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
