/*
 * Builds a frameless dialog in code, fills it by message type and runs its countdown. The
 * constructor creates and configures the widgets, setMessage fills them in, and a one-second timer
 * drives checkSec until the box closes. Buttons store the result through done() and then call
 * close(), so that closeEvent stops the countdown on that path too. setMessage, checkSec and
 * closeEvent share the two counters; zero in m_closeSec means that no countdown runs. Drags go
 * through an event filter the box installs on itself.
 */
#include "qui/ui/QUIMessageBox.h"

#include "LangHelper.h"
#include "qui/QuiResources.h"
#include "util/IconHelper.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One drag at a time, whichever box it moves.
bool g_pressed = false;
QPoint g_dragOffset;

// Looks the title up by key, with the Chinese default passed as UTF-8, and appends a colon and a
// space: a looked-up text of "Error" becomes "Error: ".
QString titleText(const char* key, const char* defaultText)
{
    return QStringLiteral("%1: ").arg(
        LangHelper::getUIString(QString::fromLatin1(key), QString::fromUtf8(defaultText)));
}

} // namespace

// initForm looks up children by object name and dereferences the result at once, so it must run
// after initControl has created them.
QUIMessageBox::QUIMessageBox(QWidget* parent) : QDialog(parent)
{
    QuiResources::init();
    initControl();
    initForm();
}

