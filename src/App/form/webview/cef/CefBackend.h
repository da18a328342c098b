#pragma once

#include "form/webview/cef/QCefView.h"

#include <QRect>
#include <QRegion>
#include <QSharedPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

class QCefDownloadItem;
class QWidget;
class QWindow;

// What runs the page of one QCefView. The view forwards its calls here; the
// backend reports what the page does through the protected calls, which apply
// the view's rules (bridge origins, one answer per query) in one place for
// every backend.
class CefBackend
{
public:
    explicit CefBackend(QCefView* view) : m_view(view) {}
    virtual ~CefBackend() = default;
    CefBackend(const CefBackend&) = delete;
    CefBackend& operator=(const CefBackend&) = delete;

    // The widget that shows the page, laid out to fill the view; null when
    // nothing is drawn.
    virtual QWidget* widget() { return nullptr; }
    virtual void navigate(const QUrl& url) = 0;
    virtual QString url() const = 0;
    virtual void reload() = 0;
    // Runs code in the main frame; false when there is no page to run it in.
    virtual bool runScript(const QString& code, int context) = 0;
    // Sends the query's answer to the page that asked.
    virtual void answerQuery(const QCefQuery& query) = 0;
    virtual void showDevTools() = 0;
    // 1.2^level
    virtual void setZoomFactor(double factor) = 0;

    QCefView* view() const { return m_view; }

protected:
    void reportLoadStart(qint64 frameId, bool isMainFrame);
    void reportLoadEnd(qint64 frameId, bool isMainFrame, int httpStatusCode);
    void reportLoadError(qint64 frameId, bool isMainFrame, int errorCode, const QString& errorText,
                         const QString& failedUrl);
    // A query from the page under an id the backend chose (unique in the
    // view). A slot may answer before this returns.
    void reportQuery(qint64 queryId, qint64 frameId, const QString& frameUrl, const QString& request);
    void reportMethod(qint64 frameId, const QString& method, const QVariantList& args);
    // A method call whose arguments the page sent as the text of a JSON array;
    // any other text is a call without arguments.
    void reportMethodJson(qint64 frameId, const QString& method, const QString& argumentsJson);
    QCefView* reportNewBrowser(qint64 sourceFrameId, const QString& url, const QString& name,
                               QCefView::CefWindowOpenDisposition disposition, const QRect& rect,
                               QCefSetting& settings);
    // True when the view drops the popup.
    bool reportNewPopup(qint64 frameId, const QString& url, QString& name,
                        QCefView::CefWindowOpenDisposition disposition, QRect& rect, QCefSetting& settings,
                        bool& disableJavascriptAccess);
    void reportNewDownload(const QSharedPointer<QCefDownloadItem>& item, const QString& suggestedName);
    void reportDownloadUpdate(const QSharedPointer<QCefDownloadItem>& item);
    void reportDraggableRegions(const QRegion& draggable, const QRegion& nonDraggable);
    void reportBrowserWindow(QWindow* window);
    void reportScriptResult(qint64 frameId, int context, const QVariant& result);
    // Whether the view takes the page at that address for one of its own.
    bool isOwnPage(const QString& frameUrl) const;
    // Input that reached the page widget: true when the view's filters took it.
    bool offerInput(QEvent* event);

private:
    QCefView* m_view;
};
