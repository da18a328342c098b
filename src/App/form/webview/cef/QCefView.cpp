/*
 * Binds a view widget to the backend that runs its page, and carries traffic both ways. Calls on
 * the view go down to the backend; what the page does comes back through the CefBackend report
 * methods, which emit the view's signals or call its virtual hooks. Those methods are defined here
 * because they use the view's private state: CefBackend is its friend, and friendship does not
 * extend to derived backends. The shared state is the set of unanswered query ids, the input event
 * being offered, and the flag that the native window was announced.
 */
#include "form/webview/cef/QCefView.h"

#include "QsLog.h"
#include "form/webview/cef/CefBackend.h"
#include "form/webview/cef/QCefDownloadItem.h"
#include "form/webview/cef/fake/FakeCefBackend.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <atomic>
#include <cmath>

namespace {

// A function-local static exists from its first use, so installing a factory does not depend on
// the initialisation order of other source files.
QCefView::BackendFactory& backendFactory()
{
    static QCefView::BackendFactory factory;
    return factory;
}

// Ids start at 1 and are unique within the process; the atomic counter keeps them so even for
// concurrent calls.
int nextBrowserId()
{
    static std::atomic<int> next{1};
    return next++;
}

} // namespace

QCefView::QCefView(const QString& url, const QCefSetting* setting, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_browserId(nextBrowserId())
{
    // Queued connections must copy the query by its type name, which needs this registration;
    // repeating it for each view is harmless.
    qRegisterMetaType<QCefQuery>();
    // The factory is consulted only here, so a view keeps its backend for life. The view is still
    // under construction: virtual hooks called now reach QCefView's versions, not a subclass's.
    if (backendFactory()) {
        m_backend.reset(backendFactory()(this, setting));
    } else {
        static bool told = false;
        if (!told) {
            QLOG_INFO() << "no browser context: web views record their pages instead of showing them";
            told = true;
        }
        m_backend.reset(new FakeCefBackend(this));
    }
    // The layout makes the page widget a child of the view, and the focus proxy passes focus given
    // to the view on to the page.
    if (QWidget* page = m_backend->widget()) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(page);
        setFocusProxy(page);
    }
    if (!url.isEmpty())
        navigateToUrl(url);
}

// Defined here because unique_ptr needs the complete CefBackend to delete it. The backend goes
// before QWidget's destructor deletes the remaining child widgets.
QCefView::~QCefView() = default;

void QCefView::setBackendFactory(BackendFactory factory)
{
    backendFactory() = std::move(factory);
}

