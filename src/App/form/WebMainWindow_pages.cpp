// Page addresses, the AI tab and what every page gets after it loaded.

#include "form/WebMainWindow.h"

#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "form/webview/WebviewWidget.h"
#include "qui/control/ZTabBar.h"
#include "util/AppHelper.h"
#include "util/SystemBrowser.h"
#include "util/WebServerHelper.h"

#include "QsLog.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

const int kScriptContext = 200;

const char kSignInScript[] = "var elements = document.getElementsByClassName('layout_sign_in__aYcwQ');"
                             "if (elements.length > 0) {    elements[0].click();}";

// The selector goes into the script as it stands, so the caller passes a complete JavaScript
// string literal with its own quotes. The timer is never cleared: it looks again every 100 ms,
// which also catches an element that the page builds late or replaces. Only the first match is
// hidden, and it keeps its space in the layout.
QString hideFirstScript(const QString& selector)
{
    return QStringLiteral("setInterval(function() { var e = document.querySelector(%1); "
                          "if (e) { e.style.visibility = 'hidden'; } }, 100);")
        .arg(selector);
}

bool isWebAddress(const QString& path)
{
    const QString scheme = QUrl(path).scheme();
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
           scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

QString withoutDotSlash(const QString& path)
{
    return path.startsWith(QLatin1String("./")) ? path.mid(2) : path;
}

// A file address of a page path that may carry a query and a fragment.
QString fileAddress(const QString& root, const QString& path)
{
    QString file = path;
    QString fragment;
    QString query;
    // The fragment has to be cut off before the query is looked for, because a fragment may hold a
    // question mark itself: "a.html#/x?y=1" gives the file "a.html", the fragment "/x?y=1" and no
    // query.
    const int hash = file.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        fragment = file.mid(hash + 1);
        file.truncate(hash);
    }
    const int question = file.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        query = file.mid(question + 1);
        file.truncate(question);
    }
    // Only the bare file part goes through cleanPath, which also drops a leading "./". A '?' or
    // '#' left in it would be encoded as part of the file name.
    QUrl url = QUrl::fromLocalFile(QDir::cleanPath(root + QLatin1Char('/') + file));
    if (question >= 0)
        url.setQuery(query);
    if (hash >= 0)
        url.setFragment(fragment);
    return url.toString(QUrl::FullyEncoded);
}

// The product's own page set under the root, or empty.
QString productFolder(DeviceContext* context, const QString& root)
{
    if (!context || !context->productInfo || context->productInfo->device.isEmpty())
        return QString();
    const QString device = context->productInfo->device;
    // The device name doubles as the folder name. Without such a folder the result is empty and
    // the caller falls back to the shared pages.
    return QFileInfo(root + QLatin1Char('/') + device).isDir() ? device : QString();
}

} // namespace

QString WebMainWindow::pageUrl(DeviceContext* context, const QString& path)
{
    if (isWebAddress(path))
        return path;
    const Configurations& settings = Configurations::instance();
    if (settings.useWebServer) {
        // The folder the local web server serves.
        const QString root = WebServerHelper::pageFolder();
        const QString base = QStringLiteral("http://localhost:%1/").arg(settings.webServerPort);
        if (path.startsWith(QLatin1String("./")))
            return base + withoutDotSlash(path);
        const QString device = productFolder(context, root);
        if (!device.isEmpty())
            return base + device + QLatin1Char('/') + path;
        // The fallback differs by mode: the served pages have a "common" folder, while the file
        // addresses below fall back to the root itself.
        return base + QStringLiteral("common/") + path;
    }
    const QString root = AppHelper::appDir() + QStringLiteral("/assets/html");
    if (path.startsWith(QLatin1String("./")))
        return fileAddress(root, path);
    const QString device = productFolder(context, root);
    if (!device.isEmpty())
        return fileAddress(root + QLatin1Char('/') + device, path);
    return fileAddress(root, path);
}

