/*
 * Builds the right end of a title row: an avatar, a row of icon buttons, and below it a label with
 * a switch. The constructor creates all the children, sizes the buttons through scaleButtons and
 * hides those that are off by default. It connects no signals, so the owner wires the buttons up
 * through the accessors. scaleButtons can be called again at any time, because it works from its
 * arguments and not from the current sizes, so repeated calls do not add up.
 */
#include "form/panel/WebWinTopRightPanel.h"

#include "config/Configurations.h"
#include "form/panel/PanelResources.h"
#include "qui/control/AvatarWidget.h"
#include "qui/control/ImageSwitch.h"
#include "util/IconHelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QSpacerItem* verticalSpacer()
{
    // Each call needs a new item, because the layout it is added to takes ownership of it.
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

QPushButton* windowButton(const char* name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    // Only a starting size: scaleButtons later sets a fixed size, which replaces this minimum.
    button->setMinimumSize(32, 32);
    button->setIconSize(QSize(28, 28));
    return button;
}

// The title bar's plain buttons: tab focus, no style, no text, no repeat.
void plainButton(QPushButton* button)
{
    // With tab focus only, a click on the button does not take the keyboard focus from the widget
    // that has it.
    button->setFocusPolicy(Qt::TabFocus);
    button->setStyleSheet(QString());
    button->setText(QString());
    button->setAutoRepeatDelay(0);
    button->setAutoRepeatInterval(0);
    // Keeps Enter from pressing the button when the panel sits in a dialog.
    button->setAutoDefault(false);
}

QToolButton* popupButton(const char* name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    // The menu opens as soon as the button is pressed and the button's own action is not
    // triggered, so the owner has to attach a menu.
    button->setPopupMode(QToolButton::InstantPopup);
    // A free function has no class of its own for tr, so the text is looked up in the QObject
    // translation context.
    button->setText(QObject::tr("..."));
    return button;
}

} // namespace

WebWinTopRightPanel::WebWinTopRightPanel(QWidget* parent) : QWidget(parent), ui(new Form)
{
    // Has to come before the avatar picture is loaded at the end of the constructor.
    PanelResources::init();
    setObjectName(QStringLiteral("WebWinTopRightPanel"));
    resize(320, 58);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    ui->horizontalLayout_2 = new QHBoxLayout(this);
    ui->horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    ui->horizontalLayout_2->setSpacing(0);
    ui->horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    ui->lbAd = new QLabel(this);
    ui->lbAd->setObjectName(QStringLiteral("lbAd"));
    ui->horizontalLayout_2->addWidget(ui->lbAd);
    ui->verticalLayout = new QVBoxLayout;
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->verticalLayout->setSpacing(0);
    ui->verticalLayout->setContentsMargins(0, 0, 15, 0);
    ui->horizontalLayout_2->addLayout(ui->verticalLayout);

    // The column holds three expanding spacers, above, between and below its two rows. They share
    // the spare height, which keeps the rows apart and centred as the panel grows.
    ui->topSpacer = verticalSpacer();
    ui->verticalLayout->addItem(ui->topSpacer);
    ui->horizontalLayout = new QHBoxLayout;
    ui->horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui->horizontalLayout->setSpacing(7);
    ui->avatarWidget = new AvatarWidget(this);
    ui->avatarWidget->setObjectName(QStringLiteral("avatarWidget"));
    ui->horizontalLayout->addWidget(ui->avatarWidget);
    ui->tbnDebug = popupButton("tbnDebug", this);
    ui->horizontalLayout->addWidget(ui->tbnDebug);
    ui->btnAdd = new QPushButton(this);
    ui->btnAdd->setObjectName(QStringLiteral("btnAdd"));
    ui->horizontalLayout->addWidget(ui->btnAdd);
    ui->btnRefresh = windowButton("btnRefresh", this);
    plainButton(ui->btnRefresh);
    ui->horizontalLayout->addWidget(ui->btnRefresh);
    ui->tbnMenu = popupButton("tbnMenu", this);
    ui->tbnMenu->setMinimumSize(32, 32);
    ui->horizontalLayout->addWidget(ui->tbnMenu);
    ui->btnMin = windowButton("btnMin", this);
    ui->horizontalLayout->addWidget(ui->btnMin);
    ui->btnMax = windowButton("btnMax", this);
    plainButton(ui->btnMax);
    ui->horizontalLayout->addWidget(ui->btnMax);
    ui->btnExit = windowButton("btnExit", this);
    plainButton(ui->btnExit);
    ui->btnExit->setLayoutDirection(Qt::LeftToRight);
    ui->horizontalLayout->addWidget(ui->btnExit);
    ui->verticalLayout->addLayout(ui->horizontalLayout);

    ui->middleSpacer = verticalSpacer();
    ui->verticalLayout->addItem(ui->middleSpacer);
    ui->hlBottom = new QHBoxLayout;
    ui->hlBottom->setObjectName(QStringLiteral("hlBottom"));
    ui->lbMall = new QLabel(this);
    ui->lbMall->setObjectName(QStringLiteral("lbMall"));
    ui->hlBottom->addWidget(ui->lbMall);
    ui->cbEnable = new ImageSwitch(this);
    ui->cbEnable->setObjectName(QStringLiteral("cbEnable"));
    ui->cbEnable->setMinimumSize(40, 20);
    ui->hlBottom->addWidget(ui->cbEnable);
    ui->verticalLayout->addLayout(ui->hlBottom);
    ui->bottomSpacer = verticalSpacer();
    ui->verticalLayout->addItem(ui->bottomSpacer);

    QPalette palette = this->palette();
    palette.setColor(QPalette::All, QPalette::Window, Qt::white);
    setPalette(palette);
    // A child widget does not paint its window colour by itself; without this the white set above
    // would not show.
    setAutoFillBackground(true);

    IconHelper::setIconFontType(0);
    // Must follow the creation of all six buttons, since scaleButtons uses their pointers
    // unchecked.
    scaleButtons(1.0, 1.0);

    ui->avatarWidget->setAvatar(QPixmap(QStringLiteral(":/resource/image/l_wechat.png")));
    ui->avatarWidget->setTexts(QStringLiteral("VIP"), tr("用户名"));
    // The debug widgets are built in either case and only hidden, so their accessors never return
    // null.
    if (!Configurations::instance().enableDebugUI) {
        ui->avatarWidget->hide();
        ui->tbnDebug->hide();
    }
    // Both start hidden; the owner can show them through addButton and enableSwitch.
    ui->btnAdd->hide();
    ui->cbEnable->hide();
    setMouseTracking(true);
}

