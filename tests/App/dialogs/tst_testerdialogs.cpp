// The developer dialogs offscreen: the voice-tip test counter, the dump
// buttons, the browser developer tools of the devices' key-action windows,
// the REST server started once for two clicks, the web-server check against
// a real listening socket, and the speed dialog without and with a speed
// tester plug-in.
#include "DialogFixture.h"
#include "LogCollector.h"
#include "TestMain.h"

#include "device/DeviceContext.h"
#include "device/DeviceRegistry.h"
#include "device/Product.h"
#include "form/dialog/DeveloperDialogs.h"
#include "form/dialog/TesterDialog.h"
#include "form/dialog/TesterSentryDialog.h"
#include "form/dialog/TesterSpeedDialog.h"
#include "form/dialog/TesterWebServDialog.h"
#include "form/dialog/TypingMicDialog.h"
#include "form/webview/WebWindow.h"
#include "form/webview/WebviewWidget.h"
#include "form/webview/cef/fake/FakeCefBackend.h"
#include "systems/PortQuery.h"
#include "util/WebServerHelper.h"
#include "util/restserver/RestServer.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>

#include <memory>

using namespace DialogTest;

namespace {

// Presses a button by its object name, and the connected handlers run before this returns. A wrong
// name ends the whole run with a message naming it, instead of going on with a null pointer.
void click(QWidget* dialog, const char* name)
{
    auto* button = dialog->findChild<QPushButton*>(QLatin1String(name));
    if (!button)
        qFatal("no button %s", name);
    button->click();
}

// Finds a child by type and object name, and gives null when either does not match.
template <typename T> T* child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QLatin1String(name));
}

} // namespace

