/*
 * Serves HTTP connections with a limit on how long a request may take to arrive, on a pool whose
 * threads come and go with the load. ElasticPool::enqueue stamps each job with the time, and the
 * worker keeps the stamp in a thread-local while the job runs. process_and_close_socket reads it,
 * so waiting in the queue counts against the deadline, and gives the library a DeadlineStream.
 * requestArrived finds that stream through another thread-local and lifts the deadline, so it has
 * to run on the connection's own thread.
 */
#include "util/restserver/BoundedServer.h"

#include "QsLog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Server {

namespace {

using Clock = std::chrono::steady_clock;

const std::chrono::seconds kIdleThreadLife(30);

// Set by work around each job; the clock's epoch value means that no job runs on this thread.
thread_local Clock::time_point t_queuedAt;

// The connection's stream: reads wait no longer than the request's deadline
// until the request has arrived, then the usual read timeout; writes their own
// timeout. Buffered, since the library reads the request line a byte at a time.
class DeadlineStream : public httplib::Stream
{
public:
    DeadlineStream(socket_t sock, Clock::time_point deadline, std::chrono::milliseconds readTimeout,
                   std::chrono::milliseconds writeTimeout)
        : m_sock(sock), m_deadline(deadline), m_readTimeout(readTimeout), m_writeTimeout(writeTimeout)
    {}

    void arrived() { m_arrived = true; }
    bool timedOut() const { return m_timedOut; }

    // Buffered bytes count first: they have left the socket, so poll would not report them.
    bool is_readable() const override { return m_begin < m_end || wait(POLLIN, readWait()); }
    bool is_writable() const override { return wait(POLLOUT, m_writeTimeout); }

