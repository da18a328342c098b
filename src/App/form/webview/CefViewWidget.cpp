/*
 * Runs a browser view whose events arrive through overridden hooks and connected signals. Load
 * errors lead to delayed reloads and then to the local error page, with one counter shared by
 * onLoadError and onLoadEnd. When a page asks for a new browser, onNewBrowser creates none: the
 * address goes to the system browser, the document downloader or the main window's AI page. The
 * download signals drive one progress dialog, which a timer keeps in front until the download
 * stops or fails. Zoom steps pass through applyZoomLevel, and the page functions each run a script
 * in the page.
 */
#include "form/webview/CefViewWidget.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "form/webview/Download.h"
#include "form/webview/DownloadManager.h"
#include "form/webview/LocalPages.h"
#include "form/webview/PageScripts.h"
#include "form/webview/SaveFileQuestion.h"
#include "form/webview/cef/NetErrors.h"
#include "util/AppHelper.h"
#include "util/StatUtil.h"
#include "util/SystemBrowser.h"

#include <QFileInfo>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QScreen>
#include <QWindow>

namespace {

const int kScriptContext = 200;

bool isDocumentSuffix(const QString& suffix)
{
    static const QStringList suffixes = {"pdf", "doc", "xls", "zip", "ppt", "docx", "xlsx", "pptx"};
    return suffixes.contains(suffix, Qt::CaseInsensitive);
}

} // namespace

CefViewWidget::CefViewWidget(const QString& url, const QCefSetting* setting, QWidget* parent)
    : QCefView(url, setting, parent), m_mainWindow(parent)
{
    connect(this, &QCefView::draggableRegionChanged, this, &CefViewWidget::onDraggableRegionChanged);
    connect(this, &QCefView::nativeBrowserCreated, this, &CefViewWidget::onNativeBrowserWindowCreated);
    connect(this, &QCefView::loadError, this, &CefViewWidget::onLoadError);
    connect(this, &QCefView::loadEnd, this, &CefViewWidget::onLoadEnd);
    connect(this, &CefViewWidget::downloadStart, this, &CefViewWidget::onDownloadStart);
    connect(this, &CefViewWidget::downloadUpdate, this, &CefViewWidget::onDownloadUpdate);
    connect(this, &CefViewWidget::downloadStop, this, &CefViewWidget::onDownloadStop);
    connect(this, &CefViewWidget::downloadError, this, &CefViewWidget::onDownloadError);
    m_download.reset(new Download(nullptr, this));
    installEventFilter(&m_keyFilter);
    // Twice a second, while the timer runs, the dialog is lifted above other windows; the guarded
    // pointer is null once the dialog has been deleted.
    m_progressTimer.setInterval(500);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] {
        if (m_progressDialog) {
            m_progressDialog->raise();
            m_progressDialog->activateWindow();
        }
    });
}

CefViewWidget::~CefViewWidget()
{
    // The dialog is created without a parent, so the view has to delete it.
    delete m_progressDialog;
}

QProgressDialog* CefViewWidget::progressDialog() const
{
    return m_progressDialog;
}

QWindow* CefViewWidget::nativeWindow() const
{
    return m_nativeWindow;
}

QWidget* CefViewWidget::mainWindow() const
{
    QWidget* main = AppHelper::instance()->mainWidget();
    // m_mainWindow clears itself when the parent is deleted, and a parent other than the main
    // window gives null too, so callers must check the result.
    return m_mainWindow && m_mainWindow == main ? main : nullptr;
}

// --- Page functions ------------------------------------------------------------------

bool CefViewWidget::runPageScript(const QString& script)
{
    QLOG_INFO() << "CefViewWidget::executeJavascriptWithResult: " << script;
    return executeJavascriptWithResult(0, script, QString(), kScriptContext);
}

