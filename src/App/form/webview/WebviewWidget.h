#pragma once

#include "util/PublishedPointer.h"

#include <QStringList>
#include <QWidget>

#include <functional>

// The view of one web page. Until the embedded browser is in, scripts go to a
// sink: by default they are recorded (scripts()); the browser layer, or a test,
// installs its own with setScriptSink().
class WebviewWidget : public QWidget
{
    Q_OBJECT

public:
    // Runs one script in the page's main frame; false when it could not be run.
    // May throw; runJs reports that.
    using ScriptSink = std::function<bool(const QString& code)>;

    explicit WebviewWidget(QWidget* parent = nullptr);
    ~WebviewWidget() override;

    // Runs the code in the main frame; the script's own result is not awaited.
    // Called from another thread, the script is queued to the view's thread and
    // the result is true. A throwing call writes "Crash in WebWindow::runJs" to
    // the error log, the crash report and the statistics, and gives false.
    bool runJs(const QString& code);

    void setScriptSink(ScriptSink sink);
    // The scripts the default sink has received, oldest first.
    QStringList scripts() const;
    void clearScripts();

protected:
    virtual bool executeJavascript(const QString& code);

private:
    ScriptSink m_sink;
    QStringList m_scripts;
};

// The view of the device page most recently created by the main window; null
// before the first device tab. Written on the main thread (mainWebView = view),
// read from any thread. A view's destruction clears it.
class MainWebView : public PublishedPointer<WebviewWidget>
{
public:
    using PublishedPointer::operator=;

    // Runs the code in the main view, on its thread: directly when called there,
    // else queued (a view destroyed meanwhile drops it). False without a view.
    bool runJs(const QString& code);

private:
    friend class WebviewWidget;
    using PublishedPointer::forget;
};

extern MainWebView mainWebView;
