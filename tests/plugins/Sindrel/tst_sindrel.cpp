/*
 * Drives the speed-test plug-in, loaded through the program's own loader, against loopback HTTP
 * servers with scripted delays and failures, and checks which host it picks and whether a probed
 * host is usable. A row describes hosts as Host values; HostFarm turns them into servers in a
 * second thread and hands back host texts by index, which the test passes to chooseServer and
 * checkServer. Answers return as signals and are compared with the log and with the requests the
 * servers recorded. The plug-in object, the log and g_responseMessages outlive a single case, so
 * leftovers are cleared before the calls are made.
 */
#include "LogCollector.h"
#include "LoopbackHttpServer.h"
#include "SpeedTestInterface.h"
#include "TestMain.h"
#include "util/AppHelper.h"
#include "util/PluginLoader.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QPluginLoader>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>
#include <QUrl>

using TestSupport::HttpRecordedRequest;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

namespace {

const QString kProbePath = QStringLiteral("/api/api-product/ipBlack/getClientIpAddress");

// How one candidate host behaves.
struct Host
{
    enum Kind { Answers, Fails500, Silent, Refused, ViaProxy };
    Kind kind = Answers;
    // Must not be empty for Answers, since configure() takes its last entry. With {20, 250} the
    // first request waits 20 ms, the second and later ones 250 ms.
    QList<int> delaysMs; // Answers: one per request in arrival order, the last for any further ones
};

Host answering(const QList<int>& delaysMs)
{
    return {Host::Answers, delaysMs};
}
Host fails500()
{
    return {Host::Fails500, {}};
}
Host silent()
{
    return {Host::Silent, {}};
}
Host refused()
{
    return {Host::Refused, {}};
}
// Named without a port and reached through an HTTP proxy, the only way to
// answer for a host on the default port here.
Host viaProxy()
{
    return {Host::ViaProxy, {}};
}

QString probeUrl(const QString& hostText)
{
    return QStringLiteral("http://") + hostText + kProbePath;
}

// Global because a Qt message handler is a plain function with no object to keep state in.
// answers() clears it before an attempt, so its counts belong to that attempt.
QStringList g_responseMessages;
QtMessageHandler g_previousHandler = nullptr;

// The testers' Qt debug messages about each reply, kept instead of printed.
void collectResponses(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("Response from")))
        g_responseMessages << message;
    else if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

// The data tables store these types in QVariant, which needs them declared. The macro specialises
// a Qt template and has to stand at global scope, so the unnamed namespace is closed here and
// reopened below.
Q_DECLARE_METATYPE(Host)
Q_DECLARE_METATYPE(QList<Host>)
Q_DECLARE_METATYPE(QList<QList<int>>)

namespace {

// The candidate hosts of one case. The servers run in a thread of their own, so
// they answer on time while the test's thread is busy or blocked.
class HostFarm
{
public:
    // Adds one entry to m_servers and one to m_texts per host, in order, so an index from a test
    // row fits both. A refused host gets a null server to keep the two lists in step.
    explicit HostFarm(const QList<Host>& hosts)
    {
        // Functors invoked on m_context run in the thread it belongs to. The thread has to be
        // running before the first inThread(), which would otherwise wait for an event loop that
        // does not exist.
        m_context.moveToThread(&m_thread);
        m_thread.start();
        for (const Host& host : hosts) {
            if (host.kind == Host::Refused) {
                m_servers.append(nullptr);
                m_texts << refusedHost();
                continue;
            }
            LoopbackHttpServer* server = nullptr;
            // The server is created in the farm's thread so that its sockets belong to that
            // thread's event loop. Capturing the local pointer by reference works because the call
            // blocks until the lambda has finished.
            inThread([&server, host] {
                server = new LoopbackHttpServer;
                server->listen();
                configure(server, host);
            });
            m_servers.append(server);
            if (host.kind == Host::ViaProxy) {
                m_texts << QStringLiteral("sindrel.test");
                // This setting is process-wide: a request for the made-up name goes to the server
                // as to a proxy, so the name need not resolve. The destructor takes it back for
                // the next farm.
                QNetworkProxy::setApplicationProxy(
                    QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server->port()));
            } else {
                m_texts << server->hostAndPort();
            }
        }
    }

