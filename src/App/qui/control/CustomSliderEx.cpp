/*
 * Combines a snapping slider with numbers painted by the surrounding widget. m_marks maps a step
 * to its number and colour. A press sets the slider's value, valueChanged leads to stepChanged(),
 * and that emits the step's number, recolours the marks and requests a repaint.
 */
#include "qui/control/CustomSliderEx.h"

#include "QsLog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

ChildQSlider::ChildQSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setCursor(Qt::PointingHandCursor);
    setTickPosition(QSlider::TicksAbove);
}

void ChildQSlider::mousePressEvent(QMouseEvent* event)
{
    // The click snaps to one of three step widths across the slider; a
    // slider narrower than three pixels has no step to snap to.
    const int stepWidth = width() / 3;
    if (stepWidth <= 0)
        return;
    // At a width of 300 a step is 100 wide: x = 60 gives 0.9 and step 0, x = 80 gives 1.1 and step
    // 1. The base handler is not called, so a press does not start a drag.
    setValue(int(event->x() / double(stepWidth) + 0.3));
}

CustomSliderEx::CustomSliderEx(QWidget* parent) : QWidget(parent)
{
    const int values[] = {800, 1200, 1200, 1600};
    for (int step = 0; step < 4; ++step)
        m_marks[step].value = values[step];

    m_layout = new QVBoxLayout(this);
    m_slider = new ChildQSlider(this);
    m_slider->setObjectName(QStringLiteral("CustomSlider"));
    m_slider->setRange(0, 3);
    // The slider already stands at 0, so no change is reported and every number starts black.
    m_slider->setValue(0);
    m_layout->addStretch(2);
    m_layout->addWidget(m_slider);
    m_layout->addStretch(1);
    m_slider->show();
    connect(m_slider, &QSlider::valueChanged, this, &CustomSliderEx::stepChanged);
}

void CustomSliderEx::setSliderScaleRange(int first, int max)
{
    if (first != 0) {
        QLOG_WARN() << "Failed to setSliderScaleRange: " << first << max;
        return;
    }
    m_slider->setRange(0, max);
}

void CustomSliderEx::stepChanged(int step)
{
    emit slotSetValue(m_marks[step].value);
    const int count = m_marks.size();
    for (int i = 0; i < count; ++i)
        m_marks[i].color = Qt::black;
    // update() only queues the paint, so the red set on the next line is still drawn.
    update();
    m_marks[step].color = Qt::red;
}

void CustomSliderEx::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setFont(QFont(QStringLiteral("宋体"), 15, 75, true));
    // An empty range (one step) puts every number at the left end.
    const int span = m_slider->maximum() - m_slider->minimum();
    // A slider 310 wide with steps 0 to 3 gives (310 - 10) / 3 = 100, so the numbers start at x =
    // 0, 100, 200 and 300.
    const int spacing = span > 0 ? (m_slider->width() - 10) / span : 0;
    const int y = m_slider->y() - 10;
    int i = 0;
    for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it, ++i) {
        painter.setPen(it->color);
        painter.drawText(QPoint(spacing * i, y), QString::number(it->value));
    }
    painter.end();
    QWidget::paintEvent(event);
}