// One app folder serves the whole run and Qt Test runs the slots in the order they are declared,
// so that order matters. The REST server must still be stopped when its test begins, and
// speedWithoutPlugin() has to come before speedWithPlugin(), which copies the library into the
// folder.
class TestTesterDialogs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppFolder> app;

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector(QsLogging::DebugLevel);
        // Port 0 lets the system choose a free port, so the REST server does not collide with
        // another program. The server list has an empty entry between its two names, and
        // speedWithPlugin() still expects the first name as the best server.
        app = std::make_unique<AppFolder>(QVariantMap{{"Setting/RestServerPort", 0},
                                                      {"Setting/ServerList", "a.test;;b.test"},
                                                      {"Setting/AppServer", "app.test"}});
    }
    // Drops the toast and the log lines of the test before, so that the line counts below refer to
    // one test's own messages.
    void init()
    {
        hideToast();
        TestSupport::takeLog();
    }

    // The developer menu's calls: a new modeless dialog without parent each time.
    void menuOpensNewDialogs()
    {
        // Counts by class name the visible top-level widgets without a parent, which is all the
        // test can go by, as the menu calls' results are not used here.
        const auto shown = [](const char* className) {
            int n = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                n += w->inherits(className) && w->isVisible() && !w->parentWidget();
            return n;
        };
        DeveloperDialogs::openTester();
        DeveloperDialogs::openTester();
        DeveloperDialogs::openSentry();
        DeveloperDialogs::openSpeedTest();
        DeveloperDialogs::openWebServer();
        QCOMPARE(shown("TesterDialog"), 2);
        QCOMPARE(shown("TesterSentryDialog"), 1);
        QCOMPARE(shown("TesterSpeedDialog"), 1);
        QCOMPARE(shown("TesterWebServDialog"), 1);
        // The dialogs have no parent that would delete them. topLevelWidgets() returns its list by
        // value, so deleting widgets does not change the list being walked.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->inherits("TesterDialog") || w->inherits("TesterSentryDialog") ||
                w->inherits("TesterSpeedDialog") || w->inherits("TesterWebServDialog"))
                delete w;
        }
    }

    // The tip does not exist until the first click, and each click adds the sentence once more, so
    // three clicks show it three times. The other button empties the text and sets the count to 0,
    // after which a click shows one sentence again, in the same tip.
    void voiceTipCounter()
    {
        TesterDialog dialog;
        QVERIFY(!dialog.voiceTip());
        const QString sentence = "测试一下， 测试";
        for (int n = 1; n <= 3; ++n)
            click(&dialog, "btnClick");
        TypingMicDialog* tip = dialog.voiceTip();
        QVERIFY(tip);
        QVERIFY(tip->isVisible());
        QCOMPARE(tip->titleLabel()->text(), QString("语音打字"));
        QCOMPARE(tip->textLabel()->text(), sentence.repeated(3));
        click(&dialog, "btnUITest1");
        QCOMPARE(tip->textLabel()->text(), QString());
        QCOMPARE(dialog.clickCount(), 0);
        click(&dialog, "btnClick");
        QCOMPARE(tip->textLabel()->text(), sentence);
        QCOMPARE(dialog.voiceTip(), tip); // one tip for the dialog's life
        delete tip;
    }

    // The first dump is checked by the path in its toast, the other two by their files in the logs
    // folder.
    void dumpButtonsTellWhere()
    {
        TesterDialog dialog;
        click(&dialog, "btnDumpLanguage");
        QCOMPARE(toastText(), "Dump: " + app->filePath("/logs/语言配置.txt"));
        click(&dialog, "btnDumpHid");
        QVERIFY(QFile::exists(app->filePath("/logs/当前Usb设备.log")));
        click(&dialog, "btnDumpDevice");
        QVERIFY(QFile::exists(app->filePath("/logs/设备配置.md")));
    }

    void devToolsOfActionWindows()
    {
        ProductInfo product;
        KeyAction withWindow;
        // The action is copied into the product below, and both copies hold the same window
        // pointer. It is deleted once, at the end of the test.
        withWindow.window = new WebWindow(QString(), QString(), nullptr);
        // The second action is given no window, so the button has to pass over it and still open
        // the tools of the first.
        product.keyActions = {withWindow, KeyAction()};
        DeviceContext context;
        context.productInfo = &product;
        deviceContexts.insert("dev", &context);
        TesterDialog dialog;
        click(&dialog, "btnOpenDevTool");
        QCOMPARE(FakeCefBackend::of(withWindow.window->webView())->devToolsShown(), 1);
        // The global map holds a pointer to the local context, which in turn points to the local
        // product, so it is emptied before they go.
        deviceContexts.clear();
        delete withWindow.window;
    }

    // The first button's exception shows up as one log line and does not get out of the click,
    // since the test goes on after it. The other button must not be the default one, which Enter
    // would press in a dialog.
    void sentryButtonsRun()
    {
        TesterSentryDialog dialog;
        click(&dialog, "pushButton_2");
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "Exception Happen!!"), 1);
        click(&dialog, "pushButton");
        QVERIFY(!child<QPushButton>(&dialog, "pushButton")->isDefault());
    }

    void restServerStartedOnce()
    {
        QVERIFY(!Server::RestServer::IsStarted());
        TesterWebServDialog dialog;
        QCOMPARE(dialog.restServerText(), QString("Rest服务已关闭"));
        click(&dialog, "btnOpenRestServer");
        click(&dialog, "btnOpenRestServer");
        QVERIFY(Server::RestServer::IsStarted());
        // Two clicks and one start line: the second click finds the server running and does not
        // start it again.
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "Restful server is started at"), 1);
        // The server already runs, but the label still has the old text, because it changes when
        // the event loop gets a turn. The QTRY check after this gives it one, and closing is
        // checked the same way.
        QCOMPARE(dialog.restServerText(), QString("Rest服务已关闭"));
        QTRY_COMPARE(dialog.restServerText(), QString("Rest服务已开启"));
        click(&dialog, "btnCloseRestServer");
        QVERIFY(!Server::RestServer::IsStarted());
        QTRY_COMPARE(dialog.restServerText(), QString("Rest服务已关闭"));
    }

    void webServerCheck_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("IPv4") << "127.0.0.1";
        QTest::newRow("IPv6") << "::1";
    }
    // Listens on a port chosen by the system, so the check meets a real socket. The port goes into
    // the configuration before the dialog is built, because the dialog shows the state without any
    // click.
    void webServerCheck()
    {
        QFETCH(QString, address);
        QTcpServer listener;
        // A machine without IPv6 cannot open ::1, and the row is then skipped instead of failed.
        if (!listener.listen(QHostAddress(address)))
            QSKIP("no such loopback address here");
        const int port = listener.serverPort();
        Configurations::instance().webServerPort = port;
        TesterWebServDialog dialog;
        const QString shown = dialog.webServerText();
        const QString endpoint =
            address.contains(':') ? QString("[::1]:%1").arg(port) : QString("127.0.0.1:%1").arg(port);
        QVERIFY2(shown.startsWith("LISTEN ") && shown.contains(endpoint), qPrintable(shown));
        QVERIFY(PortQuery::listensOn(shown, port));
        QString output;
        QVERIFY(WebServerHelper::instance()->isRunning(output));

        // Nothing listens on the port any more, and the label follows when the button asks again.
        // An empty text stands for no listener.
        listener.close();
        click(&dialog, "btnCheckServer");
        QCOMPARE(dialog.webServerText(), QString());
        QVERIFY(!WebServerHelper::instance()->isRunning(output));
    }

    // A port whose number only contains the listening one's digits is not it.
    void portCheckExact()
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        const int port = listener.serverPort();
        const QString report = PortQuery::listeners(port, 1000);
        QVERIFY(PortQuery::listensOn(report, port));
        // For a listening port 43210 the remainder is 3210, whose digits also occur in 43210. It
        // must not be found in that report, and the next line checks that a report for 3210 is not
        // taken for 43210 either.
        QVERIFY(!PortQuery::listensOn(report, port % 10000));
        QVERIFY(!PortQuery::listensOn(PortQuery::listeners(port % 10000, 1000), port));
    }

    // Mended: without the plug-in the dialog shows and logs the loader's error.
    void speedWithoutPlugin()
    {
        TesterSpeedDialog dialog;
        QCOMPARE(child<QPlainTextEdit>(&dialog, "teServerList")->toPlainText(), QString("a.test;;b.test"));
        QCOMPARE(child<QLineEdit>(&dialog, "leAppServer")->text(), QString("app.test"));
        click(&dialog, "pbTestServer");
        const QString shown = child<QLabel>(&dialog, "lbResult")->text();
        // The label names the library that could not be loaded, so the user sees the reason
        // without opening the log.
        QVERIFY2(shown.contains("Sindrel"), qPrintable(shown));
        const QStringList log = TestSupport::takeLog();
        QCOMPARE(TestSupport::countLines(log, "the speed tester cannot be loaded"), 1);
        // The loader's own text reaches the log, with the library's reason.
        const QStringList loader = log.filter("PluginLoader Failed to loaded!");
        QCOMPARE(loader.size(), 1);
        // Takes the part of the label after its first colon and space, so "name: reason" gives
        // "reason", and looks for it in the loader's log line. Label and log thus have to carry
        // the same reason.
        QVERIFY2(loader.first().contains("Sindrel") && loader.first().contains(shown.mid(shown.indexOf(": ") + 2)),
                 qPrintable(loader.first()));
        // Choosing a server without the plug-in leaves the field empty and does not stop the
        // dialog.
        click(&dialog, "pbChooseServer");
        QCOMPARE(child<QLineEdit>(&dialog, "leBestServer")->text(), QString());
    }

    void speedWithPlugin()
    {
        // Copied under the name the dialog's loader looks for, and before the dialog is built.
        QVERIFY(QFile::copy(QStringLiteral(SPEED_PLUGIN), app->filePath("/libSindrel.so")));
        TesterSpeedDialog dialog;
        click(&dialog, "pbChooseServer");
        // A second click right after the first must not spoil the result. The answer may come
        // later, so the field is polled instead of read at once.
        click(&dialog, "pbChooseServer");
        QTRY_COMPARE(child<QLineEdit>(&dialog, "leBestServer")->text(), QString("a.test"));
        click(&dialog, "pbTestServer");
        QTRY_COMPARE(child<QLabel>(&dialog, "lbResult")->text(), QString("true"));
    }
};

CORVANE_TEST_GUI_MAIN(TestTesterDialogs)
#include "tst_testerdialogs.moc"
