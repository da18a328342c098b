/*
 * Sends real requests to a loopback server that answers with scripted replies, and checks which
 * interceptor callback runs and what Response, code and log lines come out of it. The network
 * tests follow one path: queue a reply, attach an interceptor to a short-lived HttpClient, send a
 * GET, then spin the event loop until the interceptor is destroyed. The redaction tests need no
 * network and call HttpRedact on plain strings. The tests share the server pointer and the global
 * Configurations language, which init() sets again before each test. The dictionary loaded once in
 * initTestCase() supplies the English error text that several rows expect.
 */
#include "HttpTestUtil.h"
#include "LoopbackHttpServer.h"
#include "TestMain.h"

#include "config/Configurations.h"
#include "orm/data/AudioRecordVO.h"
#include "orm/data/UserVO.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/HttpRedact.h"
#include "orm/http/RawHttpInterceptor.h"

#include "LangHelper.h"

#include <QNetworkReply>
#include <QRegularExpression>

using namespace HttpTest;
using namespace HttpRequest;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

namespace {

// What the callbacks of one request recorded, kept outside the lambdas so that it can be checked
// once the interceptor is gone. An empty handler means that neither success nor fail ran. On
// success code stays 0, because the success callback carries no code.
struct Seen
{
    QString handler; // "success" or "fail"
    Response response;
    int code = 0;
    bool completed = false;
};

} // namespace

class TestHttpReply : public QObject
{
    Q_OBJECT

private:
    LoopbackHttpServer* server = nullptr;
    TestSupport::TempAppDir langDir;

    // One GET answered with status and body, through interceptor kind "default".
    template <typename Make> void run(int status, const QByteArray& body, Make make)
    {
        // Queued before the GET is sent, so the server already holds the answer when the request
        // arrives.
        server->enqueue(HttpScriptedReply::json(body, status));
        QPointer<IHttpInterceptor> interceptor;
        {
            // The client lives only in this inner scope and is destroyed right after get(), so the
            // reply has to be handled without it. The QPointer sits outside the scope because it
            // is still needed for the wait.
            HttpClient client(server->url("/api/x"));
            interceptor = make(client);
            client.get();
        }
        // QPointer turns null when its object is destroyed, which marks the end of the request
        // here. The macro keeps processing events while it waits; a plain QVERIFY would check once
        // and give the reply no chance to arrive.
        QTRY_VERIFY(interceptor.isNull());
    }

private slots:
    void initTestCase()
    {
        // The dictionary has to be on disk before it is loaded. Its single text is what the
        // English rows expect in msg when rc is a non-zero number written as text.
        QVERIFY(TestSupport::writeFile(langDir.filePath("en.json"), "{\"cw\":\"Error (en)\"}"));
        LangHelper::loadLangJson(langDir.path() + "/", "en");
    }
    // Qt Test calls this before each data row as well as before each plain test, so a reply left
    // in the queue or a language changed by one row cannot reach the next. The address may differ
    // each time, which is why tests ask the server for their URLs.
    void init()
    {
        server = new LoopbackHttpServer(this);
        QVERIFY(server->listen());
        Configurations::instance().language = "en";
    }
    void cleanup()
    {
        delete server;
        server = nullptr;
    }

