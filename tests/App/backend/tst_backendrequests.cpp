/*
 * Sends every kind of backend request to a loopback server and compares method, target,
 * Authorization header and body with a table of expected values. The table is rebuilt by forms(),
 * and send() runs one entry's builder, waits for its end and insists on exactly one request at the
 * given server. Two servers run side by side, so a request that went to the wrong base shows up as
 * a missing one. The client singletons, Configurations and the settings file are shared by all
 * tests; init() resets the server address and token, while tests that write other settings put
 * them back themselves.
 */
#include "BackendFixture.h"
#include "LogCollector.h"
#include "TestMain.h"

#include "logic/client/ConfigClient.h"
#include "logic/client/LanguageClient.h"
#include "logic/client/MainClient.h"
#include "logic/client/MainClientV2.h"
#include "logic/client/UpgradeClient.h"
#include "orm/client/BaseClient.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>

using namespace BackendTest;
using HttpRequest::IHttpInterceptor;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

using Builder = std::function<IHttpInterceptor*()>;
Q_DECLARE_METATYPE(Builder)

namespace {

// Written to the settings as the OAuth client and expected unchanged after "Basic " in the OAuth
// requests.
const char kCredential[] = "Y29oquBiHXaaA2KvGDClB3lcAG71";
const char kAppId[] = "Quillet-H5-Mornwick-Destop";

// One request form as the backend receives it.
struct Form
{
    // The text pointers are not owned: they must refer to literals or to buffers that outlive the
    // entry.
    const char* name;
    // Creates and sends the request when called, not when the table is built, so one entry can be
    // sent under different settings.
    Builder build;
    const char* method;
    const char* target;
    const char* authorization; // nullptr: no header
    // The first character decides the comparison in requestForms(): a "{" means JSON, compared
    // without regard to key order, and anything else is compared byte by byte.
    const char* body;          // a JSON object or a form; nullptr: no body
    bool oauth;                // on the stored base, not the server chosen later
};

// Text that is no valid JSON object gives an empty object instead of an error, so a broken body
// fails in the comparison with the expected fields.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TestBackendRequests : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppFolder> app;
    std::unique_ptr<LoopbackHttpServer> server;
    std::unique_ptr<LoopbackHttpServer> other;
    std::unique_ptr<TestDevice> hidDevice;
    std::unique_ptr<TestDevice> bleDevice;
    // The only device here with a login token of its own, which uploadRecord is expected to send
    // in place of the stored access token.
    std::unique_ptr<TestDevice> recordingDevice;
    // Its matched entry names no ids, so the expected vid and pid can only come from the hardware
    // record.
    std::unique_ptr<TestDevice> anyIdsDevice;

