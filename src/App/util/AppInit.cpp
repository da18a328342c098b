/*
 * Moves widgets from an event filter on the application object. A left press stores the cursor's
 * offset from the widget, each later move places the widget by that offset, and a release ends the
 * drag. The drag state is shared by all widgets, and start() needs an existing QApplication.
 */
#include "util/AppInit.h"

#include <QApplication>
#include <QMouseEvent>
#include <mutex>
#include <QPoint>
#include <QWidget>

#include <atomic>

namespace {

std::atomic<AppInit*> created{nullptr};
std::mutex creation;

// One drag for the whole program.
bool dragging = false;
QPoint dragOffset;

} // namespace

AppInit* AppInit::instance()
{
    if (!created.load()) {
        std::lock_guard<std::mutex> lock(creation);
        if (!created.load())
            created.store(new AppInit);
    }
    return created.load();
}

void AppInit::start()
{
    qApp->installEventFilter(this);
}

bool AppInit::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the program passes here: one property lookup for those
    // that do not take part.
    if (!watched->property("canMove").toBool())
        return QObject::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return QObject::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            dragging = true;
            // Pressing at (500,300) on a widget at (450,280) stores (50,20); moving to (510,300)
            // then puts it at (460,280).
            dragOffset = mouse->globalPos() - widget->pos();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        dragging = false;
        break;
    case QEvent::MouseMove:
        if (dragging) {
            widget->move(static_cast<QMouseEvent*>(event)->globalPos() - dragOffset);
            // Consumed, so the widget does not also react to the move; presses and releases still
            // reach it.
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
