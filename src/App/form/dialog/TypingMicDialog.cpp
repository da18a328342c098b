/*
 * Builds a small frameless tip window and keeps it beside the text caret. The constructor lays out
 * a row of icon, meter and title, with a wrapping text label below it. showTip resets the meter,
 * places the window and then shows it; hideTip hides it and empties the meter and the text for the
 * next use. When following is on, a 200 ms timer repeats the placement between those two calls.
 */
#include "form/dialog/TypingMicDialog.h"

#include "LangHelper.h"
#include "form/dialog/DialogResources.h"
#include "form/dialog/RecordVolumeDialog.h"
#include "qui/control/BarVolume.h"
#include "systems/IOsHelper.h"
#include "util/AppHelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>

struct TypingMicDialog::Form
{
    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayout_2;
    QLabel* lbMic;
    BarVolume* volume;
    QLabel* lbMessage;
    QLabel* lbText;
    QSpacerItem* horizontalSpacer;
    QVBoxLayout* vltText;
};

namespace {

const QString kIconStyle = QStringLiteral("QLabel {border-image:url(%1);background-repeat: no-repeat;}");

} // namespace

TypingMicDialog::TypingMicDialog(int functionType, bool followCaret, QWidget* parent)
    : QDialog(parent), ui(new Form), m_followCaret(followCaret)
{
    DialogResources::init();
    setObjectName(QStringLiteral("TypingMicDialog"));
    resize(400, 44);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setMinimumSize(400, 40);
    setMaximumWidth(400);
    setWindowTitle(QString());
    ui->verticalLayout = new QVBoxLayout(this);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->verticalLayout->setSpacing(10);
    ui->verticalLayout->setContentsMargins(0, 0, 0, 0);
    ui->horizontalLayout_2 = new QHBoxLayout;
    ui->horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    ui->horizontalLayout_2->setSpacing(0);
    // Only the right margin becomes 0; the other three are read back first because
    // setContentsMargins takes all four at once.
    const QMargins rowMargins = ui->horizontalLayout_2->contentsMargins();
    ui->horizontalLayout_2->setContentsMargins(rowMargins.left(), rowMargins.top(), 0, rowMargins.bottom());
    ui->lbMic = new QLabel(this);
    ui->lbMic->setObjectName(QStringLiteral("lbMic"));
    ui->lbMic->setFixedSize(40, 40);
    ui->lbMic->setText(QString());
    ui->lbMic->setScaledContents(true);
    ui->lbMic->setAlignment(Qt::AlignCenter);
    ui->horizontalLayout_2->addWidget(ui->lbMic);
    ui->volume = new BarVolume(this);
    ui->volume->setObjectName(QStringLiteral("volume"));
    ui->volume->setFixedSize(10, 40);
    ui->horizontalLayout_2->addWidget(ui->volume);
    ui->lbMessage = new QLabel(this);
    ui->lbMessage->setObjectName(QStringLiteral("lbMessage"));
    ui->lbMessage->setMinimumSize(80, 40);
    ui->lbMessage->setFixedHeight(40);
    QFont titleFont = ui->lbMessage->font();
    titleFont.setPointSize(12);
    ui->lbMessage->setFont(titleFont);
    ui->lbMessage->setText(QString());
    ui->horizontalLayout_2->addWidget(ui->lbMessage);
    ui->lbText = new QLabel(this);
    ui->lbText->setObjectName(QStringLiteral("lbText"));
    ui->lbText->setFixedHeight(40);
    ui->lbText->setText(QString());
    ui->horizontalLayout_2->addWidget(ui->lbText);
    // Takes up the spare width of the row, so the icon, meter and title stay together at the left.
    ui->horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    ui->horizontalLayout_2->addItem(ui->horizontalSpacer);
    ui->verticalLayout->addLayout(ui->horizontalLayout_2);
    ui->vltText = new QVBoxLayout;
    ui->vltText->setObjectName(QStringLiteral("vltText"));
    ui->vltText->setSpacing(0);
    ui->vltText->setContentsMargins(10, 0, 10, 0);
    ui->verticalLayout->addLayout(ui->vltText);

    setFocusPolicy(Qt::NoFocus);
    // These flags and WA_ShowWithoutActivating below work together: the flags keep the window from
    // accepting focus, the attribute keeps show() from activating it. Without them, the user's
    // keystrokes could leave the application that holds the caret.
    setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setContentsMargins(0, 0, 0, 0);
    setWindowOpacity(0.8);
    setAttribute(Qt::WA_ShowWithoutActivating);
    styleVolumeMeter(ui->volume, 1, false);
    // The timer is wired up only when following; showTip and hideTip test the same flag before
    // they start or stop it.
    if (m_followCaret) {
        connect(&m_timer, &QTimer::timeout, this, &TypingMicDialog::timer_updatePostion);
        m_timer.setInterval(200);
    }
    // The running text goes here and not into lbText, which has a fixed height of 40. The width of
    // 380 plus the margins of 10 on both sides of vltText fills the 400 wide window.
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setFixedWidth(380);
    m_text->hide();
    ui->vltText->insertWidget(0, m_text);
    setFunctionType(functionType);
    ui->lbMessage->setStyleSheet(QStringLiteral("color:#000000"));
    m_text->setStyleSheet(QStringLiteral("color:#000000"));
}

