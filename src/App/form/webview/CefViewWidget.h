#pragma once

#include "device/ContextContainer.h"
#include "form/webview/cef/QCefView.h"
#include "util/SimKeyFilter.h"

#include <QPointer>
#include <QRegion>
#include <QSharedPointer>
#include <QTimer>

class Download;
class QProgressDialog;
class QScreen;
class QWindow;

// The program's browser widget, under every page: the platform view with
// bounded reloads on load errors and the local error page, the policy for
// pages that ask for a new browser, the page functions native code calls,
// a zoom level the main window keeps, window moving by the page's draggable
// areas, the key filter, and a file downloader with its progress dialog.
// Only the program's own pages (LocalPages) move the window by their areas;
// which pages may run routes is the bridge's decision (CefProxy).
class CefViewWidget : public QCefView, public ContextContainer
{
    Q_OBJECT

public:
    // Load errors retried before the error page is shown.
    static constexpr int MaxLoadRetries = 3;

    CefViewWidget(const QString& url, const QCefSetting* setting, QWidget* parent);
    ~CefViewWidget() override;

    // --- Page functions: one script each in the main frame; the platform's result. ---
    void setLang(const QString& lang);
    bool showFirmwareUpgrade(bool show);
    bool updateSoundRecording();
    bool setCurrentDpi(int index);
    bool hiddenMenu();
    bool updateCursor(int n);

    // Clamps to -5..5, applies it and asks the main window to save the levels.
    void applyZoomLevel(double level);
    double zoomLevel() const { return m_zoomLevel; }

    // Cleared by the main window when it removes a device's tabs.
    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }

    int loadErrorCount() const { return m_loadErrorCount; }
    Download* downloader() const { return m_download.data(); }
    QProgressDialog* progressDialog() const;
    bool isRaisingProgress() const { return m_progressTimer.isActive(); }
    QRegion draggableArea() const { return m_draggableRegion; }
    QWindow* nativeWindow() const;

signals:
    void downloadStart(QString fileName, int fileSize);
    void downloadUpdate(QString fileName, int fileSize, int currentSize);
    void downloadStop();
    void downloadError(QString error);

public slots:
    void zoomout();
    void zoomin();

protected slots:
    void onScreenChanged(QScreen* screen);
    void onNativeBrowserWindowCreated(QWindow* window);
    void onDraggableRegionChanged(QRegion draggableRegion, QRegion nonDraggableRegion);
    void onDownloadStart(QString fileName, int fileSize);
    void onDownloadUpdate(QString fileName, int fileSize, int currentSize);
    void onDownloadStop();
    void onDownloadError(QString error);
    void onLoadError(int browserId, qint64 frameId, bool isMainFrame, int errorCode, const QString& errorMsg,
                     const QString& failedUrl);
    void onLoadEnd(int browserId, qint64 frameId, bool isMainFrame, int httpStatusCode);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    QCefView* onNewBrowser(qint64 sourceFrameId, const QString& url, const QString& name,
                           CefWindowOpenDisposition targetDisposition, QRect rect,
                           QCefSetting& settings) override;
    bool onNewPopup(qint64 frameId, const QString& targetUrl, QString& targetFrameName,
                    CefWindowOpenDisposition targetDisposition, QRect& rect, QCefSetting& settings,
                    bool& disableJavascriptAccess) override;
    void onNewDownloadItem(const QSharedPointer<QCefDownloadItem>& item,
                           const QString& suggestedName) override;
    void onUpdateDownloadItem(const QSharedPointer<QCefDownloadItem>& item) override;
    bool isOwnPage(const QString& frameUrl) const override;

    // Logs and runs a page function's script.
    bool runPageScript(const QString& script);
    // The main window when this view's parent is it; null for views of web windows.
    QWidget* mainWindow() const;

private:
    // The current device's own AI page at exactly this address.
    bool isDeviceAiPage(const QString& url) const;
    // Asks for a target and downloads a document; false when the address is none.
    bool offerDocument(const QString& url);

    QPointer<QWindow> m_nativeWindow;
    QRegion m_draggableRegion;
    QRegion m_nonDraggableRegion;
    QSharedPointer<Download> m_download;
    QPointer<QProgressDialog> m_progressDialog;
    QTimer m_progressTimer;
    double m_zoomLevel = 0.0;
    QPointer<QWidget> m_mainWindow;
    SimKeyFilter m_keyFilter;
    int m_loadErrorCount = 0;
    bool m_active = true;
};
