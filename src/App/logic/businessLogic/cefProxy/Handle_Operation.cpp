/*
 * Serves the page requests that need the desktop: choosers, the record folder, shortcut capture,
 * device search and self checks. The constructor of the one global instance hands the routes to
 * the distributor, whose calls then land in the free functions here or in the members, and each
 * answer travels back as a CefResult, mostly with compact JSON as its data. The handlers share the
 * current device, the configuration and the listener registry, and read them anew on each call.
 * The device search is the one that tears shared state down, and it does so before it starts the
 * HID scan.
 */
#include "logic/businessLogic/cefProxy/Handle_Operation.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "Tool/Util.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceRegistry.h"
#include "device/Product.h"
#include "device/mouse/MouseDevice.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/cefProxy/SelfCheck.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"
#include "systems/IOsHelper.h"
#include "util/AppHelper.h"
#include "util/DesktopQuestions.h"
#include "util/LogStat.h"
#include "util/LogTracker.h"
#include "util/OsVersion.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

namespace {

using Params = Handle_Operation::Params;

// Constructing this global is what registers the routes; nothing else refers to it by name.
Handle_Operation handleOperation;

// The fallback is the Chinese text handed over for a key.
QString ui(const char* key, const QString& fallback)
{
    return LangHelper::getUIString(QString::fromLatin1(key), fallback);
}

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString pathReply(const QString& path)
{
    return compact(QJsonObject{{QStringLiteral("path"), path}});
}

QString chooseFolder()
{
    return DesktopQuestions::chooseFolder(ui("xzml", QStringLiteral("选择目录")));
}

CefResult openDialog(Params* params)
{
    CefResult result(QStringLiteral("operation/openDialog"));
    if (!params || !params->contains(QStringLiteral("type")))
        return result.setError(1, QStringLiteral("参数传入错误, 请传入type"), QString());
    const QString type = params->value(QStringLiteral("type")).toString();
    QString path;
    // Letter case is ignored. Another type opens no dialog and is still answered with success and
    // an empty path, so the page has to test the path.
    if (type.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        path = DesktopQuestions::openFile(ui("xzwjhzcx", QStringLiteral("选择文件或者程序")));
    else if (type.compare(QLatin1String("folder"), Qt::CaseInsensitive) == 0)
        path = chooseFolder();
    QLOG_DEBUG() << path;
    return result.setSuccess(QStringLiteral("成功获取"), pathReply(path));
}

CefResult recordPath()
{
    return CefResult(QStringLiteral("operation/recordPath"))
        .setSuccess(QStringLiteral("成功获取"), pathReply(Configurations::instance().defaultRecordPath));
}

CefResult setRecordPath()
{
    CefResult result(QStringLiteral("operation/setRecordPath"));
    const QString path = chooseFolder();
    // An empty path means nothing was chosen; returning here keeps the configured folder as it
    // was.
    if (path.isEmpty())
        return result.setError(1, QStringLiteral("操作取消!"), QString());
    Configurations::instance().setDefaultRecordPath(path);
    return result.setSuccess(QStringLiteral("成功获取"), pathReply(path));
}

CefResult openRecordPath()
{
    CefResult result(QStringLiteral("operation/openRecordPath"));
    const QString folder = QDir::toNativeSeparators(Configurations::instance().defaultRecordPath);
    if (DesktopQuestions::openFolder(folder))
        return result.setSuccess(QStringLiteral("成功获取"), QString());
    // The failure goes to the local log and to LogStat, while the page gets the same text as for a
    // cancelled action.
    QLOG_ERROR() << "目录打开失败 " << folder;
    LogStat::Helper(4).stream() << "目录打开失败 " << folder;
    return result.setError(1, QStringLiteral("操作取消!"), QString());
}

QString noDeviceText()
{
    return ui("i18n_current_no_device", QStringLiteral("当前无设备!"));
}

// Voice of this device arrives in its HID reports: no PC microphone is used.
bool sendsRawVoice(const DeviceContext* device)
{
    return device && device->identification && device->identification->rawdata;
}

// The time is taken when the item is built, so items of one list can differ by the seconds a check
// took.
QJsonObject statusItem(const QString& text, bool status)
{
    return QJsonObject{{QStringLiteral("item"), text},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("timestamp"),
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))}};
}

