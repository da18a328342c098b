/*
 * Runs the token, password and device logins, and the record upload that uses the device token,
 * against a scripted HTTP server on the loopback interface. A typical test queues replies, calls
 * the login object, waits in settle() and then compares three things: the callbacks heard, the
 * requests the server received, and the tokens kept in the settings file or the device context.
 * The settings, the HTTP client, the toast and the log are shared by the whole run, so init()
 * restores a known state before each row. The log search has to stay the last test: it shuts the
 * logger down and reads what the earlier tests wrote.
 */
#include "BackendFixture.h"
#include "LogCollector.h"
#include "TestMain.h"

#include "logic/businessLogic/login/LoginBLV2.h"
#include "logic/client/MainClientV2.h"
#include "orm/data/AudioRecordVO.h"
#include "qui/control/Toast.h"
#include "qui/ui/QUIHelper.h"
#include "util/crash/CrashClient.h"

#include "QsLog.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <memory>

using namespace BackendTest;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

// "drop" closes the connection (Qt then tries once more; the server drops that
// too), "refuse" answers 503, "NNN:" sets the status of a JSON reply.
using Replies = QList<QByteArray>;
Q_DECLARE_METATYPE(Replies)

namespace {

// Every secret of this test holds "Zq9", so one search finds them all in the logs.
const char kCredential[] = "WnE2QHNjsMTsxTqdwUpsmdJaf4EqvrM5";
const char kPassword[] = "Zq9-S3cret!";

HttpScriptedReply scripted(const QByteArray& reply)
{
    if (reply == "drop") {
        HttpScriptedReply dropped;
        dropped.dropConnection = true;
        return dropped;
    }
    if (reply == "refuse")
        return HttpScriptedReply::json("{}", 503);
    // A status prefix needs its colon at index 3 after a positive number: "400:{...}" gives status
    // 400 and the body from index 4. A JSON body such as {"active":false} has its first colon at
    // index 9, so it is sent whole.
    const int colon = reply.indexOf(':');
    if (colon == 3 && reply.left(3).toInt() > 0)
        return HttpScriptedReply::json(reply.mid(4), reply.left(3).toInt());
    return HttpScriptedReply::json(reply);
}

} // namespace

class TestLoginV2 : public QObject
{
    Q_OBJECT

private:
    // Created first and released last: the settings file, the log files and the crash database lie
    // in its folder.
    std::unique_ptr<AppFolder> app;
    std::unique_ptr<LoopbackHttpServer> server;
    std::unique_ptr<LoginBLV2> login;

    // The tokens as a fresh read of the settings file gives them.
    QPair<QString, QString> storedTokens()
    {
        Configurations& settings = Configurations::instance();
        // Overwrites the values in memory, so a match after load() can only come from the file. If
        // nothing had been saved, memory alone could otherwise make the comparison pass.
        settings.token1 = "stale";
        settings.token2 = "stale";
        settings.load();
        return {settings.token1, settings.token2};
    }

