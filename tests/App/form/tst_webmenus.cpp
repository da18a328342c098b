// The main window's menus and page windows: the main menu and the add button
// share one page window, the two ways of showing a page window, the
// developer entries (low-battery test, speaker switch, developer tools, tab
// settings, the audio-file test's timing, the proxy test with a recording
// plug-in that gets the engine credentials the log never shows) and a new UI
// language reaching the pages.
#include "AppDirScope.h"
#include "LogCollector.h"
#include "TestMain.h"

#include "form/dialog/TesterDialog.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/DeviceRegistry.h"
#include "device/Product.h"
#include "form/WebMainWindow.h"
#include "form/webview/WebWindow.h"
#include "form/webview/WebviewWidget.h"
#include "form/webview/cef/fake/FakeCefBackend.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "qui/control/ExTabBar.h"
#include "qui/ui/QUIHelper.h"
#include "util/PluginLoader.h"

#include "ProxyTestInterface.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>

#include <memory>

namespace {

// Gives the recording backend behind a page window's web view, where the tests read navigations
// and scripts. The window is dereferenced unchecked, so it must not be null.
FakeCefBackend* fakeOf(WebWindow* window)
{
    return FakeCefBackend::of(window->webView());
}

// Asks the application rather than the main window, so page windows nobody here holds a pointer to
// are found too, hidden ones included. The result is a separate list, which lets cleanup() delete
// windows while walking it.
QList<WebWindow*> webWindows()
{
    QList<WebWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<WebWindow*>(widget))
            windows << window;
    }
    return windows;
}

} // namespace

