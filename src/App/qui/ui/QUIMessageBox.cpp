#include "qui/ui/QUIMessageBox.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kResultYes = 16384; // QMessageBox::Yes
constexpr int kResultNo = 65536;  // QMessageBox::No

} // namespace

QUIMessageBox::QUIMessageBox(QWidget* parent) : QDialog(parent)
{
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
    widgetTitle->setProperty("form", QStringLiteral("title"));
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
    labTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    labTime = new QLabel(widgetTitle);
    labTime->setObjectName(QStringLiteral("labTime"));
    labTime->setAlignment(Qt::AlignCenter);
    btnMenu_Close = new QPushButton(widgetTitle);
    btnMenu_Close->setObjectName(QStringLiteral("btnMenu_Close"));
    btnMenu_Close->setFixedWidth(30);
    btnMenu_Close->setFocusPolicy(Qt::NoFocus);
    horizontalLayout3->addWidget(labIco);
    horizontalLayout3->addWidget(labTitle, 1);
    horizontalLayout3->addWidget(labTime);
    horizontalLayout3->addWidget(btnMenu_Close);
    verticalLayout1->addWidget(widgetTitle);

    auto* widgetMain = new QWidget(this);
    widgetMain->setObjectName(QStringLiteral("widgetMain"));
    auto* verticalLayout2 = new QVBoxLayout(widgetMain);
    verticalLayout2->setSpacing(5);
    verticalLayout2->setContentsMargins(5, 5, 5, 5);
    auto* frame = new QFrame(widgetMain);
    frame->setObjectName(QStringLiteral("frame"));
    auto* verticalLayout4 = new QVBoxLayout(frame);

    auto* horizontalLayout1 = new QHBoxLayout;
    labIcoMain = new QLabel(frame);
    labIcoMain->setFixedSize(30, 30);
    labInfo = new QLabel(frame);
    labInfo->setObjectName(QStringLiteral("labInfo"));
    labInfo->setMinimumHeight(33);
    labInfo->setWordWrap(true);
    horizontalLayout1->addWidget(labIcoMain);
    horizontalLayout1->addSpacing(5);
    horizontalLayout1->addWidget(labInfo, 1);
    verticalLayout4->addLayout(horizontalLayout1);

    auto* horizontalLayout2 = new QHBoxLayout;
    horizontalLayout2->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("确认"), frame);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("取消"), frame);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {btnOk, btnCancel}) {
        b->setMinimumWidth(80);
        b->setIconSize(QSize(18, 18));
        b->setFocusPolicy(Qt::StrongFocus);
        horizontalLayout2->addWidget(b);
    }
    verticalLayout4->addLayout(horizontalLayout2);
    verticalLayout2->addWidget(frame);
    verticalLayout1->addWidget(widgetMain, 1);

    connect(btnOk, &QPushButton::clicked, this, &QUIMessageBox::on_btnOk_clicked);
    connect(btnMenu_Close, &QPushButton::clicked, this, &QUIMessageBox::on_btnMenu_Close_clicked);
    connect(btnCancel, &QPushButton::clicked, this, &QUIMessageBox::on_btnMenu_Close_clicked);
}

void QUIMessageBox::initForm()
{
    setProperty("form", true);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowStaysOnTopHint);
    setWindowTitle(labTitle->text());
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &QUIMessageBox::checkSec);
    m_timer->start();
    installEventFilter(this);
}

void QUIMessageBox::setMessage(const QString& msg, int type, int closeSec)
{
    m_closeSec = closeSec;
    m_currentSec = 0;
    labTime->clear();
    checkSec();

    switch (type) {
    case Message:
        labIcoMain->setStyleSheet(QStringLiteral("border-image: url(:/quillet/ui/resource/icon2.png);"));
        btnCancel->setVisible(false);
        labTitle->setText(QStringLiteral("消息: "));
        break;
    case Confirm:
        labIcoMain->setStyleSheet(
            QStringLiteral("border-image:url(:/resource/image/messageBox/msg_question.png);"));
        labTitle->setText(QStringLiteral("确认: "));
        break;
    case Error:
        labIcoMain->setStyleSheet(
            QStringLiteral("border-image: url( :/resource/image/messageBox/msg_error.png);"));
        btnCancel->setVisible(false);
        labTitle->setText(QStringLiteral("错误: "));
        break;
    default:
        break;
    }
    m_type = type;
    labInfo->setText(msg);
    setWindowTitle(labTitle->text());
}

QString QUIMessageBox::message() const
{
    return labInfo->text();
}

void QUIMessageBox::checkSec()
{
    if (m_closeSec == 0)
        return;
    if (m_currentSec < m_closeSec)
        ++m_currentSec;
    else
        close();
    labTime->setText(QStringLiteral("关闭倒计时 %1 s").arg(m_closeSec - m_currentSec + 1));
}

void QUIMessageBox::on_btnOk_clicked()
{
    done(kResultYes);
    close();
}

void QUIMessageBox::on_btnMenu_Close_clicked()
{
    done(kResultNo);
    close();
}

void QUIMessageBox::closeEvent(QCloseEvent* event)
{
    m_closeSec = 0;
    m_currentSec = 0;
    QDialog::closeEvent(event);
}

bool QUIMessageBox::eventFilter(QObject* watched, QEvent* event)
{
    // A frameless box is moved by dragging anywhere on it.
    if (watched == this) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_dragging = true;
                m_dragOffset = mouse->globalPos() - pos();
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (m_dragging && (mouse->buttons() & Qt::LeftButton))
                move(mouse->globalPos() - m_dragOffset);
            break;
        }
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
