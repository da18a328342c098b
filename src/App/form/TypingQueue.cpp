/*
 * Runs queued jobs one at a time in a worker thread and hands work back to the main thread.
 * Posting appends a job under m_mutex and wakes the worker, which releases the lock while the job
 * runs and signals m_idle when the queue is empty. Work for the main thread travels as queued
 * events, so it needs a running event loop there.
 */
#include "form/TypingQueue.h"

#include "QsLog.h"

#include <chrono>
#include <memory>

// The thread starts here at once, so m_thread must stay the last member: the mutex, conditions and
// queue it uses are then already built.
TypingQueue::TypingQueue() : m_thread([this] { run(); }) {}

TypingQueue::~TypingQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex; otherwise the change could fall between the worker's check and its
        // sleep, and join() would wait forever.
        m_stop.store(true);
        m_jobs.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void TypingQueue::post(Job job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop.load())
            return;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

namespace {

// Work for the main thread that stays there: what it holds is let go in the
// main thread, run or not.
class HeldWork : public QObject
{
public:
    HeldWork(TypingQueue::Job work, QObject* parent) : QObject(parent), m_work(std::move(work)) {}
    void run()
    {
        m_work();
        delete this;
    }

private:
    TypingQueue::Job m_work;
};

} // namespace

void TypingQueue::thenInMainThread(Job work)
{
    // As a child of m_mainSide, the work is destroyed with the queue when its job gets dropped.
    auto* held = new HeldWork(std::move(work), &m_mainSide);
    post([held] { QMetaObject::invokeMethod(held, [held] { held->run(); }, Qt::QueuedConnection); });
}

bool TypingQueue::inMainThread(Job work)
{
    struct Done
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    // Shared by both sides, because the queued work may still run after this function has returned
    // false.
    auto done = std::make_shared<Done>();
    QMetaObject::invokeMethod(
        &m_mainSide,
        [done, work = std::move(work)] {
            work();
            std::lock_guard<std::mutex> lock(done->mutex);
            done->done = true;
            done->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(done->mutex);
    // The main thread may be the one that stops the queue: look again now and then.
    while (!done->done) {
        // A destructor waiting in join() handles no events, so the queued work could not run and
        // both threads would wait for each other.
        if (m_stop.load())
            return false;
        done->cv.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

bool TypingQueue::waitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_jobs.empty() && !m_busy; });
}

void TypingQueue::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop.load() || !m_jobs.empty(); });
        if (m_stop.load())
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Set before unlocking, so that waitIdle does not take the empty queue for idle while the
        // last job runs.
        m_busy = true;
        lock.unlock();
        // An exception that left the thread function would end the process.
        try {
            job();
        } catch (const std::exception& e) {
            QLOG_ERROR() << "Exception Happen!! typing output:" << e.what();
        } catch (...) {
            QLOG_ERROR() << "Exception Happen!! typing output";
        }
        lock.lock();
        m_busy = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
}
