#pragma once

#include <QMainWindow>

// Base of the frameless windows: a left-button drag moves the window, a drag
// that starts within a few pixels of an edge or a corner resizes it, and the
// cursor shows the resize shape while it hovers there. Subclasses choose their
// own frameless window flags.
class ResizeableWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Bits of the edges being resized; 0 means a drag moves the window.
    enum Edge { EdgeTop = 1, EdgeBottom = 2, EdgeLeft = 4, EdgeRight = 8 };

    explicit ResizeableWindow(QWidget* parent = nullptr);

    // The edges the last hover found.
    int resizeRegion() const { return m_region; }
    // How close, in pixels, the cursor must come to an edge to resize.
    int edgeWidth() const { return m_edgeWidth; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Sets the region and the cursor from where the cursor is now.
    void detectRegion();
    void resizeTo(const QPoint& global);

    int m_dragX = 0;
    int m_dragY = 0;
    int m_edgeWidth = 4;
    int m_region = 0;
};