void CefViewWidget::setLang(const QString& lang)
{
    QLOG_INFO() << "CefViewWidget::setLang:" << lang;
    executeJavascriptWithResult(0, PageScripts::call(QStringLiteral("setLang"), lang), QString(),
                                kScriptContext);
}

bool CefViewWidget::showFirmwareUpgrade(bool show)
{
    return runPageScript(QStringLiteral("showFirmwareUpgrade(%1);").arg(show ? 1 : 0));
}

bool CefViewWidget::updateSoundRecording()
{
    return runPageScript(QStringLiteral("updateSoundRecording();"));
}

bool CefViewWidget::setCurrentDpi(int index)
{
    return runPageScript(QStringLiteral("setCurrentDpi(%1);").arg(index));
}

bool CefViewWidget::hiddenMenu()
{
    // The page function takes one string holding a JSON array; the single quotes outside let the
    // titles keep their double quotes.
    return runPageScript(QStringLiteral("hiddenMenu('[\"语音设置\", \"录音记录\"]');"));
}

bool CefViewWidget::updateCursor(int n)
{
    return runPageScript(QStringLiteral("updateCursor(%1);").arg(n));
}

// --- Zoom ------------------------------------------------------------------------------

void CefViewWidget::applyZoomLevel(double level)
{
    // A step past the limit ends on it: 4.8 plus 0.5 is 5.3 and becomes 5.0.
    m_zoomLevel = qBound(-5.0, level, 5.0);
    setZoomLevel(m_zoomLevel);
    // saveZoomLevel is looked up by name at run time, so renaming it in the main window stops the
    // saving without a compile error. The queued call runs from the event loop, not inside this
    // method.
    if (QWidget* main = mainWindow())
        QMetaObject::invokeMethod(main, "saveZoomLevel", Qt::QueuedConnection);
}

void CefViewWidget::zoomin()
{
    QLOG_INFO() << "zoom in. current:" << m_zoomLevel;
    if (m_zoomLevel < 5.0) {
        const double level = m_zoomLevel + 0.5;
        QLOG_INFO() << "save to setting zoom level=" << level;
        applyZoomLevel(level);
    } else {
        QLOG_INFO() << "max zoom, cannot zoom in anymore";
    }
}

void CefViewWidget::zoomout()
{
    QLOG_INFO() << "zoom out. current:" << m_zoomLevel;
    if (m_zoomLevel > -5.0) {
        const double level = m_zoomLevel - 0.5;
        QLOG_INFO() << "save to setting zoom level=" << level;
        applyZoomLevel(level);
    } else {
        QLOG_INFO() << "min zoom, cannot zoom out anymore";
    }
}

// --- Load errors -----------------------------------------------------------------------

void CefViewWidget::onLoadError(int, qint64, bool isMainFrame, int errorCode, const QString& errorMsg,
                                const QString& failedUrl)
{
    QLOG_WARN() << "onLoadError:" << failedUrl << ", error code:" << errorCode
                << ", error message:" << errorMsg;
    // A broken frame inside the page, or a load given up for another, is no
    // failure of the page.
    if (!isMainFrame || errorCode == NetErrors::Aborted) {
        QLOG_DEBUG() << "load error not counted";
        return;
    }
    // The first three errors each schedule a reload and bring the count to 3; a fourth, with no
    // main-frame load end in between, resets it and shows the error page.
    if (m_loadErrorCount < MaxLoadRetries) {
        QLOG_INFO() << "retry after 1 second ...";
        ++m_loadErrorCount;
        QTimer::singleShot(1000, this, [this] { browserReload(); });
        return;
    }
    m_loadErrorCount = 0;
    navigateToUrl(LocalPages::hostUrl(QStringLiteral("common/index.html#/error")));
    const QString script =
        QStringLiteral("handleLoadError(%1, %2);").arg(errorCode).arg(StatUtil::jsString(errorMsg));
    // The navigation has only been started above; the delay gives the error page time to load and
    // define the function before the script calls it. The script is built beforehand and captured
    // by value, since errorMsg is a reference that may be gone by then.
    QTimer::singleShot(500, this, [this, script] {
        QLOG_DEBUG() << "call handleLaodError";
        runPageScript(script);
    });
}

