// The device tabs of the main window: one device at a time, its tabs made
// from the catalogue and the user's saved list, its dispatcher wired to its
// logic, and the orderly release when it goes.

#include "form/WebMainWindow.h"

#include "config/Configurations.h"
#include "config/RunEnv.h"
#include "config/language/Languages.h"
#include "config/setting/BaseSetting.h"
#include "config/setting/MouseSetting.h"
#include "config/setting/PointerSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceFactories.h"
#include "device/DeviceRegistry.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceLogic.h"
#include "device/SavedTabs.h"
#include "device/mouse/MouseDevice.h"
#include "form/floating/GetwordTranslateImpl.h"
#include "form/panel/WebWinTopLeftPanel.h"
#include "form/webview/WebWindow.h"
#include "form/webview/WebviewWidget.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/login/LoginBLV2.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"
#include "qui/control/ExTabBar.h"
#include "qui/control/Toast.h"
#include "qui/control/ZTabBar.h"
#include "qui/ui/QUIHelper.h"
#include "util/AppHelper.h"
#include "util/ErrorReport.h"
#include "util/StatUtil.h"
#include "util/UpgradeHelper.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScreen>
#include <QSysInfo>
#include <QTimer>

#include <functional>

namespace {

const int kLoginStatDelayMs = 4000;
const int kRescaleDelayMs = 500;
const int kModelWithWheelGestures = 12;

// Contexts on their way out: their queued announcements and removals are
// dropped until the context itself is deleted.
QSet<DeviceContext*>& releasingContexts()
{
    // The set is made on the first call and has no lock, so it may be touched only from the thread
    // that runs qApp's event loop, where releaseDevice's queued step takes the entry out again.
    static QSet<DeviceContext*> contexts;
    return contexts;
}

// The partner portal's signed address of an "ai" tab; only the mouse logic
// knows the partners, other devices keep the address.
QString partnerTabUrl(DeviceContext* context, const QString& address, const QString& encryptParam)
{
    // A null context, a context without logic and a logic of another type all give a null cast
    // here, so each of them falls back to the unchanged address.
    auto* mouse = context ? qobject_cast<MouseDevice*>(context->logic) : nullptr;
    return mouse ? mouse->buildPartnerUrl(address, encryptParam) : address;
}

// The process-wide login of devices, made on first use.
LoginBLV2* deviceLoginService()
{
    // The service is a child of qApp and is deleted with it, so it must not be deleted here, nor
    // used once the application object is gone.
    static LoginBLV2* const login = new LoginBLV2(qApp);
    return login;
}

} // namespace

// --- Adding ------------------------------------------------------------------------------

