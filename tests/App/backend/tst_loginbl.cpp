/*
 * Runs the login logic against a loopback server and checks each operation by its traces: the form
 * sent, the callback, the login and logout signals, the user file and the toast. Replies are
 * queued before the operation starts, and the tests then run the event loop until the callback or
 * toast appears. The login object and the toast are singletons, so a user held after one test is
 * still held in the next. Qt Test runs the slots in the order of their declaration, and the first
 * test relies on that because it needs a process in which no user has been loaded.
 */
#include "BackendFixture.h"
#include "LogCollector.h"
#include "TestMain.h"

#include "logic/businessLogic/login/LoginBL.h"
#include "logic/client/MainClient.h"
#include "orm/data/UserVO.h"
#include "qui/control/Toast.h"
#include "qui/ui/QUIHelper.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <memory>

using namespace BackendTest;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

using Fields = QList<QPair<QString, QString>>;
// Needed to pass the type through addColumn and QFETCH. Fields is a list and not a map, so the
// order of the form fields is compared as well.
Q_DECLARE_METATYPE(Fields)
Q_DECLARE_METATYPE(UserVO*)

namespace {

// The fourth number is the alpha value, and it counts in the comparison with the dialog's colour.
const QColor kInfo(153, 153, 153, 200);
const QColor kWarning(254, 170, 51, 200);
const QColor kError(255, 81, 81, 200);

// A hidden dialog reads as an empty string, so "no toast" and "this toast" can be checked with the
// same comparison, whatever text an earlier toast left behind.
QString toastText()
{
    ToastDlg* dialog = Toast::instance()->dialog();
    return dialog->isVisible() ? dialog->text() : QString();
}

// Does not look at visibility, so the colour only means something once toastText() has shown that
// a toast is up.
QColor toastColour()
{
    return Toast::instance()->dialog()->palette().color(QPalette::Window);
}

} // namespace

class TestLoginBL : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppFolder> app;
    std::unique_ptr<LoopbackHttpServer> server;

    // The same object in every test; neither init() nor this call drops a user it holds.
    ILoginBL* login() { return LoginBL::instance(); }
    QString userFile() const { return app->filePath("/config/user"); }
    // A missing or unreadable file gives an empty object, whose id then reads as 0.
    QJsonObject userFileJson() const
    {
        return QJsonDocument::fromJson(TestSupport::readFile(userFile())).object();
    }
    // Waits for the one reply of a request and a little more.
    void settle(const Heard& heard)
    {
        // On a timeout this macro returns from settle() only. The test goes on, and its own
        // comparison of the calls fails too. The 50 ms afterwards let a second, unwanted callback
        // show itself.
        QTRY_VERIFY_WITH_TIMEOUT(!heard.calls.isEmpty(), 10000);
        QTest::qWait(50);
    }

