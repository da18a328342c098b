/*
 * Drives the HTTP client against a scripted server on the loopback interface and checks both ends:
 * what the server received and what the handlers, the log and the disk show afterwards. A typical
 * test queues a reply, attaches a recording interceptor, sends, and runs the event loop until the
 * interceptor has been deleted. The interceptor has to be attached before sending, and the outcome
 * has to be declared before the client. Table tests take their rows from the slot of the same name
 * ending in _data. The last tests cover the blocking client, which returns its result directly.
 */
#include "HttpTestUtil.h"
#include "LoopbackHttpServer.h"
#include "TestMain.h"

#include "orm/http/HttpClient.h"
#include "orm/http/HttpClientSync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

#include <memory>

using namespace HttpTest;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

using Fields = QList<QPair<QString, QString>>;
// QTest columns and QFETCH pass values through QVariant, which needs the list type declared as a
// metatype.
Q_DECLARE_METATYPE(Fields)

namespace {

QString refusedUrl()
{
    // A port that was just free and has nobody listening.
    QTcpServer probe;
    // Port 0 lets the system choose a free port. The number has to be read before close(), because
    // a closed QTcpServer reports port 0.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/none").arg(port);
}

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private:
    LoopbackHttpServer* server = nullptr;

private slots:
    // Qt Test runs init() and cleanup() around each data row as well as around each plain test, so
    // queued replies and request counts do not carry over from one row to the next.
    void init()
    {
        server = new LoopbackHttpServer(this);
        QVERIFY(server->listen());
    }
    void cleanup()
    {
        // The test object lives through the whole run, so leaving the deletion to the parent would
        // keep the servers of all earlier rows listening until the end.
        delete server;
        server = nullptr;
    }

    // --- the request table ------------------------------------------------------------

    void requestTable_data()
    {
        // Query items and params are separate columns because they travel differently: query items
        // go into the URL for each method here, while params go into the URL for GET and DELETE
        // but into the body for POST and PUT.
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("useJson");
        QTest::addColumn<QString>("jsonText");
        QTest::addColumn<Fields>("query");
        QTest::addColumn<Fields>("params");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body"); // exact body, or empty
        QTest::addColumn<Fields>("form");     // decoded form fields, when the body is a form

        const Fields none;
        QTest::newRow("GET params only")
            << "GET" << true << "" << none << Fields{{"a", "1"}, {"b", "x y"}} << QByteArray("/r?a=1&b=x%20y")
            << QByteArray() << QByteArray() << none;
        QTest::newRow("GET query items then params")
            << "GET" << true << "" << Fields{{"q", "1"}} << Fields{{"a", "2"}} << QByteArray("/r?q=1&a=2")
            << QByteArray() << QByteArray() << none;
        // The note is added before the name, yet the expected body has the name first, because a
        // QJsonObject keeps its keys sorted. The line feed inside the value must arrive as the
        // JSON escape \n and not be dropped.
        QTest::newRow("POST JSON of params, line feed kept")
            << "POST" << true << "" << none << Fields{{"note", "l1\nl2"}, {"name", "张三"}}
            << QByteArray("/r") << QByteArray("application/json;charset=utf-8")
            << QByteArray("{\"name\":\"张三\",\"note\":\"l1\\nl2\"}") << none;
        QTest::newRow("POST JSON duplicate name: the later wins")
            << "POST" << true << "" << none << Fields{{"a", "1"}, {"a", "2"}} << QByteArray("/r")
            << QByteArray("application/json;charset=utf-8") << QByteArray("{\"a\":\"2\"}") << none;
        // A given JSON text takes the place of the params altogether: a=1 appears neither in the
        // body nor in the URL.
        QTest::newRow("POST JSON text over params")
            << "POST" << true << "{\"x\":1}" << none << Fields{{"a", "1"}} << QByteArray("/r")
            << QByteArray("application/json;charset=utf-8") << QByteArray("{\"x\":1}") << none;
        QTest::newRow("POST JSON without anything: empty body")
            << "POST" << true << "" << none << none << QByteArray("/r")
            << QByteArray("application/json;charset=utf-8") << QByteArray() << none;
        // The value is chosen to break a careless encoder: a bare + would decode to a space, &
        // would start a new field, and %20 would turn into a space unless its percent sign is
        // escaped too. The body column stays empty because this row is compared by decoded fields,
        // which leaves the exact escaping free.
        QTest::newRow("POST form keeps + & = % and Chinese")
            << "POST" << false << "" << Fields{{"k", "v"}} << Fields{{"p", "a+b&c=d%20"}, {"n", "中 文"}}
            << QByteArray("/r?k=v") << QByteArray("application/x-www-form-urlencoded") << QByteArray()
            << Fields{{"p", "a+b&c=d%20"}, {"n", "中 文"}};
        QTest::newRow("PUT JSON") << "PUT" << true << "" << none << Fields{{"a", "1"}} << QByteArray("/r")
                                  << QByteArray("application/json;charset=utf-8")
                                  << QByteArray("{\"a\":\"1\"}") << none;
        // Even with useJson set, the params of a DELETE go into the URL, so id=7 ends up in the
        // target and the body stays empty while the JSON content type is still sent.
        QTest::newRow("DELETE JSON: params in the URL, JSON type, no body")
            << "DELETE" << true << "" << none << Fields{{"id", "7"}} << QByteArray("/r?id=7")
            << QByteArray("application/json;charset=utf-8") << QByteArray() << none;
        QTest::newRow("DELETE form") << "DELETE" << false << "" << Fields{{"q", "1"}} << Fields{{"id", "7"}}
                                     << QByteArray("/r?q=1&id=7")
                                     << QByteArray("application/x-www-form-urlencoded") << QByteArray()
                                     << none;
    }
    void requestTable()
    {
        QFETCH(QString, method);
        QFETCH(bool, useJson);
        QFETCH(QString, jsonText);
        QFETCH(Fields, query);
        QFETCH(Fields, params);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(Fields, form);

        Outcome outcome;
        {
            // The client lives in a block of its own and is destroyed before the event loop runs,
            // so each row also shows that a request already sent survives its handle and still
            // reports to the interceptor.
            HttpClient client(server->url("/r"));
            record(client, outcome);
            for (const auto& q : query)
                client.queryParam(q.first, q.second);
            for (const auto& p : params)
                client.param(p.first, p.second);
            // An empty column means that json() is not called at all, which is how the rows built
            // from params differ from the row with a ready text.
            if (!jsonText.isEmpty())
                client.json(jsonText);
            client.useJson(useJson);
            if (method == "GET")
                client.get();
            else if (method == "POST")
                client.post();
            else if (method == "PUT")
                client.put();
            else
                client.remove();
        }
        // QTRY_VERIFY keeps the event loop turning while it waits. Once the interceptor is gone no
        // further handler call can come, so the list of events is final here.
        QTRY_VERIFY(outcome.finished());
        QCOMPARE(outcome.events, QStringList({"success", "complete"}));

        const auto request = server->lastRequest();
        QCOMPARE(request.method, method.toLatin1());
        QCOMPARE(request.target, target);
        QCOMPARE(request.header("Content-Type"), contentType);
        // Rows with form fields compare the decoded pairs; the others compare raw bytes, so an
        // empty body column there really demands an empty body.
        if (!form.isEmpty())
            QCOMPARE(request.formFields(), form);
        else
            QCOMPARE(request.body, body);
    }