void WebMainWindow::addDevice(DeviceContext* context)
{
    // A context being released is still readable but already cut off from its listeners and
    // functions. Showing it would leave the window on a device that the queued delete is about to
    // destroy.
    if (!context || releasingContexts().contains(context))
        return;
    QLOG_DEBUG() << "WebMainWindow::addDevice context:" << context
                 << ", current context:" << currentDevice.get();
    DeviceContext* previous = currentDevice.get();
    if (previous == context)
        return; // announced twice: it is shown already
    // Only one device is shown at a time, so the old one goes completely before the new one is
    // checked. If the new context then fails the check below, the window stays on the no-device
    // page that removeDevice put up.
    if (previous) {
        // Still plugged in: it waits until it is plugged in again, or the
        // two devices would take turns at every rescan.
        if (previous->device)
            parkDevice(previous->device->key);
        removeDevice(previous);
    }
    if (!context->product || !context->productInfo || !context->device) {
        QLOG_WARN() << "addDevice: device without a product";
        return;
    }
    QLOG_INFO() << "开始初始化设备界面..." << context->product->toMarkdown();
    if (const Identification* id = context->identification)
        QUIHelper::requestH5Languages(id->vid, id->pid, id->model, id->uuid);
    // This is set before the tabs are checked, so even a device without tabs becomes the current
    // one. When it goes, removeDevice therefore takes the branch for the current device and puts
    // the no-device page back.
    currentDevice = context;
    if (context->productInfo->tabs.isEmpty()) {
        QLOG_FATAL() << "设备没有设置Tab Url";
        return;
    }
    addTabs(context);
    restoreZoomLevels();
    tabBar()->update();
    QLOG_INFO() << "开始初始化设备界面...";
    Toast::instance()->show(
        Toast::Info,
        QCoreApplication::translate("TUI", "%1%2! ")
            .arg(context->logic ? context->logic->productName() : context->productInfo->displayName,
                 LangHelper::getUIString("sbjr", QStringLiteral("设备接入"))),
        4000);
    QLOG_DEBUG() << "webtabwidget current tab set to 0";
    setCurrentTab(0);
    // The placeholder goes only once the device's own tabs are in, so the tab widget is not
    // emptied on the way.
    removeNoDevicePage();

    QLOG_DEBUG() << "new FunctionImpl";
    auto* functions = new FunctionImpl(this, context, nullptr);
    QLOG_INFO() << "device->model#" << QString::number(context->device->model(), 16);
    QLOG_INFO() << "device->serial#" << context->device->serialNumber();

    const ProductInfo& info = *context->productInfo;
    // The catalogue stores colours without the leading "#", so it is added here: "FFFFFF" becomes
    // "#FFFFFF". A missing title colour falls back to #F8811F, while a missing image leaves the
    // panel's brand as it was.
    if (!info.titleImage.isEmpty())
        m_leftPanel->setBrand(info.titleImage, info.titleText, QStringLiteral("#") + info.backgroundColor,
                              info.titleTextColor.isEmpty() ? QStringLiteral("#F8811F")
                                                            : QStringLiteral("#") + info.titleTextColor);
    if (info.showHiddenTab)
        m_barWidget->setAddButtonVisible(true);
    if (context->device->model() == kModelWithWheelGestures)
        activateMouseEvent(functions);
    // Both connections are undone in releaseDevice, the first with the window as receiver and the
    // second with the functions object. A further connection from the logic to some other receiver
    // would need its own disconnect there.
    if (context->logic) {
        connect(context->logic, &IDeviceLogic::notifyChange, this, &WebMainWindow::deviceStatusChange);
        connect(context->logic, &IDeviceLogic::invokeFunction, functions, &FunctionImpl::invokeFunction);
    }
    currentDevice = context;
    if (context->settings && context->settings->getword_enable)
        functions->invokeFunction(ActionType_SelectionTranslation, QuilletFunctionFlags(FunctionFlag_On),
                                  LangHelper::getUIString("kqhcfy", QStringLiteral("开启划词翻译")));
    // Login comes after addTabs because its reply hands the token to the pages it finds in the tab
    // widget.
    loginDevice(context);
    if (!info.edition.isEmpty())
        Languages::instance()->applyDeviceEdition(info.edition);
}

void WebMainWindow::loginDevice(DeviceContext* context)
{
    // The reply may come after the window is gone, hence the guarded pointer. The context is a
    // plain pointer, so it is only compared with currentDevice at first and is read only once the
    // two match.
    QPointer<WebMainWindow> window(this);
    // Success and failure alike: the page gets whatever token there is.
    deviceLoginService()->deviceLogin(context, [window, context](const QString&, int) {
        // The device may have gone before the reply.
        if (!window || currentDevice.get() != context)
            return;
        if (context->logic)
            context->logic->preloadSearchPage();
        // The window is the timer's receiver, so Qt drops the call if the window dies within the
        // four seconds. The device can also change in that time, which is why it is compared with
        // currentDevice once more.
        QTimer::singleShot(kLoginStatDelayMs, window, [window, context] {
            if (currentDevice.get() != context)
                return;
            StatUtil::LoginEvent event;
            event.loginType = QStringLiteral("device");
            event.os = QSysInfo::prettyProductName();
            event.version = UpgradeHelper::instance()->version();
            event.location = RunEnv::address;
            StatUtil::sendEvent(event, context, mainWebView.get());
        });
        for (int i = 0; i < window->m_tabWidget->count(); ++i) {
            if (auto* view = qobject_cast<WebviewWidget*>(window->m_tabWidget->widget(i)))
                view->setToken(context);
        }
    });
}

