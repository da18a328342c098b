/*
 * Builds the main window and serves its title row, tabs, upgrade bar, screenshot shortcut and
 * battery poll. The tab bar sits in the title row, apart from the pages, and a change of its index
 * selects the page to show. A filter sees each press on that bar first and can send the address to
 * the system browser instead. Keyboard messages pass a second filter that lets through only fresh
 * presses before the chord is compared with the device's setting. The key handler holds a pointer
 * to the window, so it is registered in the constructor and removed in the destructor.
 */
#include "form/WebMainWindow.h"

#include "config/Configurations.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceRegistry.h"
#include "device/KeyCodeTables.h"
#include "form/NetworkMonitor.h"
#include "form/panel/WebWinTopLeftPanel.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/LocalPages.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"
#include "qui/control/ExTabBar.h"
#include "qui/control/ImageSwitch.h"
#include "qui/control/ZTabBar.h"
#include "systems/IOsHelper.h"
#include "systems/KeyboardHook.h"
#include "util/AppHelper.h"
#include "util/ErrorReport.h"
#include "util/IconHelper.h"
#include "util/LogSentry.h"
#include "util/SystemBrowser.h"
#include "util/UpgradeHelper.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Five minutes. The timer has no immediate first shot, so the first poll comes one full interval
// after the window is built.
const int kBatteryPollMs = 300000;

const char kStatusButtonStyle[] =
    "QPushButton {    background-color: #f0f0f0;    border: 1px solid #c0c0c0;    border-radius: 4px;    "
    "padding: 4px 10px;}QPushButton:hover {    background-color: #e0e0e0;}";

// The catalogue descriptors of the current device's product; empty without one.
QVector<TabInfo> currentProductTabs()
{
    DeviceContext* device = currentDevice.get();
    if (!device || !device->productInfo)
        return {};
    return device->productInfo->tabs;
}

} // namespace

// The header only declares this type, so the window's destructor, which deletes it through a
// unique_ptr, must be defined where this definition is visible. The pointers own nothing: the
// widgets and layouts are freed through their Qt parents.
struct WebMainWindow::Form
{
    QWidget* centralwidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    QHBoxLayout* webLayout = nullptr;
};

// --- Tab filter ------------------------------------------------------------------------

bool TabFilter::eventFilter(QObject* watched, QEvent* event)
{
    // The class test is what makes the static_cast below valid, whatever object the filter is
    // installed on.
    if (event->type() != QEvent::MouseButtonPress || !watched->inherits("QTabBar"))
        return QObject::eventFilter(watched, event);
    auto* bar = static_cast<QTabBar*>(watched);
    const int index = bar->tabAt(static_cast<QMouseEvent*>(event)->pos());
    // tabAt gives -1 for a press beside the tabs, which the bar then handles itself.
    if (index < 0)
        return QObject::eventFilter(watched, event);
    // The tab's own descriptor: hidden descriptors and a saved tab list make
    // tab positions differ from catalogue positions.
    const QString url = bar->tabData(index).toString();
    // Kept in a local, because the iterator and the reference to the found tab point into it until
    // the return.
    const QVector<TabInfo> tabs = currentProductTabs();
    // The address is the key: if two descriptors share one, the action of the first decides.
    auto found = std::find_if(tabs.begin(), tabs.end(), [&url](const TabInfo& t) { return t.url == url; });
    if (found == tabs.end())
        return QObject::eventFilter(watched, event);
    const TabInfo& tab = *found;
    QLOG_DEBUG() << "action:" << tab.action;
    if (tab.action != QLatin1String("1"))
        return QObject::eventFilter(watched, event);
    QLOG_DEBUG() << "Not switching tab";
    const bool ok = SystemBrowser::openWebAddress(tab.url);
    QLOG_DEBUG() << tab.url << " isOk: " << ok;
    // True keeps the press from the tab bar, so the current tab stays, even when the browser could
    // not be opened.
    return true;
}

// --- Key-down filter -------------------------------------------------------------------

bool KeyDownFilter::isFreshPress(int message, int vkCode)
{
    // For one key, the messages down, down, up, down give true, false, false, true. Keys are
    // tracked by their own codes, so a held modifier does not hide the key pressed after it.
    const bool down = message == KeyboardHook::WmKeyDown || message == KeyboardHook::WmSysKeyDown;
    const bool up = message == KeyboardHook::WmKeyUp || message == KeyboardHook::WmSysKeyUp;
    // Either kind of release clears the key, so one pressed with Alt as a system key and released
    // without it is not left held. The caller has to pass every message: after a missed release
    // the next press would count as a repeat.
    if (up)
        m_held.remove(vkCode);
    if (!down)
        return false;
    if (m_held.contains(vkCode))
        return false; // an auto-repeat of a held key
    m_held.insert(vkCode);
    return true;
}