QUrl QCefView::addressToUrl(const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return QUrl();
    // "about:" and "data:" addresses have no "://", so they are tested separately.
    // "localhost:6001/page.html" must not reach the plain QUrl constructor, which would read
    // "localhost" as the scheme; fromUserInput makes it an http address.
    if (text.contains(QLatin1String("://")) ||
        text.startsWith(QLatin1String("about:"), Qt::CaseInsensitive) ||
        text.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return QUrl(text);
    return QUrl::fromUserInput(text);
}

void QCefView::navigateToUrl(const QString& url)
{
    m_backend->navigate(addressToUrl(url));
}

QString QCefView::url() const
{
    return m_backend->url();
}

void QCefView::browserReload()
{
    m_backend->reload();
}

bool QCefView::executeJavascriptWithResult(qint64 frameId, const QString& code, const QString& url,
                                           int context)
{
    Q_UNUSED(url)
    if (frameId != 0)
        return false;
    return m_backend->runScript(code, context);
}

bool QCefView::responseQCefQuery(const QCefQuery& query)
{
    // The id is removed before the answer is sent, so a second answer is refused even if it comes
    // while answerQuery is still running.
    if (!m_pendingQueries.remove(query.id()))
        return false;
    m_backend->answerQuery(query);
    return true;
}

void QCefView::showDevTools()
{
    m_backend->showDevTools();
}

void QCefView::setZoomLevel(double level)
{
    m_browserZoomLevel = level;
    // Level 0 gives factor 1, level 2 gives 1.44 and level -1 about 0.83.
    m_backend->setZoomFactor(std::pow(1.2, level));
}

QCefView* QCefView::onNewBrowser(qint64, const QString&, const QString&, CefWindowOpenDisposition, QRect,
                                 QCefSetting&)
{
    return nullptr;
}

bool QCefView::onNewPopup(qint64, const QString&, QString&, CefWindowOpenDisposition, QRect&, QCefSetting&,
                          bool&)
{
    return false;
}

void QCefView::onNewDownloadItem(const QSharedPointer<QCefDownloadItem>& item, const QString&)
{
    item->cancel();
}

void QCefView::onUpdateDownloadItem(const QSharedPointer<QCefDownloadItem>&) {}

bool QCefView::isOwnPage(const QString&) const
{
    return true;
}

bool QCefView::event(QEvent* event)
{
    // Comparing pointers singles out the offered event; other events take the normal path below.
    if (m_offeredInput && event == m_offeredInput) {
        // A copy of the page's input: handlers see it, the parents do not.
        m_inputReachedView = true;
        if (event->type() == QEvent::MouseButtonPress)
            mousePressEvent(static_cast<QMouseEvent*>(event));
        // Must follow the handler: QWidget's default mousePressEvent ignores the event, and an
        // ignored press would travel on to the parent widgets.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void QCefView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_announced)
        return;
    // Without a native window the flag stays unset, so a later show tries again. A window already
    // reported by the backend suppresses this signal.
    if (QWindow* window = this->window()->windowHandle()) {
        m_announced = true;
        emit nativeBrowserCreated(window);
    }
}

bool QCefView::offerPageInput(QEvent* event)
{
    // Input offered while another event is being delivered is declined, which leaves the outer
    // event's state intact.
    if (m_offeredInput)
        return false;
    m_offeredInput = event;
    m_inputReachedView = false;
    // Event filters run before event(). One that consumes the input keeps event() from setting
    // m_inputReachedView, and the result is then true.
    QCoreApplication::sendEvent(this, event);
    m_offeredInput = nullptr;
    return !m_inputReachedView;
}

// --- CefBackend: what the page reports, under the view's rules ---------------------------

void CefBackend::reportLoadStart(qint64 frameId, bool isMainFrame)
{
    // Only a main frame load voids the open queries; a subframe load leaves them answerable.
    if (isMainFrame)
        m_view->m_pendingQueries.clear(); // their page is gone
    emit m_view->loadStart(m_view->m_browserId, frameId, isMainFrame);
}

void CefBackend::reportLoadEnd(qint64 frameId, bool isMainFrame, int httpStatusCode)
{
    emit m_view->loadEnd(m_view->m_browserId, frameId, isMainFrame, httpStatusCode);
}

void CefBackend::reportLoadError(qint64 frameId, bool isMainFrame, int errorCode, const QString& errorText,
                                 const QString& failedUrl)
{
    emit m_view->loadError(m_view->m_browserId, frameId, isMainFrame, errorCode, errorText, failedUrl);
}

void CefBackend::reportQuery(qint64 queryId, qint64 frameId, const QString& frameUrl, const QString& request)
{
    // Must precede the signal: a directly connected slot may answer at once, and responseQCefQuery
    // refuses ids not in the set.
    m_view->m_pendingQueries.insert(queryId);
    emit m_view->cefQueryRequest(m_view->m_browserId, frameId, QCefQuery(queryId, request, frameUrl));
}

void CefBackend::reportMethod(qint64 frameId, const QString& method, const QVariantList& args)
{
    emit m_view->invokeMethod(m_view->m_browserId, frameId, method, args);
}

void CefBackend::reportMethodJson(qint64 frameId, const QString& method, const QString& argumentsJson)
{
    // Invalid JSON or an object yields an empty array, so the method is still raised, without
    // arguments.
    const QJsonArray args = QJsonDocument::fromJson(argumentsJson.toUtf8()).array();
    reportMethod(frameId, method, args.toVariantList());
}

QCefView* CefBackend::reportNewBrowser(qint64 sourceFrameId, const QString& url, const QString& name,
                                       QCefView::CefWindowOpenDisposition disposition, const QRect& rect,
                                       QCefSetting& settings)
{
    QCefView* target = m_view->onNewBrowser(sourceFrameId, url, name, disposition, rect, settings);
    if (target)
        target->navigateToUrl(url);
    return target;
}

bool CefBackend::reportNewPopup(qint64 frameId, const QString& url, QString& name,
                                QCefView::CefWindowOpenDisposition disposition, QRect& rect,
                                QCefSetting& settings, bool& disableJavascriptAccess)
{
    // Name, rectangle, settings and the script flag are references, so the hook's changes reach
    // the calling backend.
    return m_view->onNewPopup(frameId, url, name, disposition, rect, settings, disableJavascriptAccess);
}

void CefBackend::reportNewDownload(const QSharedPointer<QCefDownloadItem>& item, const QString& suggestedName)
{
    m_view->onNewDownloadItem(item, suggestedName);
}

void CefBackend::reportDownloadUpdate(const QSharedPointer<QCefDownloadItem>& item)
{
    m_view->onUpdateDownloadItem(item);
}

void CefBackend::reportDraggableRegions(const QRegion& draggable, const QRegion& nonDraggable)
{
    emit m_view->draggableRegionChanged(draggable, nonDraggable);
}

void CefBackend::reportBrowserWindow(QWindow* window)
{
    m_view->m_announced = true;
    emit m_view->nativeBrowserCreated(window);
}

void CefBackend::reportScriptResult(qint64 frameId, int context, const QVariant& result)
{
    emit m_view->reportJavascriptResult(m_view->m_browserId, frameId, context, result);
}

bool CefBackend::isOwnPage(const QString& frameUrl) const
{
    return m_view->isOwnPage(frameUrl);
}

bool CefBackend::offerInput(QEvent* event)
{
    return m_view->offerPageInput(event);
}
