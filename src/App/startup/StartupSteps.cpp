/*
 * Holds separate steps of program start-up, from environment variables and settings checks to the
 * browser configuration, devices and fonts. Several steps read the shared Configurations object,
 * and the first-start and cache flags are cleared there once handled. browserConfig and
 * setApplicationFont take the language code as an argument, so chooseUiLanguage has to run before
 * them. runGuarded wraps a whole program body and turns an escaping exception into an exit code.
 */
#include "startup/StartupSteps.h"

#include "config/Configurations.h"
#include "config/language/LanguageNameMaps.h"
#include "config/setting/DeviceConfigHelper.h"
#include "device/DeiveStatus.h"
#include "device/DeviceFactories.h"
#include "device/IDeviceFactory.h"
#include "device/hid/IHidBackend.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "qui/ui/QUIHelper.h"
#include "startup/CrashReporting.h"
#include "systems/IOsHelper.h"
#include "util/AppHelper.h"
#include "util/CloudConfigHelper.h"
#include "util/IconHelper.h"
#include "util/LogSentry.h"
#include "util/SpeedTestHelper.h"
#include "util/UpgradeHelper.h"

#include "QsLog.h"
#include "WinRtBleDevice.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <cstdlib>

namespace {

const int kUpdateCheckDelayMs = 5000;
const int kCacheCleanDelayMs = 1000;

void setVariable(const char* name, const QString& value)
{
    if (!qputenv(name, value.toLocal8Bit()))
        QLOG_WARN() << "Failed to set environment variable.";
}

} // namespace

namespace StartupSteps {

bool isHiddenStart(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("-h"), Qt::CaseInsensitive);
}

// gRPC reads the roots path from the process environment, so this must run before its first secure
// connection. GRPC_PROXY is left untouched, not cleared, when the proxy is off.
void setSpeechEnvironment()
{
    setVariable("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH", AppHelper::appDir() + QStringLiteral("/roots.pem"));
    const Configurations& settings = Configurations::instance();
    if (!settings.googleAsrUseProxy)
        return;
    QLOG_DEBUG() << "Google ASR proxy enabled:" << settings.googleAsrProxy;
    setVariable("GRPC_PROXY", settings.googleAsrProxy);
}

void firstStartOrServerCheck()
{
    Configurations& settings = Configurations::instance();
    if (settings.isFirstOpened) {
        AppHelper::osHelper()->setAutoStart(true, false);
        settings.setFirstOpened(false);
        SpeedTestHelper::instance()->chooseServer();
    } else {
        SpeedTestHelper::instance()->checkServer();
    }
}

void cleanCacheIfAsked()
{
    Configurations& settings = Configurations::instance();
    if (!settings.cleanCache)
        return;
    QThread::msleep(kCacheCleanDelayMs);
    const bool removed = AppHelper::removeAppDir(QStringLiteral("/Cache"));
    QLOG_DEBUG() << (removed ? "Clear Cache ok!" : "Clear Cache failed!");
    // Cleared even if the removal failed, so one request leads to one attempt, not a retry at each
    // start.
    settings.setCleanCache(false);
}

void scheduleBackgroundWork()
{
    // With the helper as context object, the timer's call is dropped if the helper is destroyed
    // first. The timer fires only once an event loop runs.
    QTimer::singleShot(kUpdateCheckDelayMs, Qt::CoarseTimer, UpgradeHelper::instance(),
                       [] { UpgradeHelper::instance()->checkUpdate(true, true); });
    CloudConfigHelper::requestProxyList();
    QUIHelper::requestAppLanguages();
}

// Only the language counts, not the region, so zh_CN and zh_TW both give "zh". The codes are the
// program's own: "jp" and "kor" are not the two-letter ISO codes ja and ko.
QString languageForLocale(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::Chinese:
        return QStringLiteral("zh");
    case QLocale::Japanese:
        return QStringLiteral("jp");
    case QLocale::Korean:
        return QStringLiteral("kor");
    case QLocale::Turkish:
        return QStringLiteral("tr");
    default:
        return QStringLiteral("en");
    }
}

