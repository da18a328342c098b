// The login and register dialogs offscreen against the loopback server as the
// first-version backend: the agreement box, both login tabs, the mirrored
// account fields, the code countdown on a test clock, the register checks in
// their order, reset mode, the switches between the dialogs, and passwords
// kept out of the log and the files.
#include "DialogFixture.h"
#include "LogCollector.h"
#include "LoopbackHttpServer.h"
#include "TestMain.h"

#include "form/dialog/AccountForms.h"
#include "form/dialog/ContainerDialog.h"
#include "form/dialog/LoginDialog.h"
#include "form/dialog/RegisterDialog.h"
#include "logic/client/MainClient.h"
#include "qui/control/ClickableLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDirIterator>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

#include <memory>

using namespace DialogTest;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

using Fields = QList<QPair<QString, QString>>;

namespace {

// Takes what would go to the system browser.
class BrowserRecorder : public QObject
{
    Q_OBJECT

public:
    // The handler is global for the https scheme, so while this object lives QDesktopServices
    // passes such links to open() instead of starting a browser.
    BrowserRecorder() { QDesktopServices::setUrlHandler("https", this, "open"); }
    // Must be undone before the object is gone, or the scheme would still point at a destroyed
    // receiver.
    ~BrowserRecorder() override { QDesktopServices::unsetUrlHandler("https"); }
    QStringList opened;

public slots:
    // Has to be a slot, because QDesktopServices invokes it by the name given in the constructor.
    void open(const QUrl& url) { opened << url.toString(); }
};

// The tests treat rc "0" as success. Any test that queues kRefusal instead expects its msg to
// reach the toast.
const QByteArray kUserReply = R"({"rc":"0","msg":"","data":{"id":7,"name":"新","phone":"139"}})";
const QByteArray kRefusal = R"({"rc":"3","msg":"服务端说不","data":null})";
const char kSecret[] = "Secret-Pa55-word";

// Searches the whole tree below the dialog by object name. A missing widget aborts the run, so
// callers may use the result without a null check; renaming a widget in a form breaks the tests
// here.
template <typename T> T* child(QWidget* dialog, const char* name)
{
    T* widget = dialog->findChild<T*>(QLatin1String(name));
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}

// Finds dialogs the tests hold no pointer to, such as those one dialog opens for another. A dialog
// is a window of its own even when it has a parent, so it is listed among the top-level widgets.
template <typename D> QList<D*> visibleDialogs()
{
    QList<D*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<D*>(w); d && d->isVisible())
            found << d;
    }
    return found;
}

// Meant for dialogs on the heap that a test leaves behind, such as the login dialog opened after a
// reset. Dialogs on a test's stack are already gone when cleanup() calls this.
void closeAll()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<LoginDialog*>(w) || qobject_cast<RegisterDialog*>(w))
            delete w;
    }
}

} // namespace

// Server, folder and main window are built once and shared by all the tests; init() resets the
// server's record, the toast, the clock and the log, so that each test can count and compare from
// a known start.
class TestAccountDialogs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppFolder> app;
    std::unique_ptr<LoopbackHttpServer> server;
    std::unique_ptr<RecordingMainWindow> window;
    // The time the countdown sees. It stands still until a test moves it.
    QDateTime clock;

    // The code is the same "11" for every caller, while an empty argument leaves its field empty,
    // which is how a data row makes one particular check fail.
    void fillRegister(RegisterDialog& dialog, const QString& account, const QString& p1, const QString& p2)
    {
        child<QLineEdit>(&dialog, "leUserName")->setText(account);
        child<QLineEdit>(&dialog, "leCode")->setText("11");
        child<QLineEdit>(&dialog, "lePassword1")->setText(p1);
        child<QLineEdit>(&dialog, "lePassword2")->setText(p2);
    }

