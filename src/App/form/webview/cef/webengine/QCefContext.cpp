/*
 * Connects the application to QtWebEngine for the lifetime of one context object. The constructor
 * sets Chromium's environment variables, makes the shared BrowserProfile and installs the factory
 * that gives new views a backend; the destructor undoes this in reverse, beginning with the
 * factory.
 */
#include "form/webview/cef/webengine/QCefContext.h"

#include "QsLog.h"
#include "form/webview/cef/QCefView.h"
#include "form/webview/cef/webengine/BrowserProfile.h"
#include "form/webview/cef/webengine/WebEngineBackend.h"

#include <QCoreApplication>
#include <QUrl>

// Q_INIT_RESOURCE must not be used inside a namespace, so this function stands outside the unnamed
// one.
static void initBridgeResources()
{
    Q_INIT_RESOURCE(bridge);
}

namespace {

QCefContext* g_context = nullptr;

// Chromium reads its switches from this variable when QtWebEngine starts.
void applySwitches(const QCefConfig& config)
{
    QStringList flags;
    const QString existing = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!existing.isEmpty())
        flags << existing;
    // Switches follow those already in the environment: lang with the value de becomes --lang=de,
    // and a switch without a value becomes a bare --name.
    for (const auto& item : config.commandLineSwitches()) {
        if (item.second.isEmpty())
            flags << QStringLiteral("--") + item.first;
        else
            flags << QStringLiteral("--%1=%2").arg(item.first, item.second);
    }
    if (!flags.isEmpty())
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(QLatin1Char(' ')).toLocal8Bit());
    if (config.remoteDebuggingPort() > 0) {
        // Loopback only: the debugger controls every page.
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING",
                QByteArray("127.0.0.1:") + QByteArray::number(config.remoteDebuggingPort()));
    }
}

} // namespace

QCefContext::QCefContext(QCoreApplication* app, int argc, char** argv, const QCefConfig* config)
{
    Q_UNUSED(app)
    Q_UNUSED(argc)
    Q_UNUSED(argv)
    initBridgeResources();
    const QCefConfig used = config ? *config : QCefConfig();
    // This only has an effect before QtWebEngine starts. Making the BrowserProfile does not start
    // it, because the engine's profile is created on first use.
    applySwitches(used);
    m_profile = std::make_unique<BrowserProfile>(used);
    g_context = this;
    BrowserProfile* profile = m_profile.get();
    QCefView::setBackendFactory([profile](QCefView* view, const QCefSetting* setting) -> CefBackend* {
        return new WebEngineBackend(view, setting, profile);
    });
}

QCefContext::~QCefContext()
{
    // The factory holds a raw pointer to the profile, so it goes before the profile can be
    // destroyed.
    QCefView::setBackendFactory(nullptr);
    g_context = nullptr;
    m_profile->cancelDownloads();
    // The destructor of each remaining backend still calls removeBackend() on this profile, so
    // destroying it here would leave them a dangling pointer.
    if (m_profile->backendCount() > 0) {
        // Views still show pages of the profile; it stays until the process ends.
        QLOG_DEBUG() << "browser context ends with" << m_profile->backendCount() << "views alive";
        m_profile.release();
    }
}

QCefContext* QCefContext::instance()
{
    return g_context;
}

bool QCefContext::addLocalFolderResource(const QString& path, const QString& url, int priority)
{
    Q_UNUSED(priority)
    return m_profile->addFolder(path, QUrl(url));
}

const QCefConfig& QCefContext::config() const
{
    return m_profile->config();
}