// Every test starts with its own app directory, main window and default Product; a device exists
// only where connectDevice() is called. Configurations, Engines, Languages and the device registry
// are shared by the whole process, so what a test changes there lasts into the next one unless it
// is undone.
class TestWebMenus : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::AppDirScope> appDir;
    std::unique_ptr<WebMainWindow> window;
    // Null until connectDevice(). The registry and currentDevice keep bare pointers to it, so they
    // must be cleared before it is destroyed.
    std::unique_ptr<DeviceContext> device;
    // The device context points at this member and at its info, so the tests can read here what a
    // menu entry changed through the context. init() resets it by assignment, which keeps its
    // address.
    Product product;

    // Adds the values to the ini file of the running test and reloads the configuration from it.
    // Keys that are not passed in stay as they are.
    void writeIni(const QVariantMap& values)
    {
        {
            // The inner block matters: QSettings writes pending changes when it is destroyed, so
            // the file is complete before load() reads it.
            QSettings ini(Configurations::filePath(), QSettings::IniFormat);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                ini.setValue(it.key(), it.value());
        }
        Configurations::instance().load();
    }
    // Looks an entry up by the number in its data, not by its position in the menu. The first
    // match wins, and data that is not a number counts as 0. An unknown number gives null, which
    // the callers trigger without a check.
    QAction* debugEntry(int data) const
    {
        for (QAction* action : window->debugMenu()->actions()) {
            if (action->data().toInt() == data)
                return action;
        }
        return nullptr;
    }
    // A registered device with a dispatcher, shown as the current one.
    DeviceContext* connectDevice()
    {
        device = std::make_unique<DeviceContext>();
        device->device = new DeviceHardwareInfo;
        device->product = &product;
        device->productInfo = &product.info;
        new FunctionImpl(window.get(), device.get(), window.get());
        deviceContexts.insert(QStringLiteral("test-device"), device.get());
        currentDevice = device.get();
        return device.get();
    }

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector();
        // Answers each message box at once with a fixed value and logs its text, so no test waits
        // for a user.
        QUIHelper::setMessageBoxHandler([](const QString& text, int) {
            QLOG_INFO() << "message box:" << text;
            return 16384;
        });
    }
    void init()
    {
        appDir = std::make_unique<TestSupport::AppDirScope>();
        // The directory, the plug-in and the loaded configuration come before the main window,
        // which is built on top of them.
        appDir->makeDir("/config");
        QVERIFY(QFile::exists(QStringLiteral(RECORDING_PLUGIN)));
        QFile::copy(QStringLiteral(RECORDING_PLUGIN), appDir->filePath("/libKelvath.so"));
        Configurations::instance().load();
        product = Product();
        window = std::make_unique<WebMainWindow>();
        // The unique_ptr owns the window; if closing deleted it as well, it would be destroyed
        // twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        // Drops what was logged during setup, so a test that counts lines sees only its own.
        TestSupport::takeLog();
    }
    void cleanup()
    {
        // The bare pointers go first, then the window, and only then the device its menus and
        // pages work with.
        deviceContexts.clear();
        currentDevice = nullptr;
        window.reset();
        device.reset();
        // Carries out pending deleteLater() calls now; otherwise those objects could live on into
        // the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Catches page windows that did not go with the main window, such as the one a test
        // creates without a parent.
        for (WebWindow* left : webWindows())
            delete left;
        // These flags sit in the shared configuration object, and audioFileTest() leaves them set.
        Configurations::instance().audioFileTest = false;
        Configurations::instance().audioFileDone = false;
        appDir.reset();
    }

    void menuEntries()
    {
        QStringList texts;
        QStringList keys;
        for (QAction* action : window->mainMenu()->actions()) {
            texts << action->text();
            keys << action->data().toString();
            // The actions belong to the main window, not to the menu that shows them.
            QCOMPARE(action->parent(), window.get());
        }
        QCOMPARE(texts, (QStringList{"软件设置", "技术支持", "意见反馈", "状态信息"}));
        QCOMPARE(keys, (QStringList{"rjsz", "jszc", "yjfk", "ztxx"}));
        QCOMPARE(window->debugMenu()->actions().size(), 12);
        QCOMPARE(debugEntry(9)->text(), QString("speakerFunc"));
    }

    // Settings, then feedback, then the add button: one window, whose page
    // and title change, shown modal at half the screen.
    void menusReuseOnePageWindow()
    {
        DeviceContext* context = connectDevice();
        QVERIFY(!window->pageWindow());
        window->mainMenu()->actions().at(0)->trigger();
        WebWindow* page = window->pageWindow();
        QVERIFY(page);
        QCOMPARE(page->context(), context);
        QVERIFY(fakeOf(page)->navigations().last().endsWith("/assets/html/common/index.html#/settings"));
        QCOMPARE(page->windowTitle(), QString("软件设置"));
        QVERIFY(page->isVisible());
        QCOMPARE(page->windowModality(), Qt::ApplicationModal);
        const QSize available = AppHelper::screenAt()->availableSize();
        // Half the available screen, but in neither direction below the window's minimum: with
        // 1600x900 available and a minimum of 900x400 the result is 900x450.
        QCOMPARE(page->size(), QSize(available.width() / 2, available.height() / 2).expandedTo(page->minimumSize()));

        window->mainMenu()->actions().at(2)->trigger();
        QCOMPARE(window->pageWindow(), page);
        QVERIFY(fakeOf(page)->navigations().last().endsWith("/assets/html/common/index.html#/feedback"));
        QCOMPARE(page->windowTitle(), QString("意见反馈"));

        window->barWidget()->addButton()->click();
        QCOMPARE(window->pageWindow(), page);
        QVERIFY(fakeOf(page)->navigations().last().endsWith("/assets/html/common/index.html#/navTab"));
        QCOMPARE(page->windowTitle(), QString("标签设置"));
        QCOMPARE(webWindows().size(), 1);
    }

    void showGptDialogWithAnAddress()
    {
        WebWindow* page = new WebWindow(QString(), "WebJs", nullptr);
        window->showGptDialog(page, "https://ai.example/chat");
        QVERIFY(page->isVisible());
        QCOMPARE(fakeOf(page)->navigations(), QStringList{"https://ai.example/chat"});
        // The focus script may arrive only once the event loop runs, so this polls instead of
        // checking once.
        QTRY_COMPARE(fakeOf(page)->scripts().filter("user-input-focus").size(), 1);
        // Again while it is up: an empty address keeps the page.
        window->showGptDialog(page, QString());
        QCOMPARE(fakeOf(page)->navigations().size(), 1);
        QVERIFY(page->isVisible());
        window->showGptDialog(nullptr, "https://ai.example/chat");
        window->showGptDialog(nullptr);
        // Both calls without a window, with and without an address, must log one line each and
        // return.
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "dialog == nullptr"), 2);
    }

    void lowBatteryEntryAlternates()
    {
        QSignalSpy warning(window.get(), &IMainWindow::lowBatteryWarning);
        QSignalSpy recovery(window.get(), &IMainWindow::lowBatteryRecovery);
        debugEntry(7)->trigger();
        QCOMPARE(warning.count(), 1);
        QCOMPARE(recovery.count(), 0);
        debugEntry(7)->trigger();
        QCOMPARE(recovery.count(), 1);
        debugEntry(7)->trigger();
        QCOMPARE(warning.count(), 2);
    }

    void speakerEntryTogglesTheProduct()
    {
        debugEntry(9)->trigger(); // no device: nothing
        connectDevice();
        debugEntry(9)->trigger();
        // A fresh Product has the switch off, so the first trigger with a device turns it on and
        // the second turns it off.
        QVERIFY(product.info.speakerFunc);
        debugEntry(9)->trigger();
        QVERIFY(!product.info.speakerFunc);
        debugEntry(8)->trigger(); // no action
        QVERIFY(!product.info.speakerFunc);
    }

    void developerPages()
    {
        debugEntry(1)->trigger();
        QCOMPARE(FakeCefBackend::of(window->currentView())->devToolsShown(), 1);

        // Unlike the add button, this entry opens a new window each time, hence two after two
        // triggers.
        debugEntry(6)->trigger();
        debugEntry(6)->trigger();
        const QList<WebWindow*> windows = webWindows();
        QCOMPARE(windows.size(), 2);
        for (WebWindow* tabs : windows) {
            QVERIFY(tabs->isVisible());
            QVERIFY(fakeOf(tabs)->navigations().last().endsWith("/assets/html/common/index.html#/navTab"));
        }

        // The login page's address is the deployment's.
        debugEntry(4)->trigger();
        // No address is configured yet, so the entry opens nothing and the count stays at 2.
        QCOMPARE(webWindows().size(), 2);
        writeIni({{"/Debug/DeveloperLoginPage", "https://login.example/dev"}});
        debugEntry(4)->trigger();
        QCOMPARE(webWindows().size(), 3);

        debugEntry(0)->trigger();
        TesterDialog* tester = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<TesterDialog*>(widget))
                tester = dialog;
        QVERIFY(tester);
        QVERIFY(tester->isVisible());
        // cleanup() looks only for WebWindow objects, so the dialog is deleted here.
        delete tester;
    }

    // Two clicks within 5 s: the second stops at once; the start the first
    // scheduled still comes, and a played test file restarts voice typing.
    void audioFileTest()
    {
        DeviceContext* context = connectDevice();
        debugEntry(3)->trigger();
        // The first click only schedules the start; the action type is still untouched.
        QCOMPARE(context->actionType, 0);
        debugEntry(3)->trigger();
        QCOMPARE(context->actionType, int(ActionType_VoiceTyping));
        QCOMPARE(context->actionFlags, int(FunctionFlag_Off));
        QVERIFY(!window->audioTestTimer());

        // The wait is longer than the 5 s delay of the scheduled start.
        QTRY_COMPARE_WITH_TIMEOUT(context->actionFlags, int(FunctionFlag_On), 6000);
        QVERIFY(Configurations::instance().audioFileTest);
        QVERIFY(window->audioTestTimer() && window->audioTestTimer()->isActive());

        // Clearing the flags makes the next On distinguishable from the one already seen. Setting
        // audioFileDone stands in for a file that has finished playing.
        context->actionFlags = 0;
        Configurations::instance().audioFileDone = true;
        QTRY_COMPARE_WITH_TIMEOUT(context->actionFlags, int(FunctionFlag_On), 4000);
    }

    // The plug-in gets the engines with their credentials; the log names them
    // without. An empty proxy list is said, and the tester still opens.
    void proxyTest()
    {
        // Key and secret share the marker SECRET, so one count over the log covers both.
        Engines::instance()->addEngine("IAT", "x-app", "wss://iat.test/v2/iat", "x-key-SECRET1",
                                       "x-secret-SECRET2", Engines::XF_ASR, Engines::ASR);
        Languages::instance()->addLanguageSetting("中文简体,XF普通话", "ASR", 1, "x-app,XF_ASR");
        debugEntry(11)->trigger();
        QObject* plugin = proxyTestLoader().instance;
        const QStringList calls = plugin->property("calls").toStringList();
        QCOMPARE(calls.size(), 3);
        QVERIFY(calls.at(0).startsWith("setEngineConfig:"));
        QVERIFY(calls.at(0).contains("x-key-SECRET1") && calls.at(0).contains("x-secret-SECRET2"));
        QCOMPARE(calls.at(1), QString("setProxyList:"));
        QCOMPARE(calls.at(2), QString("showTester"));
        const QStringList log = TestSupport::takeLog();
        QCOMPARE(TestSupport::countLines(log, "代理列表为空，无法进行代理服务器连接测试！"), 1);
        QCOMPARE(TestSupport::countLines(log, "jsonString:"), 1);
        // Shows that the engine really was logged; without this, finding no SECRET below could
        // simply mean an empty list.
        QCOMPARE(TestSupport::countLines(log, "\"appId\":\"x-app\""), 1);
        QCOMPARE(TestSupport::countLines(log, "SECRET"), 0);

        // The tester's choice becomes the proxy; an empty one changes nothing.
        QMetaObject::invokeMethod(plugin, "switchProxy", Q_ARG(QString, "p1.test:9199"));
        QCOMPARE(Configurations::instance().proxyServer, QString("p1.test:9199"));
        debugEntry(11)->trigger(); // connected once, not twice
        QMetaObject::invokeMethod(plugin, "switchProxy", Q_ARG(QString, QString()));
        QCOMPARE(Configurations::instance().proxyServer, QString("p1.test:9199"));
        QCOMPARE(Configurations::instance().value("/Setting/ProxyServer").toString(), QString("p1.test:9199"));
        // The plug-in object comes from a shared loader, so its recorded calls are emptied rather
        // than left for later use.
        plugin->setProperty("calls", QStringList());
    }

    void newLanguageReachesThePages()
    {
        auto* view = window->currentView();
        // Earlier scripts are dropped, so a match below can only come from the language change.
        FakeCefBackend::of(view)->clearScripts();
        Configurations::instance().language = "en";
        window->onLangChanged();
        QVERIFY(FakeCefBackend::of(view)->scripts().join("\n").contains("setLang('en')"));
        // The language was set directly on the shared object, not in the ini file, so the file is
        // read again.
        Configurations::instance().load();
    }
};

CORVANE_TEST_GUI_MAIN(TestWebMenus)
#include "tst_webmenus.moc"
