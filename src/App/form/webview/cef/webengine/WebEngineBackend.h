#pragma once

#include "form/webview/cef/CefBackend.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QWebEnginePage>

class BrowserProfile;
class QWebChannel;
class QWebEngineDownloadItem;
class QWebEngineView;
class WebEngineBackend;
class WebEngineDownloadItem;
class AcceptLanguageInterceptor;

// The native end of a page's web channel: what the browser's isolated script
// calls. A query answered while it is served comes back as the call's own
// reply, one round trip; one answered later is broadcast to the page through
// replied, and the script takes its own.
class PageBridge : public QObject
{
    Q_OBJECT

public:
    explicit PageBridge(WebEngineBackend* backend) : m_backend(backend) {}

public slots:
    // [success, code, response], or [] when the answer is still to come.
    QVariantList query(const QString& frameUrl, const QString& token, int id, const QString& request);
    void method(const QString& name, const QString& argumentsJson);
    // [[x, y, width, height, drag(1) or no-drag(0)], ...] in CSS pixels
    void regions(const QString& rectsJson);
    bool ownPage(const QString& frameUrl);

signals:
    void replied(const QString& token, int id, bool success, const QString& response, int code);

private:
    WebEngineBackend* m_backend;
};

class WebEnginePage : public QWebEnginePage
{
    Q_OBJECT

public:
    WebEnginePage(QWebEngineProfile* profile, WebEngineBackend* backend, QObject* parent);

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;

private:
    WebEngineBackend* m_backend;
};

// A QCefView's page on QtWebEngine.
class WebEngineBackend : public QObject, public CefBackend
{
    Q_OBJECT

public:
    WebEngineBackend(QCefView* view, const QCefSetting* setting, BrowserProfile* profile);
    ~WebEngineBackend() override;

    QWidget* widget() override;
    void navigate(const QUrl& url) override;
    QString url() const override;
    void reload() override;
    bool runScript(const QString& code, int context) override;
    void answerQuery(const QCefQuery& query) override;
    void showDevTools() override;
    void setZoomFactor(double factor) override;

    bool ownsPage(const QWebEnginePage* page) const { return page && page == m_page; }
    void startDownload(QWebEngineDownloadItem* item);
    void cancelDownloads();
    // A page asked for a window, which is now known to show url.
    void windowRequested(const QUrl& url, QWebEnginePage::WebWindowType type);

    // From the bridge.
    QVariantList pageQuery(const QString& frameUrl, const QString& token, int id, const QString& request);
    void pageMethod(const QString& name, const QString& argumentsJson);
    void pageRegions(const QString& rectsJson);
    bool pageIsOwn(const QString& frameUrl) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onLoadFinished(bool ok);
    void openPopup(const QUrl& url, const QCefSetting& settings, const QRect& rect);
    void watchInput(QObject* child);

    BrowserProfile* m_profile;
    QWebEngineView* m_engineView;
    WebEnginePage* m_page;
    QWebChannel* m_channel;
    PageBridge* m_bridge;
    AcceptLanguageInterceptor* m_interceptor = nullptr;
    qint64 m_nextQuery = 1;
    // query id -> the asking document's token and its own id
    QHash<qint64, QPair<QString, int>> m_routes;
    // The query being served now and its reply ([] until answered), on the
    // stack of the call that serves it.
    struct ServedQuery
    {
        qint64 id;
        QVariantList reply;
    };
    ServedQuery* m_served = nullptr;
    QPointer<QWebEngineView> m_devTools;
    QMap<quint32, QSharedPointer<WebEngineDownloadItem>> m_downloads;
};
