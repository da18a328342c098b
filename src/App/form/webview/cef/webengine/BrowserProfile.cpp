/*
 * Creates the QtWebEngine profile on the first call of profile() and sets it up in one go:
 * storage, user agent, language, scheme handler, bridge scripts and the download signal. What
 * addFolder() publishes first must come earlier, because a new scheme is refused once the profile
 * exists. Backends add and remove themselves in a plain pointer list. That list is then used to
 * find the backend whose page started a download, and to cancel downloads in the registered
 * backends.
 */
#include "form/webview/cef/webengine/BrowserProfile.h"

#include "QsLog.h"
#include "form/webview/cef/webengine/LocalFolderScheme.h"
#include "form/webview/cef/webengine/WebEngineBackend.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QWebEngineDownloadItem>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlScheme>

namespace {

// A resource that cannot be opened is logged and read as empty text, so a missing bridge script
// leaves a script without code instead of stopping the start.
QString readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QLOG_ERROR() << "browser: missing resource" << path;
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

bool isBuiltInScheme(const QString& scheme)
{
    // The comparison is case-sensitive, so the caller passes the scheme in lower case.
    static const QStringList builtIn = {"http", "https", "file", "ftp", "data",   "about",
                                        "blob", "qrc",   "ws",   "wss", "chrome", "javascript"};
    return builtIn.contains(scheme);
}

} // namespace

BrowserProfile::BrowserProfile(const QCefConfig& config, QObject* parent) : QObject(parent), m_config(config)
{}

BrowserProfile::~BrowserProfile() = default;

QString BrowserProfile::defaultLanguage() const
{
    // The first "lang" entry wins if the switch is given more than once.
    for (const auto& item : m_config.commandLineSwitches()) {
        if (item.first == QLatin1String("lang"))
            return item.second;
    }
    return QString();
}

QWebEngineProfile* BrowserProfile::profile()
{
    if (m_profile)
        return m_profile;
    // With a cache path such as /data/web, persistent storage goes to /data/web and the HTTP cache
    // to /data/web/http. The directory is made before the profile is pointed at it.
    const QString cache = m_config.cachePath();
    if (cache.isEmpty()) {
        m_profile = new QWebEngineProfile(this); // in memory only
    } else {
        m_profile = new QWebEngineProfile(QStringLiteral("corvane"), this);
        QDir().mkpath(cache);
        m_profile->setPersistentStoragePath(cache);
        m_profile->setCachePath(cache + QStringLiteral("/http"));
        m_profile->setDownloadPath(QDir::homePath());
    }
    if (!m_config.userAgent().isEmpty())
        m_profile->setHttpUserAgent(m_config.userAgent());
    if (!defaultLanguage().isEmpty())
        m_profile->setHttpAcceptLanguage(defaultLanguage());
    // The handler is installed only here, which is why the first folder has to be added earlier.
    // Hosts added later still work, since the handler looks up its folders at each request.
    if (m_scheme)
        m_profile->installUrlSchemeHandler(m_schemeName.toUtf8(), m_scheme);
    insertScripts();
    connect(m_profile, &QWebEngineProfile::downloadRequested, this, &BrowserProfile::onDownloadRequested);
    return m_profile;
}

void BrowserProfile::insertScripts()
{
    // A JSON document needs an array or object at its top, so the name is wrapped in a list. The
    // name app gives ["app"], and cutting one character from each end leaves "app" with its
    // quotes. JSON also escapes quotes and backslashes inside the name.
    const QString name = QString::fromUtf8(
        QJsonDocument::fromVariant(QVariantList{m_config.bridgeObjectName()}).toJson(QJsonDocument::Compact));
    // The name as a JavaScript string literal: the JSON array's only item.
    const QString literal = name.mid(1, name.size() - 2);

    QWebEngineScript page;
    page.setName(QStringLiteral("corvane-bridge-page"));
    page.setWorldId(QWebEngineScript::MainWorld);
    page.setInjectionPoint(QWebEngineScript::DocumentCreation);
    page.setRunsOnSubFrames(false);
    page.setSourceCode(readResource(QStringLiteral(":/corvane/bridge/page.js"))
                           .replace(QLatin1String("__BRIDGE_NAME__"), literal));
    m_profile->scripts()->insert(page);

    QWebEngineScript isolated;
    isolated.setName(QStringLiteral("corvane-bridge-isolated"));
    // The same world in which WebEngineBackend puts the web channel, so this script can reach it
    // while the page's own scripts run in the main world.
    isolated.setWorldId(QWebEngineScript::ApplicationWorld);
    isolated.setInjectionPoint(QWebEngineScript::DocumentCreation);
    isolated.setRunsOnSubFrames(false);
    // The channel library comes first because both run as one script. The replacement applies to
    // isolated.js alone.
    isolated.setSourceCode(readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QLatin1Char('\n') +
                           readResource(QStringLiteral(":/corvane/bridge/isolated.js"))
                               .replace(QLatin1String("__BRIDGE_NAME__"), literal));
    m_profile->scripts()->insert(isolated);
}

bool BrowserProfile::addFolder(const QString& folder, const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty() || url.host().isEmpty() || isBuiltInScheme(scheme)) {
        QLOG_ERROR() << "browser: local pages need an address of a scheme of their own, not"
                     << url.toString();
        return false;
    }
    if (!m_scheme) {
        if (m_profile) {
            QLOG_ERROR() << "browser: local pages must be published before the first view";
            return false;
        }
        QWebEngineUrlScheme definition(scheme.toUtf8());
        definition.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        // Secure, so that the pages have local storage and the like; XHR may
        // read them.
        definition.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(definition);
        m_schemeName = scheme;
        m_scheme = new LocalFolderScheme(this);
    } else if (scheme != m_schemeName) {
        QLOG_ERROR() << "browser: local pages already use the scheme" << m_schemeName << ", not" << scheme;
        return false;
    }
    // Further hosts share the one handler; publishing a host again replaces its folder.
    m_scheme->addFolder(url.host(), QDir::fromNativeSeparators(folder));
    return true;
}

void BrowserProfile::addBackend(WebEngineBackend* backend)
{
    m_backends.append(backend);
}

void BrowserProfile::removeBackend(WebEngineBackend* backend)
{
    m_backends.removeAll(backend);
}

void BrowserProfile::cancelDownloads()
{
    for (WebEngineBackend* backend : qAsConst(m_backends))
        backend->cancelDownloads();
}

void BrowserProfile::onDownloadRequested(QWebEngineDownloadItem* item)
{
    for (WebEngineBackend* backend : qAsConst(m_backends)) {
        // The signal belongs to the profile and so arrives for the pages of every view; the item's
        // page tells which backend takes it.
        if (backend->ownsPage(item->page())) {
            backend->startDownload(item);
            return;
        }
    }
    QLOG_WARN() << "browser: download without a view, canceled:" << item->url().toString();
    item->cancel();
}