private slots:
    void initTestCase()
    {
        // Registered before a QSignalSpy is made, so that the spy can record the UserVO pointer of
        // userLogin.
        qRegisterMetaType<UserVO*>();
        app = std::make_unique<AppFolder>();
        server = std::make_unique<LoopbackHttpServer>();
        QVERIFY(server->listen());
        app->writeSettings({{"Setting/MainApiServer", server->hostAndPort()}});
        Configurations::instance().language = "zh";
        QCOMPARE(MainClient::instance().baseUrl, server->url("/api/"));
    }
    void cleanupTestCase()
    {
        server.reset();
        app.reset();
    }
    // Clears the traces on the server and the screen only. The held user and the user file stay,
    // so tests that depend on the file write it themselves.
    void init()
    {
        server->clear();
        Toast::instance()->dialog()->hide();
    }

    // Right after start the user file is not read; getUser reads it.
    void userFileReadOnlyByGetUser()
    {
        // Has to remain the first test: once a user is held, isLogin() could no longer show that
        // the file was left unread at the start.
        QVERIFY(TestSupport::writeFile(userFile(), R"({"id":42,"name":"老王","phone":"13800000000"})"));
        QVERIFY(!login()->isLogin());
        UserVO* user = login()->getUser();
        QVERIFY(user);
        QCOMPARE(user->id, qint64(42));
        QCOMPARE(user->name, QString("老王"));
        QVERIFY(login()->isLogin());
        // The same pointer comes back, so the second call neither reads a new object nor replaces
        // the one callers may hold.
        QCOMPARE(login()->getUser(), user); // held from now on
    }

    // Login sends either the password or the code, and the empty one does not appear in the form.
    // Registration picks the field name from the account: an e-mail address goes out as "account",
    // an 11-digit number as "phone". Its "mark" is sent even though it is empty.
    void loginAndRegistration_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Fields>("form");
        QTest::addColumn<QString>("message");

        QTest::newRow("login with a password")
            << "login"
            << "u1"
            << "pw"
            << ""
            << "/api/recordLogin.json" << Fields{{"password", "pw"}, {"name", "u1"}} << "登录成功!";
        QTest::newRow("login with a code")
            << "login"
            << "u1"
            << ""
            << "4321"
            << "/api/recordLogin.json" << Fields{{"code", "4321"}, {"name", "u1"}} << "登录成功!";
        QTest::newRow("registration by e-mail: account, no phone")
            << "register"
            << "a.b@mail.example.cn"
            << "pw"
            << "11"
            << "/api/registerAndModifyPwd"
            << Fields{{"account", "a.b@mail.example.cn"}, {"code", "11"}, {"password", "pw"}, {"mark", ""}}
            << "注册成功!";
        QTest::newRow("registration by mobile: phone, no account")
            << "register"
            << "13912345678"
            << "pw"
            << "11"
            << "/api/registerAndModifyPwd"
            << Fields{{"phone", "13912345678"}, {"code", "11"}, {"password", "pw"}, {"mark", ""}}
            << "注册成功!";
    }
    void loginAndRegistration()
    {
        QFETCH(QString, operation);
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, code);
        QFETCH(QString, path);
        QFETCH(Fields, form);
        QFETCH(QString, message);

        // Queued before the operation starts, so it is ready when the request arrives.
        server->enqueue(
            HttpScriptedReply::json(R"({"rc":"0","msg":"","data":{"id":7,"name":"新","phone":"139"}})"));
        QSignalSpy logins(login(), &ILoginBL::userLogin);
        Heard heard;
        if (operation == "login")
            login()->login(account, password, code, heard.callback());
        else
            login()->registerUser(account, password, code, heard.callback());
        settle(heard);

        QCOMPARE(server->lastRequest().path, path);
        QCOMPARE(server->lastRequest().formFields(), form);
        QCOMPARE(heard.calls, (QList<QPair<QString, int>>{{message, 0}}));
        QCOMPARE(logins.count(), 1);
        UserVO* held = login()->getUser();
        // The signal must carry the very object that getUser() returns, not a second copy of the
        // user.
        QCOMPARE(logins.at(0).at(0).value<UserVO*>(), held);
        QCOMPARE(held->id, qint64(7));
        QVERIFY(login()->isLogin());
        const QJsonObject stored = userFileJson();
        // Going through QVariant accepts the id whether the file stores it as a number or as a
        // string.
        QCOMPARE(stored.value("id").toVariant().toLongLong(), qint64(7));
        QCOMPARE(stored.value("name").toString(), QString("新"));
    }

    void failures_data()
    {
        // The prefixes are not uniform: the login message has a space after the colon, the other
        // two have none.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");

        QTest::newRow("login") << "login"
                               << "u1"
                               << "/api/recordLogin.json"
                               << "登录失败: 服务端说不";
        QTest::newRow("registration") << "register"
                                      << "13912345678"
                                      << "/api/registerAndModifyPwd"
                                      << "注册失败:服务端说不";
        QTest::newRow("password reset") << "reset"
                                        << "a@b.cn"
                                        << "/api/mailForgetPwd"
                                        << "密码重置失败:服务端说不";
    }
    void failures()
    {
        QFETCH(QString, operation);
        QFETCH(QString, account);
        QFETCH(QString, path);
        QFETCH(QString, message);

        // A known file is put in place so that its bytes can be compared afterwards; a failed
        // operation must neither rewrite nor delete it.
        QVERIFY(TestSupport::writeFile(userFile(), R"({"id":42})"));
        const QByteArray before = TestSupport::readFile(userFile());
        // The server's rc of "3" is not passed on: the callback is expected to get 1, with the
        // server's text after the prefix.
        server->enqueue(HttpScriptedReply::json(R"({"rc":"3","msg":"服务端说不","data":null})"));
        QSignalSpy logins(login(), &ILoginBL::userLogin);
        Heard heard;
        if (operation == "login")
            login()->login(account, "pw", "", heard.callback());
        else if (operation == "register")
            login()->registerUser(account, "pw", "1", heard.callback());
        else
            login()->updatePwd(account, "pw", "1", heard.callback());
        settle(heard);
        QCOMPARE(server->lastRequest().path, path);
        QCOMPARE(heard.calls, (QList<QPair<QString, int>>{{message, 1}}));
        QCOMPARE(logins.count(), 0);
        QCOMPARE(TestSupport::readFile(userFile()), before);
        // With a callback given, these failures are reported through it alone. A failed
        // getVerifyCode() differs and shows a toast as well.
        QCOMPARE(toastText(), QString());
    }

    // A mobile number is reset through the registration path, told apart from a real registration
    // by the mark "updatePwd". An e-mail address has a path of its own and sends no mark.
    void passwordReset_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Fields>("form");
        QTest::newRow("mobile: by SMS code")
            << "13912345678"
            << "/api/registerAndModifyPwd"
            << Fields{{"phone", "13912345678"}, {"code", "11"}, {"password", "new"}, {"mark", "updatePwd"}};
        QTest::newRow("e-mail") << "a@b.cn"
                                << "/api/mailForgetPwd"
                                << Fields{{"account", "a@b.cn"}, {"code", "11"}, {"password", "new"}};
    }
    void passwordReset()
    {
        QFETCH(QString, account);
        QFETCH(QString, path);
        QFETCH(Fields, form);

        QVERIFY(TestSupport::writeFile(userFile(), R"({"id":42})"));
        // The reply contains a user with id 9 while the file holds id 42, so the checks below
        // would notice a reset that signed the user in or stored the new data.
        server->enqueue(HttpScriptedReply::json(R"({"rc":"0","msg":"","data":{"id":9}})"));
        QSignalSpy logins(login(), &ILoginBL::userLogin);
        Heard heard;
        login()->updatePwd(account, "new", "11", heard.callback());
        settle(heard);
        QCOMPARE(server->lastRequest().path, path);
        QCOMPARE(server->lastRequest().formFields(), form);
        QCOMPARE(heard.calls, (QList<QPair<QString, int>>{{"密码重置成功!", 0}}));
        QCOMPARE(logins.count(), 0); // no user stored
        QCOMPARE(TestSupport::readFile(userFile()), QByteArray(R"({"id":42})"));
    }

    // A success is told to the callback if there is one and shown as a toast otherwise, while a
    // failure goes to both. An invalid QColor in a row means that the colour is not checked.
    void verifyCode_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("forRegistration");
        QTest::addColumn<bool>("withCallback");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("message"); // of the callback
        QTest::addColumn<int>("code");

        const QByteArray ok = R"({"rc":"0","msg":"ok","data":null})";
        const QByteArray no = R"({"rc":"1","msg":"用户没有注册","data":null})";
        QTest::newRow("mobile, callback")
            << "13800000000" << false << true << ok << "/api/getLoginVerifyCode.json"
            << "" << QColor() << "验证码短信已发出!" << 0;
        QTest::newRow("e-mail, no callback: the toast")
            << "a@b.cn" << true << false << ok << "/api/mailVerifyCode"
            << "验证码邮件已发出!" << kInfo << "" << 0;
        QTest::newRow("failure: warning toast and callback")
            << "13800000000" << true << true << no << "/api/getLoginVerifyCode.json"
            << "用户没有注册" << kWarning << "用户没有注册" << 1;
    }
    void verifyCode()
    {
        QFETCH(QString, account);
        QFETCH(bool, forRegistration);
        QFETCH(bool, withCallback);
        QFETCH(QByteArray, reply);
        QFETCH(QString, path);
        QFETCH(QString, toast);
        QFETCH(QColor, colour);
        QFETCH(QString, message);
        QFETCH(int, code);

        server->enqueue(HttpScriptedReply::json(reply));
        Heard heard;
        // The return value tells that the input was accepted and a request started; badInput()
        // covers the opposite.
        QVERIFY(login()->getVerifyCode(forRegistration, account, withCallback ? heard.callback() : nullptr));
        QVERIFY(server->waitForRequests(1));
        QCOMPARE(server->lastRequest().path, path);
        if (withCallback) {
            settle(heard);
            QCOMPARE(heard.calls, (QList<QPair<QString, int>>{{message, code}}));
        } else {
            // Without a callback there is nothing for settle() to wait on, so the toast itself is
            // polled.
            QTRY_COMPARE(toastText(), toast);
        }
        // For a success with a callback the expected text is empty, so this also proves that no
        // toast came up.
        QCOMPARE(toastText(), toast);
        if (colour.isValid())
            QCOMPARE(toastColour(), colour);
    }

    // Bad input: an error toast and no request.
    void badInput_data()
    {
        // The rows sit close to valid input: 1391234567 is one digit short of a mobile number, and
        // "a@b" has an "@" but no dot in its domain. Login is checked less strictly, since "u1" is
        // accepted elsewhere, but it needs an account and at least one of password and code.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("toast");

        QTest::newRow("code for neither mobile nor e-mail") << "code"
                                                            << "12345"
                                                            << ""
                                                            << ""
                                                            << "请输入手机号或者邮箱号";
        QTest::newRow("login, empty account") << "login"
                                              << ""
                                              << "pw"
                                              << ""
                                              << "账号，密码或验证码无效!";
        QTest::newRow("login, neither password nor code") << "login"
                                                          << "u1"
                                                          << ""
                                                          << ""
                                                          << "账号，密码或验证码无效!";
        QTest::newRow("registration, a 10-digit number") << "register"
                                                         << "1391234567"
                                                         << "pw"
                                                         << "1"
                                                         << "请输入有效的手机号或者邮箱";
        QTest::newRow("reset, an address without domain") << "reset"
                                                          << "a@b"
                                                          << "pw"
                                                          << "1"
                                                          << "请输入有效的手机号或者邮箱";
    }
    void badInput()
    {
        QFETCH(QString, operation);
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, code);
        QFETCH(QString, toast);

        Heard heard;
        // Only getVerifyCode() reports the refusal by its return value; for the other operations
        // the toast is the only sign.
        if (operation == "code")
            QVERIFY(!login()->getVerifyCode(false, account, heard.callback()));
        else if (operation == "login")
            login()->login(account, password, code, heard.callback());
        else if (operation == "register")
            login()->registerUser(account, password, code, heard.callback());
        else
            login()->updatePwd(account, password, code, heard.callback());
        // Gives a request sent by mistake time to reach the server before the count is taken.
        QTest::qWait(100);
        QCOMPARE(server->requestCount(), 0);
        // Refused input is not reported to the callback, so a caller waiting for one would never
        // hear back.
        QVERIFY(heard.calls.isEmpty());
        QCOMPARE(toastText(), toast);
        QCOMPARE(toastColour(), kError);
    }

    void logout()
    {
        QVERIFY(TestSupport::writeFile(userFile(), R"({"id":42})"));
        // Makes sure a user is held, either left from an earlier test or read from the file just
        // written.
        QVERIFY(login()->getUser());
        QSignalSpy logouts(login(), &ILoginBL::userLogout);
        login()->logout();
        QVERIFY(!QFile::exists(userFile()));
        QVERIFY(!login()->isLogin());
        // Both sources have to be gone for this: a user still held or a file still present would
        // give a user again.
        QVERIFY(!login()->getUser());
        QCOMPARE(toastText(), QString("登出成功"));
        QCOMPARE(toastColour(), kInfo);
        QCOMPARE(logouts.count(), 1);
        // Without a held user: the same steps.
        Toast::instance()->dialog()->hide();
        // The second logout finds neither user nor file, yet must still send the signal and show
        // the toast. The dialog was hidden before, so the text cannot stem from the first one.
        login()->logout();
        QCOMPARE(logouts.count(), 2);
        QCOMPARE(toastText(), QString("登出成功"));
    }

    // The shipped English translation of the notices.
    void englishTexts()
    {
        // The translator is changed while the login object already exists, so its notices must be
        // translated when shown. The two refused calls and the logout produce their toasts without
        // any reply from the server.
        QUIHelper::setTranslator("en");
        login()->login("", "", "", nullptr);
        QCOMPARE(toastText(), QString("Account, password or verification code is invalid!"));
        login()->registerUser("x", "pw", "1", nullptr);
        QCOMPARE(toastText(), QString("Please enter a valid mobile phone number or email address"));
        login()->logout();
        QCOMPARE(toastText(), QString("Successful logout"));
        // The translator applies to the whole process, and later tests would otherwise see English
        // texts. The next line looks up one notice to confirm that the English one is gone.
        QUIHelper::setTranslator("cn_t"); // no English afterwards
        QVERIFY(QCoreApplication::translate("TNotify", "登出成功") != QString("Successful logout"));
    }

    void userWithoutIdIsNoLogin()
    {
        QVERIFY(TestSupport::writeFile(userFile(), R"({"id":0,"name":"x"})"));
        login()->logout(); // drops the held user; the file is gone too
        // Written again because logout() deleted the first file; the next getUser() now has to
        // read this one.
        QVERIFY(TestSupport::writeFile(userFile(), R"({"id":0,"name":"x"})"));
        TestSupport::installLogCollector();
        // An id of 0 still yields a user object, but isLogin() must refuse it, and the two calls
        // together log the invalid id just once.
        QVERIFY(login()->getUser());
        QVERIFY(!login()->isLogin());
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "登录的user id无效:"), 1);
        // Drops the user with id 0. Without this, getUser() would return the held object and never
        // look at the broken file.
        login()->logout();
        QVERIFY(TestSupport::writeFile(userFile(), "not json"));
        // Text that cannot be parsed gives no user at all, unlike the readable file with id 0
        // above.
        QVERIFY(!login()->getUser());
    }
};

CORVANE_TEST_GUI_MAIN(TestLoginBL)
#include "tst_loginbl.moc"