QString chooseUiLanguage()
{
    Configurations& settings = Configurations::instance();
    // Tests the stored entry itself, so a missing or empty one leads to detection from the system
    // locale.
    if (!settings.value(QStringLiteral("/Setting/Language")).toString().isEmpty())
        return settings.language;
    const QLocale locale = QLocale::system();
    const QString code = languageForLocale(locale);
    QLOG_INFO() << "Language: " + QLocale::languageToString(locale.language()) +
                       ",nativeLanguageName : " + locale.nativeLanguageName();
    QLOG_INFO() << "Set UI Language: " + code;
    settings.setLanguage(code);
    return code;
}

QString userAgent()
{
    return QStringLiteral("QQuillet %1 Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like "
                          "Gecko) Chrome/109.0.2414.120 Safari/537.36")
        .arg(QStringLiteral("Customization_MornWick"));
}

QCefConfig browserConfig(const QString& language)
{
    const Configurations& settings = Configurations::instance();
    QCefConfig config;
    config.setCachePath(AppHelper::appDir() + QStringLiteral("/Cache/cef"));
    config.setUserAgent(userAgent());
    qDebug() << "ua:" << config.userAgent();
    config.setLogLevel(0);
    config.setBridgeObjectName(QStringLiteral("CallBridge"));
    if (settings.browserRemoteDebugging)
        config.setRemoteDebuggingPort(9000);
    config.setBackgroundColor(QColor(Qt::lightGray));
    config.setWindowlessRenderingEnabled(false);
    const QString locale = browserLocaleFor(language);
    QLOG_DEBUG() << "browser language:" << locale;
    config.addCommandLineSwitchWithValue(QStringLiteral("lang"), locale);
    // A missing entry converts to false, so the two disabling switches are added by default.
    if (settings.value(QStringLiteral("/Setting/EnableGpu")).toBool()) {
        QLOG_DEBUG() << "Enable GPU";
    } else {
        config.addCommandLineSwitch(QStringLiteral("disable-plugins"));
        config.addCommandLineSwitch(QStringLiteral("disable-gpu"));
    }
    config.addCommandLineSwitch(QStringLiteral("enable-media-stream"));
    config.addCommandLineSwitchWithValue(QStringLiteral("renderer-process-limit"), QStringLiteral("1"));
    // Goes with the debugging port above: Chromium checks the origin of DevTools WebSocket
    // connections, and * accepts any.
    if (settings.browserRemoteDebugging)
        config.addCommandLineSwitchWithValue(QStringLiteral("remote-allow-origins"), QStringLiteral("*"));
    return config;
}

// Queued connections copy arguments through Qt's type registry and fail for a type it does not
// know, so this must run before such signals are connected.
void registerMetaTypes()
{
    registerDeviceMetaTypes();
    qRegisterMetaType<IAsrEngine::AsrEngineState>("AsrEngineState");
    WinRtBleDevice::registerMetaTypes();
    // Iterable inside a QVariant; Qt registers the converter itself with the type.
    using Iterable = QtMetaTypePrivate::QSequentialIterableImpl;
    // Registering a converter a second time makes Qt warn and refuse it, hence the check.
    if (!QMetaType::hasRegisteredConverterFunction(qMetaTypeId<QVector<WinRtBleDevice>>(),
                                                   qMetaTypeId<Iterable>()))
        QMetaType::registerConverter<QVector<WinRtBleDevice>, Iterable>(
            QtMetaTypePrivate::QSequentialIterableConvertFunctor<QVector<WinRtBleDevice>>());
}

// The HID backend is started before the factories are registered and initialised; the settings are
// loaded once both are done.
void initDevices()
{
    hidBackend()->init();
    registerDeviceFactories();
    initAllFactories();
    DeviceConfigHelper::instance()->loadSettings();
}

void setApplicationFont(const QString& language)
{
    QFont font;
    if (language == QLatin1String("en")) {
        IconHelper::addOtfFont(QStringLiteral(":/resource/font/Poppins_Regular.otf"), font);
    } else {
        font = QFont(QStringLiteral("Microsoft Yahei"), 9);
    }
    QApplication::setFont(font);
}

// A normal return passes the body's result through and leaves the crash reporter open. When an
// exception escapes, the body's local objects are already destroyed by the time the handler logs,
// so it must not rely on them.
int runGuarded(const std::function<int()>& body)
{
    try {
        return body();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        LogSentry::Helper(LogSentry::Fatal).stream() << "Exception Happen!!";
    }
    CrashReporting::close();
    return ExceptionExitCode;
}

} // namespace StartupSteps