    void ownContentTypeSurvivesGet()
    {
        Outcome outcome;
        {
            HttpClient client(server->url("/r"));
            record(client, outcome);
            // Two rules in one request: a content type set by the caller is kept for a GET, which
            // otherwise sends none, and setting the same header twice leaves the later value, so
            // X-A arrives as 2 and not as a joined list.
            client.header("Content-Type", "text/x-mine").header("X-A", "1").header("X-A", "2").get();
        }
        QTRY_VERIFY(outcome.finished());
        QCOMPARE(server->lastRequest().header("Content-Type"), QByteArray("text/x-mine"));
        QCOMPARE(server->lastRequest().header("X-A"), QByteArray("2"));
    }

    void sendingTwiceExtendsTheUrl()
    {
        Outcome first, second;
        HttpClient client(server->url("/r"));
        record(client, first);
        // Sending writes the query items into the client's own URL and does not clear them. The
        // first get() turns /r into /r?q=1, and the second appends the same item again, giving
        // /r?q=1&q=1.
        client.queryParam("q", 1).get();
        QCOMPARE(client.url(), server->url("/r?q=1"));
        // Each send needs an interceptor of its own; a fresh outcome lets the test wait for both
        // requests separately.
        record(client, second);
        client.get();
        QCOMPARE(client.url(), server->url("/r?q=1&q=1"));
        QTRY_VERIFY(first.finished() && second.finished());
        // Two managers race; the order of arrival is free.
        QStringList targets;
        for (const auto& request : server->requests())
            targets << QString::fromLatin1(request.target);
        // Sorting makes the comparison independent of which request reached the server first.
        targets.sort();
        QCOMPARE(targets, QStringList({"/r?q=1", "/r?q=1&q=1"}));
    }

    // --- completion -------------------------------------------------------------------

    void completion_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");

