#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Simulated key output in a thread of its own: the jobs run one after the
// other in the order they were queued, so a new result waits for the one
// being typed, and the main thread never waits for the focused program.
class TypingQueue
{
public:
    using Job = std::function<void()>;

    // Create it in the main thread.
    TypingQueue();
    // Lets the job at hand finish and drops the rest.
    ~TypingQueue();
    TypingQueue(const TypingQueue&) = delete;
    TypingQueue& operator=(const TypingQueue&) = delete;

    void post(Job job);
    // From the main thread: runs the work there once the jobs queued before
    // it are done.
    void thenInMainThread(Job work);

    // In a job: runs the work in the main thread and waits for it. False when
    // the queue stops first; the work may then still run later, or never.
    bool inMainThread(Job work);
    bool stopping() const { return m_stop.load(); }

    // Waits until every job queued so far is done; false after the timeout.
    bool waitIdle(int timeoutMs);

private:
    void run();

    QObject m_mainSide; // lives in the main thread; queued work dies with it
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