    // Waits for the first call and a little more, so a second one would show.
    void settle(const Heard& heard, int requests)
    {
        // On a timeout the macro leaves only this helper, not the test. Callers therefore compare
        // the number of calls themselves before they index into the list.
        QTRY_VERIFY_WITH_TIMEOUT(!heard.calls.isEmpty(), 10000);
        // Passes when the wait succeeds or when the count already equals the expected one, which
        // also covers rows that expect 0 requests.
        QVERIFY(server->waitForRequests(requests, 100) || server->requestCount() == requests);
        QTest::qWait(100);
    }

private slots:
    void initTestCase()
    {
        app = std::make_unique<AppFolder>();
        server = std::make_unique<LoopbackHttpServer>();
        // The server has to listen before the settings are written, because its host and port go
        // into them, and the settings have to be written before Configurations reads them.
        QVERIFY(server->listen());
        app->writeSettings({{"Setting/AppServer", server->hostAndPort()},
                            {"Setting/OAuthClient", kCredential},
                            {"Setting/LogLevel", "trace"}});
        // The program's own log set-up, so the log files are the real ones.
        Configurations::instance().init();
        TestSupport::installLogCollector();
        login = std::make_unique<LoginBLV2>();
        // Proves that the client points at the loopback server before any test sends a request.
        // The base ends in a slash, which explains the double slash in some of the expected paths.
        QCOMPARE(MainClientV2::instance().baseUrl, server->url("/api/"));
        CrashClient::Options options;
        // deviceWithoutSerial() reads the crash events back from this folder.
        options.databasePath = app->filePath("/.sentry-native");
        QVERIFY(CrashClient::init(options));
    }
    void cleanupTestCase()
    {
        // Crash reporting stops while its database folder still exists; the login object then goes
        // before the server it talks to.
        CrashClient::close(0);
        login.reset();
        server.reset();
        app.reset();
    }
    void init()
    {
        // Qt Test calls init() before every data row, not just once per test function, so replies
        // and requests left by one row cannot reach the next.
        server->clear();
        // Some deviceLogin rows write this override; left in place, it would make the following
        // rows skip their request.
        app->removeSetting("Debug/DeviceLoginToken");
        // A toast still showing from an earlier row would satisfy the visibility check in
        // passwordLogin().
        Toast::instance()->dialog()->hide();
        Configurations::instance().setTokens("Zq9-access-old", "Zq9-refresh-old");
    }

