#pragma once

#include "device/ContextContainer.h"
#include "form/ResizeableWindow.h"

#include <QStringList>

#include <memory>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class WebviewWidget;
class WindowTitlePanel;

// A separate frameless window that shows one page: the menus' pages (settings,
// service, feedback, check status, tab settings, developer pages) and the pages
// a device preloads for its key actions. It passes the page's bridge calls on,
// stores the device token in the page after each load, sets its language, and
// carries typed text to pages whose mark asks for it: "WebJs" pages get a page
// event, "CustomJs" pages a message through SEBR. Closing only hides it.
class WebWindow : public ResizeableWindow, public ContextContainer
{
    Q_OBJECT

public:
    // url is not loaded: a page is shown only through loadUrl.
    WebWindow(const QString& url, const QString& mark, DeviceContext* context, QWidget* parent = nullptr);
    ~WebWindow() override;

    WebviewWidget* webView() const { return m_webView; }
    WindowTitlePanel* titlePanel() const { return m_titlePanel; }
    QPushButton* devToolsButton() const { return m_devToolsButton; }
    QString url() const { return m_url; }
    QString mark() const { return m_mark; }

    // An empty address keeps the page and the stored address.
    void loadUrl(const QString& address);
    void setTitle(const QString& title);
    bool runJs(const QString& script);
    void setStorage(const QString& key, const QString& value);
    // The device token of the window's context into the page (local pages only).
    void setToken();
    bool typeWebJs(const QString& text);
    bool focusInput();
    bool appendCustomJsMessage(const QString& text);
    bool sendCustomJsMessage();
    bool webjs_submit();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onLoadEnd(int browserId, qlonglong frameId, bool isMainFrame, int httpStatusCode);
    void title_Min_clicked();
    void title_Max_clicked();

private:
    struct Form
    {
        QWidget* centralwidget;
        QHBoxLayout* horizontalLayout;
        QVBoxLayout* mainLayout;
        QWidget* widget;
        QVBoxLayout* verticalLayout;
    };
    bool markHas(const char* word) const;

    WebviewWidget* m_webView = nullptr;
    QString m_url;
    std::unique_ptr<Form> ui;
    QString m_mark;
    QStringList m_pendingMessages;
    WindowTitlePanel* m_titlePanel = nullptr;
    QPushButton* m_devToolsButton = nullptr;
};