// --- Construction ------------------------------------------------------------------------

WebMainWindow::WebMainWindow(QWidget* parent) : IMainWindow(parent), ui(std::make_unique<Form>())
{
    // These two come first, because the code below uses the tab row, the page widget and the
    // status bar they create.
    buildForm();
    buildStatusBar();

    UpgradeHelper* upgrade = UpgradeHelper::instance();
    connect(upgrade, &UpgradeHelper::newPackage, m_statusBar, &QWidget::show);
    connect(upgrade, &UpgradeHelper::reloadDeviceConfig, this, &WebMainWindow::reloadDeviceConfig);

    // Replaces the sheet that buildForm set, since a widget holds one style sheet at a time.
    setStyleSheet(QStringLiteral("QMainWindow { border-radius: 10px; }"));
    setWindowFlags(Qt::FramelessWindowHint);
    // Closing the window deletes it, so it has to be created with new, and pointers to it end with
    // the close.
    setAttribute(Qt::WA_DeleteOnClose);

    m_rightPanel = new WebWinTopRightPanel(this);
    m_barWidget->setCornerWidget(m_rightPanel, Qt::TopRightCorner);
    m_leftPanel = new WebWinTopLeftPanel(this);
    m_barWidget->setCornerWidget(m_leftPanel, Qt::TopLeftCorner);
    baseBarHeight = 60;

    // The lambda drops the result, so the hook does not learn whether the chord was used.
    AppHelper::osHelper()->registerKeyHandler(
        QStringLiteral("SystemShortCut"),
        [this](int message, int vkCode, int modifiers) { handleSystemShortcut(message, vkCode, modifiers); });

    if (Configurations::instance().enableDebugUI) {
        TabInfo demo;
        demo.tabName = tr("交互测试");
        demo.url = QStringLiteral("./demo.html");
        createTab(nullptr, 0, demo, 0);
    }
    showNoDevicePage();

    m_batteryTimer = new QTimer(this);
    m_batteryTimer->setInterval(kBatteryPollMs);
    connect(m_batteryTimer, &QTimer::timeout, this, &WebMainWindow::onTimeout);
    m_batteryTimer->start();

    setWindowTitle(QStringLiteral("Quillet"));

    // The monitor outlives this window, so the callback captures nothing of it.
    NetworkMonitor::instance()->setCallback([](bool online) {
        QLOG_DEBUG() << (online ? QStringLiteral("网络已连接") : QStringLiteral("网络已断开"));
    });

    tabFilter = new TabFilter(this);
    tabBar()->installEventFilter(tabFilter);
    m_barWidget->setTabBar(tabBar());
    connect(m_barWidget, &ExTabBar::currentChanged, this, &WebMainWindow::tabCurrentChanged);
    m_tabWidget->tabBar()->hide();

    QScreen* screen = AppHelper::screenAt();
    // Without a screen the 0.8 cancels out in the resize below: 1625 x 1125 becomes 1300 x 900
    // again.
    const QSize available = screen ? screen->availableSize() : QSize(1300, 900) / 0.8;
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    buildMenus();
    connectTitleButtons();
    resize(int(0.8 * available.width()), int(0.8 * available.height()));
    QLOG_DEBUG() << "scale factor main resize : " << width() << "hight: " << height();
    if (screen) {
        // The screen it starts on: styles, sizes and font, no resize.
        setCurrentScreen(screen);
        changeSceen(screen);
    }
    // Sizes are in device-independent pixels, so dividing keeps about 1200 x 600 physical ones: at
    // ratio 2 the minimum is 600 x 300.
    setMinimumSize(int(1200 / ratio), int(600 / ratio));
}

WebMainWindow::~WebMainWindow()
{
    // The handler captured this window; left registered, the next key message would call into a
    // deleted object.
    AppHelper::osHelper()->unregisterKeyHandler(QStringLiteral("SystemShortCut"));
    m_batteryTimer->stop();
}

