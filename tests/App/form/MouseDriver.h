#pragma once

// Synthetic mouse events for the frameless windows under Xvfb. The X pointer
// is moved first, so QCursor::pos(), which the hover detection reads, and the
// events agree; the events go straight to the widget.

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

namespace MouseDriver {

inline void warp(const QPoint& global)
{
    QCursor::setPos(global);
    QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), global, 2000);
    // The server's own motion event for the warp, out of the way.
    QTest::qWait(30);
}

// Delivers one event; true when the widget accepted it.
inline bool send(QWidget* widget, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
                 Qt::MouseButtons buttons)
{
    const QPointF local = widget->mapFromGlobal(global);
    QMouseEvent event(type, local, local, QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

inline void hover(QWidget* widget, const QPoint& global)
{
    warp(global);
    send(widget, QEvent::MouseMove, global, Qt::NoButton, Qt::NoButton);
}

inline void press(QWidget* widget, const QPoint& global)
{
    send(widget, QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
}

inline void dragTo(QWidget* widget, const QPoint& global)
{
    QCursor::setPos(global);
    send(widget, QEvent::MouseMove, global, Qt::NoButton, Qt::LeftButton);
}

inline void release(QWidget* widget, const QPoint& global)
{
    send(widget, QEvent::MouseButtonRelease, global, Qt::LeftButton, Qt::NoButton);
}

} // namespace MouseDriver
