/*
 * Runs the common main window: tray icon and menu, update and firmware dialogs, device rescans and
 * the way out of the program. The upgrade services feed slots that share two guarded dialog
 * pointers, one for the program and one for the firmware; progress and messages are dropped when
 * the dialog is gone. The tray menu swaps one entry while a download runs. Outside a session
 * logout, closing hides the window, and the program goes on in the tray until quitApplication or
 * startInstaller ends the event loop.
 */
#include "form/IMainWindow.h"

#include "config/Configurations.h"
#include "config/setting/DeviceConfigHelper.h"
#include "form/TypingQueue.h"
#include "form/floating/GetwordTranslateImpl.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "qui/control/Toast.h"
#include "systems/DeviceChangeWatcher.h"
#include "systems/MouseHook.h"
#include "util/AppHelper.h"
#include "util/ErrorReport.h"
#include "util/FirmwareUpgradeHelper.h"
#include "util/IconHelper.h"
#include "util/OsVersion.h"
#include "util/PluginLoader.h"
#include "util/UpgradeHelper.h"

#include "BlueToothHelperInteface.h"
#include "LangHelper.h"
#include "QsLog.h"

#include <QAction>
#include <QCloseEvent>
#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>

#include <memory>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this function stays outside the unnamed
// one below.
static void initFrameResources()
{
    Q_INIT_RESOURCE(corvane_frame);
}

namespace {

const char kTitle[] = "Quillet";
// Rescan delay after a device change; systems before Windows 10 need longer.
const int kRescanMs = 500;
const int kOldSystemRescanMs = 3000;
const int kBleScanDelayMs = 500;

// The BLE plug-in, or null (logged) when it cannot be loaded.
BlueToothHelperInteface* blePlugin()
{
    try {
        return bleHelperLoader().instance;
    } catch (std::exception* error) {
        QLOG_WARN() << "BLE plug-in not loaded:" << error->what();
        // Caught by pointer, so the object is this handler's to delete. An exception thrown by
        // value lands in the next handler.
        delete error;
    } catch (...) {
        QLOG_WARN() << "BLE plug-in not loaded";
    }
    return nullptr;
}

QString lowBatteryText()
{
    return LangHelper::getUIString("i18n_low_battery_warning", QStringLiteral("设备电量低，请及时充电"));
}

} // namespace

IMainWindow::IMainWindow(QWidget* parent) : ResizeableWindow(parent), m_typing(std::make_unique<TypingQueue>())
{
    // Registered before setUpTray, which loads its icons and font from resource paths.
    initFrameResources();
    connectUpgradeServices();
    setUpTray();
    // Linux's counterpart of the device-change message.
    m_deviceWatcher = DeviceChangeWatcher::create("hidraw", this);
    if (m_deviceWatcher)
        connect(m_deviceWatcher, &DeviceChangeWatcher::devicesChanged, this,
                &IMainWindow::deviceNodesChanged);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &IMainWindow::onApplicationStateChanged);
    // Null when the window's centre lies on no screen; the first move onto one then counts as a
    // change.
    m_currentScreen = QGuiApplication::screenAt(geometry().center());
}

IMainWindow::~IMainWindow()
{
    // Ends the typing queue while the window is still whole, ahead of the other members.
    m_typing.reset();
    // Cleared so that later callers of mainWidget() do not get a dangling pointer; the test leaves
    // another window's registration alone.
    if (AppHelper::instance()->mainWidget() == this)
        AppHelper::instance()->setMainWidget(nullptr);
}

