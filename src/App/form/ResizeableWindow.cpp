/*
 * Turns mouse events into moves and resizes of the window. Moves without the left button refresh
 * the region under the cursor; a press stores the cursor's offset in the frame, and moves with the
 * button down then either shift the window by that offset or resize it. The region stays fixed
 * through a drag, since it is looked up only on a hover move or a release.
 */
#include "form/ResizeableWindow.h"

#include <QCursor>
#include <QMouseEvent>

#include <cstdlib>

namespace {

// The new position of a moving edge. At a size limit the edge only follows the
// mouse in the direction that moves the window away from the limit: `grows`
// tells whether moving to `to` makes the window bigger.
int movedEdge(int current, int to, bool grows, int size, int minimum, int maximum)
{
    // With the width at its minimum and the right edge at 500, a cursor at 520 moves the edge and
    // one at 480 leaves it. Without this, pulling the left or top edge inwards would push the
    // whole window along, because setGeometry keeps the top-left corner and raises the size to the
    // minimum.
    if (size == minimum)
        return grows ? to : current;
    if (size == maximum)
        return grows ? current : to;
    return to;
}

} // namespace

ResizeableWindow::ResizeableWindow(QWidget* parent) : QMainWindow(parent)
{
    // Hover moves without a button reach the window only with tracking on.
    setMouseTracking(true);
}

void ResizeableWindow::detectRegion()
{
    const QPoint cursor = QCursor::pos();
    const QRect frame = frameGeometry();
    // Distances are absolute, so the band lies on both sides of an edge: with a width of 4, a
    // cursor 3 pixels inside or outside counts and one 4 pixels away does not.
    const int dl = std::abs(cursor.x() - frame.left());
    const int dr = std::abs(cursor.x() - frame.right());
    const int dt = std::abs(cursor.y() - frame.top());
    const int db = std::abs(cursor.y() - frame.bottom());
    const int e = m_edgeWidth;

    Qt::CursorShape shape = Qt::ArrowCursor;
    // Corners are tested before the plain edges, because dt < e alone is true in the top corners
    // too.
    if (dt < e && dl < e) {
        m_region = EdgeTop | EdgeLeft;
        shape = Qt::SizeFDiagCursor;
    } else if (dt < e && dr < e) {
        m_region = EdgeTop | EdgeRight;
        shape = Qt::SizeBDiagCursor;
    } else if (dt < e) {
        m_region = EdgeTop;
        shape = Qt::SizeVerCursor;
    } else if (db < e && dl < e) {
        m_region = EdgeBottom | EdgeLeft;
        shape = Qt::SizeBDiagCursor;
    } else if (db < e && dr < e) {
        m_region = EdgeBottom | EdgeRight;
        shape = Qt::SizeFDiagCursor;
    } else if (db < e) {
        m_region = EdgeBottom;
        shape = Qt::SizeVerCursor;
    } else if (dl < e) {
        m_region = EdgeLeft;
        shape = Qt::SizeHorCursor;
    } else if (dr < e) {
        m_region = EdgeRight;
        shape = Qt::SizeHorCursor;
    } else {
        m_region = 0;
    }
    setCursor(shape);
}

void ResizeableWindow::mousePressEvent(QMouseEvent* event)
{
    event->ignore();
    if (event->button() != Qt::LeftButton)
        return;
    // move() places the corner of the frame, so the offset is measured from the frame as well;
    // otherwise a framed window would jump when the drag starts.
    const QPoint offset = event->globalPos() - frameGeometry().topLeft();
    m_dragX = offset.x();
    m_dragY = offset.y();
}

void ResizeableWindow::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
    if (!(event->buttons() & Qt::LeftButton)) {
        detectRegion();
        return;
    }
    if (m_region == 0) {
        move(event->globalPos() - QPoint(m_dragX, m_dragY));
        return;
    }
    resizeTo(event->globalPos());
}

void ResizeableWindow::resizeTo(const QPoint& global)
{
    const QRect frame = frameGeometry();
    int left = frame.left();
    int top = frame.top();
    int right = frame.right();
    int bottom = frame.bottom();
    const int h = height();
    const int w = width();
    const int gx = global.x();
    const int gy = global.y();

    if (m_region & EdgeTop)
        top = movedEdge(top, gy, gy < top, h, minimumHeight(), maximumHeight());
    else if (m_region & EdgeBottom)
        bottom = movedEdge(bottom, gy, gy > bottom, h, minimumHeight(), maximumHeight());
    if (m_region & EdgeLeft)
        left = movedEdge(left, gx, gx < left, w, minimumWidth(), maximumWidth());
    else if (m_region & EdgeRight)
        right = movedEdge(right, gx, gx > right, w, minimumWidth(), maximumWidth());

    // The corners come from the frame but setGeometry sets the area inside it; the two agree only
    // while the window has no frame.
    setGeometry(QRect(QPoint(left, top), QPoint(right, bottom)));
}

void ResizeableWindow::mouseReleaseEvent(QMouseEvent* event)
{
    event->ignore();
    // The cursor may have left the dragged edge, for example at a size limit, so the region and
    // the shape are looked up again.
    if (m_region != 0)
        detectRegion();
}
