#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

// The second window of the presenter overlay: in paint mode 1 an enlarged
// patch of a screen snapshot centred on the cursor, in paint mode 2 the laser
// dot. The window is kept centred on the cursor in both modes. Where
// translucent windows do not blend, the dot's window is cut to the dot.
// Used only by FullScreenWidget; main thread only.
class Magnifier : public QWidget
{
public:
    explicit Magnifier(QWidget* parent = nullptr);

    void setMode(int mode);
    // The source size follows: the display size divided by the ratio.
    void setRatio(double ratio);
    void setDisplaySize(int w, int h);
    void setRadius(int radius);
    void setColor(const QString& name);
    // False where translucent windows do not blend; applyFixedSize shapes
    // the window then.
    void setTranslucent(bool translucent) { m_translucent = translucent; }
    // Paint mode 1: that size; otherwise the dot's square of twice the radius.
    void applyFixedSize(QSize size);
    // The snapshot to enlarge (copied) and the screen rectangle it covers.
    void setSource(const QRect& screenRect, const QImage& grab);
    // Rebuilds the patch and moves the window onto the cursor, when the
    // cursor moved since the last call.
    void followCursor(QPoint cursor);

    int mode() const { return m_mode; }
    double ratio() const { return m_ratio; }
    QSize displaySize() const { return m_displaySize; }
    QSize sourceSize() const { return m_sourceSize; }
    int radius() const { return m_radius; }
    QColor color() const { return m_color; }
    bool isZoomReady() const { return m_zoomReady; }
    const QImage& zoomedImage() const { return m_zoomed; }

    // The part of the image around the local point, of the source size:
    // pixels outside the image hold the raw value 2 (red 0, green 0, blue 2).
    static QImage patchAt(const QImage& image, QPoint local, QSize source);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintDot(QPainter& painter) const;

    QPoint m_lastPos;
    QRect m_screenRect;
    QSize m_displaySize{400, 300};
    QSize m_sourceSize{200, 150};
    int m_radius = 100;
    QColor m_color = Qt::red;
    QImage m_screenImage;
    QImage m_zoomed{400, 300, QImage::Format_RGB888};
    double m_ratio = 2.0;
    int m_mode = 1;
    bool m_zoomReady = false;
    bool m_translucent = true;
};