void IMainWindow::connectUpgradeServices()
{
    UpgradeHelper* upgrade = UpgradeHelper::instance();
    connect(upgrade, &UpgradeHelper::newVersion, this, &IMainWindow::upgrade_newVersion);
    connect(upgrade, &UpgradeHelper::downloadProgress, this, &IMainWindow::upgrade_downloadProgress);
    connect(upgrade, &UpgradeHelper::downloadComplete, this, &IMainWindow::upgrade_downloadComplete);
    connect(upgrade, &UpgradeHelper::downloadStop, this, &IMainWindow::upgrade_downloadStop);
    // Older systems stop here, so this method neither connects the firmware helper nor loads the
    // BLE plug-in on them.
    if (!OsVersion::isModern())
        return;
    FirmwareUpgradeHelper* firmware = FirmwareUpgradeHelper::instance();
    connect(firmware, &FirmwareUpgradeHelper::newVersion, this, &IMainWindow::firmwareUpgrade_newVersion);
    connect(firmware, &FirmwareUpgradeHelper::downloadComplete, this,
            &IMainWindow::firmwareUpgrade_downloadComplete);
    connect(firmware, &FirmwareUpgradeHelper::messageTip, this, &IMainWindow::firmwareUpgrade_messageTip);
    if (BlueToothHelperInteface* ble = blePlugin())
        connect(ble, &BlueToothHelperInteface::upgradeProgress, this,
                &IMainWindow::firmwareUpgrade_upgradeProgress);
}

void IMainWindow::setUpTray()
{
    auto action = [this](const char* key, const QString& text, void (IMainWindow::*slot)(bool)) {
        auto* created = new QAction(LangHelper::getUIString(key, text), this);
        connect(created, &QAction::triggered, this, slot);
        return created;
    };
    m_openAction = action("dk", QStringLiteral("打开"), &IMainWindow::openTriggered);
    m_quitAction = action("quit", QStringLiteral("退出"), &IMainWindow::quitApplication);
    m_scanAction = action("smlysb", QStringLiteral("扫描蓝牙设备"), &IMainWindow::btnMenu_Scan_clicked);
    m_checkUpdateAction = action("jcgx", QStringLiteral("检查更新"), &IMainWindow::checkUpgradeTriggered);
    m_showProgressAction =
        action("xsgxjd", QStringLiteral("显示更新进度"), &IMainWindow::showProgressTriggered);

    m_trayMenu = new QMenu(this);
    if (Configurations::instance().language == QLatin1String("en")) {
        QFont font;
        if (IconHelper::addOtfFont(QStringLiteral(":/resource/font/Poppins_Regular.otf"), font))
            m_trayMenu->setFont(font);
    }
    fillTrayMenu(false);

    m_trayIcon = new QSystemTrayIcon(this);
    // The tray icon does not take ownership of the menu; the window is the parent of both and
    // deletes them.
    m_trayIcon->setContextMenu(m_trayMenu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &IMainWindow::activatedSysTrayIcon);
    connect(this, &IMainWindow::lowBatteryWarning, this, &IMainWindow::startBlinking);
    connect(this, &IMainWindow::lowBatteryRecovery, this, &IMainWindow::stopBlinking);

    m_logoIcon = QIcon(QStringLiteral(":/logo/logo.ico"));
    m_transparentIcon = QIcon(QStringLiteral(":/resource/image/transparent.png"));
    QLOG_DEBUG() << "transparent icon:" << m_transparentIcon;
    m_trayIcon->setIcon(m_logoIcon);

    // 0, 1, 2 over 500 ms, forever: the icon is hidden while the value is 1.
    m_blink = new QVariantAnimation(this);
    m_blink->setStartValue(0);
    m_blink->setEndValue(2);
    m_blink->setDuration(500);
    m_blink->setLoopCount(-1);
    connect(m_blink, &QVariantAnimation::valueChanged, this, &IMainWindow::sltVariantChanged);

    setWindowIcon(m_logoIcon);
    setWindowTitle(QString::fromLatin1(kTitle));
    m_trayIcon->setToolTip(QString::fromLatin1(kTitle));
    m_trayIcon->setVisible(true);
}

void IMainWindow::fillTrayMenu(bool downloading)
{
    // clear() deletes actions the menu owns. These have the window as parent, so they survive and
    // can be added again.
    m_trayMenu->clear();
    m_trayMenu->addAction(m_openAction);
    m_trayMenu->addAction(downloading ? m_showProgressAction : m_checkUpdateAction);
    m_trayMenu->addAction(m_scanAction);
    m_trayMenu->addAction(m_quitAction);
}

