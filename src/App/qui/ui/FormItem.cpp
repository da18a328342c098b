/*
 * Composes one form row from optional parts. Each part is created by the first call that asks for
 * it and appended to the horizontal layout, so the order of these first calls is the order from
 * left to right. The parts' pointers, null until then, also tell boundWidget() and bindData()
 * which editor the row has. State changes of the check box are passed on through
 * frontCheckedChanged.
 */
#include "qui/ui/FormItem.h"

#include "qui/control/CustomSliderEx.h"
#include "qui/control/ImageSwitch.h"
#include "qui/control/ZCheckBox.h"
#include "qui/control/ZColorComboBox.h"
#include "qui/control/ZComboBox.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

constexpr int kSliderHeight = 70;

// The text is escaped, so "<" shows as a character. Colour and text go in with one two-argument
// arg() call, which fills both places in a single pass: a "%1" inside the text stays as it is.
QString paragraph(const QString& text, int pixelSize, const char* color)
{
    return QStringLiteral(
               "<p style=\"margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
               "-qt-block-indent:0; text-indent:0px;\"><span style=\"font-family:'Microsoft YaHei'; "
               "font-size:%1px; color:%2;\">%3</span></p>")
        .arg(pixelSize)
        .arg(QLatin1String(color), text.toHtmlEscaped());
}

} // namespace

FormItem::FormItem(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("FormItem"));
    resize(785, RowHeight);
    setFixedHeight(RowHeight);
    setWindowTitle(QString());
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("background: #FFF;"));
    setProperty("form", QStringLiteral("formitem"));

    // The grid holds the vertical layout, which stacks the row's parts (the horizontal layout)
    // above the cut line.
    m_gridLayout = new QGridLayout(this);
    m_gridLayout->setSpacing(0);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_verticalLayout = new QVBoxLayout();
    m_verticalLayout->setSpacing(0);
    m_horizontalLayout = new QHBoxLayout();
    m_horizontalLayout->setSpacing(0);
    m_verticalLayout->addLayout(m_horizontalLayout);

    m_cutLine = new QFrame(this);
    m_cutLine->setEnabled(false);
    m_cutLine->setMinimumHeight(1);
    m_cutLine->setAutoFillBackground(false);
    m_cutLine->setStyleSheet(QString());
    m_cutLine->setFrameShape(QFrame::HLine);
    m_cutLine->setFrameShadow(QFrame::Sunken);
    m_verticalLayout->addWidget(m_cutLine);
    m_gridLayout->addLayout(m_verticalLayout, 0, 0);

    // The same state as after showCutLine(false): the line starts out hidden.
    m_cutLine->setLineWidth(0);
}

// Later calls change the text only; the label keeps the place its first call gave it.
void FormItem::setLabel(const QString& text)
{
    if (!m_label) {
        m_label = new QLabel(this);
        m_horizontalLayout->addWidget(m_label);
    }
    m_label->setText(text);
}

void FormItem::setCheckBox(const QString& text, Qt::CheckState state)
{
    if (m_checkBox)
        return;
    m_checkBox = new ZCheckBox(text, this);
    // Set before the connection is made, so the initial state is not reported as a change.
    m_checkBox->setCheckState(state);
    connect(m_checkBox, SIGNAL(stateChanged(int)), this, SLOT(checkBoxStateChanged(int)));
    m_horizontalLayout->addWidget(m_checkBox);
}

void FormItem::setCheckState(Qt::CheckState state, bool notify)
{
    if (!m_checkBox)
        return;
    if (notify) {
        m_checkBox->setCheckState(state);
        return;
    }
    // Blocks every signal of the check box, so other listeners to stateChanged miss this change as
    // well, not just frontCheckedChanged.
    const QSignalBlocker blocker(m_checkBox);
    m_checkBox->setCheckState(state);
}

// setDescription() and setRichText() share this one browser: the later call replaces the content
// and sets the row's height anew.
void FormItem::ensureBrowser(int height)
{
    if (!m_browser) {
        m_browser = new QTextBrowser(this);
        m_horizontalLayout->addWidget(m_browser);
    }
    setFixedHeight(height);
}

void FormItem::setDescription(const QString& title, const QString& text, int height)
{
    ensureBrowser(height);
    m_browser->setHtml(paragraph(QLatin1Char(' ') + title, 14, "#000000") + paragraph(text, 12, "#a6a6a6"));
}