    // The order matters: the servers are deleted in their own thread while its event loop still
    // runs, and then the thread is stopped and waited for. Destroying a QThread that is still
    // running would abort the program.
    ~HostFarm()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        inThread([this] { qDeleteAll(m_servers); });
        m_thread.quit();
        m_thread.wait();
    }

    HostFarm(const HostFarm&) = delete;
    HostFarm& operator=(const HostFarm&) = delete;

    QString text(int index) const { return m_texts.at(index); }
    QStringList texts(const QList<int>& indices) const
    {
        QStringList texts;
        for (int index : indices)
            texts << text(index);
        return texts;
    }
    bool hasServer(int index) const { return m_servers.at(index) != nullptr; }
    // The list is copied in the servers' thread, so it is not read while that thread is handling a
    // request. The index must belong to a host with a server; callers ask hasServer() first.
    QList<HttpRecordedRequest> requests(int index)
    {
        QList<HttpRecordedRequest> requests;
        LoopbackHttpServer* server = m_servers.at(index);
        inThread([&requests, server] { requests = server->requests(); });
        return requests;
    }

private:
    // Blocks the caller until the work is done, which lets lambdas refer to the caller's locals.
    // Calling it from the farm's own thread would deadlock.
    template <class F> void inThread(F work)
    {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }

    // Queues the first n-1 delays as single replies and makes the last one the default. {20, 250}
    // queues one reply of 20 ms and leaves 250 ms as the default; a list of one entry queues
    // nothing.
    static void configure(LoopbackHttpServer* server, const Host& host)
    {
        HttpScriptedReply reply = HttpScriptedReply::text("127.0.0.1");
        switch (host.kind) {
        case Host::Answers:
            for (int i = 0; i + 1 < host.delaysMs.size(); ++i) {
                reply.delayMs = host.delaysMs.at(i);
                server->enqueue(reply);
            }
            reply.delayMs = host.delaysMs.last();
            break;
        case Host::Fails500:
            reply.status = 500;
            break;
        case Host::Silent:
            // Far longer than the 10000 ms the test waits, so the plug-in has to give up by
            // itself.
            reply.delayMs = 60000;
            break;
        default:
            break;
        }
        server->setDefaultReply(reply);
    }

    // A port that was free a moment ago and has nobody listening.
    static QString refusedHost()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        // Read before close(), because a server that is not listening reports port 0.
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("127.0.0.1:%1").arg(port);
    }

    QThread m_thread;
    QObject m_context;
    QList<LoopbackHttpServer*> m_servers;
    QStringList m_texts;
};

// Times the tester logged for each URL.
QMap<QString, qint64> loggedElapses(const QStringList& lines)
{
    static const QRegularExpression pattern(QStringLiteral("url:(\\S+), elapsed:(\\d+)"));
    QMap<QString, qint64> elapses;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch())
            elapses.insert(match.captured(1), match.captured(2).toLongLong());
    }
    return elapses;
}

} // namespace

