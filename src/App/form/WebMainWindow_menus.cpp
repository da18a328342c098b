// The right title panel's menus: the main menu opens pages of the web front
// end in the one page window, the developer menu the developer dialogs,
// browser tools, test pages and connection tests. Also the showing of page
// windows and the reaction to a new UI language.

#include "form/WebMainWindow.h"

#include "ProxyTestInterface.h"
#include "config/Configurations.h"
#include "config/UiNames.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/DeviceRegistry.h"
#include "device/Product.h"
#include "form/dialog/DeveloperDialogs.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/WebWindow.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "qui/control/Toast.h"
#include "qui/control/ZTabBar.h"
#include "qui/ui/QUIHelper.h"
#include "util/AppHelper.h"
#include "util/IconHelper.h"
#include "util/PluginLoader.h"
#include "util/SpeedTestHelper.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <exception>

namespace {

// The key serves twice: it looks up the translated text, and it is stored in the menu action so
// that the page can be found again. It must therefore be unique in the table. The path carries a
// %1 that commonPath fills in.
struct MenuPage
{
    const char* key;
    const char* defaultText;
    const char* path;
};

// The order here is the order in the menu. A row added to the table gets its menu entry, its click
// handling and its retranslation without further code.
const MenuPage kMenuPages[] = {
    {"rjsz", "软件设置", "./%1/index.html#/settings"},
    {"jszc", "技术支持", "./%1/index.html#/service"},
    {"yjfk", "意见反馈", "./%1/index.html#/feedback"},
    {"ztxx", "状态信息", "./%1/index.html#/checkStatusList"},
};

// Both the add-tab button and the developer menu's tab settings entry open this page.
const char kNavTabPath[] = "./%1/index.html#/navTab";

// Each value is also the index of its text in kDebugTexts and the number stored in the menu
// action. The values must stay without gaps and in the order of the texts, and buildMenus must
// loop up to the last one.
enum DebugEntry {
    DebugDump = 0,
    DebugDevTools = 1,
    DebugWebServer = 2,
    DebugAudioFile = 3,
    DebugLogin = 4,
    DebugSentry = 5,
    DebugTabSettings = 6,
    DebugLowBattery = 7,
    DebugAes = 8,
    DebugSpeakerFunc = 9,
    DebugServerSpeed = 10,
    DebugProxy = 11,
};

// Translated in the window's context; "speakerFunc" keeps its name in every language.
const char* const kDebugTexts[] = {
    QT_TRANSLATE_NOOP("WebMainWindow", "调试页面(Dump)"),
    QT_TRANSLATE_NOOP("WebMainWindow", "内置浏览器开发工具(Chrome Dev Tool)"),
    QT_TRANSLATE_NOOP("WebMainWindow", "服务器设置页面"),
    QT_TRANSLATE_NOOP("WebMainWindow", "使用音频文件测试"),
    QT_TRANSLATE_NOOP("WebMainWindow", "登录页面"),
    QT_TRANSLATE_NOOP("WebMainWindow", "Sentry 测试"),
    QT_TRANSLATE_NOOP("WebMainWindow", "tab设置"),
    QT_TRANSLATE_NOOP("WebMainWindow", "低电量告警"),
    QT_TRANSLATE_NOOP("WebMainWindow", "AES加密解密"),
    "speakerFunc",
    QT_TRANSLATE_NOOP("WebMainWindow", "应用服务器连接测试"),
    QT_TRANSLATE_NOOP("WebMainWindow", "代理服务器测试"),
};

// These three time the audio-file test: the wait before it starts, the interval at which the end
// of the file is checked, and the pause before voice typing is switched on again.
const int kAudioTestStartMs = 5000;
const int kAudioTestCheckMs = 500;
const int kAudioTestRestartMs = 2000;
// The deployment's address of the developer login page.
const char kLoginPageKey[] = "/Debug/DeveloperLoginPage";

QString commonPath(const char* path)
{
    // For example, "./%1/index.html#/settings" becomes "./common/index.html#/settings".
    return QString::fromLatin1(path).arg(QStringLiteral("common"));
}

QString menuText(const MenuPage& page)
{
    // The keys are plain ASCII, but the default texts are Chinese and must be read as UTF-8.
    return LangHelper::getUIString(QLatin1String(page.key), QString::fromUtf8(page.defaultText));
}

const MenuPage* menuPage(const QString& key)
{
    // The pointer returned leads into the constant table, so it stays valid and needs no freeing.
    // An unknown key gives null, which both callers test.
    for (const MenuPage& page : kMenuPages) {
        if (key == QLatin1String(page.key))
            return &page;
    }
    return nullptr;
}

// Voice typing on or off on the first registered device, for the audio-file test.
void switchVoiceTyping(bool on)
{
    // The audio test calls this from timers, when the device may be gone or its functions already
    // released. In either case nothing happens.
    DeviceContext* device = findDeviceContext(QString());
    if (device && device->functionImpl)
        device->functionImpl->invokeFunction(ActionType_VoiceTyping,
                                             QuilletFunctionFlags(on ? FunctionFlag_On : FunctionFlag_Off),
                                             QString());
}

} // namespace

