#include "form/webview/WebviewWidget.h"

#include "QsLog.h"
#include "device/DeviceContext.h"
#include "form/webview/LocalPages.h"
#include "form/webview/PageScripts.h"
#include "util/LogSentry.h"
#include "util/LogStat.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

MainWebView mainWebView;

namespace {

const int kScriptContext = 200;
const char* const kNoToken = "Failed to set cef token: token doesn't exists!";

} // namespace

WebviewWidget::WebviewWidget(const QString& url, const QCefSetting* setting, QWidget* parent)
    : CefViewWidget(url, setting, parent)
{}

WebviewWidget::WebviewWidget(const QString& url, const QCefSetting* setting, const TabInfo& tab,
                             QWidget* parent)
    : CefViewWidget(url, setting, parent), m_mark(tab.remark), m_tab(tab)
{}

WebviewWidget::~WebviewWidget()
{
    mainWebView.forget(this);
}

bool WebviewWidget::runJs(const QString& script)
{
    if (QThread::currentThread() != thread()) {
        // The page lives on the GUI thread; a view destroyed before the call
        // runs takes the queued call with it.
        return QMetaObject::invokeMethod(
            this, [this, script] { runJs(script); }, Qt::QueuedConnection);
    }
    try {
        return executeJavascriptWithResult(0, script, QString(), kScriptContext);
    } catch (...) {
        QLOG_ERROR() << "Crash in WebWindow::runJs";
        // The statistics event of this report runs a script again; if that
        // fails too, the failure is already being reported.
        if (!LogStat::isSending()) {
            LogSentry::Helper(2).stream() << "Crash in WebWindow::runJs";
            LogStat::Helper(4).stream() << "Crash in WebWindow::runJs";
        }
        return false;
    }
}

void WebviewWidget::setStorage(const QString& key, const QString& value)
{
    runJs(PageScripts::storage(key, value));
    QLOG_DEBUG() << "setStorage:" << key;
}

void WebviewWidget::setToken(DeviceContext* context)
{
    if (!context)
        return;
    if (!LocalPages::isLocalPage(url())) {
        QLOG_DEBUG() << "device token withheld from" << url();
        return;
    }
    const QString token = context->loginToken;
    if (token.isEmpty()) {
        QLOG_ERROR() << kNoToken;
        LogSentry::Helper(2).stream() << kNoToken;
        LogStat::Helper(4).stream() << kNoToken;
        return;
    }
    setStorage(QStringLiteral("QUILLET_TOKEN"), token);
}

bool WebviewWidget::webjs_setFocus()
{
    setFocus(Qt::OtherFocusReason);
    QLOG_DEBUG() << "webjs_setFocus()";
    QTimer::singleShot(500, this, [this] {
        const QString script = PageScripts::focusEvent();
        QLOG_DEBUG() << "script focus: " << script;
        runJs(script);
    });
    return true;
}

bool WebviewWidget::webjs_submit()
{
    QLOG_DEBUG() << "webjs_submit1";
    if (!m_mark.contains(QLatin1String("WebJs"), Qt::CaseInsensitive))
        return false;
    return executeJavascriptWithResult(0, PageScripts::sendClick(), QString(), kScriptContext);
}

bool WebviewWidget::setInputText(const QString& text)
{
    return executeJavascriptWithResult(0, PageScripts::inputFill(text), QString(), kScriptContext);
}

bool MainWebView::runJs(const QString& code)
{
    WebviewWidget* view = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        view = get();
        if (!view)
            return false;
        if (view->thread() != QThread::currentThread()) {
            // Posted while the view cannot be destroyed; its destructor waits
            // for the lock, and a destroyed receiver drops posted calls.
            return QMetaObject::invokeMethod(
                view, [view, code] { view->runJs(code); }, Qt::QueuedConnection);
        }
    }
    // On the view's own thread nobody can destroy it under us.
    return view->runJs(code);
}
