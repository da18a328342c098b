/*
 * Shows one view's page and carries events between QtWebEngine and the CefBackend reports. Calls
 * from the page come in through PageBridge on a web channel, and a query is answered either as the
 * return value of that call or later through the replied signal. Loads, new windows and downloads
 * arrive as engine signals or callbacks, while key and mouse events are caught by an event filter
 * on the engine view's child widgets. Handlers may run event loops or delete the backend, so
 * callbacks that outlive a call hold a QPointer.
 */
#include "form/webview/cef/webengine/WebEngineBackend.h"

#include "QsLog.h"
#include "form/webview/cef/NetErrors.h"
#include "form/webview/cef/webengine/BrowserProfile.h"
#include "form/webview/cef/webengine/WebEngineDownloadItem.h"

#include <QChildEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineDownloadItem>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <utility>

// The Accept-Language of one page's requests.
class AcceptLanguageInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    AcceptLanguageInterceptor(const QByteArray& languages, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), m_languages(languages)
    {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        // Set on a single page, this replaces the profile's language for that view only.
        info.setHttpHeader("Accept-Language", m_languages);
    }

private:
    QByteArray m_languages;
};

namespace {

// Stands for a window a page asked for until its first navigation names the
// address; then the opener's view decides, and this page goes.
class PendingWindowPage : public QWebEnginePage
{
public:
    PendingWindowPage(QWebEngineProfile* profile, WebEngineBackend* opener, WebWindowType type)
        : QWebEnginePage(profile, opener), m_opener(opener), m_type(type)
    {
        // The address can arrive by this signal or by acceptNavigationRequest(); decide() lets the
        // first one win.
        connect(this, &QWebEnginePage::urlChanged, this, &PendingWindowPage::decide);
        // A window that never navigates (about:blank written by script) is dropped.
        QTimer::singleShot(10000, this, [this] { decide(QUrl()); });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame && !url.isEmpty())
            decide(url);
        return false;
    }

private:
    // An empty url: given up.
    void decide(const QUrl& url)
    {
        if (m_decided)
            return;
        m_decided = true;
        if (!url.isEmpty()) {
            QPointer<WebEngineBackend> opener = m_opener;
            const WebWindowType type = m_type;
            // Runs from the event loop, after the engine's callback has returned, because the
            // opener's handlers may open windows or run a loop of their own.
            QTimer::singleShot(0, opener, [opener, url, type] {
                if (opener)
                    opener->windowRequested(url, type);
            });
        }
        // Deferred, since decide() may be running inside a virtual call or signal of this very
        // page.
        deleteLater();
    }

    QPointer<WebEngineBackend> m_opener;
    WebWindowType m_type;
    bool m_decided = false;
};

QCefView::CefWindowOpenDisposition dispositionOf(QWebEnginePage::WebWindowType type)
{
    switch (type) {
    case QWebEnginePage::WebBrowserTab:
        return QCefView::CefWindowOpenDispositionNewForegroundTab;
    case QWebEnginePage::WebBrowserBackgroundTab:
        return QCefView::CefWindowOpenDispositionNewBackgroundTab;
    case QWebEnginePage::WebDialog:
        return QCefView::CefWindowOpenDispositionNewPopup;
    case QWebEnginePage::WebBrowserWindow:
        return QCefView::CefWindowOpenDispositionNewWindow;
    }
    // Reached only by a value outside the enumeration's named cases.
    return QCefView::CefWindowOpenDispositionUnknown;
}

// What the error page names, read in the browser's own world.
const char* const kErrorNameScript =
    "(function () { var e = document.documentElement;"
    " var m = e ? e.innerText.match(/ERR_[A-Z0-9_]+/) : null; return m ? m[0] : ''; })()";

} // namespace

// --- PageBridge -------------------------------------------------------------------------

QVariantList PageBridge::query(const QString& frameUrl, const QString& token, int id, const QString& request)
{
    // The list goes back to the page as the result of its call. It is empty if the query was not
    // answered while the call ran.
    return m_backend->pageQuery(frameUrl, token, id, request);
}

void PageBridge::method(const QString& name, const QString& argumentsJson)
{
    m_backend->pageMethod(name, argumentsJson);
}

void PageBridge::regions(const QString& rectsJson)
{
    m_backend->pageRegions(rectsJson);
}

bool PageBridge::ownPage(const QString& frameUrl)
{
    return m_backend->pageIsOwn(frameUrl);
}

// --- WebEnginePage ----------------------------------------------------------------------

WebEnginePage::WebEnginePage(QWebEngineProfile* profile, WebEngineBackend* backend, QObject* parent)
    : QWebEnginePage(profile, parent), m_backend(backend)
{}

