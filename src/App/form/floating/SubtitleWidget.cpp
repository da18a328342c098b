/*
 * Lays out a frameless strip of two labels at the bottom of the screen under the cursor and fills
 * it with text over a half-transparent background. Binding a context stores it and at once copies
 * the font size and text colours from its settings into the labels, while the background colour is
 * read at each paint. Text is cut on the left to fit the strip, so the newest words stay visible.
 */
#include "form/floating/SubtitleWidget.h"

#include "QsLog.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "form/floating/SubtitleStyle.h"
#include "form/panel/PanelResources.h"
#include "util/AppHelper.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace SubtitleDetail {

QRect availableAreaUnderCursor()
{
    QScreen* screen = AppHelper::screenAt();
    return screen ? screen->availableGeometry() : QRect();
}

// Whether the translation switch of the bound device hides translations.
bool translationsOff(const ContextContainer& container)
{
    // An invalid value counts as false, so translations stay visible unless the setting says
    // otherwise.
    const QVariant off = container.settingValue(QStringLiteral("subtitle_ui_identify_disable"));
    return off.isValid() && off.toBool();
}

QString elided(const QLabel* metricsOf, const QString& text, int width)
{
    return QFontMetrics(metricsOf->font()).elidedText(text, Qt::ElideLeft, width);
}

void styleLabel(QLabel* label, const QString& color, const QFont& font)
{
    // This replaces the label's whole style sheet, including the one the constructor gave the
    // first label. A font rule left there would win over setFont.
    label->setStyleSheet(QStringLiteral("color:%1;").arg(color));
    label->setFont(font);
}

void fillBackground(QWidget* widget, const QString& color)
{
    QColor background(color);
    background.setAlpha(125);
    // Painting on a widget works only during its paint event, so call this from paintEvent.
    QPainter painter(widget);
    painter.fillRect(widget->rect(), background);
}

} // namespace SubtitleDetail

using namespace SubtitleDetail;

QRect SubtitleWidget::placement(const QRect& available, int height)
{
    // An area of 1920x1040 at (0, 0) and a height of 200 give a strip of 1840x200 at (40, 840).
    // Top plus height is used because QRect::bottom() is one pixel less.
    return QRect(available.left() + 40, available.top() + available.height() - height, available.width() - 80,
                 height);
}

SubtitleWidget::SubtitleWidget(QWidget* parent) : QWidget(parent), ui(new Form)
{
    // Has to run before the logo pixmap is loaded below.
    PanelResources::init();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("BrethWindowClass"));
    setWindowTitle(QString());
    setAutoFillBackground(false);
    setStyleSheet(QString());
    setProperty("canMove", true);
    ui->horizontalLayout = new QHBoxLayout(this);
    ui->horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui->horizontalLayout->setSpacing(0);
    ui->horizontalLayout->setContentsMargins(0, 0, 0, 0);
    ui->lbLogo = new QLabel(this);
    ui->lbLogo->setObjectName(QStringLiteral("lbLogo"));
    ui->lbLogo->setFixedSize(100, 100);
    ui->lbLogo->setPixmap(QPixmap(QStringLiteral(":/logo/logo.png")));
    ui->lbLogo->setScaledContents(true);
    ui->lbLogo->setAlignment(Qt::AlignCenter);
    ui->horizontalLayout->addWidget(ui->lbLogo);
    ui->verticalLayout = new QVBoxLayout;
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->verticalLayout->setSpacing(10);
    ui->verticalLayout->setContentsMargins(20, 20, 20, 5);
    ui->lbText1 = new QLabel(this);
    ui->lbText1->setObjectName(QStringLiteral("lbText1"));
    ui->lbText1->setStyleSheet(QStringLiteral("font: \"Microsoft YaHei UI\";"));
    // Keeps markup characters in the recognised text from being read as rich text.
    ui->lbText1->setTextFormat(Qt::PlainText);
    ui->lbText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui->lbText1->setWordWrap(true);
    ui->lbText1->setMargin(10);
    ui->verticalLayout->addWidget(ui->lbText1);
    ui->lbText2 = new QLabel(this);
    ui->lbText2->setObjectName(QStringLiteral("lbText2"));
    ui->lbText2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui->lbText2->setWordWrap(true);
    ui->verticalLayout->addWidget(ui->lbText2);
    ui->horizontalLayout->addLayout(ui->verticalLayout);

    // A hidden widget takes no room in the layout, so the text column gets the full width.
    ui->lbLogo->hide();
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Lets the desktop show through the half-transparent fill of paintEvent.
    setAttribute(Qt::WA_TranslucentBackground);
    resetPosition();
}

// Frees only the Form struct; the widgets it points to are children of this one and are deleted
// with it.
SubtitleWidget::~SubtitleWidget() = default;

QLabel* SubtitleWidget::textLabel() const
{
    return ui->lbText1;
}

QLabel* SubtitleWidget::translationLabel() const
{
    return ui->lbText2;
}

void SubtitleWidget::setContext(DeviceContext* context)
{
    // The base has to store the context first, since applySettings reads it back through
    // context().
    ContextContainer::setContext(context);
    applySettings();
}

void SubtitleWidget::resetPosition()
{
    const QRect place = placement(availableAreaUnderCursor(), 200);
    setFixedSize(place.size());
    move(place.topLeft());
}

void SubtitleWidget::applySettings()
{
    // Without a bound context, or with settings of another kind than 0, the labels keep the style
    // they have.
    const BaseSetting* setting = context() ? context()->settings : nullptr;
    if (!setting || setting->settingKind() != 0)
        return;
    QFont font = ui->lbText1->font();
    const int size = settingValue(QStringLiteral("subtitle_ui_fontSize")).toInt();
    // A size that is no number becomes 0, which QFont refuses, leaving the old size in place.
    font.setPointSize(size);
    const QString identifyColor = settingValue(QStringLiteral("subtitle_ui_identify_fontColor")).toString();
    QLOG_DEBUG() << "Font Color:" << QStringLiteral("color:%1;").arg(identifyColor)
                 << ", setting->subtitle_ui_fontSize " << size;
    styleLabel(ui->lbText1, identifyColor, font);
    styleLabel(ui->lbText2, settingValue(QStringLiteral("subtitle_ui_translate_fontColor")).toString(), font);
}

void SubtitleWidget::showText(const QString& text)
{
    // The 60 pixels are the layout's side margins (20 + 20) and the label's own margin (10 + 10).
    // A strip 1840 wide leaves 1780 for the text.
    ui->lbText1->setText(elided(ui->lbText1, text, width() - 60));
}

void SubtitleWidget::showTranslatedText(const QString& text)
{
    if (!m_alwaysShowTranslation && translationsOff(*this)) {
        // Clearing the label, rather than just returning, removes a translation shown before the
        // switch was turned off.
        ui->lbText2->setText(QString());
        return;
    }
    ui->lbText2->setText(elided(ui->lbText2, text, width() - 80));
}

void SubtitleWidget::paintEvent(QPaintEvent*)
{
    const BaseSetting* setting = context() ? context()->settings : nullptr;
    // Other devices, and a strip without a context, get no fill, only the labels.
    if (setting && setting->deviceName == QLatin1String("pointer"))
        fillBackground(this, settingValue(QStringLiteral("subtitle_ui_bakColor")).toString());
}
