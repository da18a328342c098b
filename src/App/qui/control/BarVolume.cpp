/*
 * Draws a level meter from a bar count, a lit count and a few measures and colours. The setters go
 * through change(), which stores a new value and asks for a repaint. paintEvent() then takes each
 * bar's place from barRect(), first for the faint full set and then for the lit bars on top.
 */
#include "qui/control/BarVolume.h"

#include <QLinearGradient>
#include <QPainter>

BarVolume::BarVolume(QWidget* parent) : QWidget(parent) {}

template <typename T> void BarVolume::change(T& member, const T& value)
{
    // An equal value returns early, which spares a repaint when a caller repeats the same level.
    if (member == value)
        return;
    member = value;
    update();
}

void BarVolume::setValue(int value)
{
    // Together with the check in setStep() this keeps value <= step. To go from 10 bars to level
    // 15 of 20, set the step first, or the value is ignored.
    if (value > m_step)
        return;
    change(m_value, value);
}

void BarVolume::setStep(int step)
{
    if (step < m_value)
        return;
    change(m_step, step);
}

void BarVolume::setSpace(int space)
{
    change(m_space, space);
}

void BarVolume::setPadding(int padding)
{
    change(m_padding, padding);
}

void BarVolume::setRadius(int radius)
{
    change(m_radius, radius);
}

void BarVolume::setBgColorStart(const QColor& color)
{
    change(m_bgColorStart, color);
}

void BarVolume::setBgColorEnd(const QColor& color)
{
    change(m_bgColorEnd, color);
}

void BarVolume::setBarBgColor(const QColor& color)
{
    change(m_barBgColor, color);
}

void BarVolume::setBarColorStart(const QColor& color)
{
    change(m_barColorStart, color);
}

void BarVolume::setBarColorMid(const QColor& color)
{
    change(m_barColorMid, color);
}

void BarVolume::setBarColorEnd(const QColor& color)
{
    change(m_barColorEnd, color);
}

QRectF BarVolume::barRect(int i) const
{
    const double s = m_space;
    const double p = m_padding;
    const int n = m_step;
    if (m_horizontal) {
        // The bars share what the two margins and the n - 1 gaps leave. With the defaults and a
        // width of 100, bw = (100 - 10 - 27) / 10 = 6.3, so bar 1 spans 14.3 to 20.6.
        const double bw = (width() - 2 * s - (n - 1) * p) / n;
        return QRectF(QPointF(s + i * (bw + p), s), QPointF(s + i * (bw + p) + bw, height() - s));
    }
    const double bh = (height() - 2 * s - (n - 1) * p) / n;
    return QRectF(QPointF(s, s + i * (bh + p)), QPointF(width() - s, s + i * (bh + p) + bh));
}

void BarVolume::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    // barRect() divides by the bar count, so an empty meter stops here.
    if (m_step <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);

    if (m_background) {
        QLinearGradient gradient(QPointF(0, 0), QPointF(0, height()));
        gradient.setColorAt(0, m_bgColorStart);
        gradient.setColorAt(1, m_bgColorEnd);
        painter.fillRect(rect(), gradient);
    }

    painter.setOpacity(0.4);
    painter.setBrush(m_barBgColor);
    for (int i = 0; i < m_step; ++i)
        painter.drawRoundedRect(barRect(i), m_radius, m_radius);

    // The gradient runs from the bottom margin to the top one in widget coordinates. In a row each
    // lit bar shows all its colours; in a column a bar's colour depends on its height.
    QLinearGradient lit(QPointF(0, height() - m_space), QPointF(0, m_space));
    lit.setColorAt(0, m_barColorStart);
    lit.setColorAt(0.5, m_barColorMid);
    lit.setColorAt(1, m_barColorEnd);
    painter.setOpacity(1.0);
    painter.setBrush(lit);
    // Lit bars fill from the left, or from the bottom of a column.
    const int first = m_horizontal ? 0 : m_step - m_value;
    // In a column of 10 with value 3 this lights bars 7, 8 and 9, the lowest ones.
    for (int i = first; i < first + m_value; ++i)
        painter.drawRoundedRect(barRect(i), m_radius, m_radius);
}
