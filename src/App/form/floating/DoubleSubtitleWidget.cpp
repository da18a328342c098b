/*
 * Builds a frameless, translucent, always-on-top window with two subtitle rows and two buttons,
 * and fills it from the bound device's settings. The constructor creates the widgets first, then
 * sizes the buttons and places the window, since both of those steps work on what was built before
 * them. Binding a context pulls in font and colours, while the background colour is looked up anew
 * at each paint. Incoming text is shortened against the current window width, so text already set
 * is not fitted again when the width changes.
 */
#include "form/floating/DoubleSubtitleWidget.h"

#include "QsLog.h"
#include "form/floating/SubtitleStyle.h"
#include "form/floating/SubtitleWidget.h"
#include "util/IconHelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>

using namespace SubtitleDetail;

// Plain pointers without initial values: the constructor must assign each one before anything
// reads it. The struct owns nothing. The widgets belong to the window as their Qt parent and the
// layouts to the layout tree, so freeing the struct deletes none of them.
struct DoubleSubtitleWidget::Form
{
    QHBoxLayout* horizontalLayout;
    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayout_2;
    QSpacerItem* horizontalSpacer;
    QPushButton* btnMenu;
    QPushButton* btnExit;
    QLabel* lbText1;
    QLabel* lbTrans1;
    QLabel* lbText2;
    QLabel* lbTrans2;
};

namespace {

// The empty text leaves room for the icon that styleButtons sets later. The 32 pixel size is a
// starting value that styleButtons overwrites.
QPushButton* makeButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setFixedSize(32, 32);
    button->setText(QString());
    return button;
}

QLabel* makeLabel(QWidget* parent, const char* name, Qt::Alignment alignment, bool wrap)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(alignment);
    label->setWordWrap(wrap);
    return label;
}

} // namespace

// The outer layout is installed on the window itself and has no margins. The inner column carries
// them instead: 20 at the sides, 5 above and below.
DoubleSubtitleWidget::DoubleSubtitleWidget(QWidget* parent) : QWidget(parent), ui(new Form)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DoubleSubtitleWidget"));
    setWindowTitle(QString());
    setAutoFillBackground(false);
    setStyleSheet(QString());
    setProperty("canMove", true);
    ui->horizontalLayout = new QHBoxLayout(this);
    ui->horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui->horizontalLayout->setSpacing(0);
    ui->horizontalLayout->setContentsMargins(0, 0, 0, 0);
    ui->verticalLayout = new QVBoxLayout;
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->verticalLayout->setSpacing(6);
    ui->verticalLayout->setContentsMargins(20, 5, 20, 5);
    ui->horizontalLayout_2 = new QHBoxLayout;
    ui->horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    ui->horizontalLayout_2->setSpacing(6);
    // The expanding spacer takes the spare width of the top row and so pushes both buttons to the
    // right edge.
    ui->horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    ui->horizontalLayout_2->addItem(ui->horizontalSpacer);
    ui->btnMenu = makeButton(this, "btnMenu");
    ui->horizontalLayout_2->addWidget(ui->btnMenu);
    ui->btnExit = makeButton(this, "btnExit");
    ui->horizontalLayout_2->addWidget(ui->btnExit);
    ui->verticalLayout->addLayout(ui->horizontalLayout_2);
    ui->lbText1 = makeLabel(this, "lbText1", Qt::AlignLeft | Qt::AlignTop, true);
    ui->lbText1->setStyleSheet(QStringLiteral("font: \"Microsoft YaHei UI\";"));
    ui->lbText1->setTextFormat(Qt::PlainText);
    ui->lbText1->setMargin(10);
    ui->verticalLayout->addWidget(ui->lbText1);
    ui->lbTrans1 = makeLabel(this, "lbTrans1", Qt::AlignLeft | Qt::AlignVCenter, false);
    ui->lbTrans1->setTextFormat(Qt::PlainText);
    ui->verticalLayout->addWidget(ui->lbTrans1);
    ui->lbText2 = makeLabel(this, "lbText2", Qt::AlignRight | Qt::AlignVCenter, true);
    ui->verticalLayout->addWidget(ui->lbText2);
    ui->lbTrans2 = makeLabel(this, "lbTrans2", Qt::AlignRight | Qt::AlignVCenter, false);
    ui->verticalLayout->addWidget(ui->lbTrans2);
    ui->horizontalLayout->addLayout(ui->verticalLayout);

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    styleButtons(1.0);
    resetPosition();
}