void WebMainWindow::addTabs(DeviceContext* context)
{
    QLOG_DEBUG() << "tabs"
                 << "addTabs";
    const QVector<TabInfo> tabs = context->productInfo->tabs;
    int deviceIndex = 0;
    for (int i = 0; i < tabs.size(); ++i) {
        // The first tab with an empty id or the id "device", in any case, is the device tab. With
        // the ids "ai", "Device" and "x" the index is 1; with no match it stays 0 and the first
        // tab takes the role.
        if (tabs[i].tabId.isEmpty() ||
            tabs[i].tabId.compare(QLatin1String("device"), Qt::CaseInsensitive) == 0) {
            deviceIndex = i;
            break;
        }
    }
    const TabInfo& deviceTab = tabs[deviceIndex];
    // The device tab is made before the others, as type 1, which makes createTab name it after the
    // product and store its page in mainWebView.
    createTab(context, deviceIndex, deviceTab, 1);
    if (!deviceTab.appid.isEmpty() && !deviceTab.version.isEmpty() && context->identification)
        UpgradeHelper::instance()->checkH5Update(context->identification->vid, context->identification->pid,
                                                 context->identification->model, deviceTab.appid,
                                                 deviceTab.version);

    // Catalogue tabs that the user's list does not mention come first, then the saved ones in
    // their own order. With the catalogue device, A, B and the saved list B, D, none of them
    // hidden, A goes to position 1, B is skipped in the first loop, and then B goes to 2 and D to
    // 3.
    const QVector<TabInfo> saved = SavedTabs::saved(context, tabs);
    int position = 0;
    for (int i = 0; i < tabs.size(); ++i) {
        QLOG_DEBUG() << "tabs[i].tabName" << tabs[i].tabName;
        // The device tab exists already, so only its place is counted.
        if (i == deviceIndex) {
            ++position;
            continue;
        }
        if (tabs[i].hidden)
            continue;
        bool inSaved = false;
        for (const TabInfo& entry : saved)
            inSaved = inSaved || SavedTabs::sameTab(entry, tabs[i]);
        if (inSaved)
            continue;
        createTab(context, position++, tabs[i], 0);
    }
    // A saved entry marked hidden also hides its catalogue tab: the loop above skips that tab
    // because it is in the saved list, and this one skips the entry because of its mark.
    for (const TabInfo& entry : saved) {
        if (!entry.hidden)
            createTab(context, position++, entry, 0);
    }
    // The screen is captured as a plain pointer and may be dangling after the delay, so it is
    // looked up in the current list before anything reads it.
    if (QScreen* screen = AppHelper::screenAt())
        QTimer::singleShot(kRescaleDelayMs, this, [this, screen] {
            // A screen unplugged meanwhile is not used.
            if (QGuiApplication::screens().contains(screen))
                changeSceen(screen);
        });
}

