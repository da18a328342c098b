// The program's start-up, step by step in its fixed order, and its end.

#include "config/Configurations.h"
#include "config/UiNames.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "form/WebMainWindow.h"
#include "form/webview/LocalPages.h"
#include "form/webview/cef/webengine/QCefContext.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "qui/control/Toast.h"
#include "qui/ui/QUIHelper.h"
#include "startup/CrashReporting.h"
#include "startup/SingleInstance.h"
#include "startup/StartupSteps.h"
#include "systems/IInputSimulator.h"
#include "systems/SessionUser.h"
#include "util/AppHelper.h"
#include "util/AppInit.h"
#include "util/AppRestart.h"
#include "util/OsVersion.h"
#include "util/UpgradeHelper.h"
#include "util/Utf8Codec.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QTimer>
#include <QtConcurrent>

#include <memory>

// Resources of the static library, outside any namespace as Qt wants.
static void initResources()
{
    Q_INIT_RESOURCE(corvane_frame);
}

namespace {

const int kFirstHidScanMs = 2000;
const int kFirstBleScanMs = 500;

int run(QApplication& app, int argc, char* argv[])
{
    const QString appDir = QCoreApplication::applicationDirPath();
    // Qt's own plug-in folders stay behind the program's (image formats,
    // SQL drivers and the platform come from the system's Qt here).
    QStringList paths{appDir, appDir + QStringLiteral("/platforms")};
    paths << QCoreApplication::libraryPaths();
    paths.removeDuplicates();
    QCoreApplication::setLibraryPaths(paths);
    initResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/logo/logo.ico")));

    QUIHelper::setUtf8Codec(true);
    Utf8Codec::install();
    Configurations& settings = Configurations::instance();
    settings.init();
    QLOG_INFO() << "初始化日志和App配置完成...";
    StartupSteps::setSpeechEnvironment();

    CrashReporting::Scope crashScope;
    CrashReporting::init();

    // The guard before anything that changes the installation: a second
    // start must leave the running one as it is.
    const bool hidden = StartupSteps::isHiddenStart(QCoreApplication::arguments());
    SingleInstance guard(QCoreApplication::applicationName());
    if (guard.acquire(hidden) != SingleInstance::First)
        return 1;
    // A restart's new instance would find the guard held and give up.
    AppRestart::setBeforeRelaunch([&guard] { guard.release(); });

    // A verified package goes to the updater before anything else runs.
    if (UpgradeHelper::instance()->checkLocalPackage()) {
        QLOG_DEBUG() << "存在本地更新包，更新软件 ...";
        QLOG_DEBUG() << "启动 Gristel 进行本地更新 ...";
        // An updater that does not start leaves the program to start.
        if (UpgradeHelper::instance()->startLocalUpdate()) {
            guard.release();
            return 0;
        }
    }

    StartupSteps::firstStartOrServerCheck();
    StartupSteps::cleanCacheIfAsked();
    StartupSteps::scheduleBackgroundWork();

    const QString language = StartupSteps::chooseUiLanguage();
    LangHelper::loadLangJson(appDir + QStringLiteral("/config/language/"), language);

    const QCefConfig browserConfig = StartupSteps::browserConfig(language);
    auto browser = std::make_unique<QCefContext>(&app, argc, argv, &browserConfig);
    browser->addLocalFolderResource(QDir::toNativeSeparators(LocalPages::pageFolder()),
                                    LocalPages::pageHost(), 0);
    QLOG_INFO() << "初始化内置浏览器设置完成...";

    QUIHelper::setTranslator(language);
    QLOG_INFO() << "检测地域,初始化语言参数...";
    Languages::instance()->initialize(QString());
    guard.listen();
    loadUiDictionary();

    QLOG_INFO() << "开始初始化设备的本地配置...";
    StartupSteps::initDevices();
    QLOG_INFO() << "开始初始化事件处理...";
    AppInit::instance()->start();
    QLOG_INFO() << "设置字体...";
    StartupSteps::setApplicationFont(language);
    StartupSteps::registerMetaTypes();

    QLOG_INFO() << "创建主窗体...";
    auto* window = new WebMainWindow(nullptr);
    AppHelper::instance()->setMainWidget(window);
    guard.watchActivation(window);
    Toast::instance()->setSuppressed(hidden);
    // The key output for this session is chosen now, off the main thread: on
    // a Wayland desktop the portal may ask the user for the keyboard.
    QtConcurrent::run([] { inputSimulator(); });
    if (hidden)
        window->hide();
    else
        window->show();

    // Devices reach the window through their listeners, which the monitors
    // connect to it as they make them.
    QLOG_INFO() << "开始初始化hid设备列表监控...";
    QTimer::singleShot(kFirstHidScanMs, Qt::CoarseTimer, HidMonitor::instance(), &HidMonitor::scan);
    if (OsVersion::isModern()) {
        BlueToothMonitor::instance()->init();
        if (!settings.disableBluetooth)
            QTimer::singleShot(kFirstBleScanMs, Qt::PreciseTimer, BlueToothMonitor::instance(),
                               [] { BlueToothMonitor::instance()->start(false); });
    }

    const int result = QApplication::exec();
    AppRestart::setBeforeRelaunch(nullptr);
    guard.stopListening();
    browser.reset();
    guard.release();
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    // Chromium's sandbox refuses to run for the superuser.
    if (sessionUserIsRoot())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    return StartupSteps::runGuarded([&] { return run(app, argc, argv); });
}