    // Replies are listed in the order they are used: first the token check, then the refresh. Rows
    // that fail expect the old pair of tokens to be still in the file.
    void tokenLogin_data()
    {
        QTest::addColumn<QString>("access"); // stored before
        QTest::addColumn<Replies>("replies");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("code"); // -1: any network error code
        QTest::addColumn<QString>("storedAccess");
        QTest::addColumn<QString>("storedRefresh");

        const QString check = "/api//api-uaa/oauth/check_token";
        const QString token = "/api//oauth/token";
        const QByteArray plain =
            R"({"resp_code":"0","resp_msg":"ok","datas":{"access_token":"Zq9-access-new","refresh_token":"Zq9-refresh-new"}})";
        // The second accepted shape of a token reply: access_token is null and the token stands in
        // "value", while the refresh token is nested one level deeper in "refreshToken".
        const QByteArray valued =
            R"({"resp_code":"0","resp_msg":"ok","datas":{"access_token":null,"value":"Zq9-access-v",)"
            R"("refreshToken":{"value":"Zq9-refresh-v","expiration":"2030-01-01"}}})";
        const QString oldA = "Zq9-access-old";
        const QString oldR = "Zq9-refresh-old";

        // Only the access token is empty here. The refresh token is still stored, yet it is
        // neither used nor erased.
        QTest::newRow("no cached token: nothing sent")
            << "" << Replies() << QStringList() << "没有缓存的token" << 1 << "" << oldR;
        QTest::newRow("active true") << oldA << Replies{R"({"active":true,"exp":1})"} << QStringList{check}
                                     << "Token有效" << 0 << oldA << oldR;
        QTest::newRow("active false: refreshed, plain reply stored")
            << oldA << Replies{R"({"active":false})", plain} << QStringList{check, token} << "登录成功!" << 0
            << "Zq9-access-new"
            << "Zq9-refresh-new";
        QTest::newRow("active missing: refreshed, value reply stored")
            << oldA << Replies{R"({"client_id":"c"})", valued} << QStringList{check, token} << "登录成功!"
            << 0 << "Zq9-access-v"
            << "Zq9-refresh-v";
        // Only a JSON boolean counts as active; the string "true" leads to a refresh just as false
        // does.
        QTest::newRow("active the text true counts as invalid")
            << oldA << Replies{R"({"active":"true"})", plain} << QStringList{check, token} << "登录成功!" << 0
            << "Zq9-access-new"
            << "Zq9-refresh-new";
        QTest::newRow("check reply not JSON: refreshed")
            << oldA << Replies{"<html>gateway</html>", plain} << QStringList{check, token} << "登录成功!" << 0
            << "Zq9-access-new"
            << "Zq9-refresh-new";
        // A result code that is a numeric text reaches the caller as that number, here "401" as
        // 401, together with the server's message.
        QTest::newRow("refresh refused: 401 code and message, nothing stored")
            << oldA << Replies{R"({"active":false})", R"({"resp_code":"401","resp_msg":"令牌过期"})"}
            << QStringList{check, token} << "令牌过期" << 401 << oldA << oldR;
        // Converting this text to a number would give 0, the success code, so a failure has to be
        // reported as 1 instead.
        QTest::newRow("code that is no number reports 1")
            << oldA << Replies{R"({"active":false})", R"({"resp_code":"invalid_grant","resp_msg":"bad"})"}
            << QStringList{check, token} << "bad" << 1 << oldA << oldR;
        // Success is the exact text "0". "00" also converts to 0, but it is a failure and must not
        // be reported with code 0.
        QTest::newRow("code that reads as 0 but is not \"0\" reports 1")
            << oldA << Replies{R"({"active":false})", R"({"resp_code":"00","resp_msg":"odd"})"}
            << QStringList{check, token} << "odd" << 1 << oldA << oldR;
        QTest::newRow("code as a JSON number reports 1")
            << oldA << Replies{R"({"active":false})", R"({"resp_code":0,"resp_msg":"num"})"}
            << QStringList{check, token} << "num" << 1 << oldA << oldR;
        // A result code of "0" is not enough: without a token in "datas" the login fails with its
        // own text, not with the server's "ok".
        QTest::newRow("success without an access token")
            << oldA << Replies{R"({"active":false})", R"({"resp_code":"0","resp_msg":"ok","datas":{"x":1}})"}
            << QStringList{check, token} << "登录失败!" << 1 << oldA << oldR;
        // A check that gets no answer says nothing about the token, so no refresh follows, unlike
        // the row whose check reply is not JSON.
        QTest::newRow("check transport failure: one callback")
            << oldA << Replies{"drop"} << QStringList{check} << "" << -1 << oldA << oldR;
        QTest::newRow("refresh refused by the server: one callback")
            << oldA << Replies{R"({"active":false})", "refuse"} << QStringList{check, token} << "" << -1
            << oldA << oldR;
    }
    void tokenLogin()
    {
        QFETCH(QString, access);
        QFETCH(Replies, replies);
        QFETCH(QStringList, paths);
        QFETCH(QString, message);
        QFETCH(int, code);
        QFETCH(QString, storedAccess);
        QFETCH(QString, storedRefresh);

        // Replaces the access token that init() has just stored with the one of this row.
        Configurations::instance().setTokens(access, "Zq9-refresh-old");
        for (const QByteArray& reply : replies) {
            server->enqueue(scripted(reply));
            // Queued a second time for Qt's own retry, which would otherwise find no scripted
            // reply.
            if (reply == "drop")
                server->enqueue(scripted(reply));
        }
        Heard heard;
        login->tokenLogin(heard.callback());
        settle(heard, paths.size());

        QCOMPARE(heard.calls.size(), 1);
        // For network errors only a positive code is required; the message is Qt's and is not
        // compared.
        if (code < 0) {
            QVERIFY(heard.calls[0].second > 0);
        } else {
            QCOMPARE(heard.calls[0].first, message);
            QCOMPARE(heard.calls[0].second, code);
        }
        // Only neighbouring repeats are merged: the dropped check arrives as check, check and is
        // kept as one path, while check, token stays two.
        QStringList seen; // a dropped request's second try counted once
        for (const auto& request : server->requests()) {
            // Both the check and the refresh identify the client with the credential from the
            // settings; the user's token travels in the query instead.
            QCOMPARE(request.header("Authorization"), QByteArray("Basic ") + kCredential);
            if (seen.isEmpty() || seen.last() != request.path)
                seen << request.path;
        }
        QCOMPARE(seen, paths);
        if (paths.size() > 0)
            QCOMPARE(server->requests().at(0).query.queryItemValue("token"), access);
        // Index 1 is the refresh because the one row with a retried request expects a single path
        // and does not get here.
        if (paths.size() > 1) {
            // The refresh carries the stored refresh token.
            const auto refresh = server->requests().at(1);
            QCOMPARE(refresh.query.queryItemValue("grant_type"), QString("refresh_token"));
            QCOMPARE(refresh.query.queryItemValue("refresh_token"), QString("Zq9-refresh-old"));
        }
        // Compared in every row, so a failed login that overwrote or cleared the stored tokens
        // would show.
        QCOMPARE(storedTokens(), qMakePair(storedAccess, storedRefresh));
    }

