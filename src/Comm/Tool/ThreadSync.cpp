#include "ThreadSync.h"

#include <QCoreApplication>
#include <QThread>

// QAbstractMetaCallEvent, QMetaCallEvent and the signal hooks.
#include <QtCore/private/qobject_p.h>

namespace {

// A call queued by post(): a meta-call event, which every QObject runs in its
// own thread and which goes with the object.
class PostedCall : public QAbstractMetaCallEvent
{
public:
    explicit PostedCall(std::function<void()> work) : QAbstractMetaCallEvent(nullptr, -1), m_work(std::move(work))
    {}

    void placeMetaCall(QObject*) override
    {
        if (m_work)
            m_work();
    }

private:
    std::function<void()> m_work;
};

#ifdef CORVANE_THREAD_SANITIZER

void signalEmitted(QObject* sender, int, void**)
{
    ThreadSync::release(sender);
}

// Called by Qt in the receiving thread before every event is delivered.
bool aboutToDeliver(void** data)
{
    const QObject* receiver = static_cast<QObject*>(data[0]);
    const QEvent* event = static_cast<QEvent*>(data[1]);
    ThreadSync::acquire(event);
    ThreadSync::acquire(receiver);
    if (event->type() == QEvent::MetaCall) {
        const auto* call = static_cast<const QAbstractMetaCallEvent*>(event);
        if (call->sender())
            ThreadSync::acquire(call->sender());
        // A queued signal or invokeMethod owns copies of its arguments, made
        // after the sender's release; types registered through
        // registerMetaType() release each copy (a blocking call owns none:
        // its arguments are the caller's).
        if (const auto* queued = dynamic_cast<const QMetaCallEvent*>(call)) {
            const void* const* args = queued->args();
            const auto count = (reinterpret_cast<const char*>(queued->types()) - reinterpret_cast<const char*>(args)) /
                               qptrdiff(sizeof(void*));
            for (qptrdiff i = 1; i < count; ++i)
                ThreadSync::acquire(args[i]);
        }
    }
    return false;
}

QSignalSpyCallbackSet g_hooks = {signalEmitted, nullptr, nullptr, nullptr};

const bool g_hooksSet = [] {
    qt_register_signal_spy_callbacks(&g_hooks);
    QInternal::registerCallback(QInternal::EventNotifyCallback, aboutToDeliver);
    return true;
}();

#endif

} // namespace

bool ThreadSync::wait(QThread* thread, QDeadlineTimer deadline)
{
    if (!thread->wait(deadline))
        return false;
    acquire(thread);
    return true;
}

void ThreadSync::post(QObject* receiver, std::function<void()> work)
{
    auto* call = new PostedCall(std::move(work));
    release(call);
    QCoreApplication::postEvent(receiver, call);
}