void IMainWindow::startBlinking()
{
    QLOG_DEBUG() << "start blinking ...";
    // Repeated warnings must not restart a running animation.
    if (m_blink->state() == QAbstractAnimation::Running)
        return;
    m_blink->start();
    m_trayIcon->setToolTip(lowBatteryText());
}

void IMainWindow::stopBlinking()
{
    QLOG_DEBUG() << "stop blinking ...";
    if (m_blink->state() == QAbstractAnimation::Running)
        m_blink->stop();
    // The animation may have stopped on its transparent frame, so the logo is always put back.
    m_trayIcon->setIcon(m_logoIcon);
    m_trayIcon->setToolTip(QString::fromLatin1(kTitle));
}

void IMainWindow::sltVariantChanged(QVariant value)
{
    m_trayIcon->setIcon(value.toInt() == 1 ? m_transparentIcon : m_logoIcon);
}

void IMainWindow::changeSceen(QScreen* screen)
{
    Q_UNUSED(screen);
}

// PodMouseDevice calls this by name through the meta-object with a WebWindow* and a QString. A
// changed name or parameter list would still compile there, and the call would fail at run time.
void IMainWindow::showGptDialog(WebWindow* dialog, QString url)
{
    Q_UNUSED(dialog);
    Q_UNUSED(url);
}

void IMainWindow::moveEvent(QMoveEvent* event)
{
    ResizeableWindow::moveEvent(event);
    QScreen* screen = QGuiApplication::screenAt(geometry().center());
    // The centre decides which screen the window is on; while it lies off every screen the last
    // one is kept. changeSceen runs while m_currentScreen still holds the old screen.
    if (screen && screen != m_currentScreen) {
        changeSceen(screen);
        m_currentScreen = screen;
    }
}

void IMainWindow::closeEvent(QCloseEvent* event)
{
    // Logging out closes every window; refusing would cancel the logout.
    if (qApp->isSavingSession()) {
        ResizeableWindow::closeEvent(event);
        return;
    }
    hide();
    event->ignore();
}

void IMainWindow::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationSuspended) {
        QLOG_DEBUG() << "System will suspend:" << int(state);
    } else if (m_appState == Qt::ApplicationSuspended) {
        QLOG_DEBUG() << "System resume";
    }
    // Stored last, because the tests above compare the new state with the previous one.
    m_appState = state;
}

void IMainWindow::activateWindow()
{
    if (isHidden())
        show();
    // Setting WindowActive alone replaces all other state flags, so a minimized window is
    // restored, and a maximized one loses that state too.
    if (!isActiveWindow())
        setWindowState(Qt::WindowActive);
    Toast::instance()->setSuppressed(false);
}

void IMainWindow::activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger)
        return;
    activateWindow();
    // Brings back an update dialog that btnMenu_Close_clicked hid together with the window.
    if (m_upgradeDialog)
        m_upgradeDialog->show();
}

void IMainWindow::openTriggered(bool)
{
    activateWindow();
}

void IMainWindow::btnMenu_Close_clicked(bool)
{
    if (m_upgradeDialog)
        m_upgradeDialog->hide();
    hide();
}

void IMainWindow::btnMenu_Min_clicked(bool)
{
    showMinimized();
}

void IMainWindow::btnMenu_Scan_clicked(bool)
{
    BlueToothMonitor::instance()->start(true);
    HidMonitor::instance()->scan();
}

void IMainWindow::checkUpgradeTriggered(bool)
{
    UpgradeHelper::instance()->checkUpdate(false, false);
}

void IMainWindow::showProgressTriggered(bool)
{
    if (m_upgradeDialog)
        m_upgradeDialog->show();
}

