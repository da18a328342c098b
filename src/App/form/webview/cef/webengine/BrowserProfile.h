#pragma once

#include "form/webview/cef/QCefConfig.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>

class LocalFolderScheme;
class QWebEngineDownloadItem;
class QWebEnginePage;
class QWebEngineProfile;
class WebEngineBackend;

// What every view of the browser context shares: the QtWebEngine profile
// (storage, user agent, the bridge scripts), the local folder scheme and the
// map from pages to their views' backends, through which the profile's
// downloads find their view.
class BrowserProfile : public QObject
{
    Q_OBJECT

public:
    explicit BrowserProfile(const QCefConfig& config, QObject* parent = nullptr);
    ~BrowserProfile() override;

    // Made on first use; schemes can be registered only before that.
    QWebEngineProfile* profile();
    bool created() const { return m_profile != nullptr; }

    const QCefConfig& config() const { return m_config; }
    // The "lang" switch of the configuration; empty without one.
    QString defaultLanguage() const;

    // Publishes the folder under the address's scheme and host.
    bool addFolder(const QString& folder, const QUrl& url);

    void addBackend(WebEngineBackend* backend);
    void removeBackend(WebEngineBackend* backend);
    int backendCount() const { return m_backends.size(); }
    void cancelDownloads();

private:
    void onDownloadRequested(QWebEngineDownloadItem* item);
    void insertScripts();

    QCefConfig m_config;
    QWebEngineProfile* m_profile = nullptr;
    LocalFolderScheme* m_scheme = nullptr;
    QString m_schemeName;
    QList<WebEngineBackend*> m_backends;
};
