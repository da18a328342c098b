/*
 * Builds a frameless window in code, with its own title panel above one web view, and feeds that
 * page with scripts. loadUrl() sets the page; each loadEnd signal then leads to setToken() and,
 * half a second later, to the language. Bridge calls from the page go straight to the CefProxy
 * singleton. Text input depends on the window's mark, and the scripts built here go through
 * runJs(), which turns a standard exception into false. Closing hides the window, so page and
 * queued text survive.
 */
#include "form/webview/WebWindow.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "form/panel/WindowTitlePanel.h"
#include "form/webview/LocalPages.h"
#include "form/webview/PageScripts.h"
#include "form/webview/WebviewWidget.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "util/AppHelper.h"
#include "util/LogSentry.h"
#include "util/LogStat.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {

const char* const kNoToken = "Failed to set cef token: token doesn't exists!";

} // namespace

WebWindow::WebWindow(const QString& url, const QString& mark, DeviceContext* context, QWidget* parent)
    : ResizeableWindow(parent), ui(new Form), m_mark(mark)
{
    Q_UNUSED(url)
    setContext(context);

    if (objectName().isEmpty())
        setObjectName(QStringLiteral("WebWindow"));
    resize(773, 519);
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("border-color: rgb(231, 231, 231);"));
    ui->centralwidget = new QWidget(this);
    ui->centralwidget->setObjectName(QStringLiteral("centralwidget"));
    ui->centralwidget->setMouseTracking(true);
    ui->horizontalLayout = new QHBoxLayout(ui->centralwidget);
    ui->horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui->horizontalLayout->setSpacing(0);
    ui->horizontalLayout->setContentsMargins(0, 0, 0, 0);
    ui->mainLayout = new QVBoxLayout;
    ui->mainLayout->setObjectName(QStringLiteral("mainLayout"));
    ui->mainLayout->setSpacing(0);
    ui->mainLayout->setContentsMargins(2, 2, 2, 2);
    ui->widget = new QWidget(ui->centralwidget);
    ui->widget->setObjectName(QStringLiteral("widget"));
    ui->widget->setMouseTracking(true);
    ui->verticalLayout = new QVBoxLayout(ui->widget);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->verticalLayout->setSpacing(0);
    ui->verticalLayout->setContentsMargins(0, 0, 0, 0);
    ui->mainLayout->addWidget(ui->widget);
    ui->horizontalLayout->addLayout(ui->mainLayout);
    setCentralWidget(ui->centralwidget);
    setWindowTitle(tr("MainWindow"));
    QMetaObject::connectSlotsByName(this);

    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);

    m_titlePanel = new WindowTitlePanel(this);
    setMenuWidget(m_titlePanel);
    connect(m_titlePanel->exitButton(), &QPushButton::clicked, this, &QWidget::hide);
    connect(m_titlePanel->refreshButton(), &QPushButton::clicked, this, [this] {
        // Refresh goes back to the last address given to loadUrl(), not to where links in the page
        // have led since.
        if (!m_url.isEmpty())
            m_webView->navigateToUrl(m_url);
    });
    connect(m_titlePanel->minimizeButton(), &QPushButton::clicked, this, &WebWindow::title_Min_clicked);
    connect(m_titlePanel->maximizeButton(), &QPushButton::clicked, this, &WebWindow::title_Max_clicked);
    m_titlePanel->installEventFilter(this);

    setTitle(
        LangHelper::getUIString(QStringLiteral("i18n_corvane_ai_assistant"), QStringLiteral("LunavoAI助手")));

    const QScreen* screen = AppHelper::screenAt();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    // The minimum is 1000 by 600 device pixels: at a ratio of 1.5 that is 666 by 400 in Qt's
    // units. Without a screen the ratio is 1.
    setMinimumSize(int(1000 / ratio), int(600 / ratio));

    QCefSetting setting;
    setting.setAcceptLanguageList(QStringLiteral("zh-CN"));
    m_webView = new WebviewWidget(QString(), &setting, this);
    m_webView->setContext(context);
    ui->verticalLayout->addWidget(m_webView, 1);

    m_titlePanel->refreshButton()->hide();
    // Without the debug setting the refresh button stays hidden here and m_devToolsButton stays
    // null, so callers of devToolsButton() must expect null.
    if (Configurations::instance().enableDebugUI) {
        m_titlePanel->refreshButton()->show();
        m_devToolsButton = new QPushButton(m_titlePanel);
        m_devToolsButton->setStyleSheet(
            QStringLiteral("border-image:url(:/resource/image/status/refresh.png)"));
        m_devToolsButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_devToolsButton->setFixedSize(24, 28);
        m_titlePanel->insertWidget(3, m_devToolsButton);
        connect(m_devToolsButton, &QPushButton::clicked, m_webView, &QCefView::showDevTools);
    }

    connect(m_webView, &QCefView::loadEnd, this, &WebWindow::onLoadEnd);
    connect(m_webView, &QCefView::invokeMethod, CefProxy::instance(), &CefProxy::onMethodProxy);
    connect(m_webView, &QCefView::cefQueryRequest, CefProxy::instance(), &CefProxy::onQCefQueryProxy);
}

