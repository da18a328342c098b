/*
 * Keeps a checked flag and the path of the picture that matches it, and paints that picture
 * centred. Clicks, setChecked and setButtonStyle bring m_imgFile into line with the flag, because
 * paintEvent looks at m_imgFile alone. Only a click emits checkedChanged and writes to the record;
 * refresh goes the other way, from the bound field through setChecked.
 */
#include "qui/control/ImageSwitch.h"

#include "orm/data/DataCore.h"
#include "qui/QuiResources.h"

#include <QImage>
#include <QPainter>

namespace {

struct StyleInfo
{
    const char* off;
    const char* on;
    QSize size; // what setButtonStyle resizes to
};

StyleInfo styleInfo(ImageSwitch::ButtonStyle style)
{
    switch (style) {
    case ImageSwitch::ButtonStyle_1:
        return {":/resource/image/imageswitch/btncheckoff1.png",
                ":/resource/image/imageswitch/btncheckon1.png", QSize(87, 28)};
    case ImageSwitch::ButtonStyle_2:
        return {":/resource/image/imageswitch/btncheckoff2.png",
                ":/resource/image/imageswitch/btncheckon2.png", QSize(87, 28)};
    case ImageSwitch::ButtonStyle_3:
        return {":/resource/image/imageswitch/btncheckoff3.png",
                ":/resource/image/imageswitch/btncheckon3.png", QSize(96, 38)};
    case ImageSwitch::ButtonStyle_4:
        break;
    }
    // Style 4 leaves the switch by break, so this return also covers a value outside the enum.
    return {":/resource/image/imageswitch/btncheckoff4.png", ":/resource/image/imageswitch/btncheckon4.png",
            QSize(36, 20)};
}

} // namespace

ImageSwitch::ImageSwitch(QWidget* parent) : QWidget(parent)
{
    QuiResources::init();
    // A new switch shows the blue variant of the style-4 on picture.
    m_imgOffFile = QStringLiteral(":/resource/image/imageswitch/btncheckoff4.png");
    m_imgOnFile = QStringLiteral(":/resource/image/imageswitch/btncheckon4-b.png");
    m_imgFile = m_imgOffFile;
}

QSize ImageSwitch::sizeHint() const
{
    return m_buttonStyle == ButtonStyle_4 ? QSize(36, 20) : QSize(87, 28);
}

QSize ImageSwitch::minimumSizeHint() const
{
    return sizeHint();
}

void ImageSwitch::setChecked(bool isChecked)
{
    if (m_isChecked == isChecked)
        return;
    m_isChecked = isChecked;
    m_imgFile = m_isChecked ? m_imgOnFile : m_imgOffFile;
    update();
}

void ImageSwitch::setButtonStyle(ImageSwitch::ButtonStyle buttonStyle)
{
    if (m_buttonStyle == buttonStyle)
        return;
    m_buttonStyle = buttonStyle;
    const StyleInfo info = styleInfo(buttonStyle);
    m_imgOffFile = QString::fromLatin1(info.off);
    m_imgOnFile = QString::fromLatin1(info.on);
    resize(info.size);
    m_imgFile = m_isChecked ? m_imgOnFile : m_imgOffFile;
    update();
    // sizeHint depends on the style, so a surrounding layout has to ask for it again.
    updateGeometry();
}

void ImageSwitch::refresh()
{
    DataCore* record = boundRecord();
    if (!record)
        return;
    const Meta_Field* field = boundMetaField();
    if (!field)
        return;
    const bool wasBlocked = blockSignals(true);
    // A null field leaves the switch in its present state rather than turning it off.
    if (!field->isNull(record))
        setChecked(field->value(record).toBool());
    blockSignals(wasBlocked);
}

void ImageSwitch::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    // Chosen before the flag flips, so the test is the reverse of the one in setChecked.
    m_imgFile = m_isChecked ? m_imgOffFile : m_imgOnFile;
    m_isChecked = !m_isChecked;
    // Directly connected listeners run before the record is written; one that reads the bound
    // field still finds the old value.
    emit checkedChanged(m_isChecked);
    if (DataCore* record = boundRecord())
        record->setValue(boundField(), QVariant(m_isChecked));
    update();
}

void ImageSwitch::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    const QImage image(m_imgFile);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // With the widget 87 wide and the picture 36, x is 43 - 18 = 25. A picture larger than the
    // widget gets a negative offset and is cropped around its centre.
    const QPoint topLeft(width() / 2 - image.width() / 2, height() / 2 - image.height() / 2);
    painter.drawImage(topLeft, image);
}
