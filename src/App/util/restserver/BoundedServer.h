#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace Server {

// cpp-httplib's server as a loopback server must run it against clients that
// never finish their request (a header line every few seconds holds a worker
// for as long as the client likes, since each read has its own timeout): every
// connection must deliver its whole request within `requestDeadline` of being
// accepted, and serves one request. With ElasticPool below, connections held
// that way do not keep the others waiting for a worker.
class BoundedServer : public httplib::Server
{
public:
    explicit BoundedServer(std::chrono::milliseconds requestDeadline);

    // After binding: room for this many connections not yet accepted (the
    // library listens with room for 5, so a burst of connections has the
    // rest wait a second or more for the kernel's retry).
    bool setBacklog(int connections);

    // From the request handler: the request has arrived whole, so the deadline
    // no longer applies to this thread's connection.
    static void requestArrived();

private:
    bool process_and_close_socket(socket_t sock) override;

    std::chrono::milliseconds m_deadline;
};

// A worker per waiting connection, up to `maxThreads`; idle workers beyond
// `keepThreads` end after a while. Each job runs with the time it was queued,
// which BoundedServer takes as the connection's start.
class ElasticPool : public httplib::TaskQueue
{
public:
    ElasticPool(std::size_t maxThreads, std::size_t keepThreads);
    ~ElasticPool() override;

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

    // The queue time of the job running in this thread; the epoch outside one.
    static std::chrono::steady_clock::time_point currentJobQueuedAt();

private:
    struct Job
    {
        std::function<void()> fn;
        std::chrono::steady_clock::time_point queuedAt;
    };

    void work();
    void reapLocked(std::vector<std::thread>* done);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::list<std::thread> m_threads;
    std::vector<std::thread::id> m_exited;
    std::size_t m_idle = 0;
    std::size_t m_max;
    std::size_t m_keep;
    bool m_stopping = false;
};

} // namespace Server