void WebMainWindow::createTab(DeviceContext* context, int index, const TabInfo& tab, int isDeviceTab)
{
    QCefSetting setting;
    setting.setAcceptLanguageList(QStringLiteral("zh-CN"));
    QString address = pageUrl(context, tab.url);
    // Beyond the last tab appends, as the tab bar does.
    const int at = qBound(0, index, m_tabWidget->count());

    WebviewWidget* view = nullptr;
    // The tab id decides how the address is completed. An "ai" tab keeps its address or gets the
    // partner's, "conferenceAssistant" is sent on to its own route, and the others open at the
    // device route. Ids are compared without regard to case.
    if (tab.tabId.compare(QLatin1String("ai"), Qt::CaseInsensitive) == 0) {
        if (!tab.encryptParam.isEmpty())
            address = partnerTabUrl(context, address, tab.encryptParam);
        view = new WebviewWidget(address, &setting, tab, this);
    } else if (tab.tabId.compare(QLatin1String("conferenceAssistant"), Qt::CaseInsensitive) == 0) {
        view = new WebviewWidget(address, &setting, tab, this);
        view->navigateToUrl(address + QStringLiteral("#/conferenceAssistant"));
        QLOG_DEBUG() << address << " " << tab.url << "will be loaded .";
    } else {
        // The no-device page comes with a null context and has its route in the address already. A
        // second fragment would spoil that route, and removeNoDevicePage would no longer recognise
        // the page by the end of its address.
        if (context) {
            address += QStringLiteral("#/device");
            QLOG_DEBUG() << address << " " << tab.url << "will be loaded ."
                         << "ix: " << index;
        }
        view = new WebviewWidget(address, &setting, this);
    }
    view->setContext(context);
    QLOG_INFO() << "添加WebTab: " << tab.tabName << " URL: " << tab.url << ", urlPath:" << address
                << ", index: " << index;

    CefProxy* proxy = CefProxy::instance();
    connect(view, &QCefView::invokeMethod, proxy, &CefProxy::onMethodProxy);
    connect(view, &QCefView::cefQueryRequest, proxy, &CefProxy::onQCefQueryProxy);
    // The signal also comes for frames inside the page, so without the main-frame test onLoadEnd
    // would run several times for one page.
    connect(view, &QCefView::loadEnd, this, [this, view, context](int, qint64, bool isMainFrame, int) {
        if (isMainFrame)
            onLoadEnd(view, context);
    });

    // The page first, so the bar's current-tab signal finds it.
    m_tabWidget->insertTab(at, view, tab.tabName);
    tabBar()->insertTab(at, tab.tabName);
    tabBar()->setTabData(at, tab.url);
    tabBar()->setTabContext(at, context);
    tabBar()->setTabType(at, isDeviceTab);
    // The product's name replaces the tab name given in the catalogue, in the bar and in the page
    // widget alike. The logic's name is preferred over the catalogue's display name.
    if (context && isDeviceTab == 1) {
        const QString name =
            context->logic ? context->logic->productName() : context->productInfo->displayName;
        tabBar()->setTabText(at, name);
        m_tabWidget->setTabText(at, name);
        mainWebView = view;
    }
}

void WebMainWindow::restoreZoomLevels()
{
    // The text holds one level per tab, separated by commas and matched by position. A list whose
    // length differs from the tab count is ignored as a whole, but an unreadable entry skips only
    // its own tab: "1,x,0.5" with three tabs sets the first and the third.
    const QString text = Configurations::instance().zoomLevel;
    QLOG_DEBUG() << "zoomLevels:" << text;
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != m_tabWidget->count())
        return;
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const double level = parts[i].toDouble(&ok);
        if (ok)
            if (CefViewWidget* view = viewAt(i))
                view->applyZoomLevel(level);
    }
}

// --- Removing ----------------------------------------------------------------------------

void WebMainWindow::removeDevice(DeviceContext* context)
{
    // A second removal of the same context while its delete is still queued must do nothing, or
    // the context would be deleted twice.
    if (!context || releasingContexts().contains(context))
        return;
    QLOG_DEBUG() << "context:" << context << ", current context:" << currentDevice.get();
    if (!context->productInfo || context->productInfo->tabs.isEmpty())
        QLOG_FATAL() << "设备没有设置Tab Url";
    // This is remembered up front because currentDevice keeps pointing at the context until the
    // end of the method, after the release.
    const bool wasCurrent = currentDevice.get() == context;
    // A device that was never shown (no tabs) leaves the shown one alone.
    if (wasCurrent)
        removeAllTabs();
    if (context->device)
        removeDeviceKey(context->device->key);
    if (context->logic)
        context->logic->detach();
    // This only queues the delete. The context stays valid until control returns to the event
    // loop, so the pointer can still be handed to forgetContext below.
    releaseDevice(context);
    Toast::instance()->show(
        Toast::Info, LangHelper::getUIString("sbbchwflj", QStringLiteral("设备拔出或无法连接! ")), 2000);
    tabBar()->forgetContext(context);
    if (wasCurrent) {
        m_barWidget->setAddButtonVisible(false);
        // This is cleared before the placeholder is shown, so that the window has no current
        // device while that page is being made.
        currentDevice = nullptr;
        showNoDevicePage();
    }
}

