/*
 * Runs translations through BaiduClient against loopback HTTP servers that stand in for Baidu,
 * Google, iFlytek ITS and the application's own backend. The target language passed to
 * translateText picks the language entry and so the engine, and each engine's URL points at one of
 * those servers. The two signed services recompute the client's signature and answer with an error
 * when it differs, so a translated text also proves the signing. Each test then compares what the
 * callback heard, what the servers recorded, what was logged and which usage or error events were
 * raised. Servers, engines and language entries are set up once, while init() puts back the state
 * that single tests change.
 */
#include "CloudFixture.h"
#include "TestMain.h"

#include "config/language/Languages.h"
#include "logic/client/BaiduClient.h"
#include "logic/client/MainClientV2.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

#include <memory>

using namespace CloudTest;

// Lets a scripted reply travel through QVariant, which the "reply" column of failures_data() and
// its QFETCH need. It stands at global scope with the full name because the macro specialises a
// template of Qt's own.
Q_DECLARE_METATYPE(TestSupport::HttpScriptedReply)

namespace {

// Shared by both sides of the signatures: initTestCase() gives these values to the engines, and
// baiduService() and itsService() compute with the same ones. Changing a value here keeps the two
// sides in step.
const char kBaiduSecret[] = "baidu-secret";
const char kBaiduSalt[] = "1435660288";
const char kXfKey[] = "xf-api-key";
const char kXfSecret[] = "xf-api-secret";

struct Call
{
    QString text;
    // Stays -1 when no code is given, which is neither the 0 of a success nor the 1 of a reported
    // error.
    int code = -1;
    QString from;
    QString to;

    // "text | code | from | to", to compare a call whole.
    QString toText() const { return QStringList{text, QString::number(code), from, to}.join(" | "); }
};

// Builds the expected side of a comparison with Call::toText(). Google results and Baidu errors
// are expected without languages, so from and to default to empty and the text then ends in two
// empty fields.
QString call(const QString& text, int code, const QString& from = QString(), const QString& to = QString())
{
    return Call{text, code, from, to}.toText();
}

// What the translation callbacks heard, and what the servers had seen by the
// time each call came.
struct Heard
{
    // The three lists grow together, one entry per callback, so index i in each describes the same
    // call.
    QList<Call> calls;
    QList<int> statsAtCall;
    QList<int> usageEventsAtCall;
    // Filled in by wire(). A test that leaves them unset gets -1 in the lists, which cannot be
    // mistaken for a real count of 0.
    std::function<int()> statsSoFar;
    std::function<int()> usageSoFar;

    // The returned function keeps a bare pointer to this object. The Heard must therefore neither
    // move nor go out of scope while a callback can still come, and that is why tests wait for the
    // call, or for a quiet period, before they return.
    BaiduClient::Callback callback()
    {
        return [this](const QString& text, int code, const QString& from, const QString& to) {
            calls.append({text, code, from, to});
            statsAtCall.append(statsSoFar ? statsSoFar() : -1);
            usageEventsAtCall.append(usageSoFar ? usageSoFar() : -1);
        };
    }
};

QString decoded(const HttpRecordedRequest& request, const QString& name)
{
    return request.query.queryItemValue(name, QUrl::FullyDecoded);
}

// Baidu's general translation: checks the sign over the decoded items with
// the account's secret and answers like the service.
HttpScriptedReply baiduService(const HttpRecordedRequest& request)
{
    // Sign as the service expects it: MD5 in lowercase hex over application id, text, salt and
    // secret with nothing between them. For the text "hi" the hashed string is
    // "baidu-apphi1435660288" followed by the secret. Working from the decoded q means a client
    // that signed the percent-encoded text would be refused for text that needs encoding.
    const QString q = decoded(request, "q");
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash(
            (decoded(request, "appid") + q + decoded(request, "salt") + kBaiduSecret).toUtf8(),
            QCryptographicHash::Md5)
            .toHex());
    if (decoded(request, "sign") != expected)
        return HttpScriptedReply::json(R"({"error_code":"54001","error_msg":"Invalid Sign"})");
    // Two results for one text, so the client has to join them: the tests expect "AB". The
    // languages are echoed from the request and reach the callback from there.
    const QJsonObject reply{{"from", decoded(request, "from")},
                            {"to", decoded(request, "to")},
                            {"trans_result", QJsonArray{QJsonObject{{"src", q}, {"dst", "A"}},
                                                        QJsonObject{{"src", q}, {"dst", "B"}}}}};
    HttpScriptedReply answer = HttpScriptedReply::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    // Holds the reply back long enough for the backend to receive the statistics request first.
    // The counts taken inside the callback rely on this gap.
    answer.delayMs = 300;
    return answer;
}

