#include "form/webview/WebviewWidget.h"

#include "QsLog.h"
#include "util/LogSentry.h"
#include "util/LogStat.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

MainWebView mainWebView;

WebviewWidget::WebviewWidget(QWidget* parent) : QWidget(parent) {}

WebviewWidget::~WebviewWidget()
{
    mainWebView.forget(this);
}

void WebviewWidget::setScriptSink(ScriptSink sink)
{
    m_sink = std::move(sink);
}

QStringList WebviewWidget::scripts() const
{
    return m_scripts;
}

void WebviewWidget::clearScripts()
{
    m_scripts.clear();
}

bool WebviewWidget::executeJavascript(const QString& code)
{
    if (m_sink)
        return m_sink(code);
    m_scripts << code;
    return true;
}

bool WebviewWidget::runJs(const QString& code)
{
    if (QThread::currentThread() != thread()) {
        // The page lives on the GUI thread; a view destroyed before the call
        // runs takes the queued call with it.
        return QMetaObject::invokeMethod(
            this, [this, code] { runJs(code); }, Qt::QueuedConnection);
    }
    try {
        return executeJavascript(code);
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