// Only the Form struct is freed here; Qt's parent and layout ownership takes care of what it
// points to.
WebWinTopRightPanel::~WebWinTopRightPanel() = default;

QPushButton* WebWinTopRightPanel::exitButton() const
{
    return ui->btnExit;
}

QPushButton* WebWinTopRightPanel::maximizeButton() const
{
    return ui->btnMax;
}

QPushButton* WebWinTopRightPanel::minimizeButton() const
{
    return ui->btnMin;
}

QPushButton* WebWinTopRightPanel::refreshButton() const
{
    return ui->btnRefresh;
}

QPushButton* WebWinTopRightPanel::addButton() const
{
    return ui->btnAdd;
}

QToolButton* WebWinTopRightPanel::menuButton() const
{
    return ui->tbnMenu;
}

QToolButton* WebWinTopRightPanel::debugButton() const
{
    return ui->tbnDebug;
}

ImageSwitch* WebWinTopRightPanel::enableSwitch() const
{
    return ui->cbEnable;
}

AvatarWidget* WebWinTopRightPanel::avatar() const
{
    return ui->avatarWidget;
}

void WebWinTopRightPanel::scaleButtons(double scale, double ratio)
{
    // The font type is not passed with each icon, so it has to be set before the setIcon calls
    // below.
    IconHelper::setIconFontType(0);
    // A scale above 1 ignores the ratio; otherwise the ratio divides all sizes and must not be
    // zero. Scale 1.5 with ratio 1.25 gives 48 pixel buttons, scale 1.0 with the same ratio gives
    // 32 / 1.25 = 25.6, rounded to 26.
    const double divisor = scale > 1.0 ? 1.0 : ratio;
    const long side = std::lround(scale * 32);
    const int size = int(std::lround(side / divisor));
    // tbnDebug is not in the list and keeps its own size.
    const QList<QAbstractButton*> buttons = {ui->tbnMenu, ui->btnExit,    ui->btnMax,
                                             ui->btnMin,  ui->btnRefresh, ui->btnAdd};
    for (QAbstractButton* button : buttons)
        button->setFixedSize(size, size);

    // Cut off, not rounded: scale 1.0 with ratio 1.25 gives 14.4, so 14.
    const int glyph = int(scale * 18 / divisor);
    IconHelper::setIcon(ui->tbnMenu, IconHelper::GlyphMenu, glyph);
    IconHelper::setIcon(ui->btnMin, IconHelper::GlyphMinimize, glyph);
    IconHelper::setIcon(ui->btnExit, IconHelper::GlyphClose, glyph);
    IconHelper::setIcon(ui->btnMax, IconHelper::GlyphMaximize, glyph);
    IconHelper::setIcon(ui->btnRefresh, IconHelper::GlyphRefresh, glyph);
    // The add glyph is drawn at twice the base size: 28 in the same example, from 28.8.
    IconHelper::setIcon(ui->btnAdd, IconHelper::GlyphAdd, int(scale * 36 / divisor));
}

void WebWinTopRightPanel::mouseMoveEvent(QMouseEvent* event)
{
    // Undoes a cursor shape taken over from the parent; mouse tracking, set in the constructor,
    // brings these events without a pressed button.
    if (cursor().shape() != Qt::ArrowCursor)
        setCursor(Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}