    // Builds the whole table anew on each call. The builders capture raw pointers to the devices,
    // so initTestCase() must have created them before a builder runs, and none may run after
    // cleanupTestCase().
    QVector<Form> forms() const
    {
        const QByteArray appId(kAppId);
        const QString basic = QStringLiteral("Basic ") + kCredential;
        // The entries keep constData() of this array, so it has to outlive the call and is static.
        // Another call assigns it again, which may free the bytes that entries of an earlier table
        // point to; use one table at a time.
        static QByteArray basicHeader;
        basicHeader = basic.toUtf8();
        TestDevice* hid = hidDevice.get();
        TestDevice* ble = bleDevice.get();
        TestDevice* recording = recordingDevice.get();
        TestDevice* any = anyIdsDevice.get();
        static QByteArray uploadBody;
        // The upload passes the duration as the number 3, yet the body is expected to carry the
        // string "3".
        uploadBody = R"({"recordTitle":"周会","duration":"3"})";
        // Reserved characters must arrive percent-encoded so that a value stays whole: the
        // password "S3 cret!&=" becomes S3%20cret%21%26%3D, and the "/" in a record id becomes
        // %2F. Ids are written in lower-case hex, without padding in JSON bodies (0x1F gives 0x1f)
        // but with four digits in the ConfigClient queries (0x001f). A firmware version of 0 is a
        // real value and is sent, while -1 leaves the parameter out.
        return {
            // The stored base ends in "/", the OAuth paths begin with one.
            {"checkToken", [] { return MainClientV2::checkToken("AT-1"); }, "POST",
             "/api//api-uaa/oauth/check_token?token=AT-1", basicHeader.constData(), nullptr, true},
            {"login", [] { return MainClientV2::login("13800000000", "S3 cret!&="); }, "POST",
             "/api//oauth/token?grant_type=mobile_password2&mobile=13800000000&password=S3%20cret%21%26%3D",
             basicHeader.constData(), nullptr, true},
            {"refreshToken", [] { return MainClientV2::refreshToken("RT-1"); }, "POST",
             "/api//oauth/token?grant_type=refresh_token&refresh_token=RT-1", basicHeader.constData(),
             nullptr, true},
            {"checkDevice HID", [hid] { return MainClientV2::checkDevice(&hid->context); }, "POST",
             "/api/api-product/device/checkDevice", "bearer ",
             R"({"sn":"SN-HID","model":"12","vid":"0x66","pid":"0x1f","platform":"Windows",)"
             R"("product":"Voice Mouse","version":"3.4.5","category":""})",
             false},
            {"checkDevice BLE, model not reported",
             [ble] { return MainClientV2::checkDevice(&ble->context); }, "POST",
             "/api/api-product/device/checkDevice", "bearer ",
             R"({"sn":"SN-BLE","model":"99999","uuid":"0000fff0-0000-1000-8000-00805f9b34fb",)"
             R"("bleMac":"AA:BB:CC:DD:EE:FF","platform":"Windows","product":"Pen BLE","version":"3.4.5",)"
             R"("category":""})",
             false},
            {"checkDevice HID, entry for any ids: the device's own",
             [any] { return MainClientV2::checkDevice(&any->context); }, "POST",
             "/api/api-product/device/checkDevice", "bearer ",
             R"({"sn":"SN-ANY","model":"40","vid":"0x3554","pid":"0xf508","platform":"Windows",)"
             R"("product":"Dongle","version":"3.4.5","category":""})",
             false},
            {"compareFirmwareVersion", [] { return MainClientV2::compareFirmwareVersion(12, 3); }, "GET",
             "/api/api-product/firmwareManagement/compareVersion?model=12&firmwareVersion=3", "bearer ",
             nullptr, false},
            {"compareFirmwareVersion 0", [] { return MainClientV2::compareFirmwareVersion(12, 0); }, "GET",
             "/api/api-product/firmwareManagement/compareVersion?model=12&firmwareVersion=0", "bearer ",
             nullptr, false},
            {"compareFirmwareVersion -1: no firmwareVersion",
             [] { return MainClientV2::compareFirmwareVersion(12, -1); }, "GET",
             "/api/api-product/firmwareManagement/compareVersion?model=12", "bearer ", nullptr, false},
            {"queryApiLimits", [] { return MainClientV2::queryApiLimits("SN-1", "BaiDuTranslate"); }, "GET",
             "/api/api-product/statistics/checkUsage?sn=SN-1&engines=BaiDuTranslate", "bearer ", nullptr,
             false},
            {"uploadApiStatistic: total a number",
             [] { return MainClientV2::uploadApiStatistic("DEV-1", "SN-1", 42, "BaiDuTranslate"); }, "POST",
             "/api/api-product/statistics/save", "bearer ",
             R"({"token":"DEV-1","sn":"SN-1","total":42,"engines":"BaiDuTranslate"})", false},
            {"uploadRecord: the recording's device token, bare",
             [recording] {
                 // The expected header is the loginToken of this context, without the "bearer "
                 // prefix that the other calls in this group use.
                 return MainClientV2::uploadRecord({{"recordTitle", "周会"}, {"duration", 3}},
                                                   &recording->context);
             },
             "POST", "/api/api-product/irecordShare/editiorSaveRecord", "DEV-REC", uploadBody.constData(),
             false},
            {"deleteRecord", [] { return MainClientV2::deleteRecord("r-7"); }, "DELETE",
             "/api/api-product/irecordShare/r-7", "bearer ", nullptr, false},
            {"deleteRecord: the id stays one path segment",
             [] { return MainClientV2::deleteRecord("../a?b#c"); }, "DELETE",
             "/api/api-product/irecordShare/..%2Fa%3Fb%23c", "bearer ", nullptr, false},

            {"requestAppLanguageList", [] { return LanguageClient::requestAppLanguageList(); }, "GET",
             "/api/api-product/applicationLanguage/mainAppIdLanguages?appId=Quillet-H5-Mornwick-Destop",
             nullptr, nullptr, false},
            {"requestAppLanguage", [] { return LanguageClient::requestAppLanguage("en"); }, "GET",
             "/api/api-product/internationalization/"
             "mainAppIdJson?appId=Quillet-H5-Mornwick-Destop&languageCode=en",
             nullptr, nullptr, false},
            {"requestLanguage HID", [] { return LanguageClient::requestLanguage(0x66, 0x1F, 12, "en"); },
             "POST", "/api/api-product/internationalization/internationalizationJson", nullptr,
             R"({"vid":"0x66","pid":"0x1f","model":12,"appId":"Quillet-H5-Mornwick-Destop","type":"0",)"
             R"("languageCode":"en"})",
             false},
            {"requestLanguage BLE", [] { return LanguageClient::requestLanguage("uu-1", 22, "jp"); }, "POST",
             "/api/api-product/internationalization/internationalizationJson", nullptr,
             R"({"uuid":"uu-1","model":22,"appId":"Quillet-H5-Mornwick-Destop","type":"1","languageCode":"jp"})",
             false},
            {"requestLanguageList HID", [] { return LanguageClient::requestLanguageList(0x66, 0x1F, 12); },
             "POST", "/api/api-product/applicationLanguage/getLanguages", nullptr,
             R"({"vid":"0x66","pid":"0x1f","model":12,"appId":"Quillet-H5-Mornwick-Destop","type":"0"})",
             false},
            {"requestLanguageList BLE", [] { return LanguageClient::requestLanguageList("uu-1", 22); },
             "POST", "/api/api-product/applicationLanguage/getLanguages", nullptr,
             R"({"uuid":"uu-1","model":22,"appId":"Quillet-H5-Mornwick-Destop","type":"1"})", false},

            {"checkUpdate", [] { return UpgradeClient::checkUpdate("3.4.5", "DesktopFull"); }, "GET",
             "/api/api-product/versionManagement/mainAppId?appId=Quillet-H5-Mornwick-Destop&appVersion=3.4.5"
             "&platform=Windows&packageType=DesktopFull",
             nullptr, nullptr, false},
            {"checkH5Update, model not reported",
             [] { return UpgradeClient::checkH5Update(0x66, 0x1F, 99999); }, "POST",
             "/api/api-product/versionManagement/getAppletPackages", nullptr,
             R"({"vid":"0x66","pid":"0x1f","model":99999,"appId":"Quillet-H5-Mornwick-Destop","type":"0"})",
             false},

            {"requestServeList: no product", [] { return ConfigClient::requestServeList(); }, "GET",
             "/api/api-product/clientSetting/serveList", nullptr, nullptr, false},
            {"requestEngines HID: four digits", [] { return ConfigClient::requestEngines(0x66, 0x1F, 12); },
             "GET", "/api/api-product/aiSetting/engines?vid=0x0066&pid=0x001f&uuid=&type=0&model=12", nullptr,
             nullptr, false},
            {"requestEngines BLE", [] { return ConfigClient::requestEngines("uu-1", 22); }, "GET",
             "/api/api-product/aiSetting/engines?vid=0&pid=0&uuid=uu-1&type=1&model=22", nullptr, nullptr,
             false},
            {"requestLanguageSetting HID",
             [] { return ConfigClient::requestLanguageSetting(0x1234, 0xABCD, 7); }, "GET",
             "/api/api-product/languageSetting/jsonForDeskTop?vid=0x1234&pid=0xabcd&uuid=&type=0&model=7",
             nullptr, nullptr, false},
            {"requestProjectSetting BLE", [] { return ConfigClient::requestProjectSetting("uu-1", 22); },
             "GET", "/api/api-product/projectSetting/jsonForDeskTop?vid=0&pid=0&uuid=uu-1&type=1&model=22",
             nullptr, nullptr, false},

            {"first version: getLoginVerifyCode",
             [] { return MainClient::getLoginVerifyCode("13800000000", true); }, "POST",
             "/v1/api/getLoginVerifyCode.json", nullptr, "phone=13800000000&country=86", false},
        };
    }