void WebMainWindow::removeAllTabs()
{
    // Going from the end keeps the remaining indexes valid, since each removal shifts the tabs
    // behind it.
    for (int i = m_tabWidget->count() - 1; i >= 0; --i)
        removeTabAt(i);
}

void WebMainWindow::removeTabAt(int index)
{
    // Both pointers are fetched before the removal, because afterwards the index belongs to the
    // next tab.
    CefViewWidget* view = viewAt(index);
    QWidget* page = m_tabWidget->widget(index);
    if (view)
        view->setActive(false);
    m_tabWidget->removeTab(index);
    tabBar()->removeTab(index);
    if (page) {
        page->hide();
        // Deletion is deferred, so the page object survives until control is back in the event
        // loop, even if one of its own signals led here.
        page->deleteLater();
    }
}

void WebMainWindow::releaseDevice(DeviceContext* context)
{
    // From here until the queued step at the end, addDevice and removeDevice ignore this context.
    releasingContexts().insert(context);
    // Nothing that still reads the device hears it any more.
    if (context->listener)
        disconnect(context->listener, nullptr, this, nullptr);
    if (context->systemListener)
        disconnect(context->systemListener, nullptr, this, nullptr);
    if (context->logic)
        disconnect(context->logic, nullptr, this, nullptr);
    // The logic is cut off from the functions object before release, so no further call reaches it
    // while it shuts down. An exception is only logged, and the pointer is cleared either way,
    // which is what switchVoiceTyping tests before it uses it.
    if (FunctionImpl* functions = context->functionImpl) {
        QLOG_TRACE() << "关闭功能!";
        try {
            if (context->logic)
                disconnect(context->logic, nullptr, functions, nullptr);
            functions->release();
        } catch (...) {
            QLOG_FATAL() << "删除设备时,关闭其功能时出现异常!";
        }
        context->functionImpl = nullptr;
    }
    // The listener's thread ends here, so nothing new is queued for the device.
    try {
        if (context->listener)
            context->listener->stopListening();
        if (context->systemListener)
            context->systemListener->stopListening();
    }
    CATCH_REPORT_EXCEPTION
    if (GetwordTranslateImpl::instance()->isRunningFor(context))
        GetwordTranslateImpl::instance()->stop();
    DeviceSetup::releaseAudioSource(context);
    if (context->productInfo) {
        for (KeyAction& action : context->productInfo->keyActions) {
            // The window pointer sits in the catalogue's key action, not in the context, so it
            // outlives this device. It is cleared as it is taken, or the action would keep
            // pointing at a deleted window.
            if (WebWindow* window = std::exchange(action.window, nullptr)) {
                window->hide();
                window->deleteLater();
            }
        }
    }
    // After every event already queued that names the device.
    QMetaObject::invokeMethod(
        qApp,
        [context] {
            // The entry goes before the delete. Left in the set, the address could be given to a
            // new context, which addDevice would then refuse.
            releasingContexts().remove(context);
            delete context;
        },
        Qt::QueuedConnection);
}

void WebMainWindow::showNoDevicePage()
{
    TabInfo tab;
    tab.tabName = LangHelper::getUIString("wsb", QStringLiteral("无设备"));
    tab.url = QStringLiteral("./common/index.html#/noDevice");
    // A null context and type 0 keep this page from being treated as a device tab: it takes no
    // product name, and mainWebView is not changed.
    createTab(nullptr, 0, tab, 0);
}

void WebMainWindow::removeNoDevicePage()
{
    for (int i = m_tabWidget->count() - 1; i >= 0; --i) {
        CefViewWidget* view = viewAt(i);
        // "noDevice" has exactly eight characters, so the test holds only when the address ends
        // with it. A suffix added to the address in showNoDevicePage would have to be matched
        // here.
        if (view && view->url().right(8).contains(QLatin1String("noDevice"))) {
            removeTabAt(i);
            return;
        }
    }
}