void WebMainWindow::buildMenus()
{
    m_mainMenu = new QMenu(this);
    if (Configurations::instance().language == QLatin1String("en")) {
        QFont font;
        // If the font cannot be loaded, the menu keeps its default one.
        if (IconHelper::addOtfFont(QStringLiteral(":/resource/font/Poppins_Regular.otf"), font))
            m_mainMenu->setFont(font);
    }
    for (const MenuPage& page : kMenuPages) {
        auto* action = new QAction(menuText(page), this);
        // The key is stored rather than the text, because the text changes with the language while
        // the key still identifies the page.
        action->setData(QString::fromLatin1(page.key));
        connect(action, &QAction::triggered, this, &WebMainWindow::onOpenMenu);
        m_mainMenu->addAction(action);
    }
    m_rightPanel->menuButton()->setMenu(m_mainMenu);

    m_debugMenu = new QMenu(this);
    for (int entry = DebugDump; entry <= DebugProxy; ++entry) {
        // The table holds the source texts, marked there for translation, so the lookup happens
        // only here, when the action is made.
        auto* action = new QAction(tr(kDebugTexts[entry]), this);
        action->setData(entry);
        connect(action, &QAction::triggered, this, &WebMainWindow::onOpenDebugMenu);
        m_debugMenu->addAction(action);
    }
    m_rightPanel->debugButton()->setMenu(m_debugMenu);

    // Made with the window but placed in no menu.
    m_serverPanelAction = new QAction(tr("打开服务器面板"), this);
    connect(m_serverPanelAction, &QAction::triggered, this, [] { DeveloperDialogs::openWebServer(); });
}

// --- Main menu and page window -------------------------------------------------------------

WebWindow* WebMainWindow::ensurePageWindow(const QString& path)
{
    // The path counts only when the window is first made; later calls return the existing window
    // whatever path they pass. That is why showPage loads the address itself each time.
    if (!m_pageWindow) {
        DeviceContext* device = currentDevice.get();
        m_pageWindow = new WebWindow(pageUrl(device, path), QString(), device, nullptr);
        // Closing only hides it; it goes with the main window.
        connect(this, &QObject::destroyed, m_pageWindow, &QObject::deleteLater);
    }
    return m_pageWindow;
}

void WebMainWindow::showPage(const QString& path, const QString& title)
{
    WebWindow* window = ensurePageWindow(path);
    window->loadUrl(pageUrl(currentDevice.get(), path));
    window->setTitle(title);
    showGptDialog(window);
}

void WebMainWindow::onOpenMenu()
{
    // The sender is set only while a signal is being delivered, so a direct call of this slot does
    // nothing.
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const MenuPage* page = menuPage(action->data().toString());
    if (!page)
        return;
    showPage(commonPath(page->path), menuText(*page));
}

void WebMainWindow::btnMenu_Add_clicked()
{
    showPage(commonPath(kNavTabPath),
             LangHelper::getUIString("i18n_addtab_setting", QStringLiteral("标签设置")));
}

