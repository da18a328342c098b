#pragma once

#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QVariant>
#include <QVector>

namespace TestSupport {

// Records each emission of one signal with its arguments, like QSignalSpy, but
// always in the thread the recorder lives in (the test's main thread): an
// emission from another thread reaches it through a queued connection, so a
// worker thread never touches the list the test reads. (QSignalSpy appends in
// the emitting thread, without a lock.) An emission in the recorder's own
// thread is recorded at once. The argument types must be registered meta types,
// as for any queued connection.
class SignalRecorder : public QObject, public QList<QVariantList>
{
public:
    template <typename Func>
    SignalRecorder(const typename QtPrivate::FunctionPointer<Func>::Object* sender, Func signal)
    {
        connectTo(sender, QMetaMethod::fromSignal(signal));
    }

    // False when the signal could not be connected (unknown or unregistered
    // argument types); a warning says why.
    bool isValid() const { return m_valid; }

    // Runs the event loop until one more emission than now is recorded, or
    // the time is up.
    bool wait(int timeoutMs = 5000);

    int qt_metacall(QMetaObject::Call call, int methodId, void** args) override;

private:
    void connectTo(const QObject* sender, const QMetaMethod& signal);

    QVector<int> m_types;
    bool m_valid = false;
};

} // namespace TestSupport