WebWindow::~WebWindow() = default;

bool WebWindow::markHas(const char* word) const
{
    // A substring match without regard to case: "aiwebjs" has "WebJs", and a mark with both words
    // passes both tests.
    return m_mark.contains(QLatin1String(word), Qt::CaseInsensitive);
}

void WebWindow::loadUrl(const QString& address)
{
    if (address.isEmpty())
        return;
    m_url = address;
    m_webView->navigateToUrl(address);
}

void WebWindow::setTitle(const QString& title)
{
    setWindowTitle(title);
    m_titlePanel->setTitle(title);
}

bool WebWindow::runJs(const QString& script)
{
    // Only exceptions derived from std::exception end here; others pass on to the caller.
    try {
        return m_webView->executeJavascriptWithResult(0, script, QString(), 200);
    } catch (const std::exception& e) {
        QLOG_ERROR() << "Crash in WebWindow::runJs." << e.what();
        LogSentry::Helper(2).stream() << e.what();
        LogStat::Helper(4).stream() << e.what();
        return false;
    }
}

void WebWindow::setStorage(const QString& key, const QString& value)
{
    runJs(PageScripts::storage(key, value));
    // Only the key is logged, since setToken() passes the login token as the value.
    QLOG_DEBUG() << "setStorage:" << key;
}

void WebWindow::setToken()
{
    try {
        // Asks the view for its present address instead of using m_url, because links or redirects
        // may have led the page elsewhere.
        if (!LocalPages::isLocalPage(m_webView->url())) {
            QLOG_DEBUG() << "device token withheld from" << m_webView->url();
            return;
        }
        DeviceContext* device = context();
        // A window without a device and a device without a token end in the same error report.
        if (device && !device->loginToken.isEmpty()) {
            setStorage(QStringLiteral("QUILLET_TOKEN"), device->loginToken);
            return;
        }
        QLOG_ERROR() << kNoToken;
        LogStat::Helper(4).stream() << kNoToken;
    } catch (...) {
        // A page that cannot take the token misses it until the next load.
    }
}

bool WebWindow::typeWebJs(const QString& text)
{
    if (!markHas("WebJs"))
        return false;
    return runJs(PageScripts::messageEvent(text));
}

bool WebWindow::focusInput()
{
    m_webView->setFocus(Qt::OtherFocusReason);
    // The timer is bound to this window and is dropped if the window is destroyed first. The
    // method has returned true by then, so its result says nothing about the script.
    QTimer::singleShot(500, this, [this] {
        const QString script = PageScripts::focusEvent();
        QLOG_DEBUG() << "script focus: " << script;
        runJs(script);
    });
    return true;
}

bool WebWindow::appendCustomJsMessage(const QString& text)
{
    if (!markHas("CustomJs"))
        return false;
    m_pendingMessages << text;
    return true;
}

bool WebWindow::sendCustomJsMessage()
{
    if (!markHas("CustomJs"))
        return false;
    // Pieces are joined without a separator, in the order they came: "Hel" and "lo" give "Hello".
    // The list is emptied before the script runs, so a failed run does not keep them for the next
    // one.
    const QString text = m_pendingMessages.join(QString());
    m_pendingMessages.clear();
    return runJs(PageScripts::customMessage(text));
}

bool WebWindow::webjs_submit()
{
    QLOG_DEBUG() << "webjs_submit1";
    if (!markHas("WebJs"))
        return false;
    return runJs(PageScripts::sendClick());
}

void WebWindow::onLoadEnd(int, qlonglong, bool, int)
{
    // Runs for every loadEnd signal, whatever its frame or status, since the arguments are
    // ignored.
    setToken();
    const QString lang = Configurations::instance().language;
    QLOG_DEBUG() << "WebWindow::onLoadEnd, setLang:" << lang << " :" << m_webView->url();
    // The language is read again when the timer fires, so a change within the half second still
    // counts.
    QTimer::singleShot(500, this, [this] { m_webView->setLang(Configurations::instance().language); });
}

void WebWindow::title_Min_clicked()
{
    showMinimized();
}

void WebWindow::title_Max_clicked()
{
    setWindowState(windowState() == Qt::WindowMaximized ? Qt::WindowNoState : Qt::WindowMaximized);
}

void WebWindow::closeEvent(QCloseEvent* event)
{
    // Ignoring the event also keeps Qt::WA_DeleteOnClose from deleting the window, so pointers to
    // it stay valid after a close.
    event->ignore();
    hide();
}

bool WebWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested before the cast, which is valid only for mouse events. Returning the base
    // class's result lets the panel handle the event too.
    if (watched == m_titlePanel && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        title_Max_clicked();
    return QObject::eventFilter(watched, event);
}
