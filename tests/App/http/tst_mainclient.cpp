/*
 * Checks what MainClient puts on the wire and how replies come back as records, error texts and
 * codes, with a loopback server standing in for the service. One server serves the whole class,
 * and its address goes into the settings before MainClient is first used. init() clears that
 * server and restores language and token before each test. Later tests build a BaseClient by hand
 * to check the token header, and finally run failing and successful requests against real log
 * files to see that no secret lands there.
 */
#include "HttpTestUtil.h"
#include "LoopbackHttpServer.h"
#include "TestMain.h"

#include "config/Configurations.h"
#include "logic/client/MainClient.h"
#include "orm/client/BaseClient.h"
#include "orm/data/AudioRecordVO.h"
#include "orm/data/UserVO.h"
#include "qui/QuiResources.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTranslator>

#include <functional>

using namespace HttpTest;
using namespace HttpRequest;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

using Fields = QList<QPair<QString, QString>>;
using Builder = std::function<IHttpInterceptor*()>;
// Test columns are stored in QVariant, which needs these types registered. Fields is an alias
// because the macro would split the full type at the comma inside QPair.
Q_DECLARE_METATYPE(Fields)
Q_DECLARE_METATYPE(Builder)

class TestMainClient : public QObject
{
    Q_OBJECT

private:
    AppFolder* app = nullptr;
    LoopbackHttpServer* server = nullptr;
    TestSupport::TempAppDir files;

    // Takes over from the moment a request is started: it processes events until the interceptor
    // is destroyed. The pointer must still be alive when passed in, and the caller may not use it
    // afterwards.
    void wait(IHttpInterceptor* interceptor)
    {
        QPointer<IHttpInterceptor> guard(interceptor);
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 10000);
    }