// This shows the window modally at half the screen's available size: 1920 by 1040 gives 960 by
// 520. Without a screen it keeps its size and place.
void WebMainWindow::showGptDialog(WebWindow* dialog)
{
    if (!dialog) {
        QLOG_DEBUG() << "dialog == nullptr";
        return;
    }
    QScreen* screen = AppHelper::screenAt();
    if (screen) {
        const QSize available = screen->availableSize();
        dialog->resize(int(0.5 * available.width()), int(0.5 * available.height()));
    }
    // Qt applies a change of modality only when a window is shown, so this has to come before
    // show().
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_ShowModal);
    if (screen) {
        // The frame is read after the resize, so the centre is worked out from the new size, title
        // bar and border included.
        QRect frame = dialog->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog->move(frame.topLeft());
    }
    dialog->show();
    dialog->raise();
}

// Unlike the overload above, this one sets neither size nor modality, and it centres the window
// only if it was hidden, so a window in use stays where the user put it.
void WebMainWindow::showGptDialog(WebWindow* dialog, QString url)
{
    if (!dialog) {
        QLOG_DEBUG() << "dialog == nullptr";
        return;
    }
    dialog->loadUrl(url);
    // Qt counts a minimised window as visible, so it arrives in this branch and has to be restored
    // before it can be activated.
    if (dialog->isVisible()) {
        if (dialog->isMinimized())
            dialog->showNormal();
        dialog->activateWindow();
    } else {
        if (QScreen* screen = AppHelper::screenAt()) {
            QRect frame = dialog->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            dialog->move(frame.topLeft());
        }
        dialog->show();
    }
    dialog->focusInput();
}

void WebMainWindow::onLangChanged()
{
    const QString language = Configurations::instance().language;
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        if (CefViewWidget* view = viewAt(i))
            view->setLang(language);
    }
    // Actions are matched by their stored key, since the text they show still belongs to the
    // previous language.
    for (QAction* action : m_mainMenu->actions()) {
        if (const MenuPage* page = menuPage(action->data().toString()))
            action->setText(menuText(*page));
    }
    QUIHelper::setTranslator(language);
    loadUiDictionary();
}

// --- Developer menu ------------------------------------------------------------------------

void WebMainWindow::onOpenDebugMenu()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const int entry = action->data().toInt();
    switch (entry) {
    case DebugDump:
        DeveloperDialogs::openTester();
        break;
    case DebugDevTools:
        if (CefViewWidget* view = currentView())
            view->showDevTools();
        break;
    case DebugWebServer:
        DeveloperDialogs::openWebServer();
        break;
    case DebugAudioFile:
        toggleAudioFileTest();
        break;
    case DebugLogin:
        openDeveloperLoginPage();
        break;
    case DebugSentry:
        DeveloperDialogs::openSentry();
        break;
    case DebugTabSettings: {
        // A new window is made for each choice, separate from the shared one that showPage reuses.
        auto* window = new WebWindow(QString(), QString(), currentDevice.get(), nullptr);
        const QString address = pageUrl(currentDevice.get(), commonPath(kNavTabPath));
        QLOG_DEBUG() << "urlPath: " << address;
        window->loadUrl(address);
        showGptDialog(window);
        break;
    }
    case DebugLowBattery:
        toggleLowBatteryTest();
        break;
    case DebugServerSpeed:
        DeveloperDialogs::openSpeedTest();
        break;
    case DebugProxy:
        testProxies();
        break;
    default:
        break; // the encryption entry has no action
    }
    // The speaker entry's action, and that of any entry named after it.
    if (action->text().contains(QLatin1String("speakerFunc"), Qt::CaseInsensitive))
        toggleSpeakerFunc();
}

void WebMainWindow::openDeveloperLoginPage()
{
    const QString address = Configurations::instance().value(QLatin1String(kLoginPageKey)).toString();
    if (address.isEmpty()) {
        QLOG_WARN() << "developer login page: no address in" << kLoginPageKey;
        Toast::instance()->show(Toast::Warning, tr("登录页面地址未设置"), 3000);
        return;
    }
    auto* window = new WebWindow(QString(), QString(), currentDevice.get(), nullptr);
    // The configured address is loaded as it stands, without pageUrl, so the setting has to hold a
    // complete one.
    window->loadUrl(address);
    window->show();
}