void WebMainWindow::buildForm()
{
    setObjectName(QStringLiteral("WebMainWindow"));
    resize(1300, 900);
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("border-color: rgb(231, 231, 231);"));
    ui->centralwidget = new QWidget(this);
    ui->centralwidget->setObjectName(QStringLiteral("centralwidget"));
    // Tracking is set per widget. A child that covers the window receives the hover moves first,
    // and without tracking Qt drops them there instead of passing them up to the window.
    ui->centralwidget->setMouseTracking(true);
    ui->horizontalLayout = new QHBoxLayout(ui->centralwidget);
    ui->horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui->horizontalLayout->setSpacing(0);
    ui->horizontalLayout->setContentsMargins(0, 0, 0, 0);
    ui->mainLayout = new QVBoxLayout();
    ui->mainLayout->setObjectName(QStringLiteral("mainLayout"));
    ui->mainLayout->setContentsMargins(2, 2, 2, 2);
    m_barWidget = new ExTabBar(ui->centralwidget);
    m_barWidget->setObjectName(QStringLiteral("barWidget"));
    m_barWidget->setMinimumSize(0, 0);
    ui->mainLayout->addWidget(m_barWidget, 0);
    ui->webLayout = new QHBoxLayout();
    ui->webLayout->setObjectName(QStringLiteral("webLayout"));
    m_tabWidget = new ZTabWidget(ui->centralwidget);
    m_tabWidget->setObjectName(QStringLiteral("webTabWidget"));
    m_tabWidget->setMinimumSize(0, 60);
    m_tabWidget->setMouseTracking(true);
    m_tabWidget->setTabPosition(QTabWidget::North);
    m_tabWidget->setTabShape(QTabWidget::Rounded);
    m_tabWidget->setUsesScrollButtons(false);
    m_tabWidget->setTabsClosable(false);
    m_tabWidget->tabBar()->setAutoHide(false);
    ui->webLayout->addWidget(m_tabWidget);
    // Stretch 1 here against 0 for the tab row gives the spare height to the page.
    ui->mainLayout->addLayout(ui->webLayout, 1);
    ui->horizontalLayout->addLayout(ui->mainLayout);
    setCentralWidget(ui->centralwidget);
    setWindowTitle(QCoreApplication::translate("WebMainWindow", "MainWindow"));
}

void WebMainWindow::buildStatusBar()
{
    m_statusBar = new QStatusBar(this);
    setStatusBar(m_statusBar);
    auto* label = new QLabel(
        LangHelper::getUIString(
            "i18n_package_ready",
            QStringLiteral("已经下载最新更新包，点击更新按钮将退出当前程序并进行更新，是否更新？")),
        m_statusBar);
    m_statusBar->addWidget(label);
    auto* spacer = new QWidget(m_statusBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_statusBar->addPermanentWidget(spacer);
    auto* button =
        new QPushButton(LangHelper::getUIString("i18n_upgrade", QStringLiteral("更新")), m_statusBar);
    button->setObjectName(QStringLiteral("btnUpgrade"));
    button->setStyleSheet(QString::fromUtf8(kStatusButtonStyle));
    m_statusBar->addPermanentWidget(button);
    m_statusBar->setSizeGripEnabled(false);
    m_statusBar->setContentsMargins(10, 0, 10, 0);
    // Hidden until UpgradeHelper reports a new package; the constructor connects that signal to
    // show().
    m_statusBar->hide();
    connect(button, &QPushButton::clicked, this, &WebMainWindow::upgradeClicked);
}

void WebMainWindow::connectTitleButtons()
{
    connect(m_rightPanel->minimizeButton(), &QPushButton::clicked, this, &WebMainWindow::btnMenu_Min_clicked);
    connect(m_rightPanel->exitButton(), &QPushButton::clicked, this, &WebMainWindow::btnMenu_Close_clicked);
    connect(m_rightPanel->maximizeButton(), &QPushButton::clicked, this, &WebMainWindow::btnMenu_Max_clicked);
    connect(m_rightPanel->enableSwitch(), &ImageSwitch::checkedChanged, this, &WebMainWindow::adToggled);
    connect(m_rightPanel->refreshButton(), &QPushButton::clicked, this, &WebMainWindow::refreshPage,
            Qt::DirectConnection);
    connect(m_barWidget->addButton(), &QPushButton::clicked, this, &WebMainWindow::btnMenu_Add_clicked);
}

// --- Title buttons, status bar, tabs -------------------------------------------------------

ZTabBar* WebMainWindow::tabBar() const
{
    return m_tabWidget->zTabBar();
}

CefViewWidget* WebMainWindow::currentView() const
{
    // Null when there is no page and also when the current one is another kind of widget, so
    // callers have to check.
    return qobject_cast<CefViewWidget*>(m_tabWidget->currentWidget());
}

void WebMainWindow::refreshPage()
{
    CefViewWidget* view = currentView();
    if (!view)
        return;
    QLOG_DEBUG() << "On Refesh Button : " << view->url();
    const QString errorPage = LocalPages::hostUrl(QStringLiteral("common/index.html#/error"));
    DeviceContext* device = currentDevice.get();
    // Reloading the error page would only show the error again, so the wanted address is built
    // anew. That takes a device; without one the error page itself is reloaded.
    if (device && view->url().compare(errorPage, Qt::CaseInsensitive) == 0) {
        // The view only knows the address of the error page by now, so the path comes from the
        // tab's data.
        const QString path = tabBar()->tabData(m_tabWidget->currentIndex()).toString();
        view->navigateToUrl(pageUrl(device, path));
        return;
    }
    view->browserReload();
}

void WebMainWindow::upgradeClicked()
{
    // quit() only tells the event loop to end. aboutToQuit is emitted after this handler has
    // returned, so connecting below is still in time.
    QCoreApplication::quit();
    // The new instance finds the verified package and starts the updater.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        qApp, &QCoreApplication::aboutToQuit, qApp,
        [connection] {
            // Disconnects itself first, so this connection starts no more than one process. Its
            // context is qApp, not the window, so it still works when the window is deleted before
            // the signal comes.
            QObject::disconnect(*connection);
            QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
        },
        Qt::DirectConnection);
}