    // Sends one form and returns what the given server received.
    TestSupport::HttpRecordedRequest send(const Form& form, LoopbackHttpServer& to)
    {
        // Both servers forget earlier requests, so the count below belongs to this form alone.
        server->clear();
        other->clear();
        IHttpInterceptor* interceptor = form.build();
        // The null test has to come first, because finished() reports a null interceptor as done.
        if (!interceptor || !finished(interceptor)) {
            // qFail records the failure but does not leave the calling test, so an empty request
            // is returned and the caller's comparisons go on with it.
            QTest::qFail("the request did not finish", __FILE__, __LINE__);
            return {};
        }
        // A count of 0 also covers a request that went to the other server, and a count above 1
        // shows a repeated one.
        if (to.requestCount() != 1) {
            QTest::qFail(qPrintable(QString("%1 request(s) reached the server").arg(to.requestCount())),
                         __FILE__, __LINE__);
            return {};
        }
        return to.lastRequest();
    }

private slots:
    // The order matters: the folder exists before settings are written, and the servers listen
    // before their ports are put into the settings and Configurations. The client singletons are
    // first used here after all that, and the comparisons confirm that they took up the loopback
    // addresses.
    void initTestCase()
    {
        // This version is expected again in the checkDevice bodies.
        QCoreApplication::setApplicationVersion("3.4.5");
        app = std::make_unique<AppFolder>();
        server = std::make_unique<LoopbackHttpServer>();
        other = std::make_unique<LoopbackHttpServer>();
        QVERIFY(server->listen());
        QVERIFY(other->listen());
        // The default reply answers every request without a scripted one, so the tests in this
        // class need not queue any.
        server->setDefaultReply(HttpScriptedReply::json(R"({"resp_code":"0","resp_msg":"","datas":null})"));
        other->setDefaultReply(HttpScriptedReply::json(R"({"resp_code":"0","resp_msg":"","datas":null})"));
        // The first version's host keeps the scheme and path it is given.
        app->writeSettings(
            {{"Setting/OAuthClient", kCredential}, {"Setting/MainApiServer", server->baseUrl() + "/v1/"}});
        // Only host and port are given here; the client is expected to add the scheme and "/api/".
        Configurations::instance().appServer = server->hostAndPort();
        Configurations::instance().token1.clear();
        QCOMPARE(MainClientV2::instance().baseUrl, server->url("/api/"));
        QCOMPARE(MainClientV2::instance().withToken, 1);
        QCOMPARE(MainClient::instance().baseUrl, server->url("/v1/api/"));

        hidDevice = TestDevice::hid("SN-HID", 0x66, 0x1F, 12, "Voice Mouse");
        // The model is passed as unknown, and the request is expected to report it as 99999.
        bleDevice = TestDevice::ble("SN-BLE", "0000fff0-0000-1000-8000-00805f9b34fb", "AA:BB:CC:DD:EE:FF",
                                    DeviceHardwareInfo::UnknownModel, "Pen BLE");
        recordingDevice = TestDevice::hid("SN-REC", 0x66, 0x20, 12, "Recorder");
        // Set on this context only, so the token in the upload request cannot come from another
        // device.
        recordingDevice->context.loginToken = "DEV-REC";
        anyIdsDevice = TestDevice::hid("SN-ANY", 0x3554, 0xF508, 40, "Dongle");
        // hid() copied the real ids into the entry. Overwriting them with -1 leaves 0x3554 and
        // 0xF508 in the hardware record alone, which is where the expected body takes them from.
        anyIdsDevice->identification.vid = -1;
        anyIdsDevice->identification.pid = -1;
        anyIdsDevice->identification.ignore = true;
    }
    void cleanupTestCase()
    {
        // Released in reverse order of creation: the devices first, then the servers, and last the
        // folder with the settings file.
        hidDevice.reset();
        bleDevice.reset();
        recordingDevice.reset();
        anyIdsDevice.reset();
        other.reset();
        server.reset();
        app.reset();
    }
    void init()
    {
        // Undoes what serverChangedMidRun() and storedTokenIsTheBearer() change, even when they
        // stop at a failed check. With the token empty, the bearer header is expected as "bearer "
        // with nothing after the space.
        Configurations::instance().appServer = server->hostAndPort();
        Configurations::instance().token1.clear();
    }