// iFlytek ITS: recomputes the signature over host, date and request line from
// the URL's own items and reads the one-line body.
HttpScriptedReply itsService(const HttpRecordedRequest& request, quint16 port, QJsonObject* body)
{
    // Answers with HTTP 200 and a non-zero header code. The message names the check that refused
    // the request, so a failing test shows in its log which part of the signing or the body was
    // wrong.
    const auto error = [](const char* message) {
        return HttpScriptedReply::json(QByteArray(R"({"header":{"code":10313,"message":")") + message +
                                       R"("}})");
    };
    const QString host = decoded(request, "host");
    const QString date = decoded(request, "date");
    // The host is part of the signed text, so it must name the address really called, port
    // included. The port comes in as an argument because it is known only once the server listens.
    if (host != QStringLiteral("127.0.0.1:%1").arg(port))
        return error("host");
    // There are two layers of Base64: the whole authorization line is encoded for the URL, and the
    // signature inside it is itself the Base64 of the HMAC bytes.
    const QString authorization =
        QString::fromUtf8(QByteArray::fromBase64(request.query.queryItemValue("authorization").toLatin1()));
    // The three signed lines are joined by single line feeds with none at the end. The date is
    // taken as the client sent it and is not compared with the clock.
    const QString origin = "host: " + host + "\ndate: " + date + "\nPOST /v1/its HTTP/1.1";
    const QString signature = QString::fromLatin1(
        QMessageAuthenticationCode::hash(origin.toUtf8(), kXfSecret, QCryptographicHash::Sha256).toBase64());
    // The line is compared as a whole string, so the order of the fields, the blanks after the
    // commas and the quotes all count.
    const QString expected = QStringLiteral(R"(api_key="%1", algorithm="hmac-sha256", )"
                                            R"(headers="host date request-line", signature="%2")")
                                 .arg(kXfKey, signature);
    if (authorization != expected)
        return error("signature");
    // A line end inside a value must arrive as the two characters backslash and n. A raw one would
    // show up here, before the parser gets to see it.
    if (request.body.contains('\n'))
        return error("not one line");
    // The caller's object is written before the parse result is checked, so a body that does not
    // parse leaves it empty. The refusals above return earlier and leave it as it was.
    QJsonParseError parseError;
    *body = QJsonDocument::fromJson(request.body, &parseError).object();
    if (parseError.error != QJsonParseError::NoError)
        return error("body");
    // The translation is a JSON document of its own, carried as Base64 in the "text" field. The
    // client has to decode and parse a second time to reach "Hello".
    const QByteArray result =
        QJsonDocument(QJsonObject{{"from", "cn"},
                                  {"to", "en"},
                                  {"trans_result", QJsonObject{{"src", "x"}, {"dst", "Hello"}}}})
            .toJson(QJsonDocument::Compact)
            .toBase64();
    return HttpScriptedReply::json(R"({"header":{"code":0,"message":"success","sid":"its1"},)"
                                   R"("payload":{"result":{"seq":"0","status":"3","text":")" +
                                   result + R"("}}})");
}

} // namespace

class TestTranslation : public QObject
{
    Q_OBJECT

private:
    // Released in cleanupTestCase(), while the servers are still there. Left to the destructor it
    // would go after them, since members are destroyed in reverse order.
    std::unique_ptr<Fixture> f;
    LoopbackHttpServer backend;
    LoopbackHttpServer baidu;
    LoopbackHttpServer google;
    LoopbackHttpServer its;
    // Kept so that a test can change the engine's secret; init() sets it back.
    EngineConfig* baiduEngine = nullptr;
    // The last ITS body that reached the parser, written by itsService() through the pointer that
    // init() binds into the handler.
    QJsonObject itsBody;