QWebEnginePage* WebEnginePage::createWindow(WebWindowType type)
{
    // The engine wants a page at once, although the address is not known yet. The shared profile
    // gives the new page the opener's cookies and storage.
    return new PendingWindowPage(profile(), m_backend, type);
}

void WebEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                             const QString& source)
{
    QLOG_DEBUG() << "page console:" << message << source << line;
}

// --- WebEngineBackend -------------------------------------------------------------------

WebEngineBackend::WebEngineBackend(QCefView* view, const QCefSetting* setting, BrowserProfile* profile)
    : CefBackend(view), m_profile(profile)
{
    m_engineView = new QWebEngineView(view);
    // Before the page makes its input widget, which is then seen being added.
    m_engineView->installEventFilter(this);
    // The first backend creates the engine profile here; from then on no new local scheme can be
    // registered.
    m_page = new WebEnginePage(profile->profile(), this, m_engineView);
    // The view's own colour, when valid, overrides the one from the configuration.
    QColor background = profile->config().backgroundColor();
    QString languages;
    if (setting) {
        if (setting->backgroundColor().isValid())
            background = setting->backgroundColor();
        languages = setting->acceptLanguageList();
    }
    if (background.isValid())
        m_page->setBackgroundColor(background);
    if (!languages.isEmpty()) {
        m_interceptor = new AcceptLanguageInterceptor(languages.toUtf8(), this);
        m_page->setUrlRequestInterceptor(m_interceptor);
    }
    m_engineView->setPage(m_page);

    m_bridge = new PageBridge(this);
    m_channel = new QWebChannel(this);
    // The object's name must match the one BrowserProfile writes into the isolated script in place
    // of __BRIDGE_NAME__. The channel is set in that script's world, not in the world of the
    // page's own scripts.
    m_channel->registerObject(profile->config().bridgeObjectName(), m_bridge);
    m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);

    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        // Queries of the previous document lose their routes, so a late answer is dropped by
        // answerQuery() and does not reach the new page.
        m_routes.clear();
        reportLoadStart(0, true);
    });
    connect(m_page, &QWebEnginePage::loadFinished, this, &WebEngineBackend::onLoadFinished);
    // Catches child widgets that exist already; later ones are seen through ChildAdded. Installing
    // the same filter twice on an object does no harm, as Qt keeps only one entry.
    for (QObject* child : m_engineView->children())
        watchInput(child);
    m_profile->addBackend(this);
}

WebEngineBackend::~WebEngineBackend()
{
    // Leaves the list first, so the profile cannot hand a download to a backend that is being
    // destroyed.
    m_profile->removeBackend(this);
    delete m_devTools;
    // Done while the members are still alive, since canceling can call the update function, which
    // uses m_downloads.
    cancelDownloads();
    // The page goes with its view, before the channel it uses.
    delete m_engineView;
}

QWidget* WebEngineBackend::widget()
{
    return m_engineView;
}

void WebEngineBackend::navigate(const QUrl& url)
{
    if (!url.isValid()) {
        QLOG_WARN() << "browser: not an address:" << url.toString();
        return;
    }
    m_page->load(url);
}

QString WebEngineBackend::url() const
{
    return m_page->url().toString();
}

void WebEngineBackend::reload()
{
    m_page->triggerAction(QWebEnginePage::Reload);
}

bool WebEngineBackend::runScript(const QString& code, int context)
{
    // The result comes asynchronously, possibly after the backend is gone. The returned true means
    // the script was handed over, not that it succeeded.
    QPointer<WebEngineBackend> self = this;
    m_page->runJavaScript(code, QWebEngineScript::MainWorld, [self, context](const QVariant& result) {
        if (self)
            self->reportScriptResult(0, context, result);
    });
    return true;
}

void WebEngineBackend::answerQuery(const QCefQuery& query)
{
    // Taking the route out lets each query be answered once. A second answer, or one for an
    // unknown id, finds an empty token and is ignored.
    const auto route = m_routes.take(query.id());
    if (route.first.isEmpty())
        return;
    // True only while pageQuery() is still waiting for this query. Note the order: the reply list
    // holds result, error, response, while the signal carries result, response, error.
    if (m_served && query.id() == m_served->id) {
        // Goes back as the reply of the page's call.
        m_served->reply = {query.result(), query.error(), query.response()};
        return;
    }
    emit m_bridge->replied(route.first, route.second, query.result(), query.response(), query.error());
}