    void requestForms_data()
    {
        // Only the index travels through the data table. The test builds the forms again, which
        // keeps the raw pointers in them valid while the form is used.
        QTest::addColumn<int>("index");
        const QVector<Form> all = forms();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all[i].name) << i;
    }
    void requestForms()
    {
        QFETCH(int, index);
        // Copied, because the vector returned by forms() is gone at the end of this statement.
        const Form form = forms().at(index);
        const auto request = send(form, *server);
        QCOMPARE(request.method, QByteArray(form.method));
        QCOMPARE(request.target, QByteArray(form.target));
        // A null pointer demands that the header is missing altogether, which differs from a
        // bearer header with an empty token.
        if (form.authorization)
            QCOMPARE(request.header("Authorization"), QByteArray(form.authorization));
        else
            QVERIFY(!request.hasHeader("Authorization"));
        if (!form.body) {
            QCOMPARE(request.body, QByteArray());
            return;
        }
        // A form body such as phone=13800000000&country=86 must match exactly, including the order
        // of its fields.
        if (!QByteArray(form.body).startsWith('{')) {
            QCOMPARE(request.body, QByteArray(form.body));
            return;
        }
        QJsonObject body = object(request.body);
        if (request.target.endsWith("/checkDevice")) {
            // The signature is the time of the request in milliseconds.
            const qint64 sign = body.take("sign").toString().toLongLong();
            // take() has removed the signature, which changes with each run, so the comparison
            // below sees only fixed fields. A missing or non-numeric signature reads as 0 and
            // falls far outside the 60 seconds allowed.
            QVERIFY(qAbs(QDateTime::currentMSecsSinceEpoch() - sign) < 60000);
        }
        QCOMPARE(body, object(form.body));
    }

    // An access token that is stored goes with every bearer form.
    void storedTokenIsTheBearer()
    {
        // Set after the clients were created, so the test passes only if the token is read when a
        // request is made.
        Configurations::instance().token1 = "AT-9";
        // The fields left out are null or false. That is enough here, because send() uses nothing
        // but the builder.
        const auto request = send({"", [] { return MainClientV2::deleteRecord("r-1"); }}, *server);
        QCOMPARE(request.header("Authorization"), QByteArray("bearer AT-9"));
        // With the same token stored, an OAuth request must still carry the client credential.
        const auto oauth = send({"", [] { return MainClientV2::refreshToken("RT-1"); }}, *server);
        QCOMPARE(oauth.header("Authorization"), QByteArray("Basic ") + kCredential);
    }

    // A server chosen while the program runs takes every request but the OAuth ones.
    void serverChangedMidRun()
    {
        // The clients already exist with the first server as their base, so the other one is
        // reached only if the address is looked up again for each request.
        Configurations::instance().appServer = other->hostAndPort();
        for (const Form& form : forms()) {
            if (QByteArray(form.target).startsWith("/v1/"))
                continue; // the first version's host is no chosen server
            // send() fails unless exactly one request reached the chosen server, so this choice is
            // the real check of the routing.
            const auto request = send(form, form.oauth ? *server : *other);
            // All forms run in one test function, so the message names the form that failed.
            QVERIFY2(request.target == QByteArray(form.target), form.name);
        }
    }

    void deviceLoginUrl_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("value"); // "<other>" for the other server
        QTest::addColumn<bool>("toOther");
        QTest::addColumn<QByteArray>("target");
        // A missing key and an empty value are separate rows, since both must fall back to the
        // normal base.
        QTest::newRow("absent") << false << "" << false << QByteArray("/api/api-product/device/checkDevice");
        QTest::newRow("empty") << true << "" << false << QByteArray("/api/api-product/device/checkDevice");
        QTest::newRow("set: only the base replaced")
            << true << "<other>/debug/" << true << QByteArray("/debug/api-product/device/checkDevice");
    }
    void deviceLoginUrl()
    {
        QFETCH(bool, set);
        QFETCH(QString, value);
        QFETCH(bool, toOther);
        QFETCH(QByteArray, target);
        value.replace("<other>", other->baseUrl());
        if (set)
            app->writeSettings({{"Debug/DeviceLoginUrl", value}});
        // Installed before the request is sent, so that the two lines counted below are caught.
        TestSupport::installLogCollector(QsLogging::DebugLevel);
        TestDevice* hid = hidDevice.get();
        const auto request = send({"", [hid] { return MainClientV2::checkDevice(&hid->context); }},
                                  toOther ? *other : *server);
        // Removed before the comparisons, because a failed QCOMPARE returns at once and would
        // leave the setting to later tests.
        app->removeSetting("Debug/DeviceLoginUrl");
        QCOMPARE(request.target, target);
        QCOMPARE(request.header("Authorization"), QByteArray("bearer "));
        const QString base = toOther ? value : server->url("/api/");
        const QStringList log = TestSupport::takeLog();
        // The closing quote belongs to the searched text, so the line with the bare base and the
        // line with the full address are not taken for each other.
        QCOMPARE(TestSupport::countLines(log, "\"loginUrl - " + base + "\""), 1);
        QCOMPARE(TestSupport::countLines(log, "\"" + base + "api-product/device/checkDevice\""), 1);
    }

    void checkDeviceWithoutContext()
    {
        TestSupport::installLogCollector();
        server->clear();
        other->clear();
        // Gives the client a known context first, so the last check can tell whether the failed
        // call replaced it.
        MainClientV2::instance().deviceContext = &hidDevice->context;
        QVERIFY(!MainClientV2::checkDevice(nullptr));
        // A request sent by mistake would arrive only through the event loop, so it gets 50 ms
        // before the counts are read.
        QTest::qWait(50);
        QCOMPARE(server->requestCount() + other->requestCount(), 0);
        // The error line and the statistics event.
        const QStringList log = TestSupport::takeLog();
        QCOMPARE(TestSupport::countLines(log, "设备上下文为空!"), 2);
        QCOMPARE(TestSupport::countLines(log.filter("设备上下文为空!"), "send eror event to statistic:"), 1);
        // The last device login's context stays.
        QCOMPARE(MainClientV2::instance().deviceContext, &hidDevice->context);
    }

    void firstApiBaseUrl_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("base");
        QTest::newRow("host") << "api.backend.test"
                              << "http://api.backend.test/api/";
        QTest::newRow("own scheme kept") << "https://api.backend.test"
                                         << "https://api.backend.test/api/";
        QTest::newRow("own scheme, trailing slash") << "https://api.backend.test:8443/"
                                                    << "https://api.backend.test:8443/api/";
    }
    void firstApiBaseUrl()
    {
        QFETCH(QString, host);
        QFETCH(QString, base);
        // The setting is changed between calls in the same process, so each call has to read the
        // current value.
        app->writeSettings({{"Setting/MainApiServer", host}});
        QCOMPARE(BaseClient::firstApiBaseUrl(), base);
        // Puts back the value that initTestCase() stored.
        app->writeSettings({{"Setting/MainApiServer", server->baseUrl() + "/v1/"}});
    }
};

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// below it.
CORVANE_TEST_MAIN(TestBackendRequests)
#include "tst_backendrequests.moc"