    // Counts by path, so other requests the backend may receive do not disturb the number. It
    // starts from zero in each test because init() clears the backend.
    int statistics() const
    {
        int n = 0;
        for (const HttpRecordedRequest& r : backend.requests())
            n += r.path == "/api/api-product/statistics/save" ? 1 : 0;
        return n;
    }
    // Sums all three services, so a request that went to the wrong one is noticed as well.
    int serviceRequests() const { return baidu.requestCount() + google.requestCount() + its.requestCount(); }
    void wire(Heard& heard)
    {
        heard.statsSoFar = [this] { return statistics(); };
        heard.usageSoFar = [this] { return f->events("velto_event_usage"); };
    }

private slots:
    void initTestCase()
    {
        installLogCollector();
        // The servers must listen before anything below asks for their addresses, because those go
        // straight into the configuration and the engines.
        QVERIFY(backend.listen());
        QVERIFY(baidu.listen());
        QVERIFY(google.listen());
        QVERIFY(its.listen());
        f = std::make_unique<Fixture>();
        Configurations::instance().appServer = backend.hostAndPort();
        f->device->loginToken = "DEV-TOKEN";

        Engines* engines = Engines::instance();
        baiduEngine = engines->addEngine("百度翻译", "baidu-app", baidu.url("/api/trans/vip/translate"),
                                         kBaiduSalt, kBaiduSecret, Engines::BAIDU_TRANS, Engines::TRANS);
        engines->addEngine("谷歌翻译", "default", google.url("/translate_a/single"), QString(), QString(),
                           Engines::GOOGLE_TRANS, Engines::TRANS);
        engines->addEngine("讯飞机器翻译", "xf-app", its.url("/v1/its"), kXfKey, kXfSecret, Engines::XF_TRANS,
                           Engines::TRANS);
        engines->addEngine("百度OCR", "ocr-app", QString(), QString(), Engines::BAIDU_OCR, Engines::OCR);
        Languages* languages = Languages::instance();
        // The last argument names the engine by application id and type, matching an addEngine()
        // call above. The trailing comments give the parameter that tests pass as the target
        // language, so "jp" leads to Baidu, "ar" to Google and "en" to ITS.
        languages->addLanguageSetting("日语", "TRANS", 1, "baidu-app,BAIDU_TRANS");    // "jp"
        languages->addLanguageSetting("阿拉伯语", "TRANS", 1, "default,GOOGLE_TRANS"); // "ar"
        languages->addLanguageSetting("英语", "TRANS", 1, "xf-app,XF_TRANS");          // "en"
        // A translation entry served by an engine that translates nothing.
        languages->addLanguageSetting("法语", "TRANS", 1, "ocr-app,BAIDU_OCR"); // "FRE"
        // Checks the parameters here, so that an entry that does not resolve stops the run at once
        // and does not turn up later as a translation that never calls back.
        QVERIFY(languages->settingByParam(Engines::TRANS, "jp"));
        QVERIFY(languages->settingByParam(Engines::TRANS, "ar"));
        QVERIFY(languages->settingByParam(Engines::TRANS, "en"));
        QVERIFY(languages->settingByParam(Engines::TRANS, "FRE"));
    }
    void cleanupTestCase() { f.reset(); }

    void init()
    {
        // Clearing comes before the handlers are set, as tests replace handlers and default
        // replies on these same servers.
        for (LoopbackHttpServer* server : {&backend, &baidu, &google, &its})
            server->clear();
        backend.setDefaultReply(HttpScriptedReply::json(R"({"status":0,"msg":"","rc":"0","data":null})"));
        baidu.setHandler("/api/trans/vip/translate", baiduService);
        its.setHandler("/v1/its",
                       [this](const HttpRecordedRequest& r) { return itsService(r, its.port(), &itsBody); });
        baiduEngine->appSecret = kBaiduSecret;
        // noAskingDevice() leaves this null, and a quota case that ends early leaves it on a
        // device local to that case.
        currentDevice = f->device.get();
        f->device->translationLimited = false;
        FakeCefBackend::of(f->view.get())->clearScripts();
        f->clearLog();
    }

