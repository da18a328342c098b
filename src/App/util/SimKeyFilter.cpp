/*
 * Ends the delivery of a key press by returning true from eventFilter() when isBlockedChord()
 * accepts it; other events, key releases included, go on to QObject.
 */
#include "util/SimKeyFilter.h"

#include "QsLog.h"

#include <QKeyEvent>

bool SimKeyFilter::isBlockedChord(int key, Qt::KeyboardModifiers modifiers)
{
    // Compared as a whole: a further flag, such as Meta or the keypad's, makes the chord pass.
    if (modifiers != (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return false;
    switch (key) {
    case Qt::Key_A:
    case Qt::Key_B:
    case Qt::Key_G:
    case Qt::Key_P:
    case Qt::Key_V:
    case Qt::Key_X:
    case Qt::Key_Y:
    case Qt::Key_Z:
        return true;
    default:
        return false;
    }
}

bool SimKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isBlockedChord(key->key(), key->modifiers())) {
            QLOG_DEBUG() << "Blocked 云电脑鼠标固件发送键值";
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