void WebEngineBackend::showDevTools()
{
    // An open window is reused and brought to the front; otherwise a new one is made, which
    // deletes itself when closed.
    if (!m_devTools) {
        m_devTools = new QWebEngineView;
        m_devTools->setAttribute(Qt::WA_DeleteOnClose);
        m_devTools->setWindowTitle(QStringLiteral("DevTools"));
        m_devTools->resize(900, 600);
        auto* tools = new QWebEnginePage(m_page->profile(), m_devTools);
        m_devTools->setPage(tools);
        m_page->setDevToolsPage(tools);
    }
    m_devTools->show();
    m_devTools->raise();
    m_devTools->activateWindow();
}

void WebEngineBackend::setZoomFactor(double factor)
{
    // QtWebEngine accepts factors from 0.25 to 5, so a request for 10 becomes 5.
    m_page->setZoomFactor(qBound(0.25, factor, 5.0));
}

void WebEngineBackend::onLoadFinished(bool ok)
{
    if (ok) {
        // QtWebEngine does not tell the HTTP status.
        reportLoadEnd(0, true, 0);
        return;
    }
    // Taken now, because the page may have moved on by the time the script's result arrives.
    const QString failedUrl = m_page->url().toString();
    QPointer<WebEngineBackend> self = this;
    // The signal gives no reason for a failure, so the name is read from the text of the error
    // page. ERR_NAME_NOT_RESOLVED there is reported with its code and as
    // net::ERR_NAME_NOT_RESOLVED.
    m_page->runJavaScript(QString::fromLatin1(kErrorNameScript), QWebEngineScript::ApplicationWorld,
                          [self, failedUrl](const QVariant& result) {
                              if (!self)
                                  return;
                              // No error page: the load was given up, not failed.
                              const QString name = result.toString().isEmpty() ? QStringLiteral("ERR_ABORTED")
                                                                               : result.toString();
                              self->reportLoadError(0, true, NetErrors::codeOf(name),
                                                    QStringLiteral("net::") + name, failedUrl);
                          });
}

void WebEngineBackend::windowRequested(const QUrl& url, QWebEnginePage::WebWindowType type)
{
    const QCefView::CefWindowOpenDisposition disposition = dispositionOf(type);
    QCefSetting settings;
    if (disposition == QCefView::CefWindowOpenDispositionNewPopup) {
        QString name;
        QRect rect;
        bool noScriptAccess = false;
        // A true result means the popup was dealt with, and no window is opened. Other
        // dispositions are only reported; this class opens nothing for them.
        if (!reportNewPopup(0, url.toString(), name, disposition, rect, settings, noScriptAccess))
            openPopup(url, settings, rect);
        return;
    }
    reportNewBrowser(0, url.toString(), QString(), disposition, QRect(), settings);
}

void WebEngineBackend::openPopup(const QUrl& url, const QCefSetting& settings, const QRect& rect)
{
    // A plain window with no parent, backend or web channel. It owns its page and is deleted on
    // closing.
    auto* window = new QWebEngineView;
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* page = new QWebEnginePage(m_page->profile(), window);
    if (settings.backgroundColor().isValid())
        page->setBackgroundColor(settings.backgroundColor());
    window->setPage(page);
    connect(page, &QWebEnginePage::windowCloseRequested, window, &QWidget::close);
    // Only the size of the rectangle is used, not its position; an empty one gives 800 by 600.
    window->resize(rect.isValid() ? rect.size() : QSize(800, 600));
    page->load(url);
    window->show();
}

void WebEngineBackend::startDownload(QWebEngineDownloadItem* item)
{
    const auto wrapped = QSharedPointer<WebEngineDownloadItem>::create(item, view());
    // Stored before anything is reported, so that the update function finds the item from the
    // first signal on.
    m_downloads.insert(item->id(), wrapped);
    const quint32 id = item->id();
    // Looks the item up by id instead of capturing the shared pointer, which would keep the
    // wrapper alive as long as the connection.
    auto update = [this, id] {
        const auto it = m_downloads.constFind(id);
        if (it == m_downloads.constEnd())
            return;
        // This copy keeps the item alive through the report after it has left the map. Removing it
        // first means later signals find nothing, so the final state is reported once.
        const QSharedPointer<WebEngineDownloadItem> current = *it;
        if (current->isCanceled() || current->isComplete())
            m_downloads.remove(id);
        reportDownloadUpdate(current);
    };
    // Connected before the download is announced, because a handler may accept it at once and
    // change its state.
    connect(item, &QWebEngineDownloadItem::downloadProgress, this, update);
    connect(item, &QWebEngineDownloadItem::stateChanged, this, update);
    reportNewDownload(wrapped, item->suggestedFileName());
    // Acceptance has to happen during the report above; a state that is still DownloadRequested
    // counts as a refusal.
    if (item->state() == QWebEngineDownloadItem::DownloadRequested) {
        // Nobody took it: QtWebEngine would drop it the same way.
        QLOG_DEBUG() << "browser: download not started:" << item->suggestedFileName();
        // Removed before canceling, so the resulting state change is not reported as an update.
        m_downloads.remove(id);
        item->cancel();
    }
}