    // One GET with the six items in order, each value encoded once; the sign
    // over the raw text; both counts sent before the reply came.
    void baiduTranslatesWithItsSign()
    {
        Heard heard;
        wire(heard);
        // The ampersand and equals sign would split the query if left raw, the blanks and Chinese
        // characters need escapes, and the tilde must stay as it is. The text is 11 UTF-16 units
        // long but 15 bytes in UTF-8, so the totals checked below tell the two apart.
        const QString text = QStringLiteral("a&b=c d 你好~");
        BaiduClient::instance().translateText(text, "zh", "jp", heard.callback(), f->device.get());

        QTRY_COMPARE(heard.calls.size(), 1);
        QCOMPARE(heard.calls[0].toText(),
                 call(QStringLiteral("AB"), 0, QStringLiteral("zh"), QStringLiteral("jp")));

        QCOMPARE(baidu.requestCount(), 1);
        const HttpRecordedRequest request = baidu.lastRequest();
        QCOMPARE(request.method, QByteArray("GET"));
        const QString sign = QString::fromLatin1(
            QCryptographicHash::hash(("baidu-app" + text + kBaiduSalt + kBaiduSecret).toUtf8(),
                                     QCryptographicHash::Md5)
                .toHex());
        // Compares the raw target, since decoding would hide how the values were written. The
        // ampersand becomes %26; encoded twice it would read %2526.
        QCOMPARE(QString::fromLatin1(request.target),
                 "/api/trans/vip/"
                 "translate?q=a%26b%3Dc%20d%20%E4%BD%A0%E5%A5%BD~&from=zh&to=jp&appid=baidu-app&salt=" +
                     QString(kBaiduSalt) + "&sign=" + sign);

        // Both counts went out with the request, before its reply.
        QCOMPARE(heard.statsAtCall, QList<int>{1});
        QCOMPARE(heard.usageEventsAtCall, QList<int>{1});
        const HttpRecordedRequest stat = backend.lastRequest();
        QCOMPARE(
            QJsonDocument::fromJson(stat.body).object(),
            (QJsonObject{
                {"token", "DEV-TOKEN"}, {"sn", "SN-1"}, {"total", text.size()}, {"engines", "baidu_trans"}}));
        const QString usage = f->view->scripts().last();
        QVERIFY(usage.contains("velto_stat_interfacetype:'trans'"));
        QVERIFY(usage.contains("velto_stat_usagetype:'baidu_trans'"));
        QVERIFY(usage.contains(QStringLiteral("velto_data_usage:%1").arg(text.size())));
        QVERIFY(usage.contains("velto_data_unit:'token'"));
        QCOMPARE(countLines(f->log(), "[ERROR"), 0);
        // The salt is the engine's key: in no line, like the sign.
        QCOMPARE(countLines(f->log(), kBaiduSalt), 0);
    }

    void baiduRejectsAWrongSign()
    {
        // Only the client's side changes. baiduService() still signs with the constant, so the two
        // signs differ and it answers 54001.
        baiduEngine->appSecret = "not-the-secret";
        Heard heard;
        BaiduClient::instance().translateText("hi", "zh", "jp", heard.callback(), f->device.get());
        QTRY_COMPARE(heard.calls.size(), 1);
        QCOMPARE(heard.calls[0].toText(), call(QStringLiteral("获取翻译出错: 54001 Invalid Sign"), 1));
        QVERIFY(f->logged("获取翻译出错: 54001 Invalid Sign"));
    }

    void googleJoinsThePieces()
    {
        // The blank between the words belongs to the first piece: "Hello " and "world" must be
        // joined with nothing added.
        google.setDefaultReply(HttpScriptedReply::json(
            R"([[["Hello ","你好",null,null,10],["world","世界",null,null,10]],null,"zh-CN"])"));
        Heard heard;
        BaiduClient::instance().translateText("你好 世界", "zh", "ar", heard.callback(), f->device.get());
        QTRY_COMPARE(heard.calls.size(), 1);
        QCOMPARE(heard.calls[0].toText(), call(QStringLiteral("Hello world"), 0));
        QCOMPARE(
            QString::fromLatin1(google.lastRequest().target),
            QStringLiteral(
                "/translate_a/single?client=gtx&sl=zh&tl=ar&dt=t&q=%E4%BD%A0%E5%A5%BD%20%E4%B8%96%E7%95%8C"));
        // Polled, unlike in the Baidu test: this reply has no delay, so the callback may come
        // before the backend has seen the count.
        QTRY_COMPARE(statistics(), 1);
        QCOMPARE(QJsonDocument::fromJson(backend.lastRequest().body).object()["engines"].toString(),
                 QStringLiteral("google_trans"));
    }