    void englishTexts()
    {
        QUIHelper::setTranslator("en");
        // With an empty access token, tokenLogin() answers without sending anything, which makes
        // its text easy to check.
        Configurations::instance().setTokens("", "");
        Heard heard;
        login->tokenLogin(heard.callback());
        QCOMPARE(heard.calls, (QList<QPair<QString, int>>{{"No cached token", 1}}));
        QCOMPARE(server->requestCount(), 0);
        const QString plain = R"({"resp_code":"0","datas":{"access_token":"Zq9-a","refresh_token":"Zq9-r"}})";
        // parseTokenReply() is called directly, without a request. It returns whether the login
        // succeeded and also reports the result through the callback.
        QVERIFY(login->parseTokenReply(plain, heard.callback()));
        QVERIFY(!login->parseTokenReply(R"({"resp_code":"0","datas":{}})", heard.callback()));
        // mid(1) skips the "No cached token" call compared above, leaving one call for each of the
        // two parsed replies.
        QCOMPARE(heard.calls.mid(1),
                 (QList<QPair<QString, int>>{{"Login succeeded!", 0}, {"Login failed!", 1}}));
        // The rows of passwordLogin() expect the Chinese texts again.
        QUIHelper::setTranslator("cn_t");
    }

    void passwordLogin_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("reply"); // empty: nothing may be sent
        QTest::addColumn<QString>("message");
        // Named with an underscore because "code" is already the verification code, and QFETCH
        // makes a local variable out of each column name.
        QTest::addColumn<int>("code_");