    // Refills the buffer only when it is empty, so a call may give less than asked: with 10 bytes
    // left, a request for 100 gets 10. 0 means the peer has closed, -1 an error or a wait that ran
    // out.
    ssize_t read(char* ptr, size_t size) override
    {
        if (m_begin == m_end) {
            if (!wait(POLLIN, readWait())) {
                if (!m_arrived)
                    m_timedOut = true;
                return -1;
            }
            ssize_t n;
            do {
                n = ::recv(m_sock, m_buffer, sizeof m_buffer, 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0)
                return n;
            m_begin = 0;
            m_end = static_cast<size_t>(n);
        }
        const size_t taken = std::min(size, m_end - m_begin);
        std::memcpy(ptr, m_buffer + m_begin, taken);
        m_begin += taken;
        return static_cast<ssize_t>(taken);
    }

    // One send, which may take only part of the data; the returned count says how much.
    // MSG_NOSIGNAL makes a closed peer an error return, where SIGPIPE would by default end the
    // process.
    ssize_t write(const char* ptr, size_t size) override
    {
        if (!wait(POLLOUT, m_writeTimeout))
            return -1;
        ssize_t n;
        do {
            n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(m_sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            describe(address, ip, port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(m_sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            describe(address, ip, port);
    }

    socket_t socket() const override { return m_sock; }

private:
    static void describe(const sockaddr_storage& address, std::string& ip, int& port)
    {
        char text[INET6_ADDRSTRLEN] = {};
        if (address.ss_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
            ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
            port = ntohs(in->sin_port);
        } else if (address.ss_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
            ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
            port = ntohs(in6->sin6_port);
        }
        ip = text;
    }

    // With 300 ms to the deadline and a read timeout of 5000 ms this gives 300; past the deadline
    // it gives 0, and poll only looks for what is already there.
    std::chrono::milliseconds readWait() const
    {
        if (m_arrived)
            return m_readTimeout;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
        return std::max(std::chrono::milliseconds(0), std::min(left, m_readTimeout));
    }

    bool wait(short events, std::chrono::milliseconds timeout) const
    {
        pollfd entry{m_sock, events, 0};
        // Fixed once, so a signal that interrupts poll does not start the timeout again.
        const auto until = Clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(0, left.count())));
            // A hangup or error counts as ready, so the recv or send that follows reports it.
            if (ready > 0)
                return (entry.revents & (events | POLLHUP | POLLERR)) != 0;
            if (ready == 0 || errno != EINTR)
                return false;
        }
    }

    socket_t m_sock;
    Clock::time_point m_deadline;
    std::chrono::milliseconds m_readTimeout;
    std::chrono::milliseconds m_writeTimeout;
    bool m_arrived = false;
    bool m_timedOut = false;
    char m_buffer[4096];
    size_t m_begin = 0;
    size_t m_end = 0;
};

// Points at a local of process_and_close_socket, which clears it before that stream is gone.
thread_local DeadlineStream* t_stream = nullptr;

std::chrono::milliseconds millis(time_t sec, time_t usec)
{
    return std::chrono::seconds(sec) + std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::microseconds(usec));
}

} // namespace

BoundedServer::BoundedServer(std::chrono::milliseconds requestDeadline) : m_deadline(requestDeadline) {}

bool BoundedServer::setBacklog(int connections)
{
    // listen() again on the listening socket only changes its backlog.
    const socket_t sock = svr_sock_;
    return sock != INVALID_SOCKET && ::listen(sock, connections) == 0;
}

void BoundedServer::requestArrived()
{
    if (t_stream)
        t_stream->arrived();
}

bool BoundedServer::process_and_close_socket(socket_t sock)
{
    // A connection that waited 2 s of a 10 s deadline in the queue has 8 s left; without a stamp
    // the time counts from now.
    Clock::time_point start = ElasticPool::currentJobQueuedAt();
    if (start == Clock::time_point())
        start = Clock::now();
    DeadlineStream stream(sock, start + m_deadline, millis(read_timeout_sec_, read_timeout_usec_),
                          millis(write_timeout_sec_, write_timeout_usec_));
    t_stream = &stream;
    bool closed = false;
    const bool served = process_request(stream, true, closed, nullptr);
    t_stream = nullptr;
    if (stream.timedOut())
        QLOG_DEBUG() << "REST: closed a connection whose request did not arrive within"
                     << static_cast<qint64>(m_deadline.count()) << "ms";
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

ElasticPool::ElasticPool(std::size_t maxThreads, std::size_t keepThreads)
    : m_max(std::max<std::size_t>(1, maxThreads)), m_keep(std::min(keepThreads, m_max))
{}

ElasticPool::~ElasticPool()
{
    shutdown();
}

Clock::time_point ElasticPool::currentJobQueuedAt()
{
    return t_queuedAt;
}

// Needs m_mutex held. Moving the ended threads out frees their places under m_max; the caller
// joins them after releasing the lock.
void ElasticPool::reapLocked(std::vector<std::thread>* done)
{
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        if (std::find(m_exited.begin(), m_exited.end(), it->get_id()) != m_exited.end()) {
            done->push_back(std::move(*it));
            it = m_threads.erase(it);
        } else {
            ++it;
        }
    }
    m_exited.clear();
}

void ElasticPool::enqueue(std::function<void()> fn)
{
    std::vector<std::thread> done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        reapLocked(&done);
        m_jobs.push_back({std::move(fn), Clock::now()});
        // m_jobs may still hold a job whose worker is woken but not yet running: with one idle
        // thread and one such job, the new job makes two, so another thread starts. At m_max the
        // job just waits its turn.
        if (m_idle < m_jobs.size() && m_threads.size() < m_max)
            m_threads.emplace_back([this] { work(); });
    }
    m_wake.notify_one();
    for (std::thread& thread : done)
        thread.join();
}

// Swaps the list out and joins without the lock, which the workers need to finish. A second call,
// as from the destructor, finds no threads left.
void ElasticPool::shutdown()
{
    std::list<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        threads.swap(m_threads);
        m_exited.clear();
    }
    m_wake.notify_all();
    for (std::thread& thread : threads)
        thread.join();
}

void ElasticPool::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        ++m_idle;
        const bool woken = m_wake.wait_for(lock, kIdleThreadLife, [this] { return m_stopping || !m_jobs.empty(); });
        --m_idle;
        if (m_jobs.empty()) {
            // Queued jobs are served before a stop ends the workers.
            if (m_stopping)
                return;
            // Threads in m_exited are still in m_threads, so the difference is the number alive:
            // with 5 threads, 1 exited and m_keep 4 it is 4, and this worker stays. A thread
            // cannot join itself, so it leaves its id for the next enqueue.
            if (!woken && m_threads.size() - m_exited.size() > m_keep) {
                m_exited.push_back(std::this_thread::get_id());
                return;
            }
            continue;
        }
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Released while the job runs, so that others can queue and fetch work.
        lock.unlock();
        t_queuedAt = job.queuedAt;
        job.fn();
        t_queuedAt = Clock::time_point();
        lock.lock();
    }
}

} // namespace Server