private slots:
    void initTestCase()
    {
        // The most detailed level, so that the search for the password in the log also covers
        // trace lines.
        TestSupport::installLogCollector(QsLogging::TraceLevel);
        server = std::make_unique<LoopbackHttpServer>();
        QVERIFY(server->listen());
        // The server must be listening first, since its address goes into the settings. AppFolder
        // writes them to the file and loads the configuration before its constructor returns.
        app = std::make_unique<AppFolder>(QVariantMap{{"Setting/MainApiServer", server->hostAndPort()},
                                                      {"Setting/PolicyHost", "policy.test"}});
        // A failure here keeps the tests from running, so no dialog sends a request to an address
        // other than the loopback server.
        QCOMPARE(MainClient::instance().baseUrl, server->url("/api/"));
        window = std::make_unique<RecordingMainWindow>();
        AccountForms::CodeCountdown::setClock([this] { return clock; });
    }
    void cleanupTestCase()
    {
        // The clock function captures this fixture and must not outlast it.
        AccountForms::CodeCountdown::setClock(nullptr);
        // Dialogs go before the window, which is the parent of some of them.
        closeAll();
        window.reset();
        server.reset();
        app.reset();
    }
    void init()
    {
        server->clear();
        // The toast is one shared instance; a text still showing from the last test could satisfy
        // a comparison too early.
        hideToast();
        clock = QDateTime(QDate(2026, 1, 1), QTime(8, 0, 0));
        // Throws away the lines collected so far, so a test that reads the log sees only its own.
        TestSupport::takeLog();
    }
    void cleanup() { closeAll(); }

    void forms()
    {
        LoginDialog login(window.get());
        QCOMPARE(login.size(), QSize(441, 492));
        QVERIFY(login.isModal());
        QCOMPARE(login.windowTitle(), QString("  "));
        QCOMPARE(login.windowType(), Qt::Drawer);
        // isHidden() is the right question because the dialog has not been shown: isVisible()
        // would be false for every child and prove nothing.
        QVERIFY(child<QFrame>(&login, "lineFrame")->isHidden());
        QVERIFY(child<QFrame>(&login, "thirdPartyWidget")->isHidden());
        QVERIFY(child<QCheckBox>(&login, "cbAgreed")->isChecked());
        QCOMPARE(login.tabWidget()->currentIndex(), 0);
        const QString agreement = child<QLabel>(&login, "lbAgreement")->text();
        QVERIFY(agreement.contains("https://policy.test/user-policy.html"));
        QVERIFY(agreement.contains("https://policy.test/privacy-agreement.html"));
        QVERIFY(agreement.startsWith("登录后代表您已同意"));
        BrowserRecorder browser;
        // Emitting the label's signal stands in for a click on the link. The dialog has to pass
        // the address on to QDesktopServices, where the recorder picks it up.
        emit child<QLabel>(&login, "lbAgreement")
            ->linkActivated("https://policy.test/privacy-agreement.html");
        QCOMPARE(browser.opened, QStringList{"https://policy.test/privacy-agreement.html"});

        RegisterDialog reg(false);
        QCOMPARE(reg.size(), QSize(450, 441));
        QCOMPARE(child<QPushButton>(&reg, "btnLogin")->text(), QString("注册"));
        QCOMPARE(child<QPushButton>(&reg, "btnGoToLogin")->property("form").toString(), QString("login"));
        RegisterDialog reset(true);
        // The submit button is named btnLogin in this dialog too; its caption follows the
        // constructor flag, true meaning reset.
        QCOMPARE(child<QPushButton>(&reset, "btnLogin")->text(), QString("找回密码"));
        QVERIFY(child<QFrame>(&reset, "fmAgreement")->isHidden());
    }

    void containerTakesWidgetsSize()
    {
        ContainerDialog container;
        QCOMPARE(container.size(), QSize(400, 300));
        // Left to the container to delete: addWidget() makes it the parent, as checked below.
        auto* widget = new QWidget;
        widget->resize(321, 123);
        container.addWidget(widget);
        QCOMPARE(widget->parentWidget(), &container);
        QCOMPARE(container.layout()->indexOf(widget), 0);
        // Equal minimum and maximum fix the container at the widget's 321 by 123, in place of the
        // 400 by 300 it starts with.
        QCOMPARE(container.minimumSize(), QSize(321, 123));
        QCOMPARE(container.maximumSize(), QSize(321, 123));
        container.setDrawerStyle();
        QCOMPARE(container.windowTitle(), QString("  "));
        QCOMPARE(container.windowType(), Qt::Drawer);
    }

    // Mended: typed passwords are never shown.
    void passwordsHidden()
    {
        LoginDialog login;
        RegisterDialog reg(false);
        QCOMPARE(child<QLineEdit>(&login, "lePassword")->echoMode(), QLineEdit::Password);
        QCOMPARE(child<QLineEdit>(&reg, "lePassword1")->echoMode(), QLineEdit::Password);
        QCOMPARE(child<QLineEdit>(&reg, "lePassword2")->echoMode(), QLineEdit::Password);
    }

    void accountFieldsMirrored()
    {
        LoginDialog login;
        child<QLineEdit>(&login, "leUserName1")->setText("a@b.cn");
        QCOMPARE(child<QLineEdit>(&login, "leUserName2")->text(), QString("a@b.cn"));
        // A different value for the way back, so the check cannot pass on text left from the first
        // direction.
        child<QLineEdit>(&login, "leUserName2")->setText("13912345678");
        QCOMPARE(child<QLineEdit>(&login, "leUserName1")->text(), QString("13912345678"));
    }

    void login_data()
    {
        // Fields is a list of pairs, so the comparison covers the order of the form fields as well
        // as their values.
        QTest::addColumn<int>("tab");
        QTest::addColumn<Fields>("form");
        QTest::newRow("password tab: no code") << 0 << Fields{{"password", kSecret}, {"name", "u1"}};
        QTest::newRow("code tab: no password") << 1 << Fields{{"code", "4321"}, {"name", "u1"}};
    }
    // Every field is filled in both rows and the same button is pressed, so only the current tab
    // decides what is sent: password and name on tab 0, code and name on tab 1. On tab 1 the name
    // typed into leUserName1 arrives through the mirrored field.
    void login()
    {
        QFETCH(int, tab);
        QFETCH(Fields, form);
        // Queued before the click, so that the answer is ready when the request comes in.
        server->enqueue(HttpScriptedReply::json(kUserReply));
        LoginDialog dialog(window.get());
        dialog.show();
        child<QLineEdit>(&dialog, "leUserName1")->setText("u1");
        child<QLineEdit>(&dialog, "lePassword")->setText(kSecret);
        child<QLineEdit>(&dialog, "leCode")->setText("4321");
        dialog.tabWidget()->setCurrentIndex(tab);
        child<QPushButton>(&dialog, "btnLogin1")->click();
        QVERIFY(server->waitForRequests(1));
        QCOMPARE(server->lastRequest().path, QString("/api/recordLogin.json"));
        QCOMPARE(server->lastRequest().formFields(), form);
        // The reply arrives through the event loop, so the result is polled for instead of read at
        // once.
        QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(toastText(), QString("登录成功"));
        QCOMPARE(toastColour(), kInfoColour);

        // The password reached the server only: neither the log nor a file holds it.
        for (const QString& line : TestSupport::takeLog())
            QVERIFY2(!line.contains(kSecret), qPrintable(line));
        // Covers the settings in /config as well as whatever was written to /logs. In the code
        // tab's row the password was typed but not sent, and it must not turn up here either.
        QDirIterator files(app->path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            QVERIFY2(!TestSupport::readFile(files.next()).contains(kSecret), qPrintable(files.filePath()));
    }

    void loginRefused()
    {
        server->enqueue(HttpScriptedReply::json(kRefusal));
        LoginDialog dialog;
        dialog.show();
        child<QLineEdit>(&dialog, "leUserName1")->setText("u1");
        child<QLineEdit>(&dialog, "lePassword")->setText("pw");
        child<QPushButton>(&dialog, "btnLogin1")->click();
        QTRY_COMPARE(toastText(), QString("登录失败: 服务端说不"));
        QCOMPARE(toastColour(), kErrorColour);
        // A refusal leaves the dialog open with the password still in its field, so the user can
        // try again without retyping it.
        QVERIFY(dialog.isVisible());
        QCOMPARE(child<QLineEdit>(&dialog, "lePassword")->text(), QString("pw"));
    }

    // Without the agreement nothing is sent; the reset has no agreement box.
    void agreementRequired_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("requests");
        QTest::newRow("login") << "login" << 0;
        QTest::newRow("register") << "register" << 0;
        // The box is unticked here as well, yet one request goes out, because the reset does not
        // ask for the agreement.
        QTest::newRow("reset") << "reset" << 1;
    }
    void agreementRequired()
    {
        QFETCH(QString, which);
        QFETCH(int, requests);
        // A default reply and not a queued one, since two of the rows send nothing and would leave
        // it unused. Being a refusal, it also keeps the reset row from going on to open a login
        // dialog.
        server->setDefaultReply(HttpScriptedReply::json(kRefusal));
        std::unique_ptr<QDialog> dialog;
        if (which == "login") {
            auto* login = new LoginDialog;
            child<QLineEdit>(login, "leUserName1")->setText("u1");
            child<QLineEdit>(login, "lePassword")->setText("pw");
            child<QCheckBox>(login, "cbAgreed")->setChecked(false);
            dialog.reset(login);
            dialog->show();
            child<QPushButton>(login, "btnLogin1")->click();
        } else {
            auto* reg = new RegisterDialog(which == "reset");
            fillRegister(*reg, "13912345678", "pw", "pw");
            child<QCheckBox>(reg, "cbAgreed")->setChecked(false);
            dialog.reset(reg);
            dialog->show();
            child<QPushButton>(reg, "btnLogin")->click();
        }
        if (requests == 0) {
            QCOMPARE(toastText(), QString("请同意用户协议和隐私协议!"));
            QCOMPARE(toastColour(), kWarningColour);
        }
        // That no request comes cannot be waited for as an event, so one sent by mistake gets 200
        // ms to arrive before the count.
        QTest::qWait(200);
        QCOMPARE(server->requestCount(), requests);
        // The server is shared with the later tests, so the refusal must not stay as its default.
        server->setDefaultReply(HttpScriptedReply::json("{}"));
    }

    // Most rows break several rules at once, and the toast shows which check came first. "no
    // account" also lacks the first password and the agreement, yet only the account is named; the
    // rows after it mend the earlier faults step by step.
    void registerChecksInOrder_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password1");
        QTest::addColumn<QString>("password2");
        QTest::addColumn<bool>("agreed");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no account") << ""
                                    << ""
                                    << "x" << false << "用户名不能为空!";
        QTest::newRow("no first password") << "a@b.cn"
                                           << ""
                                           << "x" << false << "密码不能为空!";
        QTest::newRow("no second password") << "a@b.cn"
                                            << "x"
                                            << "" << true << "密码不能为空!";
        // Both passwords are filled but differ and the box is unticked: the mismatch is reported,
        // so that check runs before the agreement.
        QTest::newRow("mismatch before the agreement") << "a@b.cn"
                                                       << "x"
                                                       << "y" << false << "两次密码不一致, 请确认后再次输入!";
        QTest::newRow("agreement") << "a@b.cn"
                                   << "x"
                                   << "x" << false << "请同意用户协议和隐私协议!";
    }
    void registerChecksInOrder()
    {
        QFETCH(QString, account);
        QFETCH(QString, password1);
        QFETCH(QString, password2);
        QFETCH(bool, agreed);
        QFETCH(QString, toast);
        RegisterDialog dialog(false);
        dialog.show();
        fillRegister(dialog, account, password1, password2);
        child<QCheckBox>(&dialog, "cbAgreed")->setChecked(agreed);
        child<QPushButton>(&dialog, "btnLogin")->click();
        // Compared directly after the click, without polling: the checks run inside the click and
        // need no reply from the server.
        QCOMPARE(toastText(), toast);
        QCOMPARE(toastColour(), kWarningColour);
        QTest::qWait(100);
        QCOMPARE(server->requestCount(), 0);
    }

    void registers()
    {
        server->enqueue(HttpScriptedReply::json(kUserReply));
        RegisterDialog dialog(false);
        dialog.show();
        fillRegister(dialog, "13912345678", "pw", "pw");
        child<QPushButton>(&dialog, "btnLogin")->click();
        QVERIFY(server->waitForRequests(1));
        // The password is sent once, without its repetition, and mark is present but empty. The
        // agreement box was not touched, so this also relies on it starting out ticked.
        QCOMPARE(server->lastRequest().formFields(),
                 (Fields{{"phone", "13912345678"}, {"code", "11"}, {"password", "pw"}, {"mark", ""}}));
        QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(toastText(), QString("注册成功"));
    }

    // A reset goes back to a new login dialog over the main window a second later.
    void resetMode()
    {
        server->enqueue(HttpScriptedReply::json(R"({"rc":"0","msg":"","data":{"id":9}})"));
        // Follows the dialog's lifetime: if the dialog were deleted during the test, the pointer
        // would turn null and the final delete would do nothing.
        QPointer<RegisterDialog> dialog = new RegisterDialog(true);
        dialog->show();
        fillRegister(*dialog, "13912345678", "new", "new");
        child<QPushButton>(dialog.data(), "btnLogin")->click();
        QVERIFY(server->waitForRequests(1));
        // Differs from a registration only in mark, which is "updatePwd" here and empty there.
        QCOMPARE(
            server->lastRequest().formFields(),
            (Fields{{"phone", "13912345678"}, {"code", "11"}, {"password", "new"}, {"mark", "updatePwd"}}));
        QTRY_COMPARE(toastText(), QString("重置成功, 返回登录页面登录!"));
        // The toast comes first and the switch later, so at this moment the reset dialog must
        // still be showing and no login dialog may be open.
        QVERIFY(dialog->isVisible());
        QVERIFY(visibleDialogs<LoginDialog>().isEmpty());
        // Polls for up to five seconds by default, which leaves ample room for the one-second
        // delay.
        QTRY_VERIFY(!visibleDialogs<LoginDialog>().isEmpty());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // The reset dialog was created without a parent, so the new login dialog must get the main
        // window from elsewhere; the fixture registers it with AppHelper.
        QCOMPARE(visibleDialogs<LoginDialog>().first()->parentWidget(), window.get());
        delete dialog;
    }

    void countdown_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<Fields>("form");
        // The login dialog marks its request with "update" ahead of the phone number; the register
        // dialog sends no mark at all.
        QTest::newRow("login") << "login"
                               << Fields{{"mark", "update"}, {"phone", "13912345678"}, {"country", "86"}};
        QTest::newRow("register") << "register" << Fields{{"phone", "13912345678"}, {"country", "86"}};
    }
    void countdown()
    {
        QFETCH(QString, dialog);
        QFETCH(Fields, form);
        server->enqueue(HttpScriptedReply::json(R"({"rc":"0","msg":"","data":null})"));
        // Owns whichever dialog the row asks for. button and countdown point into that dialog and
        // are valid only as long as it lives.
        std::unique_ptr<QDialog> owner;
        QPushButton* button = nullptr;
        AccountForms::CodeCountdown* countdown = nullptr;
        if (dialog == "login") {
            auto* login = new LoginDialog;
            owner.reset(login);
            child<QLineEdit>(login, "leUserName2")->setText("13912345678");
            button = child<QPushButton>(login, "btnGetCode");
            countdown = login->countdown();
        } else {
            auto* reg = new RegisterDialog(false);
            owner.reset(reg);
            child<QLineEdit>(reg, "leUserName")->setText("13912345678");
            button = child<QPushButton>(reg, "btnGetCode");
            countdown = reg->countdown();
        }
        owner->show();
        button->click();
        QVERIFY(server->waitForRequests(1));
        QCOMPARE(server->lastRequest().path, QString("/api/getLoginVerifyCode.json"));
        QCOMPARE(server->lastRequest().formFields(), form);
        // The button is disabled only once the server has accepted the request, hence the polling.
        QTRY_VERIFY(!button->isEnabled());
        QCOMPARE(toastText(), QString("验证码短信已发出!"));
        QCOMPARE(countdown->timer().interval(), 500);
        // Up to the first timer tick, 500 ms after the start, the button is disabled but still has
        // its usual caption.
        QCOMPARE(button->text(), QString("获取验证码"));
        QTRY_COMPARE(button->text(), QString("60s")); // the first tick, on the test clock's second 0
        // Moving the clock and calling step() by hand runs through the minute without waiting for
        // it. Second 1 gives "59s" and second 59 gives "1s", with the button disabled throughout.
        for (int second = 1; second < 60; ++second) {
            clock = clock.addSecs(1);
            countdown->step();
            QCOMPARE(button->text(), QString("%1s").arg(60 - second));
            QVERIFY(!button->isEnabled());
        }
        // At second 60 the caption returns directly, with no "0s" in between; the button can be
        // used again and the timer has stopped.
        clock = clock.addSecs(1);
        countdown->step();
        QCOMPARE(button->text(), QString("获取验证码"));
        QVERIFY(button->isEnabled());
        QVERIFY(!countdown->timer().isActive());
    }

    void codeRefused()
    {
        server->enqueue(HttpScriptedReply::json(kRefusal));
        LoginDialog dialog;
        dialog.show();
        child<QLineEdit>(&dialog, "leUserName2")->setText("a@b.cn");
        child<QPushButton>(&dialog, "btnGetCode")->click();
        QVERIFY(server->waitForRequests(1));
        // The server's msg appears here without a prefix and in the warning colour, whereas a
        // refused login adds its own prefix and uses the error colour.
        QTRY_COMPARE(toastText(), QString("服务端说不"));
        QCOMPARE(toastColour(), kWarningColour);
        QVERIFY(child<QPushButton>(&dialog, "btnGetCode")->isEnabled());
        // The countdown must not start on a refusal, so the user can ask for a code again at once.
        QVERIFY(!dialog.countdown()->timer().isActive());
    }

    void switches()
    {
        auto* login = new LoginDialog(window.get());
        login->show();
        child<QLineEdit>(login, "leUserName1")->setText("a@b.cn");
        // The label is not a button and has no click(), so a real press and release is sent to it.
        QTest::mouseClick(child<ClickableLabel>(login, "lbToForgetPwd"), Qt::LeftButton);
        // The login dialog is only hidden, not deleted; the test shows the same object again
        // further down.
        QVERIFY(!login->isVisible());
        QList<RegisterDialog*> shown = visibleDialogs<RegisterDialog>();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first()->isResetMode());
        // The account typed at login is carried over to the reset form.
        QCOMPARE(child<QLineEdit>(shown.first(), "leUserName")->text(), QString("a@b.cn"));
        QCOMPARE(shown.first()->parentWidget(), window.get());
        // Deleted so that the next search finds only the dialog opened by the second link.
        delete shown.first();

        login->show();
        QTest::mouseClick(child<ClickableLabel>(login, "lbToRegister"), Qt::LeftButton);
        shown = visibleDialogs<RegisterDialog>();
        QCOMPARE(shown.size(), 1);
        QVERIFY(!shown.first()->isResetMode());
        // The register dialog is used after this, so it must not be a child of the login dialog
        // that opened it.
        delete login;

        QPointer<RegisterDialog> reg = shown.first();
        child<QPushButton>(reg.data(), "btnGoToLogin")->click();
        const QList<LoginDialog*> logins = visibleDialogs<LoginDialog>();
        QCOMPARE(logins.size(), 1);
        // Opened from the register dialog's button, the login dialog has no parent, unlike the one
        // that follows a reset.
        QVERIFY(!logins.first()->parentWidget());
        QVERIFY(reg->isVisible());
        // The old dialog is still visible right after the click and then deletes itself while the
        // event loop runs, which turns the QPointer null. The test must therefore not delete it.
        QTRY_VERIFY(!reg);
    }
};

CORVANE_TEST_GUI_MAIN(TestAccountDialogs)
#include "tst_accountdialogs.moc"