TypingMicDialog::~TypingMicDialog() = default;

QLabel* TypingMicDialog::titleLabel() const
{
    return ui->lbMessage;
}

QLabel* TypingMicDialog::textLabel() const
{
    return m_text;
}

QLabel* TypingMicDialog::micLabel() const
{
    return ui->lbMic;
}

BarVolume* TypingMicDialog::volumeMeter() const
{
    return ui->volume;
}

void TypingMicDialog::setFunctionType(int type)
{
    // Set before the switch, so an unlisted type still ends with the microphone icon, while the
    // title and the minimum width stay as they were.
    ui->lbMic->setStyleSheet(kIconStyle.arg(QStringLiteral(":/resource/image/tip_mic.png")));
    QString icon;
    QString title;
    switch (type) {
    case 7:
        icon = QStringLiteral(":/resource/image/tip_mic.png");
        title = LangHelper::getUIString(QStringLiteral("yydazi"), QStringLiteral("语音打字"));
        break;
    case 8:
        icon = QStringLiteral(":/resource/image/tip_translate.png");
        title = LangHelper::getUIString(QStringLiteral("i18n_translate_typing"), QStringLiteral("翻译打字"));
        break;
    case 16:
        icon = QStringLiteral(":/resource/image/tip_search.png");
        title = LangHelper::getUIString(QStringLiteral("i18n_voice_search"), QStringLiteral("语音搜索"));
        break;
    default:
        return;
    }
    ui->lbMic->setStyleSheet(kIconStyle.arg(icon));
    ui->lbMessage->setText(title);
    // Lowers the constructor's minimum of 400, so that adjustSize can make the tip any width from
    // 200 to 400.
    setMinimumWidth(200);
}

void TypingMicDialog::setTitle(const QString& text)
{
    ui->lbMessage->setText(text);
    adjustSize();
    adjustSize();
}

void TypingMicDialog::updateText(QString newText)
{
    // A hidden label takes no room in the layout, so with an empty text adjustSize brings the tip
    // back to the height of its top row.
    m_text->setHidden(newText.isEmpty());
    m_text->setText(newText);
    adjustSize();
    adjustSize();
}

void TypingMicDialog::setVolume(int bars)
{
    ui->volume->setValue(bars);
}

void TypingMicDialog::showTip()
{
    ui->volume->setValue(0);
    // Placed before show(), so the tip does not first appear at its old position. This also runs
    // when following is off: the tip is then placed once and stays there.
    timer_updatePostion();
    show();
    if (m_followCaret)
        m_timer.start();
}

void TypingMicDialog::hideTip()
{
    if (m_followCaret)
        m_timer.stop();
    hide();
    ui->volume->setValue(0);
    m_text->hide();
    m_text->clear();
}

void TypingMicDialog::timer_updatePostion()
{
    const std::optional<QRect> caret = AppHelper::osHelper()->caretRect();
    if (!caret)
        return;
    // The caret's right and bottom edges, as the system reports them.
    const QPoint corner(caret->x() + caret->width(), caret->y() + caret->height());
    QScreen* screen = AppHelper::screenAt(&corner);
    // The tip moves only if the screen found really contains the corner. For example, a caret at
    // (100, 200) of size 2 by 20 has its corner at (102, 220), and the tip goes to (107, 240).
    if (!screen || !screen->geometry().contains(corner))
        return;
    move(corner + QPoint(5, 20));
}