class TestSindrel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector(QsLogging::DebugLevel);
        g_previousHandler = qInstallMessageHandler(collectResponses);
        // Loaded as the program loads it, from the folder it was built into.
        AppHelper::setAppDirForTesting(QStringLiteral(SINDREL_DIR));
        // The folder has to be set before this call, because the loader looks for the plug-in
        // there. Later calls hand back the same instance, as rootObject() checks, so the folder
        // can be reset right after.
        speed = speedTestLoader().instance;
        AppHelper::setAppDirForTesting(QString());
        QVERIFY(speed);
    }

    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    void rootObject()
    {
        QCOMPARE(QByteArray(speed->metaObject()->className()), QByteArray("Sindrel"));
        QVERIFY(speed->qt_metacast("Sindrel"));
        QVERIFY(speed->qt_metacast("SpeedTestInterface"));
        QVERIFY(speed->qt_metacast("com.pravik.quillet.plugins.speedtest"));
        QVERIFY(!speed->qt_metacast("com.pravik.quillet.plugins.proxytest"));
        QVERIFY(!speed->parent());

        const QJsonObject meta = speedTestLoader().loader->metaData();
        QCOMPARE(meta.value("IID").toString(), QStringLiteral("com.pravik.quillet.plugins.speedtest"));
        QCOMPARE(meta.value("className").toString(), QStringLiteral("Sindrel"));
        // The plug-in embeds no JSON of its own, so Qt's "MetaData" entry is empty.
        QVERIFY(meta.value("MetaData").toObject().isEmpty());
        QCOMPARE(speedTestLoader().instance, speed);
    }

    // Both operations against real servers. Each row makes the calls in order
    // (all but the last are replaced at once); when "check" is set, each call's
    // first host is also checked.
    void answers_data()
    {
        QTest::addColumn<QList<Host>>("hosts");
        QTest::addColumn<QList<QList<int>>>("calls"); // indices into hosts
        QTest::addColumn<int>("winner");              // index into hosts; -1: ""
        QTest::addColumn<bool>("check");
        QTest::addColumn<int>("notBeforeMs");
        QTest::addColumn<bool>("tie"); // equal times: the URL that sorts first wins

        using Calls = QList<QList<int>>;
        // The answer is due only after 120 ms although the winner replies at 80: the tester is
        // expected to wait for the slower host before it decides.
        QTest::newRow("80 ms beats 120 ms and a refused port")
            << QList<Host>{refused(), answering({120}), answering({80})} << Calls{{0, 1, 2}} << 2 << false
            << 120 << false;
        // The winner depends on the ports the servers get, so answers() works it out after the
        // farm is built.
        QTest::newRow("equal times") << QList<Host>{answering({100}), answering({100})} << Calls{{0, 1}} << -1
                                     << false << 0 << true;
        QTest::newRow("HTTP 500 fails")
            << QList<Host>{fails500(), answering({60})} << Calls{{0, 1}} << 1 << false << 60 << false;
        QTest::newRow("one host answers")
            << QList<Host>{answering({0})} << Calls{{0}} << 0 << true << 0 << false;
        QTest::newRow("HTTP 500 alone") << QList<Host>{fails500()} << Calls{{0}} << -1 << true << 0 << false;
        QTest::newRow("refused alone") << QList<Host>{refused()} << Calls{{0}} << -1 << true << 0 << false;
        QTest::newRow("only failures")
            << QList<Host>{refused(), fails500()} << Calls{{0, 1}} << -1 << false << 0 << false;
        QTest::newRow("silent server fails after 3000 ms")
            << QList<Host>{silent()} << Calls{{0}} << -1 << true << 3000 << false;
        QTest::newRow("host without a port")
            << QList<Host>{viaProxy()} << Calls{{0}} << 0 << true << 0 << false;
        // Host 0 replies after 20 ms and then after 250 ms. Its first time would beat the 120 ms
        // of host 1, but the later one counts, so host 1 wins and the answer comes no sooner than
        // the 250 ms reply.
        QTest::newRow("a host twice: the later answer counts")
            << QList<Host>{answering({20, 250}), answering({120})} << Calls{{0, 0, 1}} << 1 << false << 250
            << false;
        // Left alone, the first call would answer with host 1 after about 20 ms. One answer,
        // naming host 0 and coming after 150 ms, shows that it was dropped.
        QTest::newRow("a replaced call never answers")
            << QList<Host>{answering({150}), answering({20})} << Calls{{1}, {0}} << 0 << true << 150 << false;
        QTest::newRow("a replaced empty call never answers")
            << QList<Host>{answering({50})} << Calls{{}, {0}} << 0 << false << 50 << false;
        QTest::newRow("an empty list answers \"\"")
            << QList<Host>{} << Calls{{}} << -1 << false << 0 << false;
    }

    void answers()
    {
        QFETCH(QList<Host>, hosts);
        QFETCH(QList<QList<int>>, calls);
        QFETCH(int, winner);
        QFETCH(bool, check);
        QFETCH(int, notBeforeMs);
        QFETCH(bool, tie);

        HostFarm farm(hosts);
        // The outcome is judged by the last call alone, so a row needs at least one call, even if
        // that call lists no hosts.
        QList<int> last = calls.last();
        if (tie) {
            // The URL that sorts last goes first, so list order cannot pass for URL order.
            std::sort(last.begin(), last.end(), [&farm](int a, int b) {
                return QUrl(probeUrl(farm.text(b))) < QUrl(probeUrl(farm.text(a)));
            });
            calls.last() = last;
            // The sort is descending, so the last entry has the URL that sorts first. With ports
            // 40001 and 40002 the list becomes 40002, 40001 and the expected winner is 40001.
            winner = last.last();
        }

        // Equal times in whole milliseconds happen only now and then: both
        // answers are held until this thread handles them in one go, and the
        // case runs until the tester has seen a tie.
        for (int attempt = 0; attempt < (tie ? 20 : 1); ++attempt) {
            TestSupport::takeLog();
            g_responseMessages.clear();
            // The servers live through all attempts and keep recording, so the counts from before
            // are needed to pick out this attempt's requests.
            QMap<int, int> requestsBefore;
            for (int index : last)
                requestsBefore[index] = farm.hasServer(index) ? farm.requests(index).size() : 0;
            QSignalSpy best(speed, &SpeedTestInterface::bestServer);
            QSignalSpy usable(speed, &SpeedTestInterface::serverUsable);
            QElapsedTimer clock;
            clock.start();
            for (const QList<int>& call : calls) {
                speed->chooseServer(farm.texts(call));
                // value(0) yields 0 for an empty call, which would probe host 0 by accident; the
                // rows with an empty call leave "check" off.
                if (check)
                    speed->checkServer(farm.text(call.value(0)));
            }
            // Answers come from the event loop only.
            QCOMPARE(best.count(), 0);
            QCOMPARE(usable.count(), 0);
            if (tie) {
                // These 30 ms let the event loop send the requests. The sleep that follows blocks
                // this thread from about 30 to 330 ms, so both 100 ms replies are waiting when it
                // resumes.
                QTest::qWait(30);
                QThread::msleep(300);
            }

            QTRY_COMPARE_WITH_TIMEOUT(best.count(), 1, 10000);
            const qint64 took = clock.elapsed();
            if (check)
                QTRY_COMPARE_WITH_TIMEOUT(usable.count(), 1, 10000);
            QTest::qWait(300); // long enough for any replaced call to have answered
            QCOMPARE(best.count(), 1);
            QCOMPARE(usable.count(), check ? 1 : 0);
            const QString answer = best.at(0).at(0).toString();
            const QStringList log = TestSupport::takeLog();

            if (tie) {
                const QMap<QString, qint64> elapses = loggedElapses(log);
                // The default of -1 tells a URL missing from the log from one that answered in 0
                // ms.
                const qint64 first = elapses.value(probeUrl(farm.text(last.at(0))), -1);
                const qint64 second = elapses.value(probeUrl(farm.text(last.at(1))), -1);
                QVERIFY(first >= 0 && second >= 0);
                // No tie this time, so the faster host must have won and another attempt follows.
                // With equal times the code goes on to the checks below, which expect the URL
                // order to decide.
                if (first != second) {
                    QCOMPARE(answer, farm.text(first < second ? last.at(0) : last.at(1)));
                    continue;
                }
            }
            QCOMPARE(answer, winner < 0 ? QString() : farm.text(winner));
            // A tenth is allowed for timers that fire a little early: 3000 ms asks for at least
            // 2700, 120 ms for at least 108.
            QVERIFY2(took >= notBeforeMs * 9 / 10, qPrintable(QString::number(took)));
            // The rows with "check" set end in a call with a single host, so having a winner and
            // the probed host being usable are the same thing.
            if (check)
                QCOMPARE(usable.at(0).at(0).toBool(), winner >= 0);

            // What the plug-in logged and asked for, per host of the answered call.
            QStringList quoted;
            for (const QString& text : farm.texts(last))
                quoted << QLatin1Char('"') + text + QLatin1Char('"');
            QCOMPARE(TestSupport::countLines(log, "Sindrel::chooseServer: (" + quoted.join(", ") + ")"), 1);
            for (int index : last) {
                const int listed = int(last.count(index));
                const QString url = probeUrl(farm.text(index));
                // One message per listing of the host, failed or not. The extra request made by
                // checkServer is not expected to add one.
                QCOMPARE(g_responseMessages.filter(url).size(), listed);
                const bool fails = hosts.at(index).kind == Host::Fails500 ||
                                   hosts.at(index).kind == Host::Silent ||
                                   hosts.at(index).kind == Host::Refused;
                QCOMPARE(TestSupport::countLines(log, "request url " + url + " failed. ") > 0, fails);
                if (!farm.hasServer(index))
                    continue;
                const QList<HttpRecordedRequest> requests =
                    farm.requests(index).mid(requestsBefore.value(index));
                // A host listed twice is asked twice, and checkServer adds one request to the
                // first host. In the replaced-call row host 0 gets 1 + 1 = 2.
                QCOMPARE(requests.size(), listed + (check && index == last.first() ? 1 : 0));
                for (const HttpRecordedRequest& request : requests) {
                    QCOMPARE(request.method, QByteArray("GET"));
                    // A request sent through an HTTP proxy carries the whole URL in its request
                    // line, while a direct one carries the path.
                    if (hosts.at(index).kind == Host::ViaProxy)
                        QCOMPARE(QString::fromLatin1(request.target), url);
                    else
                        QCOMPARE(request.path, kProbePath);
                }
            }
            return;
        }
        QFAIL("the two hosts never answered in the same millisecond");
    }

    // The program asks again from inside the answer when nothing answered: the
    // tester or probe that is delivering is replaced while it delivers.
    void askAgainFromTheAnswer_data()
    {
        QTest::addColumn<bool>("emptyList");
        QTest::newRow("after a refused host") << false;
        QTest::newRow("after an empty list") << true;
    }

    void askAgainFromTheAnswer()
    {
        QFETCH(bool, emptyList);
        HostFarm farm({refused(), answering({0})});
        QStringList best;
        QList<bool> usable;
        // The second call is made while the first answer is still being delivered. Host 1 answers
        // with a non-empty text, so the asking ends after one repeat.
        const auto onBest = connect(speed, &SpeedTestInterface::bestServer, this, [&](QString url) {
            best << url;
            if (url.isEmpty())
                speed->chooseServer({farm.text(1)});
        });
        const auto onUsable = connect(speed, &SpeedTestInterface::serverUsable, this, [&](bool ok) {
            usable << ok;
            if (!ok)
                speed->checkServer(farm.text(1));
        });

        speed->chooseServer(emptyList ? QStringList() : QStringList{farm.text(0)});
        speed->checkServer(farm.text(0));
        QTRY_COMPARE(best.size(), 2);
        QTRY_COMPARE(usable.size(), 2);
        // Time for a third answer to arrive, which the exact lists below would show.
        QTest::qWait(200);
        disconnect(onBest);
        disconnect(onUsable);
        QCOMPARE(best, QStringList({QString(), farm.text(1)}));
        QCOMPARE(usable, QList<bool>({false, true}));
    }

private:
    SpeedTestInterface* speed = nullptr;
};

CORVANE_TEST_MAIN(TestSindrel)
#include "tst_sindrel.moc"