private slots:
    void initTestCase()
    {
        app = new AppFolder;
        server = new LoopbackHttpServer(this);
        QVERIFY(server->listen());
        // Must be written before the first call of MainClient::instance(), because the root is
        // read then. The main API takes host and port without a scheme, the other two a full URL.
        // The image server is given a trailing slash, yet uploadImage() expects a target that
        // starts with a single one.
        app->writeSettings({{"Setting/MainApiServer", server->hostAndPort()},
                            {"Setting/UpdateInfoServer", server->baseUrl()},
                            {"Setting/ImageUploadServer", server->baseUrl() + "/"}});
        Configurations::instance().appServer = server->hostAndPort();
        // The first API's root is a setting, read on first use.
        QCOMPARE(MainClient::instance().baseUrl, server->url("/api/"));
        // With the flag at 0 no builder request carries a token, which builders() checks for each
        // row.
        QCOMPARE(MainClient::instance().withToken, 0);
    }
    void cleanupTestCase()
    {
        delete server;
        delete app;
    }
    void init()
    {
        // builders() expects exactly one recorded request, so those of the previous row have to be
        // dropped.
        server->clear();
        Configurations::instance().language = "en";
        // A token is stored on purpose: when the Authorization header is absent, the reason is
        // then the flag and not an empty token.
        Configurations::instance().token1 = "stored-token";
    }

    // Each row holds a function, not a finished request, so nothing is sent until the test calls
    // it with the server's reply in place. Form rows fill the form column and leave body empty;
    // the other rows do the reverse.
    void builders_data()
    {
        QTest::addColumn<Builder>("build");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<Fields>("form");
        QTest::addColumn<QByteArray>("body");

        const QByteArray form = "application/x-www-form-urlencoded";
        const QByteArray json = "application/json;charset=utf-8";
        // Fields is a list, so the order counts as well: password, code, then name.
        QTest::newRow("recordLogin with password and code")
            << Builder([] { return MainClient::recordLogin("u", "pw", "123456"); }) << QByteArray("POST")
            << QByteArray("/api/recordLogin.json") << form
            << Fields{{"password", "pw"}, {"code", "123456"}, {"name", "u"}} << QByteArray();
        // An empty password is left out of the form altogether rather than sent as an empty field.
        QTest::newRow("recordLogin without password")
            << Builder([] { return MainClient::recordLogin("u", "", "123456"); }) << QByteArray("POST")
            << QByteArray("/api/recordLogin.json") << form << Fields{{"code", "123456"}, {"name", "u"}}
            << QByteArray();
        // The same rule applies to an empty code.
        QTest::newRow("recordLogin without code")
            << Builder([] { return MainClient::recordLogin("u", "pw", ""); }) << QByteArray("POST")
            << QByteArray("/api/recordLogin.json") << form << Fields{{"password", "pw"}, {"name", "u"}}
            << QByteArray();
        QTest::newRow("recordLogin with neither")
            << Builder([] { return MainClient::recordLogin("u", "", ""); }) << QByteArray("POST")
            << QByteArray("/api/recordLogin.json") << form << Fields{{"name", "u"}} << QByteArray();
        // A registration sends no mark; the next row shows that the other case adds mark=update.
        // Both send country 86, which the caller does not pass.
        QTest::newRow("getLoginVerifyCode for a registration")
            << Builder([] { return MainClient::getLoginVerifyCode("13800000000", true); })
            << QByteArray("POST") << QByteArray("/api/getLoginVerifyCode.json") << form
            << Fields{{"phone", "13800000000"}, {"country", "86"}} << QByteArray();
        QTest::newRow("getLoginVerifyCode otherwise")
            << Builder([] { return MainClient::getLoginVerifyCode("13800000000", false); })
            << QByteArray("POST") << QByteArray("/api/getLoginVerifyCode.json") << form
            << Fields{{"mark", "update"}, {"phone", "13800000000"}, {"country", "86"}} << QByteArray();
        QTest::newRow("mailVerifyCode")
            << Builder([] { return MainClient::mailVerifyCode("a@b.cn"); }) << QByteArray("POST")
            << QByteArray("/api/mailVerifyCode") << form << Fields{{"account", "a@b.cn"}} << QByteArray();
        // An empty account is left out, so the form starts with the phone.
        QTest::newRow("registerAndModifyPwd without account")
            << Builder([] { return MainClient::registerAndModifyPwd("", "139", "11", "pw", "updatePwd"); })
            << QByteArray("POST") << QByteArray("/api/registerAndModifyPwd") << form
            << Fields{{"phone", "139"}, {"code", "11"}, {"password", "pw"}, {"mark", "updatePwd"}}
            << QByteArray();
        // The empty phone is dropped here, but the empty mark is sent: not every empty argument is
        // treated alike.
        QTest::newRow("registerAndModifyPwd registration keeps an empty mark")
            << Builder([] { return MainClient::registerAndModifyPwd("acc", "", "11", "pw", ""); })
            << QByteArray("POST") << QByteArray("/api/registerAndModifyPwd") << form
            << Fields{{"account", "acc"}, {"code", "11"}, {"password", "pw"}, {"mark", ""}} << QByteArray();
        // In this call an empty code is sent as an empty field, whereas recordLogin leaves it out.
        QTest::newRow("mailForgetPwd")
            << Builder([] { return MainClient::mailForgetPwd("acc", "", "pw"); }) << QByteArray("POST")
            << QByteArray("/api/mailForgetPwd") << form
            << Fields{{"account", "acc"}, {"code", ""}, {"password", "pw"}} << QByteArray();
        QTest::newRow("deleteRecord")
            << Builder([] { return MainClient::deleteRecord(qint64(7)); }) << QByteArray("POST")
            << QByteArray("/api/deleteRecord") << form << Fields{{"id", "7"}} << QByteArray();
        QTest::newRow("deleteRecord by text")
            << Builder([] { return MainClient::deleteRecord(QString("r-1")); }) << QByteArray("POST")
            << QByteArray("/api/deleteRecord") << form << Fields{{"id", "r-1"}} << QByteArray();
        // A GET has no body, so the id travels in the query and no content type is expected.
        QTest::newRow("generateRecordShareKey")
            << Builder([] { return MainClient::generateRecordShareKey(9); }) << QByteArray("GET")
            << QByteArray("/api/generateRecordShareKey?id=9") << QByteArray() << Fields() << QByteArray();
        QTest::newRow("getRecords") << Builder([] { return MainClient::getRecords(3); }) << QByteArray("POST")
                                    << QByteArray("/api/getRecords.json") << form << Fields{{"userid", "3"}}
                                    << QByteArray();
        // The number 3 goes out as the JSON text "3".
        QTest::newRow("getUserInfo") << Builder([] { return MainClient::getUserInfo(3); })
                                     << QByteArray("POST") << QByteArray("/api/getUserInfo") << json
                                     << Fields() << QByteArray(R"({"userid":"3"})");
        QTest::newRow("getClientIpAddress")
            << Builder([] { return MainClient::getClientIpAddress(); }) << QByteArray("GET")
            << QByteArray("/api/api-product/ipBlack/getClientIpAddress") << QByteArray() << Fields()
            << QByteArray();
        // The path starts at the server's root without /api, because this call uses the update
        // server's setting.
        QTest::newRow("getUpdateInfo")
            << Builder([] { return MainClient::getUpdateInfo("1.2.3"); }) << QByteArray("POST")
            << QByteArray("/getUpdateInfo") << json << Fields()
            << QByteArray(
                   R"({"OS":"Windows","action":"checkVersion","appVersion":"1.2.3","appid":"Corvane"})");
        // Numbers are sent as text, such as "0" and "12", and unset fields as empty strings. The
        // keys stand in the sorted order in which QJsonObject writes them.
        QTest::newRow("editiorSaveRecord: no recordTime, empty id sent")
            << Builder([] {
                   AudioRecordVO record;
                   record.filename = "a.wav";
                   record.userid = 12;
                   // A real line break here; in the expected raw string the same place holds the
                   // two characters of the JSON escape.
                   record.content = "line 1\nline 2";
                   // The record is a local that dies when the lambda returns, so the call has to
                   // read what it needs from the pointer before then.
                   return MainClient::editiorSaveRecord(&record);
               })
            << QByteArray("POST") << QByteArray("/api/editiorSaveRecord") << json << Fields()
            << QByteArray(
                   R"({"attr1":"","attr2":"","channalname":"","content":"line 1\nline 2","createTime":"0",)"
                   R"("createTimeStr":"","duration":"","durationStr":"","filename":"a.wav","filepath":"",)"
                   R"("id":"","location":"","ossPath":"","productname":"","recordTitle":"","status":"",)"
                   R"("translatedText":"","userid":"12"})");
    }
    void builders()
    {
        QFETCH(Builder, build);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, contentType);
        QFETCH(Fields, form);
        QFETCH(QByteArray, body);

        // Answers each builder with a plain success envelope, since only the outgoing request
        // matters here.
        server->setDefaultReply(HttpScriptedReply::json(R"({"rc":"0","msg":"","data":null})"));
        wait(build());
        QCOMPARE(server->requestCount(), 1);
        const auto request = server->lastRequest();
        QCOMPARE(request.method, method);
        QCOMPARE(request.target, target);
        QCOMPARE(request.header("Content-Type"), contentType);
        QVERIFY(!request.hasHeader("Authorization")); // the first API takes no token
        // Forms are compared field by field, other requests as raw bytes. A GET has an empty
        // content type, takes the second branch and must have an empty body.
        if (contentType.startsWith("application/x-www"))
            QCOMPARE(request.formFields(), form);
        else
            QCOMPARE(request.body, body);
    }

    void uploadImage()
    {
        const QString path = files.filePath("shot.png");
        QVERIFY(TestSupport::writeFile(path, "PNGDATA"));
        // This reply is no envelope, having neither rc nor data. The success handler of an upload
        // receives the body as plain text, so it must arrive unchanged.
        server->setDefaultReply(HttpScriptedReply::json(R"({"url":"x"})"));
        QString got;
        wait(MainClient::uploadImage(path)->success([&got](const QString& body) { got = body; }));
        QCOMPARE(got, QString(R"({"url":"x"})"));
        const auto request = server->lastRequest();
        QCOMPARE(request.target, QByteArray("/api/upload/image"));
        const auto parts = request.multipartParts();
        QCOMPARE(parts.size(), 1);
        // The filename sent is the whole path passed in, not just its last part.
        QCOMPARE(parts.at(0).disposition,
                 QString("form-data; name=\"file\"; filename=\"%1\"").arg(path).toUtf8());
        QCOMPARE(parts.at(0).body, QByteArray("PNGDATA"));
    }

    void errorTexts_data()
    {
        QTest::addColumn<QString>("builder");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("english"); // the English translation installed
        QTest::addColumn<QByteArray>("rc");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<int>("code");

        struct Row
        {
            const char* builder;
            const char* rc;
            const char* chinese;
            const char* english;
            int code;
        };
        // For a login the four rc values share code 1 and differ only in their text. The same rc
        // "1" reads differently for a registration and an update. rc "5" has no text of its own,
        // so it gets the general one and keeps its number.
        const Row rows[] = {
            {"login", "1", "账号不存在", "Account does not exist", 1},
            {"login", "2", "验证码过期或无效", "Verification code expired or invalid", 1},
            {"login", "3", "密码错误", "Password error", 1},
            {"login", "7", "账号不存在或密码错误", "Account does not exist or password is incorrect", 1},
            {"code-reg", "1", "用户已注册, 请直接登录",
             "The user is already registered, please log in directly", 1},
            {"code-upd", "1", "用户没有注册, 请先注册", "The user is not registered, please register first",
             1},
            {"code-upd", "5", "错误", "Error", 5},
        };
        // Each entry yields two rows, both with language "en": without a translation the Chinese
        // source text appears, with it the English one.
        for (const Row& row : rows) {
            const QString name = QString("%1 %2").arg(row.builder, row.rc);
            QTest::newRow(qPrintable(name)) << row.builder << "en" << false << QByteArray(row.rc)
                                            << QString::fromUtf8(row.chinese) << row.code;
            QTest::newRow(qPrintable(name + ", English")) << row.builder << "en" << true << QByteArray(row.rc)
                                                          << QString::fromUtf8(row.english) << row.code;
        }
        // In Chinese the server's text is shown even with the English translation installed, but
        // rc "2" is still turned into code 1.
        QTest::newRow("login 2, zh: the server's text") << "login"
                                                        << "zh" << true << QByteArray("2") << "服务端" << 1;
    }
    void errorTexts()
    {
        QFETCH(QString, builder);
        QFETCH(QString, language);
        QFETCH(bool, english);
        QFETCH(QByteArray, rc);
        QFETCH(QString, msg);
        QFETCH(int, code);

        Configurations::instance().language = language;
        QTranslator translator;
        // The resources are initialised before load(), as the path starts with ":/" and so names
        // an embedded resource. The translator is installed before the request starts, so the
        // texts are looked up with it in place.
        if (english) {
            // The shipped English translation.
            QuiResources::init();
            QVERIFY(translator.load(":/resource/translations/en.qm"));
            QCoreApplication::installTranslator(&translator);
        }
        server->setDefaultReply(
            HttpScriptedReply::json(R"({"rc":")" + rc + R"(","msg":"服务端","data":null})"));
        QString seenMsg;
        int seenCode = 0;
        // Copies what it needs out of the Response, because the checks run after the interceptor
        // has gone.
        auto onFail = [&](const Response& r, int c) {
            seenMsg = r.msg;
            seenCode = c;
        };
        if (builder == "login")
            wait(MainClient::recordLogin("u", "pw", "")->fail(onFail));
        else
            wait(MainClient::getLoginVerifyCode("139", builder == "code-reg")->fail(onFail));
        // Also reached in rows that installed nothing; Qt then simply returns false.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(seenMsg, msg);
        QCOMPARE(seenCode, code);
    }

    void loginFillsTheUser()
    {
        server->setDefaultReply(
            HttpScriptedReply::json(R"({"rc":"0","msg":"","data":{"id":42,"name":"u","phone":"139"}})"));
        UserVO user;
        // The record is copied out of the callback, since the reference is not to be relied on
        // once the wait is over.
        wait(MainClient::recordLogin("u", "pw", "")->success([&user](const Response&, const UserVO& u) {
            user = u;
        }));
        QCOMPARE(user.id, qint64(42));
        QCOMPARE(user.phone, QString("139"));
    }

    void bearer_data()
    {
        QTest::addColumn<int>("withToken");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QByteArray>("header"); // "-" for none

        QTest::newRow("no token flag, token stored") << 0 << "abc" << false << QByteArray("-");
        QTest::newRow("token flag") << 1 << "abc" << false << QByteArray("bearer abc");
        QTest::newRow("token flag, raw interceptor") << 1 << "abc" << true << QByteArray("bearer abc");
        // The flag alone decides whether the header is sent: an empty token still gives "bearer "
        // with its trailing blank.
        QTest::newRow("token flag, no token") << 1 << "" << false << QByteArray("bearer ");
        // The flag is compared with exactly 1, so another non-zero value does not switch the token
        // on.
        QTest::newRow("flag 2 is not 1") << 2 << "abc" << false << QByteArray("-");
    }
    void bearer()
    {
        QFETCH(int, withToken);
        QFETCH(QString, token);
        QFETCH(bool, raw);
        QFETCH(QByteArray, header);

        Configurations::instance().token1 = token;
        BaseClient base;
        base.baseUrl = server->url("/v2/");
        base.withToken = withToken;
        // Declared outside the inner scope because the wait comes after the client has been
        // destroyed.
        IHttpInterceptor* interceptor = nullptr;
        {
            HttpClient client(base.baseUrl + "path");
            if (raw)
                interceptor = base.rawInterceptor(client);
            else
                interceptor = base.defaultInterceptor(client);
            // The token is the one held when the interceptor was made.
            Configurations::instance().token1 = "later";
            // Sent after the stored token has become "later"; a header that still reads "bearer
            // abc" shows that it was fixed earlier.
            client.get();
        }
        wait(interceptor);
        const auto request = server->lastRequest();
        // "-" stands for an absent header, which an empty expected value could not tell apart from
        // a header sent empty.
        if (header == "-")
            QVERIFY(!request.hasHeader("Authorization"));
        else
            QCOMPARE(request.header("Authorization"), header);
    }

    // Each secret used here, in requests and replies alike, contains "S3cret", so one search per
    // file covers them all.
    void noSecretInTheLogFiles()
    {
        const QString logDir = app->filePath("logs");
        QDir().mkpath(logDir);
        // Dropping the existing logger first makes instance() build a new one, to which just the
        // two files below are added.
        QsLogging::Logger::destroyInstance();
        QsLogging::Logger& logger = QsLogging::Logger::instance();
        logger.setLoggingLevel(QsLogging::TraceLevel);
        logger.addDestination(QsLogging::DestinationFactory::MakeFileDestination(logDir + "/log.txt"));
        logger.addDestination(QsLogging::DestinationFactory::MakeLevelFileDestination(
            logDir + "/debug.txt", QsLogging::DebugLevel, QsLogging::DebugLevel));

        // A failed login (reply dump), a reply that is no JSON (request dump),
        // a code login, a bearer request and a transport error.
        server->enqueue(HttpScriptedReply::json(R"({"rc":"3","msg":"x","data":null})"));
        server->enqueue(HttpScriptedReply::text("<html>oops</html>"));
        server->enqueue(HttpScriptedReply::json(R"({"rc":"0","data":{"token":"S3cret-reply"}})"));
        server->enqueue(HttpScriptedReply::json(R"([{"access_token":"S3cret-at"}])", 401));
        wait(MainClient::recordLogin("someone", "S3cret!", ""));
        wait(MainClient::recordLogin("someone", "S3cret!", ""));
        wait(MainClient::recordLogin("someone", "", "S3cret-code"));
        Configurations::instance().token1 = "S3cret-token";
        BaseClient v2;
        v2.baseUrl = server->url("/v2/");
        v2.withToken = 1;
        IHttpInterceptor* interceptor = nullptr;
        {
            HttpClient client(v2.baseUrl + "oauth/token");
            interceptor = v2.defaultInterceptor(client);
            // queryParam puts its secret into the URL and param puts one into the form, so this
            // single request tests both places, besides the token header.
            client.queryParam("access_token", "S3cret-q").param("password", "S3cret!").post();
        }
        wait(interceptor);
        // The logger is destroyed before the files are read, so nothing more is written to them
        // during the search.
        QsLogging::Logger::destroyInstance();

        // Masking must touch the log only. The password is the first form field, and the server
        // has to receive it as given.
        QCOMPARE(server->requests().at(0).formFields().first().second, QString("S3cret!")); // sent as given
        int files = 0;
        QDirIterator it(logDir, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            const QByteArray text = TestSupport::readFile(path);
            ++files;
            QVERIFY2(!text.contains("S3cret"), qPrintable(path + ":\n" + QString::fromUtf8(text)));
        }
        // Guards against an empty folder, where the loop above would check nothing and still pass.
        QCOMPARE(files, 2);
        const QByteArray all = TestSupport::readFile(logDir + "/log.txt");
        // From here on the opposite is checked: the log must still name the call and show the
        // parts that are not secret.
        QVERIFY(all.contains("recordLogin.json"));
        QVERIFY(all.contains("Requst Dump: "));
        QVERIFY(all.contains("someone"));
        // The trace of a form: one line per parameter (escaped by the log's quoting).
        QVERIFY(all.contains(R"("[参数] password=***\n name=someone\n")"));
        // The same form as a single line: the password is masked and the name stays.
        QVERIFY(all.contains("Http params: \"password=***&name=someone\""));
        // The header keeps its name and loses its value. The backslashes are part of the search
        // text, because the log quotes the pair a second time.
        QVERIFY(all.contains(R"(\"Authorization\", \"***\")"));
    }
};

// As this class is defined in a .cpp, its moc output is included after it.
CORVANE_TEST_MAIN(TestMainClient)
#include "tst_mainclient.moc"