// The page stack and the tab row share their indexes, so both are moved together; moving one alone
// could leave the marked tab and the visible page apart.
void WebMainWindow::setCurrentTab(int index)
{
    m_tabWidget->setCurrentIndex(index);
    tabBar()->setCurrentIndex(index);
}

void WebMainWindow::changeToAiView()
{
    changeToAiView(QString());
}

void WebMainWindow::changeToAiView(QString url)
{
    // Without a device or product info the list is empty and the window part below runs. The first
    // descriptor with action "1" sends its own address to the system browser and ends the call,
    // leaving the window untouched and the url argument unused.
    for (const TabInfo& tab : currentDevice.get() && currentDevice.get()->productInfo
                                  ? currentDevice.get()->productInfo->tabs
                                  : QVector<TabInfo>()) {
        QLOG_DEBUG() << "action:" << tab.action;
        if (tab.action == QLatin1String("1")) {
            SystemBrowser::openWebAddress(tab.url);
            return;
        }
    }
    if (isHidden()) {
        show();
    } else {
        if (isMinimized())
            showNormal();
        QWidget::activateWindow();
    }
    // A current tab that is not a device tab is kept; otherwise the tab bar is asked for one of
    // type OtherTab. A negative answer leaves the selection alone, though the window has already
    // been brought up.
    const int current = m_tabWidget->currentIndex();
    const int index = current >= 0 && tabBar()->tabType(current) != ZTabBar::DeviceTab
                          ? current
                          : tabBar()->findTab(current, ZTabBar::OtherTab);
    if (index < 0)
        return;
    setCurrentTab(index);
    auto* view = qobject_cast<WebviewWidget*>(m_tabWidget->widget(index));
    if (!view)
        return;
    view->webjs_setFocus();
    if (!url.isEmpty())
        view->navigateToUrl(url);
}

void WebMainWindow::switchAIPage(QString url)
{
    QLOG_DEBUG() << "switchAIPage:" << url;
    DeviceContext* device = currentDevice.get();
    if (!device || !device->productInfo)
        return;
    // A hidden descriptor of that address opens nothing.
    for (const TabInfo& tab : device->productInfo->tabs) {
        // One hidden match is enough to stop, even if another descriptor with the same address is
        // visible.
        if (tab.url == url && tab.hidden)
            return;
    }
    // The tab that shows the address, by the address each tab keeps: tab
    // positions differ from catalogue positions after hidden descriptors and
    // with a saved tab list. The last match wins.
    for (int i = 0; i < tabBar()->count(); ++i) {
        if (tabBar()->tabData(i).toString() != url)
            continue;
        setCurrentTab(i);
        if (auto* view = qobject_cast<WebviewWidget*>(m_tabWidget->widget(i)))
            view->webjs_setFocus();
    }
}

void WebMainWindow::onLoadEnd(WebviewWidget* view, DeviceContext* context)
{
    // A page that finishes loading in an inactive view gets neither token nor language from this
    // call.
    if (!view || !view->isActive())
        return;
    view->setToken(context);
    view->setLang(Configurations::instance().language);
    const QString vendor = Configurations::instance().speechVendorDomain;
    // The empty test is needed because contains() is true for an empty string, which would run the
    // vendor scripts on every page.
    if (vendor.isEmpty() || !view->url().contains(vendor))
        return;
    QLOG_DEBUG() << "simulate click";
    view->executeJavascriptWithResult(0, QString::fromUtf8(kSignInScript), QString(), kScriptContext);
    QLOG_DEBUG() << "removeXfLogo";
    view->executeJavascriptWithResult(
        0, hideFirstScript(QStringLiteral("\"[class^='pages_logo_img_wrap']\"")), QString(), kScriptContext);
    // The selector holds double quotes, so its JavaScript literal uses single ones; the call
    // before does it the other way round. The ^= match needs only the start of the class
    // attribute.
    view->executeJavascriptWithResult(
        0, hideFirstScript(QStringLiteral("'[class^=\"experience-page_header_wrap\"]>img'")), QString(),
        kScriptContext);
}
