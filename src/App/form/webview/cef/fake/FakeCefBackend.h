#pragma once

#include "form/webview/cef/CefBackend.h"
#include "form/webview/cef/QCefDownloadItem.h"

#include <QList>
#include <QStringList>

#include <functional>

// The recording backend: remembers what the view was asked to do (addresses,
// reloads, scripts, answers, zoom) and lets a test raise what a page would do
// (loads, errors, queries, new-browser requests, downloads). Views use it when
// no browser context exists.
class FakeCefBackend : public CefBackend
{
public:
    explicit FakeCefBackend(QCefView* view);

    // The fake backend of the view; null when it has a real one.
    static FakeCefBackend* of(const QCefView* view);

    // --- What the view was asked --------------------------------------------------------

    void navigate(const QUrl& url) override;
    QString url() const override { return m_url; }
    void reload() override { ++m_reloads; }
    bool runScript(const QString& code, int context) override;
    void answerQuery(const QCefQuery& query) override { m_answers << query; }
    void showDevTools() override { ++m_devTools; }
    void setZoomFactor(double factor) override { m_zoomFactor = factor; }

    QStringList navigations() const { return m_navigations; }
    int reloads() const { return m_reloads; }
    QStringList scripts() const { return m_scripts; }
    void clearScripts() { m_scripts.clear(); }
    QList<QCefQuery> answers() const { return m_answers; }
    double zoomFactor() const { return m_zoomFactor; }
    int devToolsShown() const { return m_devTools; }

    // Runs in place of recording each script: its result is runScript's, and
    // what it throws leaves runScript.
    using ScriptHandler = std::function<bool(const QString& code)>;
    void setScriptHandler(ScriptHandler handler) { m_scriptHandler = std::move(handler); }

    // --- What the page does ---------------------------------------------------------------

    // The main frame now shows the address (no navigation recorded).
    void setUrl(const QString& url) { m_url = url; }
    void raiseLoadStart(qint64 frameId = 0, bool isMainFrame = true)
    {
        reportLoadStart(frameId, isMainFrame);
    }
    void raiseLoadEnd(qint64 frameId = 0, bool isMainFrame = true, int httpStatusCode = 200)
    {
        reportLoadEnd(frameId, isMainFrame, httpStatusCode);
    }
    void raiseLoadError(int errorCode, const QString& errorText, const QString& failedUrl,
                        bool isMainFrame = true, qint64 frameId = 0)
    {
        reportLoadError(frameId, isMainFrame, errorCode, errorText, failedUrl);
    }
    // A query from the main frame (at its current address unless given); its id.
    qint64 raiseQuery(const QString& request, const QString& frameUrl = QString());
    void raiseMethod(const QString& method, const QVariantList& args) { reportMethod(0, method, args); }
    // A method call as the page's message carries it: the arguments as JSON text.
    void raiseMethodJson(const QString& method, const QString& argumentsJson)
    {
        reportMethodJson(0, method, argumentsJson);
    }
    QCefView* raiseNewBrowser(const QString& url, QCefView::CefWindowOpenDisposition disposition =
                                                      QCefView::CefWindowOpenDispositionNewForegroundTab);
    // True when the view dropped the popup; settings as the view left them.
    bool raiseNewPopup(const QString& url, QCefSetting* settings = nullptr);
    void raiseNewDownload(const QSharedPointer<QCefDownloadItem>& item, const QString& suggestedName)
    {
        reportNewDownload(item, suggestedName);
    }
    void raiseDownloadUpdate(const QSharedPointer<QCefDownloadItem>& item) { reportDownloadUpdate(item); }
    void raiseDraggableRegions(const QRegion& draggable, const QRegion& nonDraggable = QRegion())
    {
        reportDraggableRegions(draggable, nonDraggable);
    }
    void raiseBrowserWindow(QWindow* window) { reportBrowserWindow(window); }
    void raiseScriptResult(int context, const QVariant& result) { reportScriptResult(0, context, result); }
    bool ownPage(const QString& frameUrl) const { return isOwnPage(frameUrl); }

private:
    QString m_url;
    QStringList m_navigations;
    int m_reloads = 0;
    QStringList m_scripts;
    QList<QCefQuery> m_answers;
    double m_zoomFactor = 1.0;
    int m_devTools = 0;
    qint64 m_nextQuery = 1;
    ScriptHandler m_scriptHandler;
};

// A browser download whose state a test sets; start and cancel are recorded.
class FakeDownloadItem : public QCefDownloadItem
{
public:
    quint32 id() const override { return itemId; }
    QString suggestedFileName() const override { return suggestedName; }
    QString fullPath() const override { return path; }
    int percentComplete() const override { return percent; }
    qint64 totalBytes() const override { return total; }
    qint64 receivedBytes() const override { return received; }
    bool isCanceled() const override { return canceled; }
    bool isComplete() const override { return complete; }
    void start(const QString& target, bool showDialog) override { starts << qMakePair(target, showDialog); }
    void cancel() override
    {
        ++cancels;
        canceled = true;
    }

    quint32 itemId = 0;
    QString suggestedName;
    QString path;
    int percent = 0;
    qint64 total = -1;
    qint64 received = 0;
    bool canceled = false;
    bool complete = false;
    QList<QPair<QString, bool>> starts;
    int cancels = 0;
};