void IMainWindow::deviceNodesChanged()
{
    QLOG_DEBUG() << "DBT_DEVNODES_CHANGED";
    const bool modern = OsVersion::isModern();
    // Modern systems get the HID scan after 500 ms and, unless Bluetooth is disabled, a BLE scan
    // 500 ms after the change. Older ones get the HID scan alone, after 3000 ms.
    HidMonitor::instance()->scheduleScan(modern ? kRescanMs : kOldSystemRescanMs);
    if (Configurations::instance().disableBluetooth || !modern)
        return;
    // With the window as context, a pending timer is dropped when the window is destroyed. Each
    // change starts a timer of its own.
    QTimer::singleShot(kBleScanDelayMs, this, [] {
        QLOG_DEBUG() << "Run BlueToothMonitor";
        BlueToothMonitor::instance()->start(false);
    });
}

template <class Dialog>
void IMainWindow::offerVersion(QPointer<Dialog>& dialog, const QString& version, bool isMandatory,
                               const QString& title, const QString& content)
{
    // The window may be hidden in the tray, and the dialog is its child.
    show();
    // An offer while its dialog is on screen is dropped; a hidden one is replaced.
    if (dialog && dialog->isVisible())
        return;
    // Deletion waits for the event loop. By then the pointer, passed by reference, already holds
    // the new dialog, so the old one's end does not clear it.
    if (dialog)
        dialog->deleteLater();
    dialog = new Dialog(this);
    dialog->setNewVersion(version, isMandatory, title, content);
    dialog->show();
}

void IMainWindow::upgrade_newVersion(QString version, bool isMandatory, QString title, QString content)
{
    offerVersion(m_upgradeDialog, version, isMandatory, title, content);
}

void IMainWindow::upgrade_downloadProgress(double percent)
{
    // Only the dialog's own download reports progress.
    if (!m_upgradeDialog)
        return;
    // Refilled on the first progress report only; the later ones find the entry in place and leave
    // the menu alone.
    if (!m_trayMenu->actions().contains(m_showProgressAction))
        fillTrayMenu(true);
    // percent is a fraction here and the dialog takes whole percents, cut off rather than rounded:
    // 0.5 gives 50 and 0.999 gives 99.
    m_upgradeDialog->setDownloadProgress(int(percent * 100));
}

void IMainWindow::dropUpgradeDialog()
{
    if (!m_upgradeDialog)
        return;
    m_upgradeDialog->hide();
    m_upgradeDialog->deleteLater();
    // deleteLater leaves the guarded pointer set until the event loop runs, so it is cleared by
    // hand; a late progress report then finds no dialog.
    m_upgradeDialog = nullptr;
}

void IMainWindow::upgrade_downloadStop()
{
    dropUpgradeDialog();
    fillTrayMenu(false);
}

void IMainWindow::upgrade_downloadComplete(QString path)
{
    dropUpgradeDialog();
    // Existence is tested first and the match with the offer second; only a file that passes both
    // reaches startInstaller. The menu goes back to the update check whatever the outcome.
    if (!QFile::exists(path)) {
        REPORT_ERROR() << "下载出错: 找不到文件 " + path;
    } else if (!UpgradeHelper::instance()->matchesOffer(path)) {
        // A file that is not the offered installer is never started.
        REPORT_ERROR() << "下载出错: 安装包校验失败 " + path;
        Toast::instance()->show(Toast::Error,
                                LangHelper::getUIString("azbjysb", QStringLiteral("安装包校验失败")), 3000);
    } else {
        startInstaller(path);
    }
    fillTrayMenu(false);
}

void IMainWindow::startInstaller(const QString& path)
{
    // Opened once, as the event loop ends.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(qApp, &QCoreApplication::aboutToQuit, qApp, [path, connection] {
        // The connection's handle exists only once connect has returned, so the lambda reaches it
        // through a shared pointer that is filled by the time it runs.
        QObject::disconnect(*connection);
        AppHelper::openLocalFile(path);
    });
    // The timer, like the handler above, has the application as context, so both still work if
    // this window is destroyed first.
    QTimer::singleShot(1000, qApp, [] { QCoreApplication::quit(); });
}

void IMainWindow::firmwareUpgrade_newVersion(QString version, QString title, QString content)
{
    QLOG_DEBUG() << "firmwareUpgrade_newVersion found : " + title;
    offerVersion(m_firmwareDialog, version, false, title, content);
}

