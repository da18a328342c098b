// The hand-overs between threads through ThreadSync and the signal recorder:
// plain data written in one thread is read in another after a queued signal, an
// invokeMethod by name, a posted call, a copied argument or a join. In the
// ThreadSanitizer build (label tsan) each case also runs clean there.

#include "SignalRecorder.h"
#include "TestMain.h"
#include "ThreadSync.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// A value a signal carries between threads, copied by Qt for the queued call.
struct Payload
{
    int number = 0;
    QString text;
};

const bool payloadRegistered = (ThreadSync::registerMetaType<Payload>("Payload"), true);

} // namespace

Q_DECLARE_METATYPE(Payload)

class Emitter : public QObject
{
    Q_OBJECT
signals:
    void ready(int value);
    void carried(Payload payload);
};

class Receiver : public QObject
{
    Q_OBJECT
public:
    int* shared = nullptr;
    QList<int> seen;
    QList<Payload> payloads;
public slots:
    void onReady(int value) { seen << value + *shared; }
    void onCarried(const Payload& payload) { payloads << payload; }
    void byName(int value) { seen << value + *shared; }
};

class TestThreadSync : public QObject
{
    Q_OBJECT

private:
    // Delivers what was posted to the receiver until the condition holds. Not
    // through the event loop: its wake-up is a file descriptor the checker
    // sees, which would order the threads by itself.
    template <typename Condition>
    static bool deliverUntil(QObject* receiver, Condition condition)
    {
        QDeadlineTimer deadline(10000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::sendPostedEvents(receiver);
            QThread::yieldCurrentThread();
        }
        return true;
    }

    // Runs the work on a thread of its own and joins it.
    static bool onWorker(std::function<void()> work)
    {
        const std::unique_ptr<QThread> worker(QThread::create(std::move(work)));
        worker->start();
        return ThreadSync::wait(worker.get(), 10000);
    }

private slots:
    void handOverToTheMainThread_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("queued signal") << "signal";
        QTest::newRow("invokeMethod by name") << "byName";
        QTest::newRow("posted work") << "post";
    }
    void handOverToTheMainThread()
    {
        QFETCH(QString, how);
        int shared = 0;
        Receiver receiver;
        receiver.shared = &shared;
        Emitter emitter;
        connect(&emitter, &Emitter::ready, &receiver, &Receiver::onReady);
        // Relaxed: the worker's end orders nothing for the checker.
        std::atomic<bool> read{false};
        std::unique_ptr<QThread> worker(QThread::create([&] {
            shared = 100; // read by the main thread after the hand-over
            if (how == QLatin1String("signal")) {
                emit emitter.ready(1);
            } else if (how == QLatin1String("byName")) {
                ThreadSync::handOver(&receiver);
                QMetaObject::invokeMethod(&receiver, "byName", Qt::QueuedConnection, Q_ARG(int, 1));
            } else {
                ThreadSync::post(&receiver, [&receiver] { receiver.seen << 1 + *receiver.shared; });
            }
            // Alive until the main thread has read: the join is no hand-over here.
            while (!read.load(std::memory_order_relaxed))
                QThread::msleep(1);
        }));
        worker->start();
        QVERIFY(deliverUntil(&receiver, [&] { return !receiver.seen.isEmpty(); }));
        QCOMPARE(receiver.seen, QList<int>({101}));
        read.store(true, std::memory_order_relaxed);
        QVERIFY(ThreadSync::wait(worker.get(), 10000));
    }

    // A value copied for a queued call, delivered or dropped with its receiver.
    void copiedArguments_data()
    {
        QTest::addColumn<bool>("delivered");
        QTest::newRow("delivered") << true;
        QTest::newRow("dropped with the receiver") << false;
    }
    void copiedArguments()
    {
        QFETCH(bool, delivered);
        Emitter emitter;
        auto receiver = std::make_unique<Receiver>();
        connect(&emitter, &Emitter::carried, receiver.get(), &Receiver::onCarried);
        std::atomic<bool> done{false};
        std::unique_ptr<QThread> worker(QThread::create([&] {
            emit emitter.carried(Payload{7, QStringLiteral("seven")});
            while (!done.load(std::memory_order_relaxed))
                QThread::msleep(1);
        }));
        worker->start();
        const auto end = qScopeGuard([&] {
            done.store(true, std::memory_order_relaxed);
            ThreadSync::wait(worker.get(), 10000);
        });
        if (delivered) {
            QVERIFY(deliverUntil(receiver.get(), [&] { return !receiver->payloads.isEmpty(); }));
            QCOMPARE(receiver->payloads[0].number, 7);
            QCOMPARE(receiver->payloads[0].text, QStringLiteral("seven"));
        } else {
            QThread::msleep(50); // posted by now
            receiver.reset(); // the queued call goes with it, its copy destroyed here
        }
    }

    // What a thread did is visible after ThreadSync::wait, also when it had
    // ended before the wait began.
    void joinAfterTheEnd()
    {
        int plain = 0;
        std::unique_ptr<QThread> worker(QThread::create([&plain] { plain = 42; }));
        worker->start();
        QTRY_VERIFY(worker->isFinished());
        QVERIFY(ThreadSync::wait(worker.get()));
        QCOMPARE(plain, 42);
    }

    // A recorder sees a worker's emissions in the test's thread.
    void recorderRecordsInItsThread()
    {
        Emitter emitter;
        TestSupport::SignalRecorder recorded(&emitter, &Emitter::ready);
        QVERIFY(recorded.isValid());
        QVERIFY(onWorker([&emitter] {
            for (int i = 0; i < 50; ++i)
                emit emitter.ready(i);
        }));
        QTRY_COMPARE(recorded.count(), 50);
        QCOMPARE(recorded.last().at(0).toInt(), 49);
        emit emitter.ready(-1); // in the recorder's own thread: at once
        QCOMPARE(recorded.count(), 51);
    }
};

CORVANE_TEST_MAIN(TestThreadSync)
#include "tst_threadsync.moc"