// Defined here, where Form is a complete type: unique_ptr cannot delete it from the header, which
// only declares it.
DoubleSubtitleWidget::~DoubleSubtitleWidget() = default;

QAbstractButton* DoubleSubtitleWidget::exitButton() const
{
    return ui->btnExit;
}

QAbstractButton* DoubleSubtitleWidget::menuButton() const
{
    return ui->btnMenu;
}

QLabel* DoubleSubtitleWidget::label(int row, bool translated) const
{
    if (row == 1)
        return translated ? ui->lbTrans1 : ui->lbText1;
    return translated ? ui->lbTrans2 : ui->lbText2;
}

// The base takes the context first, so that applySettings looks up its values with the new device
// already bound.
void DoubleSubtitleWidget::setContext(DeviceContext* context)
{
    ContextContainer::setContext(context);
    applySettings();
}

// The size is fixed as well as the position, so the layout cannot grow the window when longer text
// arrives.
void DoubleSubtitleWidget::resetPosition()
{
    const QRect place = SubtitleWidget::placement(availableAreaUnderCursor(), 220);
    setFixedSize(place.size());
    move(place.topLeft());
}

// The font size decides whether there is anything to apply: without it the method returns early
// and the colours stay as they are too. Row 1 takes the speaker colour, row 2 the record colour,
// and all four labels share one font derived from the first label.
void DoubleSubtitleWidget::applySettings()
{
    const QVariant size = settingValue(QStringLiteral("double_subtitle_ui_fontSize"));
    if (!size.isValid())
        return;
    QFont font = ui->lbText1->font();
    font.setPointSize(size.toInt());
    const QString speaker = settingValue(QStringLiteral("double_subtitle_ui_speaker_fontColor")).toString();
    const QString record = settingValue(QStringLiteral("double_subtitle_ui_record_fontColor")).toString();
    QLOG_DEBUG() << "Font Color:" << QStringLiteral("color:%1;").arg(speaker)
                 << ", setting->subtitle_ui_fontSize " << size.toInt();
    styleLabel(ui->lbText1, speaker, font);
    styleLabel(ui->lbTrans1, speaker, font);
    styleLabel(ui->lbText2, record, font);
    styleLabel(ui->lbTrans2, record, font);
}

void DoubleSubtitleWidget::showText(int line, const QString& text)
{
    if (line != 0 && line != 1)
        return;
    // The 60 pixels are the column's side margins, 20 + 20, and the first label's own margin, 10 +
    // 10. A window 800 wide leaves 740 for text.
    label(line, false)->setText(elided(ui->lbText1, text, width() - 60));
}

void DoubleSubtitleWidget::showTranslatedText(int line, const QString& text)
{
    if (line != 0 && line != 1)
        return;
    // With translations off the label is emptied and not just skipped, or the last translation
    // would stay beside newer recognised text. The always-show flag bypasses the setting.
    if (!m_alwaysShowTranslation && translationsOff(*this)) {
        label(line, true)->setText(QString());
        return;
    }
    label(line, true)->setText(elided(ui->lbText2, text, width() - 80));
}

void DoubleSubtitleWidget::clearText()
{
    ui->lbText1->clear();
    ui->lbText2->clear();
    ui->lbTrans1->clear();
    ui->lbTrans2->clear();
}

// The side is rounded but the glyph size is cut off: a scale of 1.25 gives buttons of 40 and
// glyphs of 22, from 22.5. Icons are set after the style sheet.
void DoubleSubtitleWidget::styleButtons(double scale)
{
    const int side = int(std::lround(32 * scale));
    const int glyphSize = int(18 * scale);
    for (QPushButton* button : {ui->btnMenu, ui->btnExit}) {
        button->setFixedSize(side, side);
        button->setStyleSheet(QStringLiteral("color:#cccccc"));
    }
    IconHelper::setIcon(ui->btnMenu, IconHelper::GlyphMenu, glyphSize);
    IconHelper::setIcon(ui->btnExit, IconHelper::GlyphClose, glyphSize);
}

void DoubleSubtitleWidget::paintEvent(QPaintEvent*)
{
    // Without a record the window stays transparent.
    const QVariant color = settingValue(QStringLiteral("double_subtitle_ui_bakColor"));
    if (color.isValid())
        fillBackground(this, color.toString());
}
