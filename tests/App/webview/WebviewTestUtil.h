#pragma once

// What the web-view tests share: a stand-in main window that records the calls
// views make on it by name, a recorder of what goes to the system browser, and
// the recording backend of a view.

#include "form/webview/cef/fake/FakeCefBackend.h"
#include "util/AppHelper.h"

#include <QDesktopServices>
#include <QStringList>
#include <QUrl>
#include <QWidget>

namespace WebviewTest {

// Registered as the application's main widget while it lives.
class FakeMainWindow : public QWidget
{
    Q_OBJECT

public:
    FakeMainWindow() { AppHelper::instance()->setMainWidget(this); }
    ~FakeMainWindow() override { AppHelper::instance()->setMainWidget(nullptr); }

    QStringList aiPages;
    int zoomSaves = 0;

public slots:
    void switchAIPage(QString url) { aiPages << url; }
    void saveZoomLevel() { ++zoomSaves; }
};

// Takes what QDesktopServices would hand to the system for http and https.
class SystemBrowserRecorder : public QObject
{
    Q_OBJECT

public:
    SystemBrowserRecorder()
    {
        for (const char* scheme : {"http", "https", "file", "mailto", "ms-settings"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    ~SystemBrowserRecorder() override
    {
        for (const char* scheme : {"http", "https", "file", "mailto", "ms-settings"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

    QStringList opened;

public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

inline FakeCefBackend* fake(const QCefView& view)
{
    return FakeCefBackend::of(&view);
}

} // namespace WebviewTest