void WebEngineBackend::cancelDownloads()
{
    // Works on a copy, since canceling can make the update function remove entries from the map
    // during the loop.
    const auto downloads = m_downloads;
    for (const auto& item : downloads)
        item->cancel();
}

QVariantList WebEngineBackend::pageQuery(const QString& frameUrl, const QString& token, int id,
                                        const QString& request)
{
    const qint64 queryId = m_nextQuery++;
    // The route must exist before the query is reported, as the handler may answer immediately.
    m_routes.insert(queryId, qMakePair(token, id));
    // A route may run a modal loop in which the page asks again: the outer
    // query is served after the inner one, each with its own reply here.
    ServedQuery served{queryId, {}};
    // If query 6 arrives while query 5 is being served, an answer to 6 fills its own reply, and an
    // answer to 5 given meanwhile goes out by signal. Once 6 returns, m_served points to 5 again.
    ServedQuery* const outer = std::exchange(m_served, &served);
    QPointer<WebEngineBackend> self = this;
    reportQuery(queryId, 0, frameUrl, request);
    // The handler may have deleted this backend, so no member may be touched after that.
    if (!self)
        return QVariantList();
    m_served = outer;
    // Still empty if nothing answered during the report; the route then stays for a later
    // answerQuery().
    return served.reply;
}

void WebEngineBackend::pageMethod(const QString& name, const QString& argumentsJson)
{
    reportMethodJson(0, name, argumentsJson);
}

void WebEngineBackend::pageRegions(const QString& rectsJson)
{
    // The page sends its rectangles unzoomed, as x, y, width, height and a flag. At zoom 1.5,
    // [10,0,100,20,1] becomes a drag area at 15,0 of size 150 by 30.
    const double zoom = m_page->zoomFactor();
    QRegion drag;
    QRegion noDrag;
    for (const QJsonValue& item : QJsonDocument::fromJson(rectsJson.toUtf8()).array()) {
        const QJsonArray r = item.toArray();
        // Malformed entries are skipped. Text that is not a JSON array gives two empty regions,
        // which are still reported.
        if (r.size() != 5)
            continue;
        const QRect rect(qRound(r[0].toDouble() * zoom), qRound(r[1].toDouble() * zoom),
                         qRound(r[2].toDouble() * zoom), qRound(r[3].toDouble() * zoom));
        // Exactly 1 marks a drag area; any other flag counts as an excluded one.
        if (r[4].toInt() == 1)
            drag += rect;
        else
            noDrag += rect;
    }
    // Controls inside a drag area stay clickable.
    reportDraggableRegions(drag - noDrag, noDrag);
}

bool WebEngineBackend::pageIsOwn(const QString& frameUrl) const
{
    return isOwnPage(frameUrl);
}

bool WebEngineBackend::eventFilter(QObject* watched, QEvent* event)
{
    // The engine view itself is watched only for new children, and its events always pass on.
    // Input is taken from the children, which receive it.
    if (watched == m_engineView) {
        if (event->type() == QEvent::ChildAdded)
            watchInput(static_cast<QChildEvent*>(event)->child());
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Handlers get a copy, so accepting or ignoring it does not change the engine's event. A
        // true result from offerInput() stops the original from reaching the page.
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                       key->nativeVirtualKey(), key->nativeModifiers(), key->text(), key->isAutoRepeat(),
                       key->count());
        return offerInput(&copy);
    }
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* source = qobject_cast<QWidget*>(watched);
        // The position is relative to the child widget and is mapped to the outer view's
        // coordinates. Releases and moves are not offered.
        const QPointF local = source ? QPointF(source->mapTo(view(), mouse->pos())) : mouse->localPos();
        QMouseEvent copy(mouse->type(), local, mouse->windowPos(), mouse->screenPos(), mouse->button(),
                         mouse->buttons(), mouse->modifiers(), mouse->source());
        return offerInput(&copy);
    }
    default:
        return false;
    }
}

void WebEngineBackend::watchInput(QObject* child)
{
    // At ChildAdded the child may not be fully constructed, but isWidgetType() can already be
    // relied on. Children that are not widgets, such as the page, are passed over.
    if (child && child->isWidgetType())
        child->installEventFilter(this);
}