void CefViewWidget::onLoadEnd(int, qint64, bool isMainFrame, int)
{
    // Frames inside the page finish loads of their own; those must not give the page its retries
    // back.
    if (isMainFrame)
        m_loadErrorCount = 0;
}

// --- New browsers and popups -----------------------------------------------------------

QCefView* CefViewWidget::onNewBrowser(qint64, const QString& url, const QString&,
                                      CefWindowOpenDisposition targetDisposition, QRect rect, QCefSetting&)
{
    QLOG_DEBUG() << "onNewBrowser:" << url << ", target disposition:"
                 << QMetaEnum::fromType<CefWindowOpenDisposition>().valueToKey(targetDisposition)
                 << ", rect:" << rect;

    // Each path below ends in a null result, and the order counts: an address with a listed piece
    // goes to the system browser even when it names a document.
    const QStringList ignored = Configurations::instance().downloadIgnore.split(QLatin1Char(';'));
    for (const QString& piece : ignored) {
        if (url.contains(piece)) {
            QLOG_DEBUG() << "ignore download";
            SystemBrowser::openWebAddress(url);
            return nullptr;
        }
    }
    if (offerDocument(url))
        return nullptr;
    if (isDeviceAiPage(url)) {
        // The switch is queued, so the main window does not change its pages while this browser
        // callback is still running.
        if (QWidget* main = mainWindow())
            QMetaObject::invokeMethod(main, "switchAIPage", Qt::QueuedConnection, Q_ARG(QString, url));
        return nullptr;
    }
    SystemBrowser::openWebAddress(url);
    return nullptr;
}

bool CefViewWidget::offerDocument(const QString& url)
{
    if (url.isEmpty() || url.endsWith(QLatin1Char('/')))
        return false;
    // From "files/Report.DOCX" this takes "Report.DOCX", whose suffix is "DOCX". An address ending
    // in a slash has no file name and was turned away above.
    const QString fileName = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
    const QString suffix = QFileInfo(fileName).suffix();
    QLOG_DEBUG() << "fileExtension:" << suffix;
    if (!isDocumentSuffix(suffix))
        return false;
    // True means that the address is dealt with, not that a download began: while one is busy, or
    // when the path comes back empty, the request ends here instead of going on to the system
    // browser.
    if (m_download->isBusy())
        return true;
    const QString path = SaveFileQuestion::ask(this, tr("Save File"), url);
    if (!path.isEmpty()) {
        m_download->setFileLocation(path, suffix);
        m_download->startDownload(url);
    }
    return true;
}

bool CefViewWidget::isDeviceAiPage(const QString& url) const
{
    const DeviceContext* device = currentDevice.get();
    if (!device || !device->productInfo)
        return false;
    // The whole address must match: an extra slash or query makes it an ordinary address.
    for (const TabInfo& tab : device->productInfo->tabs) {
        if (tab.url == url)
            return true;
    }
    return false;
}

bool CefViewWidget::onNewPopup(qint64, const QString&, QString&, CefWindowOpenDisposition, QRect&,
                               QCefSetting& settings, bool&)
{
    QLOG_DEBUG() << "onNewPopup:"
                 << "targetUrl";
    settings.setBackgroundColor(Qt::red);
    return false;
}

// --- Browser downloads, bridge origins -------------------------------------------------

void CefViewWidget::onNewDownloadItem(const QSharedPointer<QCefDownloadItem>& item, const QString&)
{
    DownloadManager::instance().AddNewDownloadItem(item);
}

void CefViewWidget::onUpdateDownloadItem(const QSharedPointer<QCefDownloadItem>& item)
{
    DownloadManager::instance().UpdateDownloadItem(item);
}

