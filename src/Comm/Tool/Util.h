#pragma once

#include "comm_global.h"

#include <QPointer>
#include <QThread>

#include <functional>

class QObject;

class QUILLET_COMM_EXPORT Util
{
public:
    // Runs func once on a new thread, where it always runs to its end: quitting
    // the thread only ends its event loop, after func has returned. Without a
    // context the thread quits when func returns; with one, the context moves
    // to the new thread (its slots and timers run there) and the thread quits
    // when the context is destroyed. Either way the thread object deletes
    // itself once the thread has finished, in the calling thread, which needs
    // an event loop; the returned pointer turns null then, so it is never left
    // dangling. Exceptions from func are dropped.
    static QPointer<QThread> runInThread(std::function<void()> func, QObject* context = nullptr);

    Util& operator=(const Util&) { return *this; }
    Util& operator=(Util&&) noexcept { return *this; }
};