void WebMainWindow::toggleAudioFileTest()
{
    if (!findDeviceContext(QString()))
        return;
    Configurations& settings = Configurations::instance();
    if (!m_audioTestRunning) {
        m_audioTestRunning = true;
        QTimer::singleShot(kAudioTestStartMs, this, &WebMainWindow::startAudioFileTest);
        return;
    }
    m_audioTestRunning = false;
    // The timer does not exist until startAudioFileTest has run once.
    if (m_audioTestTimer)
        m_audioTestTimer->stop();
    settings.audioFileTest = false;
    switchVoiceTyping(false);
}

void WebMainWindow::startAudioFileTest()
{
    Configurations::instance().audioFileTest = true;
    switchVoiceTyping(true);
    // One check timer per start; the one of an earlier start goes.
    delete m_audioTestTimer;
    m_audioTestTimer = new QTimer(this);
    m_audioTestTimer->setInterval(kAudioTestCheckMs);
    connect(m_audioTestTimer, &QTimer::timeout, this, [this] {
        // The flag keeps one finished file from causing several restarts. After the tick that sees
        // the end, further ticks 500, 1000 and 1500 ms later return here; after 2000 ms typing is
        // switched on and the flag is set again.
        if (!m_audioRestartAllowed || !Configurations::instance().audioFileDone)
            return;
        m_audioRestartAllowed = false;
        QTimer::singleShot(kAudioTestRestartMs, this, [this] {
            switchVoiceTyping(true);
            m_audioRestartAllowed = true;
        });
    });
    m_audioTestTimer->start();
}

void WebMainWindow::toggleLowBatteryTest()
{
    // These are the same signals that deviceStatusChange emits, so the receivers react as they
    // would to a real battery report.
    if (m_lowBatteryWarnsNext)
        emit lowBatteryWarning();
    else
        emit lowBatteryRecovery();
    m_lowBatteryWarnsNext = !m_lowBatteryWarnsNext;
}

void WebMainWindow::toggleSpeakerFunc()
{
    DeviceContext* device = currentDevice.get();
    if (!device || !device->product)
        return;
    // The state flips only when there is a product to write it to, so a click without a device
    // does not use up a turn.
    m_speakerFuncOn = !m_speakerFuncOn;
    device->product->info.speakerFunc = m_speakerFuncOn;
}

void WebMainWindow::testProxies()
{
    const QString proxies = Configurations::instance().proxyList;
    if (proxies.isEmpty())
        QUIHelper::showMessageBox(tr("代理列表为空，无法进行代理服务器连接测试！"), 0);
    const QVector<Languages::LanguageSetting*> settings =
        Languages::instance()->settingsOfCategory(Engines::ASR);
    // The engines' keys and secrets go to the tester only, never to the log.
    QLOG_DEBUG() << "jsonString:" << qUtf8Printable(SpeedTestHelper::engineDescription(settings, false));
    ProxyTestInterface* tester = nullptr;
    try {
        // A failure arrives as a pointer to an exception, so the handler owns the object and
        // deletes it once its message is logged. The tester then stays null and the check below
        // ends the test.
        tester = proxyTestLoader().instance;
    } catch (std::exception* e) {
        QLOG_ERROR() << "The proxy tester cannot be loaded:" << e->what();
        delete e;
    }
    if (!tester) {
        Toast::instance()->show(Toast::Error, tr("代理服务器测试插件无法加载"), 3000);
        return;
    }
    // The menu entry can be used repeatedly on the same tester, and Qt cannot detect a duplicate
    // connection to a lambda. Without this, each use would add one more handler.
    disconnect(tester, &ProxyTestInterface::switchProxy, this, nullptr);
    connect(
        tester, &ProxyTestInterface::switchProxy, this,
        [](QString proxy) {
            // An empty proxy from the tester leaves the configured one in place. The direct
            // connection runs this before the tester's emit returns, so the new proxy is already
            // set when the tester goes on.
            if (!proxy.isEmpty())
                Configurations::instance().setProxyServer(proxy);
        },
        Qt::DirectConnection);
    // The configuration and the proxy list are handed over before the tester is shown, so that it
    // opens with both in place.
    tester->setEngineConfig(SpeedTestHelper::engineDescription(settings, true));
    tester->setProxyList(proxies);
    tester->showTester();
}