bool CefViewWidget::isOwnPage(const QString& frameUrl) const
{
    return LocalPages::isLocalPage(frameUrl);
}

// --- Window moving ---------------------------------------------------------------------

void CefViewWidget::mousePressEvent(QMouseEvent* event)
{
    QLOG_DEBUG() << "mousePressEvent";
    QCefView::mousePressEvent(event);
    if (!(event->buttons() & Qt::LeftButton) || !m_draggableRegion.contains(event->pos()))
        return;
    if (QWindow* top = window()->windowHandle()) {
        // The window system moves the window with the mouse from here.
        top->startSystemMove();
        event->accept();
    }
}

void CefViewWidget::onNativeBrowserWindowCreated(QWindow* window)
{
    QLOG_DEBUG() << "onNativeBrowserWindowCreated 1";
    // Stored ahead of the check, so a null window also clears the old pointer.
    m_nativeWindow = window;
    if (!window)
        return;
    // The parameter hides QWidget::window(), hence the explicit this.
    if (QWindow* top = this->window()->windowHandle())
        connect(top, &QWindow::screenChanged, this, &CefViewWidget::onScreenChanged);
    QLOG_DEBUG() << "onNativeBrowserWindowCreated 2";
}

void CefViewWidget::onScreenChanged(QScreen*) {}

void CefViewWidget::onDraggableRegionChanged(QRegion draggableRegion, QRegion nonDraggableRegion)
{
    m_draggableRegion = draggableRegion;
    m_nonDraggableRegion = nonDraggableRegion;
}

// --- Progress dialog of the view's own downloads ---------------------------------------

void CefViewWidget::onDownloadStart(QString, int)
{
    QLOG_DEBUG() << "CefViewWidget::onDownloadStart";
    // deleteLater keeps the old dialog alive until the event loop gets to it; m_progressDialog
    // moves on to the new one at once.
    if (m_progressDialog)
        m_progressDialog->deleteLater();
    m_progressDialog = new QProgressDialog;
    m_progressDialog->setMinimumDuration(0);
    m_progressDialog->setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    m_progressDialog->setCancelButton(nullptr);
    m_progressDialog->setRange(0, 100);
    m_progressDialog->setWindowTitle(tr("文件下载"));
    m_progressDialog->setLabelText(tr("文件下载准备中，请稍后 ..."));
    // Reaching the maximum of 100 resets and hides the dialog by itself, even before
    // onDownloadStop runs.
    m_progressDialog->setAutoClose(true);
    m_progressDialog->setAutoReset(true);
    m_progressDialog->setValue(0);
    m_progressTimer.start();
    m_progressDialog->show();
}

void CefViewWidget::onDownloadUpdate(QString, int fileSize, int currentSize)
{
    if (!m_progressDialog)
        return;
    m_progressDialog->setLabelText(tr("正在下载文件，请稍后 ..."));
    // Without a known size there is no share to compute, and a zero would be divided by; the label
    // has changed by now, but the bar stays where it was.
    if (fileSize <= 0)
        return;
    // The factor 100.0 keeps this in floating point: 50000000 * 100 would overflow an int. The
    // conversion below cuts the fraction off, so 999 of 1000 shows 99, and 100 is reached only at
    // the full size.
    const double percent = currentSize * 100.0 / fileSize;
    QLOG_DEBUG() << "download percent:" << percent;
    m_progressDialog->setValue(int(percent));
}

void CefViewWidget::onDownloadStop()
{
    m_progressTimer.stop();
    if (m_progressDialog)
        m_progressDialog->hide();
}

void CefViewWidget::onDownloadError(QString error)
{
    // The dialog stays to show the error; it no longer pushes itself forward.
    m_progressTimer.stop();
    if (m_progressDialog)
        m_progressDialog->setLabelText(tr("下载出错：") + error);
}