// --- Notifications, catalogue reload, page calls -------------------------------------------

void WebMainWindow::deviceStatusChange(NotifyType type, QVariant oldStatus, QVariant newStatus)
{
    Q_UNUSED(oldStatus);
    if (type != NotifyType_Status)
        return;
    tabBar()->update();
    const DeiveStatus status =
        newStatus.canConvert<DeiveStatus>() ? newStatus.value<DeiveStatus>() : DeiveStatus{-1, -1, 1};
    QLOG_DEBUG() << "deviceStatusChange. battery:" << status.battery;
    // A level of 35 or more counts as recovered, 34 or less as low. One of the two signals goes
    // out at each status change, not only when the limit is crossed, so receivers must cope with
    // repeats.
    if (status.battery > 34)
        emit lowBatteryRecovery();
    else
        emit lowBatteryWarning();
}

void WebMainWindow::reloadDeviceConfig()
{
    QLOG_DEBUG() << "WebMainWindow::reloadDeviceConfig";
    // Every context points into the catalogue about to be replaced.
    for (DeviceContext* context : deviceContexts.copy()) {
        if (context)
            removeDevice(context);
    }
    reloadAllFactories();
    btnMenu_Scan_clicked(true);
}

CefViewWidget* WebMainWindow::viewAt(int index) const
{
    // The cast gives null when there is no page at the index or it is of another type. The methods
    // below pass deviceTabIndex() in unchecked and rely on testing this null.
    return qobject_cast<CefViewWidget*>(m_tabWidget->widget(index));
}

int WebMainWindow::deviceTabIndex() const
{
    return tabBar()->findTab(m_tabWidget->currentIndex(), ZTabBar::DeviceTab);
}

int WebMainWindow::showFirmwareUpgrade(int show)
{
    CefViewWidget* view = viewAt(deviceTabIndex());
    // A result of -1 means there is no device page to ask; otherwise it is the page's own answer.
    // Any non-zero argument counts as show.
    return view ? int(view->showFirmwareUpgrade(show != 0)) : -1;
}

void WebMainWindow::updateSoundRecording()
{
    if (CefViewWidget* view = viewAt(deviceTabIndex()))
        view->updateSoundRecording();
}

void WebMainWindow::setCurrentDpi(int index)
{
    if (CefViewWidget* view = viewAt(deviceTabIndex()))
        view->setCurrentDpi(index);
}

void WebMainWindow::updateAssistantRecording()
{
    // Unlike the calls that go to the device tab, this one looks through all tabs and picks them
    // by id, compared without case just as createTab does.
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        auto* view = qobject_cast<WebviewWidget*>(m_tabWidget->widget(i));
        if (view &&
            view->tabInfo().tabId.compare(QLatin1String("conferenceAssistant"), Qt::CaseInsensitive) == 0)
            view->updateSoundRecording();
    }
}

void WebMainWindow::updateCursor(int n)
{
    if (CefViewWidget* view = viewAt(deviceTabIndex()))
        view->updateCursor(n);
}

void WebMainWindow::hiddenMenu()
{
    if (CefViewWidget* view = viewAt(deviceTabIndex()))
        view->hiddenMenu();
}

void WebMainWindow::sendPodMouseSettings()
{
    DeviceContext* device = currentDevice.get();
    if (!device || !device->listener)
        return;
    // The cast is null both for missing settings and for those of another kind of device, so
    // nothing is sent to a device that lacks these options.
    auto* setting = dynamic_cast<PodMouseSetting*>(device->settings);
    if (!setting)
        return;
    IDeviceListener* listener = device->listener;
    // The three switches are sent as 1 or 0, while the two swing settings below go out as they are
    // stored.
    listener->scale(setting->m_enableScale ? 1 : 0);
    listener->edge(setting->m_enableEdgeScroll ? 1 : 0);
    listener->smooth(setting->m_enableSmoothScroll ? 1 : 0);
    listener->osReport();
    listener->fingerLeftSwing(setting->m_fingerLeftSwing);
    listener->fingerRightSwing(setting->m_fingerRightSwing);
}
