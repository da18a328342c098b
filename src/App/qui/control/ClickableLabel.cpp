/*
 * Turns a left-button release into clicked() and switches the cursor on enter and leave.
 */
#include "qui/control/ClickableLabel.h"

#include <QMouseEvent>

ClickableLabel::ClickableLabel(QWidget* parent, Qt::WindowFlags flags) : QLabel(parent, flags) {}

void ClickableLabel::enterEvent(QEvent* event)
{
    setCursor(Qt::PointingHandCursor);
    QLabel::enterEvent(event);
}

void ClickableLabel::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QLabel::leaveEvent(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt owns the event, so a slot may use it only during the emit.
    if (event->button() == Qt::LeftButton)
        emit clicked(event);
}