        // The code stays 0 on success because the success handler does not touch it, so the value
        // is the Outcome's initial one.
        QTest::newRow("200") << 200 << QByteArray("hello") << false << QStringList{"success", "complete"}
                             << "hello" << 0;
        QTest::newRow("several lines arrive whole") << 200 << QByteArray("a\r\nb\nc\n") << false
                                                    << QStringList{"success", "complete"} << "a\r\nb\nc\n"
                                                    << 0;
        // The code handed to the fail handler is Qt's network error number and not the HTTP
        // status: a 404, for example, arrives as ContentNotFoundError, which is 203. The text is
        // the body of the error reply, so a caller can still read a server's JSON message.
        QTest::newRow("500 hands over the body and the error number")
            << 500 << QByteArray("{\"rc\":\"9\"}") << false << QStringList{"fail", "complete"}
            << "{\"rc\":\"9\"}" << int(QNetworkReply::InternalServerError);
        QTest::newRow("404") << 404 << QByteArray("gone") << false << QStringList{"fail", "complete"}
                             << "gone" << int(QNetworkReply::ContentNotFoundError);
        QTest::newRow("connection refused") << 0 << QByteArray() << true << QStringList{"fail", "complete"}
                                            << "" << int(QNetworkReply::ConnectionRefusedError);
    }
    void completion()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, refused);
        QFETCH(QStringList, events);
        QFETCH(QString, text);
        QFETCH(int, code);

        // The row for a refused connection leaves this reply unused, since its client is pointed
        // at another port; the status 0 of that row is therefore not sent.
        server->enqueue(HttpScriptedReply::text(body, status));
        Outcome outcome;
        {
            HttpClient client(refused ? refusedUrl() : server->url("/c"));
            record(client, outcome);
            client.get();
        }
        QVERIFY(!outcome.finished()); // nothing is delivered before the event loop runs
        QTRY_VERIFY(outcome.finished());
        QCOMPARE(outcome.events, events);
        QCOMPARE(outcome.text, text);
        QCOMPARE(outcome.code, code);
    }

    void clientLevelHandlersReplaceTheSlots()
    {
        server->enqueue(HttpScriptedReply::text("x"));
        server->enqueue(HttpScriptedReply::text("y", 500));
        Outcome a, b;
        QStringList seen;
        {
            HttpClient client(server->url("/o"));
            record(client, a);
            // A handler set on the client takes the place of the interceptor's handler for the
            // same event. Success and complete are both replaced here, so nothing reaches the
            // first outcome.
            client.success([&seen](const QString& body) { seen << "override success " + body; })
                .complete([&seen] { seen << "override complete"; })
                .get();
        }
        // The first request must end before the second starts: both use the same path and take
        // queued replies in order, and the expected order of the collected lines depends on it.
        QTRY_VERIFY(a.finished());
        {
            HttpClient client(server->url("/o"));
            record(client, b);
            // With the fail handler alone replaced, complete still goes to the interceptor, which
            // shows that the replacement works per event and not for the whole set.
            client
                .fail([&seen](const QString& body, int code) {
                    seen << QString("override fail %1 %2").arg(body).arg(code);
                })
                .get();
        }
        QTRY_VERIFY(b.finished());
        QCOMPARE(a.events, QStringList());
        QCOMPARE(b.events, QStringList{"complete"});
        QCOMPARE(seen,
                 QStringList({"override success x", "override complete",
                              QString("override fail y %1").arg(int(QNetworkReply::InternalServerError))}));
    }

    void settersWithoutInterceptorOnlyLog()
    {
        // The collector has to exist before the setters run, as they log at once. Four setters are
        // called without an interceptor, hence the four lines expected below.
        LogLines log;
        {
            HttpClient client(server->url("/n"));
            client.success([](const QString&) {})
                .fail([](const QString&, int) {})
                .complete([] {})
                .errorText([](int) { return QString(); });
            client.get();
        }
        QCOMPARE(log.count("需要注册拦截器, 可使用默认拦截器"), 4);
        QVERIFY(server->waitForRequests(1)); // the request still goes out
    }

    void unsentInterceptorDiesWithTheHandle()
    {
        QPointer<HttpRequest::RawHttpInterceptor> interceptor;
        {
            HttpClient client(server->url("/u"));
            // The client is destroyed without sending, so no reply exists that could end the
            // interceptor's life; the handle itself has to see to it. The wait allows for a
            // deletion that goes through the event loop.
            interceptor = HttpRequest::attachInterceptor<HttpRequest::RawHttpInterceptor>(client);
        }
        QTRY_VERIFY(interceptor.isNull());
        QCOMPARE(server->requestCount(), 0);
    }

    void abortEndsTheRequest()
    {
        HttpScriptedReply slow = HttpScriptedReply::text("late");
        // The reply is held back for 3000 ms, and the test waits until the server has the request,
        // so abort() meets one that is truly under way. The cancellation then comes through the
        // normal fail and complete path.
        slow.delayMs = 3000;
        server->enqueue(slow);
        Outcome outcome;
        HttpClient client(server->url("/slow"));
        record(client, outcome);
        client.get();
        QVERIFY(server->waitForRequests(1));
        client.abort();
        QTRY_VERIFY(outcome.finished());
        QCOMPARE(outcome.events, QStringList({"fail", "complete"}));
        QCOMPARE(outcome.code, int(QNetworkReply::OperationCanceledError));
    }

    // --- download ---------------------------------------------------------------------

    void downloadIsCompleteWhenSuccessRuns()
    {
        TestSupport::TempAppDir dir;
        const QString path = dir.filePath("file.bin");
        QByteArray payload;
        // The size is 131172 bytes: two chunks of 65536 and a tail of 100, which would be missing
        // on disk if the last buffer were not flushed before success. The alphabet restarts out of
        // step with the chunks (65536 leaves 16 when divided by 26), so swapped chunks would show
        // as well.
        for (int i = 0; i < 2 * 65536 + 100; ++i) // a tail smaller than the file buffer
            payload.append(char('a' + i % 26));
        HttpScriptedReply reply = HttpScriptedReply::text(payload);
        reply.chunkSize = 65536;
        reply.chunkDelayMs = 30;
        server->enqueue(reply);

        Outcome outcome;
        QByteArray onDisk;
        QList<int> totals, chunks;
        auto* client = new HttpClient(server->url("/f.bin"));
        auto* interceptor = record(*client, outcome);
        // This replaces the success handler set by record(), so it has to note the event itself.
        // Reading the file inside the handler is the point of the test: a read after the wait
        // could not tell whether the data was complete when success ran.
        interceptor->success([&](const QString& body) {
            outcome.events << "success";
            outcome.text = body;
            onDisk = TestSupport::readFile(path);
        });
        client->download(path, [&](int total, int chunk) {
            totals << total;
            chunks << chunk;
        });
        QTRY_VERIFY(outcome.finished());
        delete client;

        QCOMPARE(outcome.events, QStringList({"success", "complete"}));
        // A download's success text is a fixed message; the received bytes go to the file and not
        // to the handler.
        QCOMPARE(outcome.text, QString("下载完成"));
        QCOMPARE(onDisk.size(), payload.size());
        QVERIFY(onDisk == payload);
        // More than one report proves that progress comes during the transfer. The second argument
        // is the size of the step and not a running total, so the steps have to add up to the
        // whole payload.
        QVERIFY(chunks.size() > 1);
        int sum = 0;
        for (int c : chunks)
            sum += c;
        QCOMPARE(sum, payload.size());
        for (int t : totals)
            QCOMPARE(t, payload.size());
    }

    void downloadWithoutContentLengthReportsTotalZero()
    {
        TestSupport::TempAppDir dir;
        HttpScriptedReply reply = HttpScriptedReply::text(QByteArray(70000, 'z'));
        // Without the header the size is unknown in advance, so the callback gets a total of 0
        // while data still flows. Code that works out a percentage from it must be ready for a
        // zero divisor.
        reply.noContentLength = true;
        reply.chunkSize = 30000;
        reply.chunkDelayMs = 20;
        server->enqueue(reply);
        Outcome outcome;
        QList<int> totals;
        HttpClient client(server->url("/n.bin"));
        record(client, outcome);
        client.download(dir.filePath("n.bin"), [&](int total, int) { totals << total; });
        QTRY_VERIFY(outcome.finished());
        QCOMPARE(outcome.events, QStringList({"success", "complete"}));
        QVERIFY(!totals.isEmpty());
        for (int total : totals)
            QCOMPARE(total, 0);
        QCOMPARE(TestSupport::readFile(dir.filePath("n.bin")).size(), 70000);
    }

    void downloadStatus_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("file");

        // An empty file column means that no bytes may be found at the target, so the failing rows
        // also check that an error body such as the 404 page was not saved.
        QTest::newRow("redirect followed") << "redirect" << true << 0 << QByteArray("the real file");
        QTest::newRow("error page is not saved")
            << "404" << false << int(QNetworkReply::ContentNotFoundError) << QByteArray();
        QTest::newRow("redirect without target is not saved")
            << "302-bare" << false << int(QNetworkReply::ProtocolUnknownError) << QByteArray();
        QTest::newRow("204 is no file")
            << "204" << false << int(QNetworkReply::UnknownContentError) << QByteArray();
        // A 206 counts as success just when the request carried a Range header; without one, the
        // partial body would pass for the whole file. Header names ignore case, hence the
        // lower-case row.
        QTest::newRow("206 for a range") << "206-range" << true << 0 << QByteArray("part");
        QTest::newRow("206 for a range named in lower case")
            << "206-range-lower" << true << 0 << QByteArray("part");
        QTest::newRow("206 without a range")
            << "206" << false << int(QNetworkReply::UnknownContentError) << QByteArray();
        QTest::newRow("dropped connection")
            << "drop" << false << int(QNetworkReply::RemoteHostClosedError) << QByteArray();
    }
    void downloadStatus()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, ok);
        QFETCH(int, code);
        QFETCH(QByteArray, file);

        TestSupport::TempAppDir dir;
        const QString path = dir.filePath("d.bin");
        HttpScriptedReply reply;
        bool range = false;
        if (scenario == "redirect") {
            reply.redirectTo = "/new";
            reply.body = "moved page";
            server->setReply("/new", HttpScriptedReply::text("the real file"));
        } else if (scenario == "404") {
            reply = HttpScriptedReply::text("<html>not here</html>", 404);
        } else if (scenario == "302-bare") {
            reply = HttpScriptedReply::text("moved page", 302);
        } else if (scenario == "204") {
            reply.status = 204;
        } else if (scenario.startsWith("206")) {
            // Three scenarios share this branch. The name decides the rest: "range" in it makes
            // the request carry the header, and the ending "lower" picks the spelling, so "206"
            // alone sends none.
            reply = HttpScriptedReply::text("part", 206);
            range = scenario.contains("range");
        } else {
            reply.dropConnection = true;
        }
        // The reply is tied to the path instead of being queued, so a repeated request for it, as
        // after a dropped connection, gets the same answer.
        server->setReply("/d", reply);

        Outcome outcome;
        HttpClient client(server->url("/d"));
        record(client, outcome);
        if (range)
            client.header(scenario.endsWith("lower") ? "range" : "Range", "bytes=0-3");
        client.download(path, nullptr);
        QTRY_VERIFY(outcome.finished());
        // A failure after sending still ends with complete, so cleanup placed there runs for both
        // results.
        QCOMPARE(outcome.events, QStringList({ok ? "success" : "fail", "complete"}));
        QCOMPARE(outcome.code, code);
        if (!ok)
            QVERIFY2(outcome.text.startsWith("[错误] 下载失败: "), qPrintable(outcome.text));
        QCOMPARE(TestSupport::readFile(path), file);
        // The second request proves that the file came from the new address and not from the body
        // of the redirect.
        if (scenario == "redirect") {
            QCOMPARE(server->requestCount(), 2);
            QCOMPARE(server->requests().at(1).path, QString("/new"));
        }
    }

    // A failed download never touches what is at the target: an existing file
    // keeps its bytes, a new one is not created, and nothing is left beside it.
    void failedDownloadKeepsTheTarget_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("existing");

        // Four causes with and without an existing file make eight rows. They fail at different
        // points: at the status, before a connection, in the middle of one, and while writing to
        // disk.
        for (const char* scenario : {"404", "refused", "dropped", "short write"}) {
            QTest::newRow(qPrintable(QString("%1, existing file").arg(scenario))) << scenario << true;
            QTest::newRow(qPrintable(QString("%1, new file").arg(scenario))) << scenario << false;
        }
    }
    void failedDownloadKeepsTheTarget()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, existing);

        TestSupport::TempAppDir dir;
        const QString path = dir.filePath("app.bin");
        if (existing)
            QVERIFY(TestSupport::writeFile(path, "the installed version"));
        QString url = server->url("/f");
        if (scenario == "404") {
            server->enqueue(HttpScriptedReply::text("<html>gone</html>", 404));
        } else if (scenario == "refused") {
            url = refusedUrl();
        } else if (scenario == "dropped") {
            HttpScriptedReply reply;
            reply.dropConnection = true;
            server->setReply("/f", reply); // standing: Qt sends a GET again once
        } else {
            // The body has to exceed the limit of 100000 bytes set below. With chunks of 65536 the
            // first one fits and the second crosses the limit at 131072, so the write fails after
            // some data has already been stored.
            HttpScriptedReply reply = HttpScriptedReply::text(QByteArray(300000, 'q'));
            reply.chunkSize = 65536;
            reply.chunkDelayMs = 10;
            server->enqueue(reply);
        }

        Outcome outcome;
        HttpClient client(url);
        record(client, outcome);
        {
            // The limit is created for one scenario and must last until the download has ended.
            // Closing the block lifts it before the checks.
            std::unique_ptr<TestSupport::FileSizeLimit> limit;
            if (scenario == "short write")
                limit = std::make_unique<TestSupport::FileSizeLimit>(100000);
            client.download(path, nullptr);
            QTRY_VERIFY(outcome.finished());
        }
        QCOMPARE(outcome.events, QStringList({"fail", "complete"}));
        QCOMPARE(QFileInfo::exists(path), existing);
        if (existing)
            QCOMPARE(TestSupport::readFile(path), QByteArray("the installed version"));
        // Hidden entries are listed too, so a temporary file left beside the target would make
        // this fail even if its name began with a dot.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 existing ? QStringList{"app.bin"} : QStringList());
    }

    // Range + 206 continues the file; a 200 to the same request replaces it.
    void rangeDownloadContinuesTheFile_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("206 appends") << 206 << QByteArray("first half|second half");
        QTest::newRow("200 replaces") << 200 << QByteArray("second half");
    }
    void rangeDownloadContinuesTheFile()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, expected);

        TestSupport::TempAppDir dir;
        const QString path = dir.filePath("part.bin");
        QVERIFY(TestSupport::writeFile(path, "first half|"));
        server->enqueue(HttpScriptedReply::text("second half", status));
        Outcome outcome;
        HttpClient client(server->url("/p"));
        record(client, outcome);
        // The existing text "first half|" is 11 bytes long, so the range starts at offset 11, the
        // first byte still missing. With a 200 the server has ignored the range and sent a whole
        // file, and appending that would corrupt the result.
        client.header("Range", "bytes=11-").download(path, nullptr);
        QTRY_VERIFY(outcome.finished());
        QCOMPARE(outcome.events, QStringList({"success", "complete"}));
        QCOMPARE(TestSupport::readFile(path), expected);
    }

    // Qt's error string of a 4xx/5xx names the whole URL; neither the log nor a
    // download's fail handler may see a secret of the query or the user part.
    void secretsStayOutOfErrorTexts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("request") << "get";
        QTest::newRow("download") << "download";
        QTest::newRow("blocking request") << "sync";
    }
    void secretsStayOutOfErrorTexts()
    {
        QFETCH(QString, kind);
        LogLines log;
        TestSupport::TempAppDir dir;
        server->setDefaultReply(HttpScriptedReply::text("denied", 403));
        QString url = server->url("/api/x?access_token=T0KEN-1&password=pass%20word&keyword=shown");
        // Puts a name and a password into the user part, so the URL carries secrets in two places:
        // before the host and in the query.
        url.replace("http://", "http://bob:hunter2@");

        Outcome outcome;
        if (kind == "sync") {
            // The blocking client has no interceptor here, so the outcome's text stays empty and
            // the log alone is searched for this row.
            HttpRequest::HttpClientSync sync(url);
            sync.Get(QString());
        } else {
            HttpClient client(url);
            record(client, outcome);
            if (kind == "get")
                client.get();
            else
                client.download(dir.filePath("x.bin"), nullptr);
            QTRY_VERIFY(outcome.finished());
            QCOMPARE(outcome.events, QStringList({"fail", "complete"}));
        }
        // Masking must affect texts only: the server still has to receive the real token, or the
        // request itself would have been altered.
        QCOMPARE(server->lastRequest().query.queryItemValue("access_token"), QString("T0KEN-1"));
        const QString seen = log.all() + "\n" + outcome.text;
        // The password is searched for both decoded and percent-encoded, since a text may show the
        // URL in either form.
        for (const char* secret : {"T0KEN-1", "hunter2", "pass word", "pass%20word"})
            QVERIFY2(!seen.contains(secret), qPrintable(seen));
        // These two checks keep the test from passing on an empty log. The masked name must be
        // there, and keyword must keep its value although its name resembles those of secrets.
        QVERIFY2(seen.contains("access_token=***"), qPrintable(seen));
        QVERIFY(seen.contains("keyword=shown"));
        if (kind == "download")
            QVERIFY2(outcome.text.startsWith("[错误] 下载失败: ") &&
                         outcome.text.contains("access_token=***"),
                     qPrintable(outcome.text));
    }

    void downloadToUnopenableTarget()
    {
        TestSupport::TempAppDir dir;
        const QString path = dir.filePath("missing/folder/x.bin");
        Outcome outcome;
        HttpClient client(server->url("/x"));
        record(client, outcome);
        client.download(path, nullptr);
        QVERIFY(outcome.events.isEmpty()); // reported from the event loop
        QTRY_VERIFY(outcome.finished());
        // Complete does not follow here: the file is opened before anything is sent, and a failure
        // at that point ends with fail alone. The code -1 marks a local error, apart from Qt's
        // positive network error numbers.
        QCOMPARE(outcome.events, QStringList{"fail"});
        QCOMPARE(outcome.text, "[错误] 打开文件出错: " + path);
        QCOMPARE(outcome.code, -1);
        QCOMPARE(server->requestCount(), 0);
    }

    void downloadWriteErrorIsReported_data()
    {
        QTest::addColumn<QString>("target"); // "" for a file under a size limit
        QTest::addColumn<int>("size");

        // On Linux, /dev/full can be opened, but writing to it fails for lack of space. A body of
        // 100 bytes is small enough to wait in the file buffer, so the error appears at the flush
        // and not at the write.
        QTest::newRow("device full: the flush fails") << "/dev/full" << 100;
        QTest::newRow("size limit: a chunk is cut short") << "" << 300000;
    }
    void downloadWriteErrorIsReported()
    {
        QFETCH(QString, target);
        QFETCH(int, size);
        if (!target.isEmpty() && !QFile::exists(target))
            QSKIP("no /dev/full");
        TestSupport::TempAppDir dir;
        const QString path = target.isEmpty() ? dir.filePath("cut.bin") : target;
        HttpScriptedReply reply = HttpScriptedReply::text(QByteArray(size, 'q'));
        reply.chunkSize = 65536;
        reply.chunkDelayMs = 10;
        server->enqueue(reply);

        Outcome outcome;
        HttpClient client(server->url("/full"));
        record(client, outcome);
        {
            std::unique_ptr<TestSupport::FileSizeLimit> limit;
            if (target.isEmpty())
                limit = std::make_unique<TestSupport::FileSizeLimit>(100000);
            // Unlike a target that cannot be opened, a write error strikes after the request has
            // gone out, so complete follows fail, though the code is again -1.
            client.download(path, nullptr);
            QTRY_VERIFY(outcome.finished());
        }
        QCOMPARE(outcome.events, QStringList({"fail", "complete"}));
        QCOMPARE(outcome.code, -1);
        QCOMPARE(outcome.text, "[错误] 写入文件出错: " + path);
    }

    // A caller's manager deleted while its request runs takes the reply along
    // without a completion; the interceptor (and a download's file, an upload's
    // parts) must not outlive it. A finished request leaves the manager alone.
    void callerManager_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("get") << "get";
        QTest::newRow("download") << "download";
        QTest::newRow("upload") << "upload";
    }
    void callerManager()
    {
        QFETCH(QString, kind);
        TestSupport::TempAppDir dir;
        QVERIFY(TestSupport::writeFile(dir.filePath("in.txt"), "in"));
        QPointer<QNetworkAccessManager> manager = new QNetworkAccessManager;
        // Starts one request of the row's kind on the shared manager and hands the new client to
        // the caller, who owns it. Both phases below use it, so the finished and the interrupted
        // request are set up in the same way.
        auto start = [&](Outcome& outcome) {
            auto* client = new HttpClient(server->url("/m"));
            client->setManager(manager);
            record(*client, outcome);
            if (kind == "get")
                client->get();
            else if (kind == "download")
                client->download(dir.filePath("out.bin"), nullptr);
            else
                client->upload(dir.filePath("in.txt"));
            return client;
        };

        server->enqueue(HttpScriptedReply::text("quick"));
        Outcome quick;
        std::unique_ptr<HttpClient> first(start(quick));
        QTRY_VERIFY(quick.finished());
        QCOMPARE(quick.events, QStringList({"success", "complete"}));
        first.reset();
        // Runs pending deleteLater() calls now. Without this, a manager wrongly scheduled for
        // deletion would still exist at the next check and the test would pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!manager.isNull());

        HttpScriptedReply slow = HttpScriptedReply::text("late");
        slow.delayMs = 3000;
        server->enqueue(slow);
        Outcome cut;
        std::unique_ptr<HttpClient> second(start(cut));
        // The quick request was the first, so waiting for a count of two makes sure that the slow
        // one is under way when its manager goes.
        QVERIFY(server->waitForRequests(2));
        delete manager.data();
        // Checked without waiting: the interceptor has to be gone as soon as the delete returns,
        // and no handler may have been called.
        QVERIFY(cut.finished());
        QVERIFY(cut.events.isEmpty());
        second->abort(); // the handle no longer reaches the reply
    }

    // --- upload -----------------------------------------------------------------------

    void upload_data()
    {
        QTest::addColumn<int>("files");      // how many files are given
        QTest::addColumn<bool>("withEmpty"); // an empty path among them
        QTest::addColumn<QString>("partName");

        QTest::newRow("one file") << 1 << false << "file";
        QTest::newRow("two files") << 2 << false << "files";
        // The empty path is put between the two real ones and must be skipped without failing the
        // upload: three paths go in, two file parts come out, still in their order.
        QTest::newRow("two files and an empty path") << 2 << true << "files";
        // A count of 0 selects the overload that takes bytes, which still produces one file part.
        QTest::newRow("bytes") << 0 << false << "file";
    }
    void upload()
    {
        QFETCH(int, files);
        QFETCH(bool, withEmpty);
        QFETCH(QString, partName);

        TestSupport::TempAppDir dir;
        QStringList paths;
        for (int i = 0; i < files; ++i) {
            paths << dir.filePath(QString("f%1.txt").arg(i));
            QVERIFY(TestSupport::writeFile(paths.last(), QByteArray("content ") + QByteArray::number(i)));
        }
        if (withEmpty)
            paths.insert(1, QString());
        server->enqueue(HttpScriptedReply::json("{\"ok\":1}"));

        Outcome outcome;
        {
            HttpClient client(server->url("/up"));
            record(client, outcome);
            client.queryParam("q", "1").param("who", "张三");
            if (files == 0)
                client.upload(QByteArray("raw bytes"));
            else if (files == 1)
                client.upload(paths.first());
            else
                client.upload(paths);
        }
        QTRY_VERIFY(outcome.finished());
        QCOMPARE(outcome.events, QStringList({"success", "complete"}));

        const auto request = server->lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/up?q=1"));
        QVERIFY(request.header("Content-Type").startsWith("multipart/form-data; boundary="));
        const auto parts = request.multipartParts();
        // One part for the "who" field plus the file parts: raw bytes give 1 + 1 = 2, and two
        // files give 1 + 2 = 3. The field comes first, so file i is found at index 1 + i.
        QCOMPARE(parts.size(), 1 + qMax(files, 1));
        QCOMPARE(parts.at(0).disposition, QByteArray("form-data; name=\"who\""));
        QCOMPARE(parts.at(0).body, QString("张三").toUtf8());
        if (files == 0) {
            // Raw bytes have no path to take a name from, so a fixed placeholder is sent as the
            // file name.
            QCOMPARE(parts.at(1).disposition, QByteArray("form-data; name=\"file\"; filename=\"no-name\""));
            QCOMPARE(parts.at(1).body, QByteArray("raw bytes"));
        }
        for (int i = 0; i < files; ++i) {
            // The file name sent is the path as the caller gave it, folders included. The part
            // name depends on the overload: "file" for a single path, "files" for a list.
            QCOMPARE(parts.at(1 + i).disposition, QString("form-data; name=\"%1\"; filename=\"%2\"")
                                                      .arg(partName, dir.filePath(QString("f%1.txt").arg(i)))
                                                      .toUtf8());
            QCOMPARE(parts.at(1 + i).body, QByteArray("content ") + QByteArray::number(i));
        }
    }

    void uploadOfMissingFile()
    {
        TestSupport::TempAppDir dir;
        const QString missing = dir.filePath("nope.txt");
        Outcome outcome;
        {
            HttpClient client(server->url("/up"));
            record(client, outcome);
            client.upload(missing);
        }
        QTRY_VERIFY(outcome.finished());
        // As with a download whose target cannot be opened, a failure before sending gives fail
        // without complete, and the server sees no request.
        QCOMPARE(outcome.events, QStringList{"fail"});
        QCOMPARE(outcome.code, -1);
        QVERIFY2(outcome.text.startsWith("打开文件失败["), qPrintable(outcome.text));
        QVERIFY(outcome.text.endsWith("]: " + missing));
        QCOMPARE(server->requestCount(), 0);
    }

    // --- blocking companion -----------------------------------------------------------

    // A short write leaves the file that was there as it was.
    void syncDownloadKeepsTheTarget()
    {
        TestSupport::TempAppDir dir;
        const QString path = dir.filePath("kept.bin");
        QVERIFY(TestSupport::writeFile(path, "old"));
        server->enqueue(HttpScriptedReply::text(QByteArray(300000, 'q')));
        HttpRequest::HttpClientSync sync(server->baseUrl());
        QByteArray bytes;
        {
            // The block limits file sizes during the call alone. The 300000 bytes cannot be
            // stored, so the call must return nothing, even though the body did arrive over the
            // network.
            TestSupport::FileSizeLimit limit(100000);
            bytes = sync.DownloadFile("/big", path);
        }
        QVERIFY(bytes.isEmpty());
        QCOMPARE(sync.lastError(), -1);
        QCOMPARE(TestSupport::readFile(path), QByteArray("old"));
        // Hidden files are included so that a leftover temporary file would be noticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.bin"});
    }

    void syncClient()
    {
        server->enqueue(HttpScriptedReply::json("{\"got\":1}"));
        server->enqueue(HttpScriptedReply::text("nope", 404));
        HttpRequest::HttpClientSync sync(server->baseUrl());
        sync.setToken("tok");
        // The param outlives the first call: Post() sends it as the JSON body, and the later Get()
        // puts the same pair into its URL as /g?a=1.
        sync.addParam("a", "1");
        QCOMPARE(sync.Post("/s"), QByteArray("{\"got\":1}"));
        QCOMPARE(sync.lastError(), 0);
        QCOMPARE(server->lastRequest().body, QByteArray("{\"a\":\"1\"}"));
        QCOMPARE(server->lastRequest().header("Authorization"), QByteArray("bearer tok"));
        sync.Get("/g");
        QCOMPARE(server->lastRequest().target, QByteArray("/g?a=1"));
        // lastError() describes the latest call: it was 0 after the Post() and now holds the
        // number for the 404.
        QCOMPARE(sync.lastError(), int(QNetworkReply::ContentNotFoundError));
    }
};

// The test class is defined in a source file, so the moc output has to be included after it for
// the Q_OBJECT code to be built.
CORVANE_TEST_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
