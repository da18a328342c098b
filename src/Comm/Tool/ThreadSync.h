#pragma once

#include "comm_global.h"

#include <QDeadlineTimer>
#include <QMetaType>

#include <functional>

class QObject;
class QThread;

#if defined(__SANITIZE_THREAD__)
#define CORVANE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANE_THREAD_SANITIZER 1
#endif
#endif

#ifdef CORVANE_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

// Hand-overs between threads that ThreadSanitizer can see.
//
// It sees std::mutex, std::condition_variable, std::thread and pthread's own
// primitives, but Qt 5 is not built for it: QMutex is a futex it cannot see, so
// it misses what orders a queued call after the code that queued it, and the
// end of a QThread before the return of its wait(). In a ThreadSanitizer build
// this helper tells it (release/acquire on a key):
// - every signal releases its sender as it is emitted; before an event is
//   delivered, the receiving thread acquires the event, its receiver and the
//   sender of a queued signal, and each argument the event copied (hooks set
//   once, when this library loads);
// - a copied argument is released by the copy itself and acquired again
//   before it is destroyed, for types registered through registerMetaType();
// - wait() acquires the thread, which its finished signal released;
// - post() orders the caller's work before the queued call.
// Our own locks are std::mutex, which it sees as they are. Outside such a
// build every function here is plain Qt and the keys are nothing.
namespace ThreadSync {

inline void release(const void* key)
{
#ifdef CORVANE_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(key));
#else
    (void)key;
#endif
}

inline void acquire(const void* key)
{
#ifdef CORVANE_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(key));
#else
    (void)key;
#endif
}

// QThread::wait(); once the thread has ended, what it did up to its finished
// signal happens before the return.
QUILLET_COMM_EXPORT bool wait(QThread* thread, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
inline bool wait(QThread* thread, unsigned long milliseconds)
{
    return wait(thread, QDeadlineTimer(qint64(milliseconds)));
}

// Queues the work to the receiver's thread, after what the caller did so far;
// it is dropped when the receiver is destroyed first.
QUILLET_COMM_EXPORT void post(QObject* receiver, std::function<void()> work);

// Before QMetaObject::invokeMethod(receiver, "slot", Qt::QueuedConnection, ...)
// from another thread: what the caller did so far happens before the slot.
inline void handOver(const QObject* receiver)
{
    release(receiver);
}

#ifdef CORVANE_THREAD_SANITIZER
namespace Detail {
template <typename T>
void* constructReleased(void* where, const void* copy)
{
    void* made = QtMetaTypePrivate::QMetaTypeFunctionHelper<T>::Construct(where, copy);
    release(made);
    return made;
}
// A copy may also go undelivered, with its receiver.
template <typename T>
void destructAcquired(void* copy)
{
    acquire(copy);
    QtMetaTypePrivate::QMetaTypeFunctionHelper<T>::Destruct(copy);
}
} // namespace Detail
#endif

// qRegisterMetaType<T>(name) for a type that signals or queued calls carry
// between threads; in a ThreadSanitizer build each copy Qt makes of such an
// argument releases itself, so the receiving thread's reads of it are ordered
// after the copy. Give the name the type was declared with, and register
// before the type's first use (a static of the file that defines it): the
// first registration of a name is the one Qt keeps.
template <typename T>
int registerMetaType(const char* name)
{
#ifdef CORVANE_THREAD_SANITIZER
    const QByteArray normalized = QMetaObject::normalizedType(name);
    if (QMetaType::type(normalized) == QMetaType::UnknownType) {
        QMetaType::registerNormalizedType(normalized, &Detail::destructAcquired<T>, &Detail::constructReleased<T>, int(sizeof(T)),
                                          QMetaType::TypeFlags(QtPrivate::QMetaTypeTypeFlags<T>::Flags |
                                                               QMetaType::WasDeclaredAsMetaType),
                                          QtPrivate::MetaObjectForType<T>::value());
    }
#endif
    return qRegisterMetaType<T>(name);
}

} // namespace ThreadSync