// Takes every listened device away the way the main window does when one is
// unplugged, so no tab, dispatcher or registry keeps a freed context.
void removeListenedDevices()
{
    QWidget* window = AppHelper::instance()->mainWidget();
    // Walks a copy, so the registry may change while devices are being removed.
    for (IDeviceListener* listener : listenerRegistry.copy()) {
        DeviceContext* context = listener ? listener->context() : nullptr;
        if (!context)
            continue;
        if (window) {
            // The direct connection runs the slot before the loop goes on, not later from the
            // event queue. The method is found by its name and argument type at run time, so
            // renaming it in the window would still compile but remove nothing here.
            QMetaObject::invokeMethod(window, "removeDevice", Qt::DirectConnection, Q_ARG(DeviceContext*, context));
        } else {
            // Without a window the same work is done by hand. The key has to be read before the
            // context is deleted, since it is reached through the context.
            if (context->device)
                removeDeviceKey(context->device->key);
            delete context;
        }
    }
    // Drops what is left, including entries that were null or had no context and were skipped
    // above.
    listenerRegistry.clear();
}

} // namespace

// Registers the routes under one kind. The lambdas that capture this need the instance to outlive
// the distributor's use of them, which a global provides; the others call free functions and
// capture nothing. Only openDialog and setAiPageList look at the request's parameters.
Handle_Operation::Handle_Operation()
{
    IDistributor* routes = IDistributor::instance();
    const int kind = RouteKind::Query;
    routes->registerRoute(
        QStringLiteral("operation/openDialog"), QStringLiteral("打开对话框并获取结果"),
        [](QList<QVariant>*, Params* params) { return openDialog(params); }, kind);
    routes->registerRoute(
        QStringLiteral("operation/recordPath"), QStringLiteral("获取录音文件目录"),
        [](QList<QVariant>*, Params*) { return recordPath(); }, kind);
    routes->registerRoute(
        QStringLiteral("operation/setRecordPath"), QStringLiteral("设置录音文件目录"),
        [](QList<QVariant>*, Params*) { return setRecordPath(); }, kind);
    routes->registerRoute(
        QStringLiteral("operation/openRecordPath"), QStringLiteral("打开录音文件目录"),
        [](QList<QVariant>*, Params*) { return openRecordPath(); }, kind);
    routes->registerRoute(
        QStringLiteral("operation/oneKeyDetect"), QStringLiteral("一键检测"),
        [this](QList<QVariant>*, Params*) { return oneKeyDetect(); }, kind);
    routes->registerRoute(
        QStringLiteral("operation/shortcutKey"), QStringLiteral("获取快捷键"),
        [this](QList<QVariant>*, Params*) { return shortcutKey(); }, kind);
    routes->registerRoute(
        QStringLiteral("operation/btnSearchDevice"), QStringLiteral("搜寻设备"),
        [this](QList<QVariant>*, Params*) { return btnSearchDevice(); }, kind);
    routes->registerRoute(
        QStringLiteral("operation/upgradeFirmware"), QStringLiteral("升级固件"),
        [this](QList<QVariant>*, Params*) { return upgradeFirmware(); }, kind);
    routes->registerRoute(
        QStringLiteral("operation/findFirmware"), QStringLiteral("本地升级固件"),
        [this](QList<QVariant>*, Params*) { return findFirmware(); }, kind);
    routes->registerRoute(
        QStringLiteral("operation/checkStatusList"), QStringLiteral("状态列表"),
        [this](QList<QVariant>*, Params*) { return checkStatusList(); }, kind);
    routes->registerRoute(
        QStringLiteral("operation/checkUpdate"), QStringLiteral("检查更新"),
        [this](QList<QVariant>*, Params*) { return checkUpdate(); }, kind);
    routes->registerRoute(
        QStringLiteral("operation/aiPageList"), QStringLiteral("获取Ai功能页"),
        [this](QList<QVariant>*, Params*) { return aiPageList(); }, kind);
    routes->registerRoute(
        QStringLiteral("operation/setAiPageList"), QStringLiteral("设置Ai功能页"),
        [this](QList<QVariant>*, Params* params) { return setAiPageList(params); }, kind);
}

// Stops at the first failing check, microphone before network. A failed check is still a
// successful request: the message names the fault and the data carries the two codes, so the page
// must read those and not the success state.
CefResult Handle_Operation::oneKeyDetect()
{
    CefResult result(QStringLiteral("operation/oneKeyDetect"));
    int deviceCode = -1;
    int deviceError = -1;
    // Without a current device sendsRawVoice is false, so the PC microphone is checked then too.
    if (!sendsRawVoice(currentDevice.get()) && !SelfCheck::microphoneCheck(deviceCode, deviceError))
        return result.setSuccess(QStringLiteral("麦克风错误"), SelfCheck::failureJson(deviceCode, deviceError));
    if (!SelfCheck::networkCheck(deviceCode, deviceError))
        return result.setSuccess(QStringLiteral("网络错误"), SelfCheck::failureJson(deviceCode, deviceError));
    return result.setSuccess(QStringLiteral("一键检测完成"), QString());
}

