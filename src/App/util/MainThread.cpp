/*
 * Runs work at once on the application object's thread and queues it there from any other; empty
 * work is ignored.
 */
#include "util/MainThread.h"

#include "ThreadSync.h"

#include <QCoreApplication>
#include <QThread>

namespace MainThread {

bool isCurrent()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void run(std::function<void()> work)
{
    if (!work)
        return;
    if (isCurrent()) {
        work();
        return;
    }
    ThreadSync::post(QCoreApplication::instance(), std::move(work));
}

} // namespace MainThread
