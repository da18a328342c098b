/*
 * Lays out the title row in the constructor: icon, title, a stretching spacer, then the four
 * buttons. The logo and the glyphs are set last, since showLogo() and refreshIcons() work on
 * widgets that must exist by then. The getters hand out the child buttons themselves, which stay
 * owned by the panel.
 */
#include "form/panel/WindowTitlePanel.h"

#include "form/panel/PanelResources.h"
#include "util/IconHelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVariant>

namespace {

// An icon-only button. Auto-default is off so that Enter in a surrounding dialog does not press
// it.
void plainButton(QPushButton* button)
{
    button->setText(QString());
    button->setIconSize(QSize(28, 28));
    button->setAutoRepeatDelay(0);
    button->setAutoRepeatInterval(0);
    button->setAutoDefault(false);
}

} // namespace

WindowTitlePanel::WindowTitlePanel(QWidget* parent) : QWidget(parent), ui(new Form)
{
    PanelResources::init();
    setObjectName(QStringLiteral("WindowTitlePanel"));
    resize(495, 50);
    // Move events then arrive with no button held as well.
    setMouseTracking(true);
    // The application's drag filter leaves windows alone on this panel.
    setProperty("canMove", false);

    ui->horizontalLayout = new QHBoxLayout(this);
    ui->horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui->lblIcon = new QLabel(this);
    ui->lblIcon->setObjectName(QStringLiteral("lblIcon"));
    ui->lblIcon->setMinimumSize(24, 24);
    ui->lblIcon->setMaximumSize(28, 28);
    ui->horizontalLayout->addWidget(ui->lblIcon);
    ui->lblTitle = new QLabel(tr("Ai"), this);
    ui->lblTitle->setObjectName(QStringLiteral("lblTitle"));
    ui->horizontalLayout->addWidget(ui->lblTitle);
    // The spacer takes all spare width, which keeps the title at the left and the buttons at the
    // right.
    ui->spacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    ui->horizontalLayout->addItem(ui->spacer);

    ui->btnRefresh = new QPushButton(this);
    ui->btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    // The three pictures come from the style sheet, so refreshIcons() has nothing to set on this
    // button.
    ui->btnRefresh->setStyleSheet(
        QStringLiteral("QPushButton{border-image:url(:/resource/image/status/refresh.png)}\n"
                       "QPushButton:hover{border-image:url(:/resource/image/status/refresh_hov.png)}\n"
                       "QPushButton:pressed{border-image:url(:/resource/image/status/refresh_prd.png)}\n"));
    plainButton(ui->btnRefresh);
    ui->horizontalLayout->addWidget(ui->btnRefresh);
    ui->btnMin = new QPushButton(this);
    ui->btnMin->setObjectName(QStringLiteral("btnMin"));
    ui->btnMin->setMinimumSize(24, 24);
    ui->btnMin->setMaximumSize(28, 28);
    ui->horizontalLayout->addWidget(ui->btnMin);
    ui->btnMax = new QPushButton(this);
    ui->btnMax->setObjectName(QStringLiteral("btnMax"));
    plainButton(ui->btnMax);
    ui->horizontalLayout->addWidget(ui->btnMax);
    ui->btnExit = new QPushButton(this);
    ui->btnExit->setObjectName(QStringLiteral("btnExit"));
    plainButton(ui->btnExit);
    ui->horizontalLayout->addWidget(ui->btnExit);

    QPalette palette = this->palette();
    palette.setColor(QPalette::All, QPalette::Window, Qt::white);
    setPalette(palette);
    // Without this a child widget does not paint the white window colour set above.
    setAutoFillBackground(true);
    showLogo(true);
    refreshIcons();
}

// Frees just the Form struct; the widgets go as children of the panel and the spacer goes with the
// layout.
WindowTitlePanel::~WindowTitlePanel() = default;

QPushButton* WindowTitlePanel::exitButton() const
{
    return ui->btnExit;
}

QPushButton* WindowTitlePanel::maximizeButton() const
{
    return ui->btnMax;
}

QPushButton* WindowTitlePanel::minimizeButton() const
{
    return ui->btnMin;
}

QPushButton* WindowTitlePanel::refreshButton() const
{
    return ui->btnRefresh;
}

QString WindowTitlePanel::title() const
{
    return ui->lblTitle->text();
}

void WindowTitlePanel::setTitle(const QString& title)
{
    ui->lblTitle->setText(title);
    // Fits the label to the new text at once instead of at the next layout pass.
    ui->lblTitle->adjustSize();
}

void WindowTitlePanel::insertWidget(int index, QWidget* widget)
{
    // The index counts layout items, the spacer included: 0 is the icon, 1 the title, 2 the
    // spacer, 3 refresh. So 3 puts the widget just left of the refresh button, and a negative
    // index appends it after exit.
    ui->horizontalLayout->insertWidget(index, widget);
}

void WindowTitlePanel::showLogo(bool show)
{
    if (!show) {
        // A hidden label takes no room in the row, so the title moves to the left edge.
        ui->lblIcon->hide();
        return;
    }
    ui->lblIcon->setPixmap(QPixmap(QStringLiteral(":/logo/logo.png")));
    // Scales the logo to the label, which is held between 24 and 28 pixels.
    ui->lblIcon->setScaledContents(true);
    ui->lblIcon->show();
}

void WindowTitlePanel::refreshIcons()
{
    // The font and its type are chosen before the glyphs are set.
    IconHelper::initFont();
    IconHelper::setIconFontType(0);
    IconHelper::setIcon(ui->btnMin, IconHelper::GlyphMinimize, 16);
    IconHelper::setIcon(ui->btnExit, IconHelper::GlyphClose, 16);
    IconHelper::setIcon(ui->btnMax, IconHelper::GlyphMaximize, 16);
}