void QUIMessageBox::initControl()
{
    setObjectName(QStringLiteral("QUIMessageBox"));
    resize(350, 150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* verticalLayout1 = new QVBoxLayout(this);
    verticalLayout1->setObjectName(QStringLiteral("verticalLayout1"));
    verticalLayout1->setSpacing(0);
    verticalLayout1->setContentsMargins(1, 1, 1, 1);

    auto* widgetTitle = new QWidget(this);
    widgetTitle->setObjectName(QStringLiteral("widgetTitle"));
    widgetTitle->setMinimumHeight(30);
    auto* horizontalLayout3 = new QHBoxLayout(widgetTitle);
    horizontalLayout3->setObjectName(QStringLiteral("horizontalLayout3"));
    horizontalLayout3->setSpacing(0);
    horizontalLayout3->setContentsMargins(0, 0, 0, 0);

    labIco = new QLabel(widgetTitle);
    labIco->setObjectName(QStringLiteral("labIco"));
    labIco->setMinimumWidth(30);
    labIco->setAlignment(Qt::AlignCenter);
    labTitle = new QLabel(widgetTitle);
    labTitle->setObjectName(QStringLiteral("labTitle"));
    labTitle->setStyleSheet(QString());
    labTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    labTime = new QLabel(widgetTitle);
    labTime->setObjectName(QStringLiteral("labTime"));
    labTime->setAlignment(Qt::AlignCenter);

    auto* widgetMenu = new QWidget(widgetTitle);
    widgetMenu->setObjectName(QStringLiteral("widgetMenu"));
    auto* horizontalLayout4 = new QHBoxLayout(widgetMenu);
    horizontalLayout4->setObjectName(QStringLiteral("horizontalLayout4"));
    horizontalLayout4->setSpacing(0);
    horizontalLayout4->setContentsMargins(0, 0, 0, 0);
    btnMenu_Close = new QPushButton(widgetMenu);
    btnMenu_Close->setObjectName(QStringLiteral("btnMenu_Close"));
    btnMenu_Close->setMinimumWidth(30);
    btnMenu_Close->setMaximumWidth(30);
    btnMenu_Close->setFocusPolicy(Qt::NoFocus);
    horizontalLayout4->addWidget(btnMenu_Close);

    horizontalLayout3->addWidget(labIco);
    // The stretch of 1 gives the title all spare width, which keeps the countdown and the close
    // button at the right edge.
    horizontalLayout3->addWidget(labTitle, 1);
    horizontalLayout3->addWidget(labTime);
    horizontalLayout3->addWidget(widgetMenu);
    verticalLayout1->addWidget(widgetTitle);

    auto* widgetMain = new QWidget(this);
    widgetMain->setObjectName(QStringLiteral("widgetMain"));
    auto* verticalLayout2 = new QVBoxLayout(widgetMain);
    verticalLayout2->setObjectName(QStringLiteral("verticalLayout2"));
    verticalLayout2->setSpacing(5);
    verticalLayout2->setContentsMargins(5, 5, 5, 5);
    auto* frame = new QFrame(widgetMain);
    frame->setObjectName(QStringLiteral("frame"));
    auto* verticalLayout4 = new QVBoxLayout(frame);
    verticalLayout4->setObjectName(QStringLiteral("verticalLayout4"));
    QMargins margins = verticalLayout4->contentsMargins();
    margins.setTop(9);
    verticalLayout4->setContentsMargins(margins);

    auto* horizontalLayout1 = new QHBoxLayout;
    horizontalLayout1->setObjectName(QStringLiteral("horizontalLayout1"));
    labIcoMain = new QLabel(frame);
    labIcoMain->setObjectName(QStringLiteral("labIcoMain"));
    labInfo = new QLabel(frame);
    labInfo->setObjectName(QStringLiteral("labInfo"));
    labInfo->setMinimumHeight(33);
    labInfo->setWordWrap(true);
    labInfo->setScaledContents(false);
    horizontalLayout1->addWidget(labIcoMain);
    horizontalLayout1->addItem(new QSpacerItem(5, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    horizontalLayout1->addWidget(labInfo);
    verticalLayout4->addLayout(horizontalLayout1);

    auto* horizontalLayout2 = new QHBoxLayout;
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout2"));
    horizontalLayout2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnOk = new QPushButton(frame);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setIcon(QIcon(QStringLiteral(":/resource/image/messageBox/btn_ok.png")));
    btnOk->setText(LangHelper::getUIString(QStringLiteral("confirm"), QStringLiteral("确认")));
    btnCancel = new QPushButton(frame);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setIcon(QIcon(QStringLiteral(":/resource/image/messageBox/btn_close.png")));
    btnCancel->setText(LangHelper::getUIString(QStringLiteral("cancel"), QStringLiteral("取消")));
    horizontalLayout2->addWidget(btnOk);
    horizontalLayout2->addWidget(btnCancel);
    verticalLayout4->addLayout(horizontalLayout2);

    verticalLayout2->addWidget(frame);
    verticalLayout1->addWidget(widgetMain);

    // The slot names fit Qt's connectSlotsByName pattern, but the connections are made by hand
    // here. Calling connectSlotsByName as well would run the OK and close slots twice per click.
    connect(btnOk, &QPushButton::clicked, this, &QUIMessageBox::on_btnOk_clicked);
    connect(btnMenu_Close, &QPushButton::clicked, this, &QUIMessageBox::on_btnMenu_Close_clicked);
    connect(btnCancel, &QPushButton::clicked, this, &QUIMessageBox::on_btnMenu_Close_clicked);
}

void QUIMessageBox::initForm()
{
    IconHelper::setIcon(btnMenu_Close, IconHelper::GlyphClose, 18);
    setProperty("form", true);
    // This name and "frame" below must match those set in initControl, or findChild returns null
    // and the call crashes.
    findChild<QWidget*>(QStringLiteral("widgetTitle"))->setProperty("form", QStringLiteral("title"));
    // Callers replace these with Qt::Window | Qt::FramelessWindowHint.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowStaysOnTopHint);
    setWindowTitle(labTitle->text());
    // The icon is painted as a style-sheet border-image, which gives the label no size of its own,
    // so the size is fixed here.
    labIcoMain->setFixedSize(30, 30);
    const QList<QPushButton*> buttons =
        findChild<QFrame*>(QStringLiteral("frame"))->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        button->setMinimumWidth(80);
        button->setIconSize(QSize(18, 18));
        button->setFocusPolicy(Qt::StrongFocus);
    }

    m_closeSec = 0;
    m_currentSec = 0;
    // The timer runs from construction onward and is not restarted by setMessage. Its ticks do
    // nothing while m_closeSec is 0.
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &QUIMessageBox::checkSec);
    m_timer->start();
    installEventFilter(this);
}

void QUIMessageBox::setIconMain(QChar str, uint size)
{
    Q_UNUSED(str);
    Q_UNUSED(size);
}

void QUIMessageBox::setMessage(const QString& msg, int type, int closeSec)
{
    m_closeSec = closeSec;
    m_currentSec = 0;
    // With closeSec 0 checkSec returns before writing, so without this an earlier countdown text
    // would stay.
    labTime->clear();
    // The first second counts at once, so the title shows closeSec itself.
    checkSec();

    switch (type) {
    case Message:
        labIcoMain->setStyleSheet(QStringLiteral("border-image: url(:/quillet/ui/resource/icon2.png);"));
        btnCancel->setVisible(false);
        labTitle->setText(titleText("message", "消息"));
        break;
    case Confirm:
        labIcoMain->setStyleSheet(
            QStringLiteral("border-image:url(:/resource/image/messageBox/msg_question.png);"));
        labTitle->setText(titleText("confirm", "确认"));
        break;
    case Error:
        labIcoMain->setStyleSheet(
            QStringLiteral("border-image: url( :/resource/image/messageBox/msg_error.png);"));
        btnCancel->setVisible(false);
        labTitle->setText(titleText("error", "错误"));
        break;
    // Icon, buttons and title stay as they were; the message text is still set below.
    default:
        break;
    }
    labInfo->setText(msg);
    setWindowTitle(labTitle->text());
}

// Counts first and shows afterwards. With closeSec 3, the call from setMessage sets m_currentSec
// to 1 and shows 3; the next two ticks show 2 and 1, and the third finds 3 < 3 false and closes
// the box. closeEvent then zeroes m_closeSec, so later ticks return at the top.
void QUIMessageBox::checkSec()
{
    if (m_closeSec == 0)
        return;
    if (m_currentSec < m_closeSec)
        ++m_currentSec;
    else
        close();
    showRemaining();
}

// The + 1 makes up for checkSec having counted the current second already: 3 - 1 + 1 shows 3. The
// number is filled in after translation, so a translated text must keep %1.
void QUIMessageBox::showRemaining()
{
    labTime->setText(
        QCoreApplication::translate("TNotify", "   对话框%1秒内会关闭").arg(m_closeSec - m_currentSec + 1));
}

void QUIMessageBox::on_btnOk_clicked()
{
    // done() hides the box and stores the result but sends no close event; close() is what runs
    // closeEvent and ends the countdown. As Yes is neither Accepted nor Rejected, finished() is
    // emitted without accepted() or rejected().
    done(Yes);
    close();
}

void QUIMessageBox::on_btnMenu_Close_clicked()
{
    done(No);
    close();
}

void QUIMessageBox::closeEvent(QCloseEvent* event)
{
    // Only stops the countdown: the base class would reject() a box that is
    // still visible and so reset a result set before.
    m_closeSec = 0;
    m_currentSec = 0;
    event->accept();
}

// Presses that child widgets ignore, such as those on plain labels, are passed up by Qt and arrive
// here too, while the buttons keep their own.
bool QUIMessageBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                g_pressed = true;
                // For a box at (400, 250) pressed at (500, 300) the offset is (100, 50); a move to
                // (520, 310) then puts the box at (420, 260), so the same point stays under the
                // cursor.
                g_dragOffset = mouse->globalPos() - pos();
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            g_pressed = false;
            return true;
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Checking the held buttons as well stops the box from following the cursor if the
            // release never arrived here.
            if (g_pressed && mouse->buttons() != Qt::NoButton)
                move(mouse->globalPos() - g_dragOffset);
            break;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
