#pragma once

#include "form/webview/cef/QCefConfig.h"

#include <QString>

#include <memory>

class BrowserProfile;
class QCoreApplication;

// The embedded browser of the process, on QtWebEngine. Made once at start-up,
// after the application object and before any view: from then on new views
// show their pages (before, and after it is gone, they only record). Chromium
// switches and remote debugging take effect only when made before anything of
// QtWebEngine has started.
class QCefContext
{
public:
    QCefContext(QCoreApplication* app, int argc, char** argv, const QCefConfig* config);
    ~QCefContext();
    QCefContext(const QCefContext&) = delete;
    QCefContext& operator=(const QCefContext&) = delete;

    // The living context, or null.
    static QCefContext* instance();

    // Publishes a local folder under a virtual host: url is the address of
    // the folder, of a scheme of its own ("corvane://pages"); http, https and
    // file cannot be used. Only before the first view. One folder per host;
    // priority is kept for the interface's sake.
    bool addLocalFolderResource(const QString& path, const QString& url, int priority = 0);

    const QCefConfig& config() const;

private:
    std::unique_ptr<BrowserProfile> m_profile;
};