    // The first four columns are the input, the others what the callback must have seen. An empty
    // warning also means that no request dump may be logged.
    void envelope_data()
    {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("withErrorText");
        QTest::addColumn<QString>("handler");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("rc");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("warning");

        // For an HTTP failure the code is Qt's network error number, not the HTTP status: 500
        // arrives as InternalServerError, which is 401 in Qt's enum.
        const int httpError = int(QNetworkReply::InternalServerError);
        // Only a text payload shows up in Response.data; for this object the field stays empty
        // although the request succeeds.
        QTest::newRow("current form, object payload")
            << 200 << QByteArray(R"({"status":1,"msg":"ok","rc":"0","data":{"id":5}})") << "en" << false
            << "success" << 0 << "0"
            << "ok" << 1 << ""
            << "";
        // Without a "status" key the status reads 0, and the text payload is handed over as it is.
        QTest::newRow("current form, text payload")
            << 200 << QByteArray(R"({"msg":"ok","rc":"0","data":"abc"})") << "en" << false << "success" << 0
            << "0"
            << "ok" << 0 << "abc"
            << "";
        // The older form carries the same facts under resp_msg, resp_code and datas. Its array
        // payload leaves Response.data empty, just as an object does.
        QTest::newRow("older form") << 200
                                    << QByteArray(
                                           R"({"status":2,"resp_msg":"fine","resp_code":"0","datas":[1,2]})")
                                    << "en" << false << "success" << 0 << "0"
                                    << "fine" << 2 << ""
                                    << "";
        // The text "5" is not converted to a number, so status is 0. The missing resp_msg gives an
        // empty msg and does not stop the success.
        QTest::newRow("older form, status not a number")
            << 200 << QByteArray(R"({"status":"5","resp_code":"0"})") << "en" << false << "success" << 0
            << "0"
            << "" << 0 << ""
            << "";
        // With "data" present, resp_code and resp_msg are not consulted. rc is therefore empty
        // rather than "0", and an empty rc ends in fail with code 10000.
        QTest::newRow("data and resp_code: current form")
            << 200 << QByteArray(R"({"data":{},"resp_code":"0","resp_msg":"x"})") << "en" << false << "fail"
            << 10000 << ""
            << "" << 0 << ""
            << "";
        // Success needs the text "0". The JSON number 0 reads as an empty rc, so this reply fails
        // with 10000 but keeps its msg.
        QTest::newRow("numeric rc reads empty") << 200 << QByteArray(R"({"rc":0,"msg":"m","data":null})")
                                                << "en" << false << "fail" << 10000 << ""
                                                << "m" << 0 << ""
                                                << "";
        // The text "7" becomes code 7. In English the server's message is replaced by the loaded
        // dictionary text.
        QTest::newRow("text rc 7, en: the UI text")
            << 200 << QByteArray(R"({"rc":"7","msg":"服务器错误","data":null})") << "en" << false << "fail"
            << 7 << "7"
            << "Error (en)" << 0 << ""
            << "";
        // An error text function set on the client takes precedence over the dictionary: it is
        // called with 7 and its result becomes msg.
        QTest::newRow("text rc 7, en, error texts")
            << 200 << QByteArray(R"({"rc":"7","msg":"服务器错误","data":null})") << "en" << true << "fail"
            << 7 << "7"
            << "text for 7" << 0 << ""
            << "";
        // In Chinese the server's own message wins, even though an error text function is set.
        QTest::newRow("text rc 7, zh: the server's message")
            << 200 << QByteArray(R"({"rc":"7","msg":"服务器错误","data":null})") << "zh" << true << "fail"
            << 7 << "7"
            << "服务器错误" << 0 << ""
            << "";
        // "E1" does not convert to a number, so the code falls back to 10000 and the server's msg
        // survives even in English. rc itself is still reported unchanged.
        QTest::newRow("rc not a number") << 200 << QByteArray(R"({"rc":"E1","msg":"srv","data":null})")
                                         << "en" << false << "fail" << 10000 << "E1"
                                         << "srv" << 0 << ""
                                         << "";
        // The body of a failed request is still parsed: rc is "3" and msg gets the English text.
        // The code comes from the network error, not from rc.
        QTest::newRow("HTTP error with an envelope body")
            << 500 << QByteArray(R"({"rc":"3","msg":"boom","data":null})") << "en" << false << "fail"
            << httpError << "3"
            << "Error (en)" << 0 << ""
            << "";
        // The network error number also wins over 10000 when there is no envelope to read.
        QTest::newRow("HTTP error with an empty body")
            << 500 << QByteArray() << "en" << false << "fail" << httpError << ""
            << "" << 0 << ""
            << "获取的回应不是Json字符串!";
        QTest::newRow("empty body") << 200 << QByteArray() << "en" << false << "fail" << 10000 << ""
                                    << "" << 0 << ""
                                    << "获取的回应不是Json字符串!";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "en" << false << "fail" << 10000 << ""
                                  << "" << 0 << ""
                                  << "获取的回应不是Json字符串!";
        // Valid JSON is not enough: the top level must be an object, so an array gets the same
        // warning and code as text that is no JSON.
        QTest::newRow("JSON array") << 200 << QByteArray("[1]") << "en" << false << "fail" << 10000 << ""
                                    << "" << 0 << ""
                                    << "获取的回应不是Json字符串!";
    }
    void envelope()
    {
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        QFETCH(QString, language);
        QFETCH(bool, withErrorText);
        QFETCH(QString, handler);
        QFETCH(int, code);
        QFETCH(QString, rc);
        QFETCH(QString, msg);
        QFETCH(int, status);
        QFETCH(QString, data);
        QFETCH(QString, warning);

        Configurations::instance().language = language;
        // Created before the request, so that the lines logged while it runs are among those
        // counted below.
        LogLines log;
        Seen seen;
        run(httpStatus, body, [&](HttpClient& client) {
            auto* interceptor = attachInterceptor<DefaultHttpInterceptor>(client);
            if (withErrorText)
                client.errorText([](int c) { return QString("text for %1").arg(c); });
            // The handlers are chained on the interceptor before run() sends the request. complete
            // is expected in each row, whichever of the two other handlers ran.
            interceptor
                ->success([&](const Response& r) {
                    seen.handler = "success";
                    seen.response = r;
                })
                ->fail([&](const Response& r, int c) {
                    seen.handler = "fail";
                    seen.response = r;
                    seen.code = c;
                })
                ->complete([&] { seen.completed = true; });
            return interceptor;
        });

        QCOMPARE(seen.handler, handler);
        QVERIFY(seen.completed);
        QCOMPARE(seen.code, code);
        QCOMPARE(seen.response.rc, rc);
        QCOMPARE(seen.response.msg, msg);
        QCOMPARE(seen.response.status, status);
        QCOMPARE(seen.response.data, data);
        if (!warning.isEmpty()) {
            // Exactly one warning and one dump: a second copy would mean that the same reply was
            // reported twice.
            QCOMPARE(log.count(warning), 1);
            // The reply dump names the request although its handle is gone.
            QCOMPARE(log.count("Requst Dump: "), 1);
            // The dump's label must occur once, while the address itself may also appear in other
            // log lines, hence the looser bound.
            QVERIFY(log.count("[URL]") == 1 && log.count(server->url("/api/x")) >= 1);
            QCOMPARE(log.count("[Response]:"), 1);
        } else {
            QCOMPARE(log.count("Requst Dump: "), 0);
        }
        // Only malformed text is a parse error; an empty body is not.
        QCOMPARE(log.count("JsonHelper::Parse") > 0, body == "<html>");
    }