void IMainWindow::firmwareUpgrade_downloadComplete(QString path, int fileSize)
{
    QLOG_DEBUG() << "imain downloadComplete";
    if (BlueToothHelperInteface* ble = blePlugin())
        ble->upgradeFirmware(path, fileSize);
}

void IMainWindow::firmwareUpgrade_upgradeProgress(int percent)
{
    // Progress of an upgrade this window did not offer is not shown.
    if (!m_firmwareDialog)
        return;
    m_firmwareDialog->setUpgradeProgress(percent);
    if (percent != 100)
        return;
    // The method is looked up by signature first, since the main widget may be a window without it
    // and invokeMethod would then fail with a warning.
    QWidget* window = AppHelper::instance()->mainWidget();
    // The device page's firmware prompt, on the web main window.
    if (window && window->metaObject()->indexOfMethod("showFirmwareUpgrade(int)") >= 0)
        QMetaObject::invokeMethod(window, "showFirmwareUpgrade", Q_ARG(int, 0));
}

void IMainWindow::firmwareUpgrade_messageTip(int code)
{
    if (!m_firmwareDialog)
        return;
    // Codes other than -1 and 3 leave the text empty, and the dialog is given an empty tip.
    QString text;
    if (code == -1)
        text = tr("固件校验失败");
    else if (code == 3)
        text = tr("固件下载失败");
    m_firmwareDialog->setMessageTip(text);
}

void IMainWindow::quitApplication(bool)
{
    // A step that throws skips the rest; the event loop ends in any case.
    try {
        // Comes first, so a later step that throws cannot keep the settings from being saved.
        DeviceConfigHelper::instance()->saveAll();
        m_trayIcon->hide();
        IDistributor::instance()->clear();
        UpgradeHelper::instance()->quitUpgradeService();
        GetwordTranslateImpl::instance()->stop();
    }
    // The macro supplies the handlers that the try block above needs.
    CATCH_REPORT_EXCEPTION
    QCoreApplication::quit();
}

void IMainWindow::activateMouseEvent(FunctionImpl* impl)
{
    // The dispatcher served; a removed device's goes with it, and the next
    // device that asks is connected.
    static QPointer<FunctionImpl> connected;
    qDebug() << "MouseDevice::activateMouseEvent()";
    MouseEventHelper* helper = MouseEventHelper::instance();
    // One dispatcher is served at a time: while it lives, further callers return here without
    // being connected.
    if (connected) {
        QLOG_DEBUG() << "MouseDevice::activateMouseEvent() 已经被注册";
        return;
    }
    connected = impl;
    // Qt moves an object only from the thread it lives in, so the first call has to come from the
    // helper's own thread. Once it is in the main thread, this changes nothing.
    helper->moveToThread(qApp->thread());
    connect(helper, &MouseEventHelper::leftButtonScrollUp, impl, &FunctionImpl::handleLeftButtonScrollUp,
            Qt::QueuedConnection);
    connect(helper, &MouseEventHelper::leftButtonScrollDown, impl, &FunctionImpl::handleLeftButtonScrollDown,
            Qt::QueuedConnection);
    // Queued, so the registration runs in the helper's thread and not in the caller's.
    if (!helper->isRegistered())
        QMetaObject::invokeMethod(helper, "registerEvents", Qt::QueuedConnection);
    qDebug() << "MouseDevice::activateMouseEvent() register mouse events";
}

bool IMainWindow::forwardToMainWindow(const QMouseEvent* event)
{
    auto* window = qobject_cast<IMainWindow*>(AppHelper::instance()->mainWidget());
    if (!window)
        return false;
    // The copy keeps the original untouched, including its accepted flag. Its local position is
    // taken over as it is, still relative to the widget that first received the event.
    QMouseEvent copy(event->type(), event->localPos(), event->windowPos(), event->screenPos(),
                     event->button(), event->buttons(), event->modifiers(), event->source());
    // Delivered before the call returns, so a copy on the stack is enough. The result true means
    // that a main window was there, not that it accepted the event.
    QCoreApplication::sendEvent(window, &copy);
    return true;
}