    // The signature the service recomputes, and a body whose values stay
    // exactly what was given, quotes and blanks included.
    void itsSignsAndEscapes_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("plain") << "cn";
        // Pasted into the body without escaping, this value would end the string early and add a
        // second "to". The value read back would then be "cn" and not the whole text.
        QTest::newRow("a quote that would close the string") << R"(cn","to":"ja)";
        // Holds a backslash followed by the letter n as well as a real line end. Both must come
        // back as they went in, and neither may put a raw line feed into the body.
        QTest::newRow("backslash, blanks, a line end") << "c\\n  \"x\"\n";
    }
    void itsSignsAndEscapes()
    {
        QFETCH(QString, from);
        Heard heard;
        BaiduClient::instance().translateText("你好", from, "en", heard.callback(), f->device.get());
        QTRY_COMPARE(heard.calls.size(), 1);
        QCOMPARE(heard.calls[0].text, QStringLiteral("Hello"));
        QCOMPARE(heard.calls[0].code, 0);

        const HttpRecordedRequest request = its.lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QVERIFY(request.target.startsWith("/v1/its?authorization="));
        const QByteArray body = request.body;
        // Order and spacing are lost once the body is parsed, so these checks look at the raw
        // bytes.
        QVERIFY(body.indexOf("\"header\"") < body.indexOf("\"parameter\""));
        QVERIFY(body.indexOf("\"parameter\"") < body.indexOf("\"payload\""));
        QVERIFY(body.contains(R"("status": 3)"));
        // From here on the name hides the server member, so the request had to be fetched above.
        const QJsonObject its = itsBody["parameter"].toObject()["its"].toObject();
        QCOMPARE(its["from"].toString(), from);
        QCOMPARE(its["to"].toString(), QStringLiteral("en"));
        QCOMPARE(its.keys(), (QStringList{"from", "result", "to"}));
        QCOMPARE(itsBody["header"].toObject()["app_id"].toString(), QStringLiteral("xf-app"));
        QCOMPARE(itsBody["header"].toObject()["res_id"].toString(), QStringLiteral("its_en_cn_word"));
        const QJsonObject input = itsBody["payload"].toObject()["input_data"].toObject();
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(input["text"].toString().toLatin1())),
                 QStringLiteral("你好"));
        QCOMPARE(input["status"].toInt(), 3);
        QTRY_COMPARE(statistics(), 1);
        QCOMPARE(QJsonDocument::fromJson(backend.lastRequest().body).object()["engines"].toString(),
                 QStringLiteral("xf_trans"));
    }

    void itsBodyForm()
    {
        // Compares the body character for character, blanks included. The text "ab" is two bytes,
        // which Base64 writes as three characters and one padding sign, "YWI=".
        QCOMPARE(
            XfTranslateClient::requestBody("app", "cn", "en", "ab"),
            QStringLiteral(
                R"({ "header": { "app_id": "app", "status": 3, "res_id": "its_en_cn_word" }, )"
                R"("parameter": { "its": { "from": "cn", "to": "en", "result": {} } }, )"
                R"("payload": { "input_data": { "encoding": "utf8", "status": 3, "text": "YWI=" } } })"));
    }

    // What each failure gives the caller, the log and the reports.
    void failures_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<QString>("service"); // which server answers: baidu, google, its, none
        QTest::addColumn<HttpScriptedReply>("reply");
        QTest::addColumn<QString>("callbackText"); // null: no callback
        QTest::addColumn<QString>("logText");      // a line that shows the failure
        QTest::addColumn<int>("errorReports");     // crash reports and statistics error events each
        QTest::addColumn<bool>("counted");         // the statistics went out

        const HttpScriptedReply none;
        QTest::newRow("no language entry") << "xx"
                                           << "hi" << false << "none" << none << QString()
                                           << "Translate: No language is found, param - xx" << 1 << false;
        // The language is looked up before the text is checked: empty text still gives a log line
        // and a report for "xx", while for the known "jp" below it ends silently.
        QTest::newRow("no language entry, empty text")
            << "xx"
            << "" << false << "none" << none << QString() << "Translate: No language is found, param - xx"
            << 1 << false;
        QTest::newRow("engine that does not translate")
            << "FRE"
            << "hi" << false << "none" << none << QString()
            << "Translate: No engine is specifed for param - FRE" << 1 << false;
        QTest::newRow("empty text") << "jp"
                                    << "" << false << "none" << none << QString() << QString() << 0 << false;
        QTest::newRow("limited device")
            << "jp"
            << "hi" << true << "none" << none << QString() << "Translate limited" << 0 << false;
        QTest::newRow("Baidu error code as a number")
            << "jp"
            << "hi" << false << "baidu"
            << HttpScriptedReply::json(R"({"error_code":52003,"error_msg":"UNAUTHORIZED USER"})")
            << "获取翻译出错: 52003 UNAUTHORIZED USER"
            << "获取翻译出错: 52003 UNAUTHORIZED USER" << 0 << true;
        // One error event is expected here but no crash report, because failures() expects crash
        // reports only in rows where no service is asked.
        QTest::newRow("Baidu reply no JSON")
            << "jp"
            << "hi" << false << "baidu" << HttpScriptedReply::text("<html>busy") << QString()
            << "获取的回应不是Json字符串!" << 1 << true;
        QTest::newRow("Baidu reply without results")
            << "jp"
            << "hi" << false << "baidu" << HttpScriptedReply::json(R"({"from":"zh","to":"jp"})") << QString()
            << "未获取到有效结果!" << 0 << true;
        QTest::newRow("Baidu 500") << "jp"
                                   << "hi" << false << "baidu" << HttpScriptedReply::json("{}", 500)
                                   << QString() << "[结束] 失败:" << 0 << true;
        QTest::newRow("Google 503") << "ar"
                                    << "hi" << false << "google" << HttpScriptedReply::text("busy", 503)
                                    << QString() << "[结束] 失败:" << 0 << true;
        QTest::newRow("Google reply no array")
            << "ar"
            << "hi" << false << "google" << HttpScriptedReply::json(R"({"error":"quota"})") << QString()
            << "GoolgeClient::translate" << 0 << true;
        QTest::newRow("ITS header code")
            << "en"
            << "hi" << false << "its"
            << HttpScriptedReply::json(R"({"header":{"code":10163,"message":"from language not supported"}})")
            << QString() << "from language not supported" << 0 << true;
        QTest::newRow("ITS 401") << "en"
                                 << "hi" << false << "its"
                                 << HttpScriptedReply::json(
                                        R"({"message":"HMAC signature cannot be verified"})", 401)
                                 << QString() << "HMAC signature cannot be verified" << 0 << true;
    }
    void failures()
    {
        QFETCH(QString, to);
        QFETCH(QString, text);
        QFETCH(bool, limited);
        QFETCH(QString, service);
        QFETCH(HttpScriptedReply, reply);
        QFETCH(QString, callbackText);
        QFETCH(QString, logText);
        QFETCH(int, errorReports);
        QFETCH(bool, counted);

        // For "none" this falls through to the ITS server, but the pointer is then not used.
        LoopbackHttpServer* server = service == "baidu" ? &baidu : service == "google" ? &google : &its;
        if (service != "none") {
            // Drops the signing handler from init() so that the scripted reply is the one that
            // answers.
            server->clear();
            server->setDefaultReply(reply);
        }
        f->device->translationLimited = limited;
        // Crash events are compared as a difference, so those of earlier rows do not count.
        const int crashBefore = f->crashEvents().size();

        Heard heard;
        BaiduClient::instance().translateText(text, "zh", to, heard.callback(), f->device.get());

        if (service != "none") {
            QVERIFY(server->waitForRequests(1));
            QCOMPARE(server->lastRequest().method, QByteArray(service == "its" ? "POST" : "GET"));
        }
        if (!logText.isEmpty())
            QTRY_VERIFY(f->logged(logText));
        // Whatever else was to come has come by now.
        QTest::qWait(200);
        // Null and empty differ here: a null text means that no callback may come at all.
        if (callbackText.isNull()) {
            QCOMPARE(heard.calls.size(), 0);
        } else {
            QCOMPARE(heard.calls.size(), 1);
            QCOMPARE(heard.calls[0].text, callbackText);
            QCOMPARE(heard.calls[0].code, 1);
        }
        QCOMPARE(serviceRequests(), service == "none" ? 0 : 1);
        // The counts go out with the request and not with its result, so a translation that fails
        // at the service is still counted once.
        QCOMPARE(statistics(), counted ? 1 : 0);
        QCOMPARE(f->events("velto_event_usage"), counted ? 1 : 0);
        QCOMPARE(f->events("velto_event_error"), errorReports);
        QCOMPARE(f->crashEvents().size() - crashBefore, service == "none" ? errorReports : 0);
    }

    // The text is the user's own (a selection, a dictation) and the replies
    // repeat it: at the finest level no log line holds it in any spelling,
    // whatever the service answers; sizes and result codes stand instead.
    void noTextInTheLog_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("logText"); // a line that stands in the text's place
        QTest::newRow("Baidu result") << "jp"
                                      << "result"
                                      << "BaiduClient::translate: reply of";
        QTest::newRow("Baidu error code") << "jp"
                                          << "error"
                                          << "获取翻译出错: 54001 Invalid Sign";
        QTest::newRow("Baidu page, no JSON") << "jp"
                                             << "page"
                                             << "获取的回应不是Json字符串!";
        QTest::newRow("Baidu 500") << "jp"
                                   << "500"
                                   << "[结束] 失败:";
        QTest::newRow("Google result") << "ar"
                                       << "result"
                                       << "GoolgeClient::translate: reply of";
        QTest::newRow("Google 503") << "ar"
                                    << "500"
                                    << "[结束] 失败:";
        QTest::newRow("ITS result") << "en"
                                    << "result"
                                    << "XfTranslateClient::translate: reply of";
        QTest::newRow("ITS 401") << "en"
                                 << "500"
                                 << "[结束] 失败:";
    }
    void noTextInTheLog()
    {
        QFETCH(QString, to);
        QFETCH(QString, outcome);
        QFETCH(QString, logText);
        const QString text = QStringLiteral("Harbour lights 港口 42");
        LoopbackHttpServer* server = to == "jp" ? &baidu : to == "ar" ? &google : &its;
        server->clear();
        // Every answer repeats what was asked, as the services' do.
        server->setHandler(QString(), [outcome, to](const HttpRecordedRequest& r) {
            // ITS gets the text as Base64 inside the JSON body, the other two as a query item.
            const QString q = to == "en"
                                  ? QString::fromUtf8(QByteArray::fromBase64(
                                        QJsonDocument::fromJson(r.body)["payload"]["input_data"]["text"]
                                            .toString()
                                            .toLatin1()))
                                  : decoded(r, "q");
            if (outcome == "500")
                return HttpScriptedReply::text("<html>no service for " + q.toUtf8(), to == "en" ? 401 : 500);
            if (outcome == "page")
                return HttpScriptedReply::text("<html>busy: " + q.toUtf8());
            if (outcome == "error")
                return HttpScriptedReply::json(R"({"error_code":"54001","error_msg":"Invalid Sign"})");
            if (to == "jp")
                return baiduService(r);
            if (to == "ar")
                return HttpScriptedReply::json(QJsonDocument(QJsonArray{QJsonArray{QJsonArray{"Hello", q}}})
                                                   .toJson(QJsonDocument::Compact));
            const QByteArray result =
                QJsonDocument(QJsonObject{{"trans_result", QJsonObject{{"src", q}, {"dst", "Hello"}}}})
                    .toJson(QJsonDocument::Compact)
                    .toBase64();
            return HttpScriptedReply::json(R"({"header":{"code":0,"message":"success"},)"
                                           R"("payload":{"result":{"text":")" +
                                           result + R"("}}})");
        });
        // The finest level brings out the lines most likely to quote a request or reply. Clearing
        // the log afterwards leaves only what this translation writes.
        installLogCollector(QsLogging::TraceLevel);
        f->clearLog();

        Heard heard;
        BaiduClient::instance().translateText(text, "zh", to, heard.callback(), f->device.get());
        QVERIFY(server->waitForRequests(1));
        // The reply has been handled.
        if (outcome == "result" || outcome == "error")
            QTRY_COMPARE(heard.calls.size(), 1);
        else
            QTRY_VERIFY(f->logged(logText));

        // The forms the text could take on its way: plain, percent-encoded, with plus signs for
        // blanks, and the Base64 of the ITS payload. The shorter pieces also catch a line that
        // holds only part of the text.
        const QStringList spellings{text,
                                    QStringLiteral("Harbour lights"),
                                    QString::fromLatin1(QUrl::toPercentEncoding(text)),
                                    QStringLiteral("Harbour+lights"),
                                    QStringLiteral("Harbour%20lights"),
                                    QString::fromLatin1(text.toUtf8().toBase64()),
                                    QStringLiteral("港口")};
        for (const QString& line : f->log()) {
            for (const QString& spelling : spellings)
                QVERIFY2(!line.contains(spelling), qPrintable(line));
        }
        // Without this check an empty log would pass the search above.
        QVERIFY(f->logged(logText));
    }

    // Without an asking device (a dialog outlived it): no quota to check and
    // no token or serial for the backend's count; the translation and the
    // usage event still go.
    void noAskingDevice()
    {
        // The current device is taken away too, so nothing can quietly stand in for the missing
        // one.
        currentDevice = nullptr;
        Heard heard;
        BaiduClient::instance().translateText("hi", "zh", "jp", heard.callback(), nullptr);
        QTRY_COMPARE(heard.calls.size(), 1);
        QCOMPARE(heard.calls[0].text, QStringLiteral("AB"));
        QCOMPARE(baidu.requestCount(), 1);
        QTest::qWait(200);
        // Looks at all backend requests and not just the statistics path. That nothing comes can
        // only be shown by waiting a while first.
        QCOMPARE(backend.requestCount(), 0);
        // The usage event was handed over; with no device the page cannot file it.
        QVERIFY(f->logged("Failed to send stat event - device is nullptr"));
    }

    // Two devices, the other one current: the quota that counts is that of
    // the device asking, and the request is counted under its token.
    void quotaOfTheAskingDevice_data()
    {
        QTest::addColumn<bool>("askingLimited");
        QTest::addColumn<bool>("currentLimited");
        QTest::addColumn<bool>("sent");
        QTest::newRow("asking device over its quota") << true << false << false;
        QTest::newRow("only the current device over its quota") << false << true << true;
    }
    void quotaOfTheAskingDevice()
    {
        QFETCH(bool, askingLimited);
        QFETCH(bool, currentLimited);
        QFETCH(bool, sent);
        DeviceContext other;
        other.loginToken = "OTHER-TOKEN";
        // Points at a local object, so the last line of the test moves it back before that object
        // is gone.
        currentDevice = &other;
        other.translationLimited = currentLimited;
        f->device->translationLimited = askingLimited;
        Heard heard;
        BaiduClient::instance().translateText("hi", "zh", "jp", heard.callback(), f->device.get());
        if (sent) {
            QTRY_COMPARE(heard.calls.size(), 1);
            QTRY_COMPARE(statistics(), 1);
            for (const HttpRecordedRequest& r : backend.requests())
                if (r.path == "/api/api-product/statistics/save")
                    QCOMPARE(QJsonDocument::fromJson(r.body).object().value("token").toString(), QString("DEV-TOKEN"));
        } else {
            // Checked without polling, as the refusal is expected to be logged before
            // translateText() returns.
            QVERIFY(f->logged("Translate limited"));
            QTest::qWait(200);
            QCOMPARE(heard.calls.size(), 0);
            QCOMPARE(serviceRequests(), 0);
        }
        currentDevice = f->device.get();
    }
};

// The moc output is included after this because the class is defined in a source file, and the
// generated code needs its full definition.
CORVANE_TEST_GUI_MAIN(TestTranslation)
#include "tst_translation.moc"