    // kind selects the HttpRedact function to call. For "header" the input is a header's name, and
    // its value is fixed to "v" in redaction().
    void redaction_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        // The mask replaces the value as sent, escape %2B included, and the other pairs keep their
        // place and spelling.
        QTest::newRow("form") << "text"
                              << "name=u&password=p%2B1&smsCode=12&country=86"
                              << "name=u&password=***&smsCode=***&country=86";
        // A secret name masks whatever it holds, so the whole object under appKey turns into one
        // string. resp_code is kept, though smsCode in the row above is masked.
        QTest::newRow("nested JSON, result code kept")
            << "text"
            << R"({"resp_code":"0","datas":[{"access_token":"t","n":1}],"appKey":{"a":1}})"
            << R"({"resp_code":"0","datas":[{"access_token":"***","n":1}],"appKey":"***"})";
        // The closing brace is missing, yet both secrets are masked and the odd spacing is kept.
        // The bare number 12 becomes a quoted string.
        QTest::newRow("broken JSON") << "text"
                                     << R"({"pwd":"p1", "x":"y", "secret":12)"
                                     << R"({"pwd":"***", "x":"y", "secret":"***")";
        QTest::newRow("plain text untouched") << "text"
                                              << "password is a word"
                                              << "password is a word";
        // Whole words of a name, any case: a compound ending in a secret word is
        // one, a word that merely starts like one is not.
        QTest::newRow("whole names")
            << "text"
            << "keyword=a&keyboard=b&KEY=c&apiKey=d&Sign=e&mKey_url=f&sms_code=g&X-Api-Key=h&tokens=i"
            << "keyword=a&keyboard=b&KEY=***&apiKey=***&Sign=***&mKey_url=f&sms_code=***&X-Api-Key=***&"
               "tokens=i";
        // 9007199254740993 is 2^53 + 1, which a double cannot hold; reading and rewriting it as
        // one would give ...992. Spellings such as 1.50 and 1E3 must also survive, so the text
        // around a mask may not be regenerated from parsed values.
        QTest::newRow("JSON keeps every digit and its spelling")
            << "text"
            << R"({"id":9007199254740993, "token":"t","f":1.50,"e":1E3,"keyword":"k"})"
            << R"({"id":9007199254740993, "token":"***","f":1.50,"e":1E3,"keyword":"k"})";
        // The value of "data" is itself JSON with escaped quotes. The inner token is masked and
        // the escapes stay, so the outer string remains valid.
        QTest::newRow("JSON text inside a string value")
            << "text"
            << "{\"data\":\"{\\\"access_token\\\":\\\"abc\\\",\\\"uid\\\":9007199254740993}\",\"n\":1}"
            << "{\"data\":\"{\\\"access_token\\\":\\\"***\\\",\\\"uid\\\":9007199254740993}\",\"n\":1}";
        QTest::newRow("URL inside a string value") << "text"
                                                   << "[\"see http://h/p?sign=abc&x=1 now\"]"
                                                   << "[\"see http://h/p?sign=***&x=1 now\"]";
        // The object under "secret" never closes, so the mask covers everything from its start to
        // the end of the text.
        QTest::newRow("cut off inside a secret object") << "text"
                                                        << R"({"a":[1,{"secret":{"x":"y", "z":[)"
                                                        << R"({"a":[1,{"secret":"***")";
        // User and password are replaced together, up to the "@"; host and port stay readable.
        QTest::newRow("url with user and password") << "url"
                                                    << "http://bob:hunter2@h:8/p?q=1&pwd=2"
                                                    << "http://***@h:8/p?q=1&pwd=***";
        // This "@" stands after the "?", so it does not end a user part and nothing is masked.
        QTest::newRow("at sign in the query only") << "url"
                                                   << "http://h/p?mail=a@b"
                                                   << "http://h/p?mail=a@b";
        // In a message the secret value ends at the space, so the words after the URL remain.
        QTest::newRow("URLs in an error text")
            << "message"
            << "Error transferring https://u:p@h/x?access_token=abc - server replied: Not Found"
            << "Error transferring https://***@h/x?access_token=*** - server replied: Not Found";
        // Key=x in the fragment stays as it is, while the same name after "?" or "&" would be
        // masked.
        QTest::newRow("url") << "url"
                             << "http://h/p?token=abc&q=1#Key=x"
                             << "http://h/p?token=***&q=1#Key=x";
        QTest::newRow("url without query") << "url"
                                           << "http://h/p"
                                           << "http://h/p";
        // A secret value runs to the next "&" or the end, whatever it holds.
        QTest::newRow("secret value to its end") << "text"
                                                 << R"(http://u&ser:pass@h:9/api?ackess_token=a{"rc":"0"})"
                                                 << "http://***@h:9/api?ackess_token=***";
        // A "#" does not end a secret value: "a#b" is masked as a whole, up to the "&".
        QTest::newRow("url: fragment inside a secret value") << "url"
                                                            << "http://h/p?token=a#b&q=1"
                                                            << "http://h/p?token=***&q=1";
        // Quotes do not end the value either. It runs to the space, so the closing quote of the
        // URL disappears with it.
        QTest::newRow("message: quote inside a secret value")
            << "message"
            << R"(failed: "http://h/?token=ab"cd" at 3)"
            << R"(failed: "http://h/?token=*** at 3)";
        QTest::newRow("form holding a URL with a password") << "text"
                                                           << "a=http://u:p@h/x&key=v"
                                                           << "a=http://***@h/x&key=***";
        QTest::newRow("masked value that held an authority's end")
            << "url"
            << "http://h&key=a/b&c@d/e?x=1"
            << "http://***@d/e?x=1";
        QTest::newRow("translation salt") << "text"
                                          << "q=hi&appid=20&salt=k3y&sign=abc"
                                          << "q=hi&appid=20&salt=***&sign=***";
        QTest::newRow("header") << "header"
                                << "Authorization"
                                << "***";
        QTest::newRow("plain header") << "header"
                                      << "Accept"
                                      << "v";
        // Replies that carry credentials under names of their own keep only
        // the envelope's outcome.
        QTest::newRow("secret reply: a token as data")
            << "secret reply"
            << R"({"resp_code":"0","resp_msg":"ok","status":0,"datas":"dev-tok"})"
            << R"({"resp_code":"0","resp_msg":"ok","status":0,"datas":"***"})";
        // Nothing inside the payload is inspected: the object under datas becomes a single mask,
        // including the null and the nested value.
        QTest::newRow("secret reply: token objects")
            << "secret reply"
            << R"({"resp_code":"0","datas":{"access_token":null,"value":"at","refreshToken":{"value":"rt"}}})"
            << R"({"resp_code":"0","datas":"***"})";
        // The flag "active" stays visible, and the user name, which an ordinary name check need
        // not catch, is masked.
        QTest::newRow("secret reply: the token check's answer")
            << "secret reply"
            << R"({"active":false,"user_name":"13800000000"})"
            << R"({"active":false,"user_name":"***"})";
        // "msg" is kept at the top level of an object, not inside an array element. Both elements
        // are masked whole, so only their number still shows.
        QTest::newRow("secret reply: an array") << "secret reply"
                                                << R"([{"msg":"x"},"tok"])"
                                                << R"(["***","***"])";
        // Text that cannot be read as JSON offers nothing to pick out, so it is masked entirely.
        QTest::newRow("secret reply: no JSON") << "secret reply"
                                               << "token=abc"
                                               << "***";
        // The counterpart to the secret replies: only values under secret names are masked, and
        // datas stays visible.
        QTest::newRow("ordinary reply") << "reply"
                                        << R"({"datas":"visible","token":"t"})"
                                        << R"({"datas":"visible","token":"***"})";
    }
    // Both reply kinds end in "reply" and share one branch, where the second argument tells them
    // apart. The url, message and text branches also feed the expected result back in, so a mask
    // must never be altered by a second pass.
    void redaction()
    {
        QFETCH(QString, kind);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        if (kind == "url") {
            QCOMPARE(HttpRedact::url(input), expected);
            QCOMPARE(HttpRedact::url(expected), expected);
        } else if (kind == "message") {
            QCOMPARE(HttpRedact::message(input), expected);
            QCOMPARE(HttpRedact::message(expected), expected);
        }
        else if (kind == "header")
            QCOMPARE(HttpRedact::headers({{input, "v"}}).value(input), expected);
        else if (kind.endsWith("reply"))
            QCOMPARE(HttpRedact::reply(input, kind == "secret reply"), expected);
        else {
            QCOMPARE(HttpRedact::text(input), expected);
            // Masking what is masked changes nothing.
            QCOMPARE(HttpRedact::text(expected), expected);
        }
    }

    // Reply bodies come from outside: any depth is walked without recursion.
    void redactionOfDeepNesting()
    {
        // The one secret value grows from 1 to "***" with its quotes, from one character to five,
        // which accounts for the 4 in the size check. All 400000 brackets must come through
        // unchanged.
        const QString deep = QString(200000, '[') + "{\"key\":1}" + QString(200000, ']');
        const QString masked = HttpRedact::text(deep);
        QCOMPARE(masked.size(), deep.size() + 4);
        QVERIFY(masked.contains("{\"key\":\"***\"}"));
    }

    void responseToString()
    {
        Response r;
        r.status = 3;
        r.msg = "m";
        r.rc = "1";
        r.data = "d";
        // The uneven spacing, including the blanks at both ends, is part of the expected text.
        QCOMPARE(r.toString(), QString(" status : 3; msg : m; rc : 1; data: d "));
    }

    void defaultHandlersLog()
    {
        LogLines log;
        server->enqueue(HttpScriptedReply::json(R"({"rc":"0","msg":"hello","data":null})"));
        server->enqueue(HttpScriptedReply::json(R"({"rc":"4","msg":"bad","data":null})", 500));
        // Each round waits for its interceptor to be destroyed before the next request starts, so
        // the two queued replies are used in order: first the success, then the 500.
        for (int i = 0; i < 2; ++i) {
            QPointer<IHttpInterceptor> interceptor;
            {
                HttpClient client(server->url("/d"));
                interceptor = attachInterceptor<DefaultHttpInterceptor>(client);
                client.get();
            }
            QTRY_VERIFY(interceptor.isNull());
        }
        QVERIFY(log.all().contains(server->url("/d")));
        // The quotes belong to the logged text, so this counts the message as printed by the
        // success handler and not the bare word elsewhere.
        QCOMPARE(log.count("\"hello\""), 1);
        QCOMPARE(log.count("Http Request Error: "), 1);

        // Without any fail handler the failure is a debug line.
        server->enqueue(HttpScriptedReply::json(R"({"rc":"4","msg":"bad","data":null})", 500));
        // In Chinese the server's "bad" stays in msg; in English the dictionary text would replace
        // it and the pattern below would not match.
        Configurations::instance().language = "zh";
        QPointer<IHttpInterceptor> interceptor;
        {
            HttpClient client(server->url("/d"));
            // Passing nullptr takes away the fail handler that produced "Http Request Error: "
            // above.
            interceptor = attachInterceptor<DefaultHttpInterceptor>(client)->fail(nullptr);
            client.get();
        }
        QTRY_VERIFY(interceptor.isNull());
        QCOMPARE(log.count("[请求] 失败:"), 1);
        // The pattern accepts one or more blanks before the quoted message, so it does not depend
        // on how the log separates its parts.
        QVERIFY(log.all().contains(QRegularExpression("\\[请求\\] 失败: +\"bad\"")));
    }

    void dataInterceptor_data()
    {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("handler");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("warning");

        QTest::newRow("object payload")
            << 200 << QByteArray(R"({"rc":"0","msg":"","data":{"id":5,"name":"x"}})") << "success" << 0 << "x"
            << qint64(5) << "";
        // A missing payload is not a failure here: success runs with a default record, empty name
        // and id 0, and a warning is logged.
        QTest::newRow("no payload object: default record")
            << 200 << QByteArray(R"({"rc":"0","msg":"","data":null})") << "success" << 0 << "" << qint64(0)
            << "获取Data失败!";
        // Unlike the default interceptor, which passes 7 on for rc "7", this one reports 1 for rc
        // "2".
        QTest::newRow("result code 2: code 1") << 200 << QByteArray(R"({"rc":"2","msg":"","data":null})")
                                               << "fail" << 1 << "" << qint64(0) << "rc返回为1";
        // The same reply gives 10000 with the default interceptor, but 1 here.
        QTest::newRow("empty body: code 1")
            << 200 << QByteArray() << "fail" << 1 << "" << qint64(0) << "获取的回应不是Json字符串!";
        // Only an HTTP error keeps its own number: 503 gives ServiceUnavailableError, 403 in Qt's
        // enum.
        QTest::newRow("HTTP error: the error number")
            << 503 << QByteArray("down") << "fail" << int(QNetworkReply::ServiceUnavailableError) << ""
            << qint64(0) << "获取的回应不是Json字符串!";
    }
    void dataInterceptor()
    {
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        QFETCH(QString, handler);
        QFETCH(int, code);
        QFETCH(QString, name);
        QFETCH(qint64, id);
        QFETCH(QString, warning);

        LogLines log;
        QString seenHandler;
        int seenCode = 0;
        UserVO user;
        // A starting value that no row expects. The row without a payload wants an empty name, so
        // it passes only if the callback really delivered a record.
        user.name = "untouched";
        run(httpStatus, body, [&](HttpClient& client) {
            return withDataInterceptor<UserVO>(client)
                ->success([&](const Response&, const UserVO& u) {
                    seenHandler = "success";
                    user = u;
                })
                ->fail([&](const Response&, int c) {
                    seenHandler = "fail";
                    seenCode = c;
                });
        });
        QCOMPARE(seenHandler, handler);
        QCOMPARE(seenCode, code);
        // The fail callback carries no record, so name and id mean something only after a success.
        if (handler == "success") {
            QCOMPARE(user.name, name);
            QCOMPARE(user.id, id);
        }
        if (!warning.isEmpty())
            QCOMPARE(log.count(warning), 1);
    }

    void arrayInterceptor_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("warned");

        // The bare 5 is skipped instead of becoming an empty record, and the two objects keep
        // their order.
        QTest::newRow("older form, objects among other values")
            << QByteArray(R"({"resp_code":"0","datas":[{"id":"a","userid":3},5,{"id":"b"}]})")
            << QStringList{"a", "b"} << false;
        QTest::newRow("current form")
            << QByteArray(R"({"rc":"0","data":[{"id":"c"}]})") << QStringList{"c"} << false;
        // An object where an array is expected still counts as success, with an empty list and one
        // warning.
        QTest::newRow("payload not an array")
            << QByteArray(R"({"rc":"0","data":{"id":"c"}})") << QStringList() << true;
    }
    void arrayInterceptor()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, ids);
        QFETCH(bool, warned);

        LogLines log;
        QStringList seen;
        // The flag separates an empty list that was delivered from a callback that never ran; seen
        // would be empty in both cases.
        bool succeeded = false;
        run(200, body, [&](HttpClient& client) {
            return attachInterceptor<ArrayInterceptor<AudioRecordVO>>(client)->success(
                [&](const Response&, const QVector<AudioRecordVO>& records) {
                    succeeded = true;
                    for (const auto& r : records)
                        seen << r.id;
                });
        });
        QVERIFY(succeeded);
        QCOMPARE(seen, ids);
        QCOMPARE(log.count("获取数组失败!"), warned ? 1 : 0);
    }

    void rawInterceptor()
    {
        LogLines log;
        // The loop uses up the first two replies. The third is left for the request with the
        // silenced handler at the end.
        server->enqueue(HttpScriptedReply::json("body one"));
        server->enqueue(HttpScriptedReply::json("body two", 404));
        server->enqueue(HttpScriptedReply::json(R"({"rc":"5"})"));
        for (int i = 0; i < 2; ++i) {
            QPointer<IHttpInterceptor> interceptor;
            {
                HttpClient client(server->url("/raw"));
                interceptor = attachInterceptor<RawHttpInterceptor>(client);
                client.get();
            }
            QTRY_VERIFY(interceptor.isNull());
        }
        QCOMPARE(log.count(" success: \"body one\""), 1);
        // The body of a 404 reaches the fail handler as text, with ContentNotFoundError, 203 in
        // Qt's enum, as the code.
        QCOMPARE(
            log.count(
                QString(" fail: \"body two\" , code - %1").arg(int(QNetworkReply::ContentNotFoundError))),
            1);

        // An error envelope with status 200 is a success for the raw interceptor;
        // an empty handler silences it.
        const int before = log.lines().size();
        QPointer<IHttpInterceptor> interceptor;
        {
            HttpClient client(server->url("/raw"));
            interceptor = attachInterceptor<RawHttpInterceptor>(client)->success(nullptr);
            client.get();
        }
        QTRY_VERIFY(interceptor.isNull());
        // The one line counted is still that of "body one"; the third request added none.
        QCOMPARE(log.count(" success:"), 1);
        // The log did grow, so the line above is missing because of the empty handler and not
        // because nothing was being collected.
        QVERIFY(log.lines().size() > before);
    }
};

// The class uses Q_OBJECT inside a .cpp, so its moc output has to be included here, after the
// class definition.
CORVANE_TEST_MAIN(TestHttpReply)
#include "tst_httpreply.moc"
