#pragma once

#include "form/webview/cef/QCefQuery.h"
#include "form/webview/cef/QCefSetting.h"

#include <QRect>
#include <QRegion>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <memory>

class CefBackend;
class QCefDownloadItem;
class QWindow;

// The embedded browser view: one page, its scripts, its bridge queries and the
// downloads it starts. What draws and runs the page is a backend chosen when
// the view is made: QtWebEngine once the browser context exists (QCefContext),
// otherwise the recording backend that unit tests drive (FakeCefBackend).
//
// Pages reach the native side through the bridge object (by default
// "CallBridge") in their main frame:
//   CallBridge.cefQuery({request: "route?a=1", onSuccess(response), onFailure(code, message)})
//   CallBridge.invokeMethod("name", arg1, arg2, ...)
// The first raises cefQueryRequest, answered once through responseQCefQuery;
// the second raises invokeMethod. Both come from every page: whether a page
// may run routes is the receiver's decision (CefProxy), which sees the
// frame's address in the query.
class QCefView : public QWidget
{
    Q_OBJECT

public:
    enum CefWindowOpenDisposition {
        CefWindowOpenDispositionUnknown,
        CefWindowOpenDispositionCurrentTab,
        CefWindowOpenDispositionSingletonTab,
        CefWindowOpenDispositionNewForegroundTab,
        CefWindowOpenDispositionNewBackgroundTab,
        CefWindowOpenDispositionNewPopup,
        CefWindowOpenDispositionNewWindow,
        CefWindowOpenDispositionSaveToDisk,
        CefWindowOpenDispositionOffTheRecord,
        CefWindowOpenDispositionIgnoreAction,
    };
    Q_ENUM(CefWindowOpenDisposition)

    // An empty url loads nothing; setting may be null.
    QCefView(const QString& url, const QCefSetting* setting, QWidget* parent = nullptr,
             Qt::WindowFlags flags = Qt::WindowFlags());
    ~QCefView() override;

    int browserId() const { return m_browserId; }

    // Full addresses load as they are; an address without a scheme
    // ("localhost:6001/page.html") is completed as the user would type it.
    void navigateToUrl(const QString& url);
    // The main frame's address; empty before anything was loaded.
    QString url() const;
    void browserReload();
    // Runs code in the frame (0: the main frame, the only one scripts reach).
    // False when the browser refuses it (no page yet, another frame). The
    // script's value arrives later through reportJavascriptResult with context.
    bool executeJavascriptWithResult(qint64 frameId, const QString& code, const QString& url, int context);
    // Sends the answer set on the query back to the page. False for a query
    // that is unknown or was answered already.
    bool responseQCefQuery(const QCefQuery& query);
    void showDevTools();
    // Browser zoom level: level L shows the page at 1.2^L.
    void setZoomLevel(double level);
    double browserZoomLevel() const { return m_browserZoomLevel; }

    // The address a text given to navigateToUrl stands for.
    static QUrl addressToUrl(const QString& address);

    // The backend maker installed by the browser context; views made before it
    // (or without one) record instead of browsing.
    using BackendFactory = std::function<CefBackend*(QCefView* view, const QCefSetting* setting)>;
    static void setBackendFactory(BackendFactory factory);
    CefBackend* backend() const { return m_backend.get(); }

signals:
    void loadStart(int browserId, qint64 frameId, bool isMainFrame);
    void loadEnd(int browserId, qint64 frameId, bool isMainFrame, int httpStatusCode);
    void loadError(int browserId, qint64 frameId, bool isMainFrame, int errorCode, const QString& errorMsg,
                   const QString& failedUrl);
    void draggableRegionChanged(const QRegion& draggableRegion, const QRegion& nonDraggableRegion);
    void nativeBrowserCreated(QWindow* window);
    void cefQueryRequest(int browserId, qint64 frameId, const QCefQuery& query);
    void invokeMethod(int browserId, qint64 frameId, const QString& method, const QVariantList& arguments);
    void reportJavascriptResult(int browserId, qint64 frameId, int context, const QVariant& result);

protected:
    // A page asks for a new browser (a link with a target, window.open). A view
    // returned gets the address; null drops the request.
    virtual QCefView* onNewBrowser(qint64 sourceFrameId, const QString& url, const QString& name,
                                   CefWindowOpenDisposition targetDisposition, QRect rect,
                                   QCefSetting& settings);
    // A page opens a popup (window.open with features). False lets the browser
    // show it in a window of its own, made with settings; true drops it.
    virtual bool onNewPopup(qint64 frameId, const QString& targetUrl, QString& targetFrameName,
                            CefWindowOpenDisposition targetDisposition, QRect& rect, QCefSetting& settings,
                            bool& disableJavascriptAccess);
    // The browser starts a download; nothing is transferred until the item is
    // started. The default cancels it.
    virtual void onNewDownloadItem(const QSharedPointer<QCefDownloadItem>& item,
                                   const QString& suggestedName);
    virtual void onUpdateDownloadItem(const QSharedPointer<QCefDownloadItem>& item);
    // Whether the page at that address is one of the program's own, whose
    // draggable areas move the window. The default takes every page.
    virtual bool isOwnPage(const QString& frameUrl) const;

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class CefBackend;

    // Input that reached the page, shown to this view's event filters and
    // handlers first; true when a filter took it.
    bool offerPageInput(QEvent* event);

    std::unique_ptr<CefBackend> m_backend;
    int m_browserId;
    double m_browserZoomLevel = 0.0;
    QSet<qint64> m_pendingQueries;
    QEvent* m_offeredInput = nullptr;
    bool m_inputReachedView = false;
    bool m_announced = false;
};