// Takes the HTML as given, whereas setDescription() escapes its texts.
void FormItem::setRichText(const QString& html, int height)
{
    ensureBrowser(height);
    m_browser->setHtml(html);
}

void FormItem::addSwitch()
{
    if (m_imageSwitch)
        return;
    m_imageSwitch = new ImageSwitch(this);
    m_imageSwitch->setFixedSize(40, 22);
    m_horizontalLayout->addWidget(m_imageSwitch);
}

void FormItem::addColorComboBox()
{
    if (m_colorComboBox)
        return;
    m_colorComboBox = new ZColorComboBox(this);
    m_colorComboBox->setFixedWidth(200);
    m_colorComboBox->setLayoutDirection(Qt::LeftToRight);
    m_colorComboBox->setDuplicatesEnabled(false);
    m_horizontalLayout->addWidget(m_colorComboBox);
}

// The width counts only for the call that creates the box: after addComboBoxItem() it is 150 and
// stays so when setComboItems() asks for 220.
void FormItem::ensureComboBox(int width)
{
    if (m_comboBox)
        return;
    m_comboBox = new ZComboBox(this, false, 0);
    m_comboBox->setFixedWidth(width);
    m_comboBox->setLayoutDirection(Qt::LeftToRight);
    m_comboBox->setDuplicatesEnabled(false);
    m_horizontalLayout->addWidget(m_comboBox);
}

void FormItem::addComboBoxItem(const QString& text, const QVariant& data)
{
    ensureComboBox(150);
    m_comboBox->addItem(text, data);
}

void FormItem::setComboBox(const QString& label, const QStringList& items, const QVariantList& values)
{
    setLabel(label);
    setComboItems(items, values);
}

void FormItem::setComboItems(const QStringList& items, const QVariantList& values)
{
    // Comes before the size check, so lists that are empty or differ in length still leave the row
    // with a combo box to bind, just with no items added.
    ensureComboBox(220);
    if (!items.isEmpty() && items.size() == values.size())
        m_comboBox->addItems(items, values);
}

void FormItem::addSlider()
{
    if (m_slider)
        return;
    m_slider = new CustomSliderEx(this);
    connect(m_slider, &CustomSliderEx::slotSetValue, this, &FormItem::sliderSetValue);
    m_slider->setFixedHeight(kSliderHeight);
    // The slider's four steps, 0 to 3, carry its four numbers; the row grows to hold it.
    m_slider->setSliderScaleRange(0, 3);
    // The row's height is fixed by whoever sets it last: a description added after the slider
    // replaces these 70 pixels with its own height.
    setFixedHeight(kSliderHeight);
    m_horizontalLayout->addWidget(m_slider);
    m_slider->show();
}

void FormItem::setTip(const QString& text)
{
    if (!m_tip) {
        m_tip = new QLabel(this);
        m_horizontalLayout->addWidget(m_tip, 0, Qt::AlignRight);
    }
    m_tip->setText(text);
}

// A second call leaves the button as it is, text included, unlike setLabel() and setTip().
void FormItem::addButton(const QString& text)
{
    if (m_button)
        return;
    m_button = new QPushButton(text, this);
    m_button->setFixedSize(40, 25);
    m_horizontalLayout->addWidget(m_button);
}

// Only the drawn width changes; the frame itself stays in the layout.
void FormItem::showCutLine(bool show)
{
    m_cutLine->setLineWidth(show ? 1 : 0);
    m_cutLine->setEnabled(show);
}

// Gives the record straight to the editor, without a form in between. A combo box takes precedence
// over a check box, and a row with neither ignores the record.
void FormItem::bindData(DataCore* record)
{
    if (m_comboBox)
        m_comboBox->addData(record, true);
    else if (m_checkBox)
        m_checkBox->addData(record, true);
}

// The order decides when a row has several editors: with a combo box and a check box, only the
// combo box is returned. Null for rows of labels, text, a slider or a button, which bindItem()
// then skips.
IZWidget* FormItem::boundWidget() const
{
    if (m_comboBox)
        return m_comboBox;
    if (m_checkBox)
        return m_checkBox;
    if (m_colorComboBox)
        return m_colorComboBox;
    if (m_imageSwitch)
        return m_imageSwitch;
    return nullptr;
}

// Passes on the Qt::CheckState number: 0 unchecked, 1 partially checked, 2 checked.
void FormItem::checkBoxStateChanged(int state)
{
    emit frontCheckedChanged(state);
}