void WebMainWindow::btnMenu_Max_clicked(bool)
{
    // The icon is 36 at zoom 2.0; at zoom 1.0 it is 18 for ratio 1.5, which truncates to 1, and 9
    // for ratio 2. qMax keeps a ratio below 1 from giving a division by zero.
    const int divisor = zoomFactor > 1.0 ? 1 : qMax(1, int(pixelRatio));
    const long size = long(zoomFactor * 18 / divisor);
    QPushButton* button = m_rightPanel->maximizeButton();
    if (m_maximized) {
        setGeometry(m_normalGeometry);
        IconHelper::setIcon(button, IconHelper::GlyphMaximize, int(size));
    } else {
        // Saved before the size changes, because the next click restores it. The window tracks
        // this state itself and does not use Qt's maximized state.
        m_normalGeometry = geometry();
        if (QScreen* screen = AppHelper::screenAt())
            setGeometry(screen->availableGeometry());
        IconHelper::setIcon(button, IconHelper::GlyphRestore, int(size));
    }
    m_maximized = !m_maximized;
}

void WebMainWindow::adToggled(bool checked)
{
    // The pointer starts null, and the switch then has no effect.
    if (adWidget)
        adWidget->setVisible(checked);
}

void WebMainWindow::tabCurrentChanged(int index)
{
    // The index is passed on unchanged, so the tab bar and the page widget must hold their entries
    // in the same order.
    m_tabWidget->setCurrentIndex(index);
}

// --- Screenshot shortcut and battery poll --------------------------------------------------

bool WebMainWindow::handleSystemShortcut(int message, int vkCode, int modifiers)
{
    // Repeats and key-ups of the chord would start one screenshot each.
    if (!m_shortcutKeys.isFreshPress(message, vkCode))
        return false;
    // A key missing from the table cannot be part of a shortcut, but the filter above has already
    // recorded it as held.
    const auto key = virtualKeyToQtKey.constFind(vkCode);
    if (key == virtualKeyToQtKey.constEnd())
        return false;
    // QKeySequence takes the key and its modifiers as one number, so the modifiers must be Qt's
    // flag bits: Key_A plus ControlModifier is Ctrl+A.
    const QKeySequence pressed(*key + modifiers);

    DeviceContext* device = nullptr;
    // The first context with settings decides alone: if its shortcut is empty or does not match,
    // later devices are not tried.
    for (DeviceContext* candidate : deviceContexts.copy()) {
        if (candidate && candidate->settings) {
            device = candidate;
            break;
        }
    }
    if (!device)
        return false;
    const QString shortcut = device->settings->snapshot_shortcut;
    if (shortcut.isEmpty())
        return false;
    // PortableText reads the English key names in any interface language, so the setting has to be
    // stored that way, as in "Ctrl+Alt+A".
    const QKeySequence wanted = QKeySequence::fromString(shortcut, QKeySequence::PortableText);
    // One chord is compared at a time, so a setting of two chords, such as "Ctrl+K, Ctrl+S", gives
    // NoMatch.
    if (wanted.matches(pressed) == QKeySequence::NoMatch)
        return false;
    qDebug() << "截屏翻译 " << pressed;
    if (device->functionImpl)
        device->functionImpl->invokeFunction(ActionType_ScreenshotTranslation,
                                             QuilletFunctionFlags(FunctionFlag_Off),
                                             QStringLiteral("Start Snapshot Translation"));
    // True says that the chord matched, even when the device has no functionImpl to call.
    return true;
}

void WebMainWindow::onTimeout()
{
    // One try block spans the whole loop: a listener that throws ends this round for those after
    // it, and the next timeout starts again from the first. Nothing may escape, since Qt does not
    // support exceptions passing through its event loop.
    try {
        for (IDeviceListener* listener : listenerRegistry.copy()) {
            if (!listener)
                continue;
            QLOG_DEBUG() << "refresh the quantity of electricity.";
            listener->refresh();
        }
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        LogSentry::Helper(3).stream() << "Exception Happen!!";
    }
}
