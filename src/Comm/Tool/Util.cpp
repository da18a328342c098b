#include "Util.h"

#include <QObject>
#include <QThread>

QPointer<QThread> Util::runInThread(std::function<void()> func, QObject* context)
{
    QThread* thread = new QThread();
    const auto guarded = [func]() {
        try {
            func();
        } catch (...) {
        }
    };
    if (context) {
        context->moveToThread(thread);
        // The context lives in the new thread, so func runs there when it starts.
        QObject::connect(thread, &QThread::started, context, guarded);
        // The thread serves the context's slots and timers until the context goes.
        QObject::connect(context, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
    } else {
        QObject::connect(
            thread, &QThread::started, thread,
            [guarded, thread]() {
                guarded();
                thread->quit();
            },
            Qt::DirectConnection);
    }
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}
