#pragma once

#include "device/Product.h"
#include "form/webview/CefViewWidget.h"
#include "util/PublishedPointer.h"

#include <QString>

class DeviceContext;

// The view of every page of the program: a CefViewWidget with the page's mark
// and the descriptor of the tab that shows it, and the script operations the
// main window uses on AI pages (the device token, the chat input, the send
// button).
class WebviewWidget : public CefViewWidget
{
    Q_OBJECT

public:
    explicit WebviewWidget(const QString& url = QString(), const QCefSetting* setting = nullptr,
                           QWidget* parent = nullptr);
    // mark = the descriptor's remark.
    WebviewWidget(const QString& url, const QCefSetting* setting, const TabInfo& tab, QWidget* parent);
    ~WebviewWidget() override;

    TabInfo tabInfo() const { return m_tab; }
    QString mark() const { return m_mark; }

    // Runs the script in the main frame; the script's own result is not awaited.
    // Called from another thread, the script is queued to the view's thread and
    // the result is true. A throwing call writes "Crash in WebWindow::runJs" to
    // the error log, the crash report and the statistics, and gives false.
    bool runJs(const QString& script);
    void setStorage(const QString& key, const QString& value);
    // The device login token into the page's local storage under "QUILLET_TOKEN",
    // for the program's own pages only: a third-party page never receives it.
    void setToken(DeviceContext* context);
    // Focuses the view and, 500 ms later, the page's chat input.
    bool webjs_setFocus();
    // Clicks the page's send button when the mark asks for "WebJs".
    bool webjs_submit();
    bool setInputText(const QString& text);

private:
    QString m_mark;
    TabInfo m_tab;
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
