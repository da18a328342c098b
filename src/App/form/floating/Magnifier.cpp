/*
 * Draws a window that follows the cursor and shows either an enlarged patch of a stored screen
 * image or a filled circle. The setters only store values; applyFixedSize turns mode, radius and
 * translucency into the window's size and shape, so call it after them. followCursor then cuts and
 * scales the patch and moves the window, and paintEvent draws what followCursor left behind.
 */
#include "form/floating/Magnifier.h"

#include "systems/WindowComposition.h"

#include <QPainter>

Magnifier::Magnifier(QWidget* parent) : QWidget(parent)
{
    setFixedSize(400, 300);
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("#Widget{background-color: rgba(0, 0, 0, 255);}"));
}

void Magnifier::setMode(int mode)
{
    m_mode = mode;
}

void Magnifier::setRatio(double ratio)
{
    m_ratio = ratio;
    // The ratio must not be zero. A 400x300 display at ratio 2 needs a 200x150 source; fractions
    // are cut off.
    m_sourceSize = QSize(int(m_displaySize.width() / ratio), int(m_displaySize.height() / ratio));
}

void Magnifier::setDisplaySize(int w, int h)
{
    m_displaySize = QSize(w, h);
    m_sourceSize = QSize(int(w / m_ratio), int(h / m_ratio));
}

void Magnifier::setRadius(int radius)
{
    m_radius = radius;
}

void Magnifier::setColor(const QString& name)
{
    m_color = QColor(name);
}

void Magnifier::applyFixedSize(QSize size)
{
    if (m_mode == 1)
        setFixedSize(size);
    else
        setFixedSize(2 * m_radius, 2 * m_radius);
    // The zoomed view covers its window, the dot only its circle.
    QRegion painted(rect());
    if (!m_translucent && m_mode != 1) {
        // Painting through paintDot makes the window's cut-out match the circle that paintEvent
        // draws.
        QImage dot(rect().size(), QImage::Format_ARGB32_Premultiplied);
        dot.fill(Qt::transparent);
        QPainter painter(&dot);
        paintDot(painter);
        // The painter has to let go of the image before it is read.
        painter.end();
        painted = WindowComposition::opaqueRegion(dot);
    }
    WindowComposition::applyShape(this, painted, m_translucent);
}

void Magnifier::setSource(const QRect& screenRect, const QImage& grab)
{
    m_screenImage = grab.copy();
    m_screenRect = screenRect;
}

QImage Magnifier::patchAt(const QImage& image, QPoint local, QSize source)
{
    // A 200x150 source around (50, 50) starts at (-50, -25), so the copied part lands at (50, 25)
    // in the patch.
    const QPoint topLeft(local.x() - source.width() / 2, local.y() - source.height() / 2);
    QImage patch(source, QImage::Format_RGB888);
    if (patch.isNull())
        return patch;
    patch.fill(QColor(0, 0, 2));
    // Only the part inside the image is copied; the rest keeps the value 2.
    const QRect inside = QRect(topLeft, source).intersected(image.rect());
    if (!inside.isEmpty()) {
        QPainter painter(&patch);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(inside.topLeft() - topLeft, image, inside);
    }
    return patch;
}

void Magnifier::followCursor(QPoint cursor)
{
    // A new snapshot, ratio or mode therefore shows in the patch only after the cursor moves.
    if (cursor == m_lastPos)
        return;
    m_lastPos = cursor;
    const QPoint local = cursor - m_screenRect.topLeft();
    QPoint windowPos;
    if (m_mode == 2) {
        windowPos = QPoint(local.x() - m_radius, local.y() - m_radius);
    } else if (m_mode == 1) {
        m_zoomReady = false;
        windowPos = QPoint(local.x() - m_displaySize.width() / 2, local.y() - m_displaySize.height() / 2);
        const QImage patch = patchAt(m_screenImage, local, m_sourceSize);
        m_zoomed = m_ratio == 1.0 ? patch : patch.scaledToWidth(m_displaySize.width(), Qt::SmoothTransformation);
        m_zoomReady = true;
    }
    move(m_screenRect.topLeft() + windowPos);
    update();
    if (isHidden())
        show();
    raise();
}

// The empty override keeps the event from QWidget's default handler, which would pass it on to the
// parent.
void Magnifier::mouseMoveEvent(QMouseEvent*) {}

void Magnifier::paintDot(QPainter& painter) const
{
    painter.setBrush(QBrush(m_color, Qt::SolidPattern));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(0, 0, 2 * m_radius, 2 * m_radius));
}

void Magnifier::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // m_zoomed starts with undefined pixels, so mode 1 draws nothing until followCursor has set
    // m_zoomReady.
    if (m_mode == 2) {
        paintDot(painter);
    } else if (m_mode == 1 && m_zoomReady) {
        painter.drawImage(1, 1, m_zoomed);
        painter.setPen(QPen(QColor(33, 33, 33, 255), 1));
        painter.drawRect(QRect(0, 0, m_displaySize.width() - 2, m_displaySize.height() - 2));
        painter.setPen(Qt::NoPen);
    }
}