        const QByteArray ok =
            R"({"resp_code":"0","resp_msg":"ok","datas":{"access_token":"Zq9-access-2","refresh_token":"Zq9-refresh-2"}})";
        QTest::newRow("password") << "13800000000" << kPassword << "" << ok << "登录成功!" << 0;
        // Expects a password parameter that is present but empty. The code 1234 is accepted as
        // input, but no parameter called "code" may appear in the request.
        QTest::newRow("code only: an empty password goes") << "13800000000"
                                                           << ""
                                                           << "1234" << ok << "登录成功!" << 0;
        QTest::newRow("rejected with 400") << "13800000000" << kPassword << ""
                                           << QByteArray("400:{\"error\":\"invalid_grant\"}") << "" << -1;
        // Qt's error text names the URL in its own spelling, blanks and all.
        QTest::newRow("rejected with 400, a password with blanks and non-ASCII")
            << "13800000000"
            << "Zq9 密码 &x=1%"
            << "" << QByteArray("400:{\"error\":\"invalid_grant\"}") << "" << -1;
        // The rows without a reply end in the toast branch, so their message and code columns are
        // never compared.
        QTest::newRow("empty account") << "" << kPassword << "" << QByteArray() << "" << 0;
        QTest::newRow("neither password nor code") << "13800000000"
                                                   << ""
                                                   << "" << QByteArray() << "" << 0;
    }
    void passwordLogin()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, code);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QFETCH(int, code_);

        // Attached before the call so that a signal sent during login() itself would be counted
        // too.
        QSignalSpy logins(login.get(), &ILoginBL::userLogin);
        Heard heard;
        if (!reply.isEmpty())
            server->enqueue(scripted(reply));
        login->login(account, password, code, heard.callback());
        if (reply.isEmpty()) {
            // Bad input: the error toast, no request, no callback.
            QTest::qWait(100);
            QCOMPARE(server->requestCount(), 0);
            QVERIFY(heard.calls.isEmpty());
            QVERIFY(Toast::instance()->dialog()->isVisible());
            QCOMPARE(Toast::instance()->dialog()->text(), QString("账号，密码或验证码无效!"));
            QCOMPARE(Toast::instance()->dialog()->palette().color(QPalette::Window),
                     QColor(255, 81, 81, 200));
            return;
        }
        settle(heard, 1);
        QCOMPARE(heard.calls.size(), 1);
        if (code_ < 0) {
            QVERIFY(heard.calls[0].second > 0);
            // Qt's error text quotes the request URL, and the password is part of its query. The
            // caller must get a text without it.
            QVERIFY(!heard.calls[0].first.contains("Zq9"));
        } else {
            QCOMPARE(heard.calls[0], qMakePair(message, code_));
            QCOMPARE(storedTokens(), qMakePair(QString("Zq9-access-2"), QString("Zq9-refresh-2")));
        }
        const auto request = server->lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        // Cuts the query off the raw target, because it differs from row to row and is checked
        // item by item below.
        QCOMPARE(request.target.left(request.target.indexOf('?')), QByteArray("/api//oauth/token"));
        QCOMPARE(request.query.queryItemValue("grant_type"), QString("mobile_password2"));
        QCOMPARE(request.query.queryItemValue("mobile"), account);
        // queryItemValue() also returns an empty string for an absent item, so with an empty
        // password the comparison below could not tell whether the item was sent.
        QVERIFY(request.query.hasQueryItem("password"));
        // The default decoding leaves some escapes in place. Full decoding is needed to compare a
        // password holding characters such as & and % with what the user typed.
        QCOMPARE(request.query.queryItemValue("password", QUrl::FullyDecoded), password);
        QVERIFY(!request.query.hasQueryItem("code"));
        QCOMPARE(logins.count(), 0); // no user record in this login
    }

    void deviceLogin_data()
    {
        // An invalid QVariant means the setting is absent, while QVariant("") is valid and writes
        // an empty setting; the two cases have rows of their own.
        QTest::addColumn<QVariant>("override"); // invalid: no /Debug/DeviceLoginToken
        QTest::addColumn<QByteArray>("reply");  // empty: nothing may be sent
        QTest::addColumn<QString>("token");     // the context's token afterwards
        QTest::addColumn<QString>("message");   // a prefix
        QTest::addColumn<int>("code");

        const QByteArray ok = R"({"resp_code":"0","resp_msg":"ok","status":0,"datas":"Zq9-device-1"})";
        QTest::newRow("logged in") << QVariant() << ok << "Zq9-device-1"
                                   << "" << 0;
        // The token from the settings is taken as it is and reported as a success with code 0.
        QTest::newRow("settings token: no request")
            << QVariant("Zq9-device-set") << QByteArray() << "Zq9-device-set"
            << "" << 0;
        QTest::newRow("empty settings token: empties it, then logs in")
            << QVariant("") << ok << "Zq9-device-1"
            << "" << 0;
        // Both the result code and the status have to be 0. Here the result code is "0" but the
        // status is 3, so the login fails and the context keeps its old token.
        QTest::newRow("status other than 0")
            << QVariant() << QByteArray(R"({"resp_code":"0","resp_msg":"no","status":3,"datas":"x"})")
            << "old"
            << "Failed to Login Device:  status : 3; msg : no; rc : 0; data: x " << 1;
        // The reply has no "datas", so the data part at the end of the message is empty.
        QTest::newRow("result code other than 0")
            << QVariant() << QByteArray(R"({"resp_code":"7","resp_msg":"unknown","status":0})") << "old"
            << "Failed to Login Device:  status : 0; msg : unknown; rc : 7; data:  " << 1;
        // A device login reports 1 for a transport error too, where the token login passes on a
        // network error code. Only the fixed start of the message is compared.
        QTest::newRow("transport error") << QVariant() << QByteArray("drop") << "old"
                                         << "Failed to Login Device: " << 1;
    }
    void deviceLogin()
    {
        QFETCH(QVariant, override);
        QFETCH(QByteArray, reply);
        QFETCH(QString, token);
        QFETCH(QString, message);
        QFETCH(int, code);

        if (override.isValid())
            app->writeSettings({{"Debug/DeviceLoginToken", override}});
        auto device = TestDevice::hid("SN-7", 0x66, 0x1F, 12, "Voice Mouse");
        // A value no reply contains, so the rows that fail can show that the token was left alone.
        device->context.loginToken = "old";
        if (!reply.isEmpty())
            server->enqueue(scripted(reply));
        Heard heard;
        login->deviceLogin(&device->context, heard.callback());
        if (reply.isEmpty()) {
            // With a token from the settings the callback runs before deviceLogin() returns, so
            // there is nothing to wait for.
            QCOMPARE(heard.calls.size(), 1); // at once
            QTest::qWait(100);
            QCOMPARE(server->requestCount(), 0);
        } else {
            settle(heard, 1);
            QCOMPARE(server->lastRequest().path, QString("/api/api-product/device/checkDevice"));
        }
        QCOMPARE(heard.calls.size(), 1);
        // Every text starts with an empty prefix, so an expected empty message needs an exact
        // comparison.
        if (message.isEmpty())
            QCOMPARE(heard.calls[0].first, QString());
        else
            QVERIFY2(heard.calls[0].first.startsWith(message), qPrintable(heard.calls[0].first));
        QCOMPARE(heard.calls[0].second, code);
        QCOMPARE(device->context.loginToken, token);
    }

    void deviceWithoutSerial()
    {
        // Discards the lines collected so far, so that the counts below cover this call only.
        TestSupport::takeLog();
        auto device = TestDevice::hid("", 0x66, 0x1F, 12, "Voice Mouse");
        Heard heard;
        login->deviceLogin(&device->context, heard.callback());
        QTest::qWait(100);
        // Without a serial number the caller hears nothing at all, not even a failure; the log and
        // the crash report are the only traces.
        QVERIFY(heard.calls.isEmpty());
        QCOMPARE(server->requestCount(), 0);
        // The error line, the statistics event and the crash report.
        const QStringList log = TestSupport::takeLog().filter("serialNumber is empty, cannot device login");
        QCOMPARE(TestSupport::countLines(log, "[ERROR"), 1);
        QCOMPARE(TestSupport::countLines(log, "send eror event to statistic:"), 1);
        // The events have to be on disk before the folder is listed.
        CrashClient::flush();
        int events = 0;
        const QDir dir(app->filePath("/.sentry-native"));
        for (const QString& name : dir.entryList({"*.json"}, QDir::Files)) {
            // A file that is not an event in the expected form yields an empty object, whose
            // message does not match and adds 0.
            const QJsonObject event =
                QJsonDocument::fromJson(TestSupport::readFile(dir.filePath(name))).object();
            events += event["message"].toObject()["formatted"].toString().contains(
                "serialNumber is empty, cannot device login");
        }
        QCOMPARE(events, 1);
    }

    // A device unplugged while its login runs gets nothing written into it.
    void deviceRemovedBeforeTheReply()
    {
        HttpScriptedReply slow =
            HttpScriptedReply::json(R"({"resp_code":"0","status":0,"datas":"Zq9-device-late"})");
        // Leaves time to destroy the device while its request is still waiting for the answer.
        slow.delayMs = 300;
        server->enqueue(slow);
        auto device = TestDevice::hid("SN-8", 0x66, 0x1F, 12, "Voice Mouse");
        Heard heard;
        login->deviceLogin(&device->context, heard.callback());
        // The client remembers the context as soon as the login starts, not when the reply
        // arrives.
        QCOMPARE(MainClientV2::instance().deviceContext, &device->context);
        device.reset();
        // The client's pointer has to become null by itself when the context is destroyed;
        // otherwise the late reply would be written into freed memory.
        QVERIFY(!MainClientV2::instance().deviceContext);
        QVERIFY(server->waitForRequests(1));
        // Twice the reply's delay, so the answer has arrived by the time the silence of the
        // callback is checked.
        QTest::qWait(600);
        QVERIFY(heard.calls.isEmpty());
    }

    // Records are filed under their own device, else the last one logged in;
    // a device that is gone leaves an empty token.
    void uploadRecordToken()
    {
        // A default reply is used here instead of a queued one, and it is switched between the two
        // logins to give each device its own token.
        server->setDefaultReply(
            HttpScriptedReply::json(R"({"resp_code":"0","status":0,"datas":"Zq9-device-A"})"));
        auto first = TestDevice::hid("SN-A", 0x66, 0x1F, 12, "Mouse A");
        auto second = TestDevice::hid("SN-B", 0x66, 0x20, 12, "Mouse B");
        Heard heard;
        login->deviceLogin(&first->context, heard.callback());
        // The first login has to finish before the default reply changes, or the first mouse could
        // receive the second one's token.
        QTRY_COMPARE(heard.calls.size(), 1);
        server->setDefaultReply(
            HttpScriptedReply::json(R"({"resp_code":"0","status":0,"datas":"Zq9-device-B"})"));
        login->deviceLogin(&second->context, heard.callback());
        QTRY_COMPARE(heard.calls.size(), 2);
        QCOMPARE(first->context.loginToken, QString("Zq9-device-A"));
        QCOMPARE(second->context.loginToken, QString("Zq9-device-B"));

        // Uploads one record for the given context and returns the Authorization header the server
        // saw. On a timeout it returns "no reply", which equals none of the expected values;
        // QVERIFY cannot be used because the lambda returns a value.
        auto upload = [this](DeviceContext* context) {
            server->clear();
            server->setDefaultReply(HttpScriptedReply::json(R"({"resp_code":"0","datas":{"id":"r1"}})"));
            AudioRecordVO stored;
            bool done = false;
            MainClientV2::uploadRecord({{"recordTitle", "t"}}, context)
                ->success([&](const HttpRequest::Response&, const AudioRecordVO& record) {
                    stored.id = record.id;
                    done = true;
                });
            if (!QTest::qWaitFor([&] { return done; }, 5000))
                return QByteArray("no reply");
            return server->lastRequest().header("Authorization");
        };
        QCOMPARE(upload(&first->context), QByteArray("Zq9-device-A"));
        // Without a context the last device to log in counts, which is the second mouse.
        QCOMPARE(upload(nullptr), QByteArray("Zq9-device-B"));
        second.reset();
        // Once that device is gone, the upload does not fall back to the first mouse, although it
        // is still logged in.
        QCOMPARE(upload(nullptr), QByteArray(""));
        // An absent header could also read as empty, so its presence is checked separately.
        QVERIFY(server->lastRequest().hasHeader("Authorization"));
        QCOMPARE(upload(&first->context), QByteArray("Zq9-device-A"));
    }

    // Last: every secret used above, searched in the log files.
    void noSecretInTheLogFiles()
    {
        // Closes the log files so that their full content can be read. Nothing may be logged
        // through this logger afterwards, and Qt Test runs the functions in the order of their
        // declaration.
        QsLogging::Logger::destroyInstance();
        QDirIterator it(app->filePath("/logs"), QDir::Files);
        int files = 0;
        QByteArray all;
        while (it.hasNext()) {
            const QString path = it.next();
            const QByteArray text = TestSupport::readFile(path);
            ++files;
            all += text;
            // Checked file by file so that a failure names the file holding the secret.
            QVERIFY2(!text.contains("Zq9"), qPrintable(path));
            QVERIFY2(!text.contains(kCredential), qPrintable(path));
        }
        // Without this count, an empty or wrong folder would pass the search, as the loop would
        // never run.
        QCOMPARE(files, 4);
        // The requests were logged, their secrets masked.
        QVERIFY(all.contains("oauth/token?grant_type=mobile_password2&mobile=13800000000&password=***"));
        QVERIFY(all.contains("check_token?token=***"));
        QVERIFY(all.contains("refresh_token=***"));
        // Shows that Qt's transfer errors were logged as well, so the search above also covered
        // texts that quote a request URL.
        QVERIFY(all.contains("Error transferring"));
    }
};

CORVANE_TEST_GUI_MAIN(TestLoginV2)
#include "tst_loginv2.moc"