CefResult Handle_Operation::shortcutKey()
{
    CefResult result(QStringLiteral("operation/shortcutKey"));
    // The dialog stores into the current device's settings.
    if (!currentDevice.get())
        return result.setError(1, noDeviceText(), QString());
    const std::optional<QString> key = DesktopQuestions::captureShortcut();
    // Only a missing value counts as cancelled; an empty text would be passed on as the shortcut.
    if (!key)
        return result.setError(1, QStringLiteral("取消设置"), QString());
    return result.setSuccess(QStringLiteral("设置成功"), compact(QJsonObject{{QStringLiteral("shortcutKey"), *key}}));
}

// Drops the known devices and starts the searches anew. The reply says only that they were
// started, as it waits for neither thread; found devices do not appear in it.
CefResult Handle_Operation::btnSearchDevice()
{
    CefResult result(QStringLiteral("operation/btnSearchDevice"));
    // The Bluetooth search is left out when the configuration disables it or the system is too old
    // for it; the HID scan below runs in either case.
    if (!Configurations::instance().disableBluetooth && OsVersion::isModern()) {
        {
            LogTracker tracker(QStringLiteral("Run BlueToothMonitor"), QsLogging::DebugLevel);
        }
        Util::runInThread([] { BlueToothMonitor::instance()->start(false); });
    }
    // Has to come before the scan starts, or devices the scan has just registered could be removed
    // again.
    removeListenedDevices();
    // The scan hands its registry work to the main thread; its thread ends then.
    Util::runInThread([] { HidMonitor::instance()->scan(); });
    return result.setSuccess(QStringLiteral("设置成功"), QString());
}

// Builds the list from the general to the particular: program path and auto start, the steps of
// the last device check, then the current device with its live checks. Without a device one failed
// item takes the place of that last part.
CefResult Handle_Operation::checkStatusList()
{
    QJsonArray items;
    items.append(statusItem(
        QStringLiteral("%1: %2").arg(ui("program_path", QStringLiteral("程序路径")),
                                     QCoreApplication::applicationDirPath()),
        true));
    const bool autoStart = AppHelper::osHelper()->isAutoStart();
    items.append(statusItem(QStringLiteral("程序: ") + (autoStart ? ui("auto_start", QStringLiteral("开机启动"))
                                                              : ui("no_auto_start", QStringLiteral("开机不启动"))),
                            autoStart));
    const auto checkLists = deviceCheckLists.copy();
    // Calling last() on an empty list is not allowed, hence the test. Older check lists are not
    // shown.
    if (!checkLists.isEmpty()) {
        for (const DeviceCheckItem& step : checkLists.last())
            items.append(statusItem(step.text, step.state != 0));
    }

    DeviceContext* device = currentDevice.get();
    if (device) {
        if (device->deviceType() == DeviceContext::Mouse) {
            // The cast gives null when the mouse's logic is of another class; the DPI item is then
            // left out.
            if (auto* mouse = qobject_cast<MouseDevice*>(device->logic))
                items.append(statusItem(QStringLiteral("DPI: %1").arg(mouse->dpi()), true));
        }
        // Without the inner device object the item shows -1, still with a good status.
        const int battery = device->device ? device->device->status().battery : -1;
        items.append(statusItem(QStringLiteral("%1: %2").arg(ui("battery", QStringLiteral("电量"))).arg(battery), true));
        QMap<QString, bool> checks;
        int deviceCode = -1;
        int deviceError = -1;
        // Unlike in oneKeyDetect, a failed microphone does not end the run: both checks write into
        // the same map so the page sees all results.
        if (!sendsRawVoice(device))
            SelfCheck::microphoneCheck(deviceCode, deviceError, &checks);
        SelfCheck::networkCheck(deviceCode, deviceError, &checks);
        // The map is sorted by its text, so the items come in that order and not in the order of
        // the checks.
        for (auto it = checks.cbegin(); it != checks.cend(); ++it)
            items.append(statusItem(it.key(), it.value()));
        items.append(statusItem(ui("connect_succ", QStringLiteral("连接成功")), true));
    } else {
        items.append(statusItem(ui("no_device", QStringLiteral("未找到设备")), false));
    }
    return CefResult(QStringLiteral("operation/checkStatusList"))
        .setSuccess(QStringLiteral("成功获取"),
                    QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact)));
}
