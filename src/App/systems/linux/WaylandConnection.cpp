/*
 * Runs one Wayland connection in a background thread that waits in a single poll() for the
 * compositor, for posted work and for pipes that can take more data. Callers queue functions with
 * post() or run(), an event descriptor wakes the thread, and serve() runs them between rounds of
 * reading and dispatching events. Once markDead() is called the connection stays dead: the loop
 * ends, endLoop() runs what is left in the queue and later posts are refused. m_mutex guards the
 * queue, the globals and the state flags; jobs run without it, as they may take it themselves.
 */
#include "systems/linux/WaylandConnection.h"

#include "QsLog.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <wayland-client.h>

namespace {

using Clock = std::chrono::steady_clock;

// How long the compositor may take to answer, or to take what is sent.
constexpr std::chrono::milliseconds kAnswerTimeout{5000};

// Never negative, since poll() would take that as waiting without limit; a deadline already past
// gives 0, an immediate check.
int msUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

void syncDone(void* data, wl_callback* callback, uint32_t)
{
    *static_cast<bool*>(data) = true;
    wl_callback_destroy(callback);
}

const wl_callback_listener kSyncListener = {syncDone};

// A write into a pipe whose reader has gone raises SIGPIPE, which would end
// the program: the thread blocks it and takes back what such a write raised.
void blockBrokenPipe()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void dropBrokenPipe()
{
    // A zero timeout makes sigtimedwait a mere check: it consumes a pending SIGPIPE and returns -1
    // when none is left.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    const timespec none{0, 0};
    while (sigtimedwait(&set, nullptr, &none) > 0) {
    }
}

} // namespace

std::shared_ptr<WaylandConnection> WaylandConnection::open(const QString& name, QString* why)
{
    const QByteArray display = name.isEmpty() ? qgetenv("WAYLAND_DISPLAY") : name.toLocal8Bit();
    if (display.isEmpty()) {
        *why = QStringLiteral("no Wayland display named");
        return nullptr;
    }
    // Each early return below destroys this half-built object, so the destructor has to cope with
    // members still null or -1.
    std::shared_ptr<WaylandConnection> connection(new WaylandConnection);
    connection->m_display = wl_display_connect(display.constData());
    if (!connection->m_display) {
        *why = QStringLiteral("cannot connect to the Wayland display %1: %2")
                   .arg(QString::fromLocal8Bit(display), QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    static const wl_registry_listener listener = {&WaylandConnection::onGlobal, &WaylandConnection::onGlobalRemove};
    connection->m_registry = wl_display_get_registry(connection->m_display);
    wl_registry_add_listener(connection->m_registry, &listener, connection.get());
    // The globals, then the seat's first events.
    if (!connection->roundtrip()) {
        *why = QStringLiteral("the Wayland display %1 does not answer").arg(QString::fromLocal8Bit(display));
        return nullptr;
    }
    connection->m_seat = static_cast<wl_seat*>(connection->bind(&wl_seat_interface, 5));
    if (!connection->roundtrip()) {
        *why = QStringLiteral("the Wayland display %1 does not answer").arg(QString::fromLocal8Bit(display));
        return nullptr;
    }
    connection->m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (connection->m_wake < 0) {
        *why = QStringLiteral("no event descriptor: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    // Until here the caller's thread did the reading; from now on the loop does. The thread gets a
    // plain pointer, because a shared one would keep the connection alive, and the destructor,
    // which stops the thread, would never run.
    WaylandConnection* self = connection.get();
    connection->m_thread = std::thread([self] { self->loop(); });
    connection->m_threadId = connection->m_thread.get_id();
    return connection;
}

std::shared_ptr<WaylandConnection> WaylandConnection::shared()
{
    static std::mutex mutex;
    static bool tried = false;
    static std::shared_ptr<WaylandConnection> connection;
    std::lock_guard<std::mutex> lock(mutex);
    // One attempt per process: a failure is remembered, and a connection that died later is still
    // returned, so callers check alive().
    if (!tried) {
        tried = true;
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            QString why;
            connection = open(QString(), &why);
            if (!connection) {
                QLOG_WARN() << "Wayland:" << why;
            }
        }
    }
    return connection;
}

WaylandConnection::~WaylandConnection()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The loop is stopped and joined before anything is freed, since it uses all of it until
        // it returns. The flag alone would not end a poll() without a time limit, hence the write.
        m_stop = true;
    }
    if (m_wake >= 0) {
        const uint64_t one = 1;
        (void)::write(m_wake, &one, sizeof one);
    }
    joinLoop();
    for (PendingWrite& write : m_writes)
        ::close(write.fd);
    if (m_wake >= 0)
        ::close(m_wake);
    // The connection's own objects; the users of the connection destroyed theirs.
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
}

void WaylandConnection::onGlobal(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version)
{
    auto* self = static_cast<WaylandConnection*>(data);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    // The first of several (seats) is the one used.
    self->m_globals.emplace(interface, Global{name, version});
}

void WaylandConnection::onGlobalRemove(void* data, wl_registry*, uint32_t name)
{
    auto* self = static_cast<WaylandConnection*>(data);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    for (auto it = self->m_globals.begin(); it != self->m_globals.end(); ++it) {
        // The number identifies the object, the map's key only its kind: with seats 7 and 12 only
        // 7 was stored, and the removal of 12 matches nothing.
        if (it->second.name == name) {
            self->m_globals.erase(it);
            return;
        }
    }
}

bool WaylandConnection::offers(const char* interfaceName) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_globals.count(interfaceName) > 0;
}

bool WaylandConnection::alive() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_dead;
}

void* WaylandConnection::bind(const wl_interface* interface, uint32_t version)
{
    Global global;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_globals.find(interface->name);
        if (it == m_globals.end())
            return nullptr;
        global = it->second;
    }
    // Asking for more than is offered is a protocol error that ends the connection. Asked for 5, a
    // global at 3 is bound at 3 and one at 8 is bound at 5.
    return wl_registry_bind(m_registry, global.name, interface, std::min(version, global.version));
}

bool WaylandConnection::run(std::function<void()> work)
{
    if (std::this_thread::get_id() == m_threadId) {
        work();
        return alive();
    }
    struct State
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool started = false;
        bool cancelled = false;
        bool done = false;
    };
    // Shared with the job, which may still sit in the queue after this call has timed out and
    // returned.
    auto state = std::make_shared<State>();
    const bool queued = post([state, work] {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            // Checked under the lock that the waiting caller holds when it gives up, so the work
            // either starts or is cancelled, never both.
            if (state->cancelled)
                return;
            state->started = true;
        }
        work();
        std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        state->cv.notify_all();
    });
    if (!queued) {
        // The connection's thread has ended: nothing else uses the connection now.
        joinLoop();
        work();
        return false;
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    if (!state->cv.wait_for(lock, kAnswerTimeout, [&] { return state->done; })) {
        if (!state->started) {
            state->cancelled = true;
            return false;
        }
        // Work under way ends within its own time limits: the caller's data
        // it uses must outlive it.
        state->cv.wait(lock, [&] { return state->done; });
    }
    return alive();
}

bool WaylandConnection::post(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // endLoop() sets m_ended and takes the queue in one locked step, so a job accepted here is
        // still picked up and a refused one never runs.
        if (m_ended)
            return false;
        m_jobs.push_back(std::move(work));
    }
    // The descriptor keeps a count: three posts before the loop reads it make one wake-up, and
    // runJobs() then drains all three.
    const uint64_t one = 1;
    (void)::write(m_wake, &one, sizeof one);
    return true;
}

void WaylandConnection::joinLoop()
{
    // Several callers of run() may get here at once, but a thread can be joined only once; the
    // later ones find it no longer joinable. Must not be called in the connection's thread, which
    // cannot join itself.
    std::lock_guard<std::mutex> lock(m_joinMutex);
    if (m_thread.joinable())
        m_thread.join();
}

void WaylandConnection::endLoop()
{
    // What was queued still runs (on a connection that no longer works), so
    // that whoever waits for it goes on and its objects are freed.
    std::deque<std::function<void()>> jobs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        jobs.swap(m_jobs);
    }
    for (auto& job : jobs)
        job();
}

void WaylandConnection::runJobs()
{
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_jobs.empty())
                return;
            // Taken out under the lock but called after its release, because a job may call
            // alive(), bind() or post(), which lock again.
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

bool WaylandConnection::flush()
{
    // One deadline for the whole loop, so a compositor that takes a few bytes at a time gets five
    // seconds in all, not for each wait.
    const Clock::time_point deadline = Clock::now() + kAnswerTimeout;
    for (;;) {
        if (wl_display_flush(m_display) >= 0)
            return true;
        if (errno != EAGAIN) {
            markDead("the connection to the compositor failed");
            return false;
        }
        pollfd out{wl_display_get_fd(m_display), POLLOUT, 0};
        if (poll(&out, 1, msUntil(deadline)) <= 0) {
            markDead("the compositor takes no more requests");
            return false;
        }
    }
}

bool WaylandConnection::roundtrip()
{
    if (!alive())
        return false;
    // Set by the answer; on the heap, as a late answer may still come after a
    // time-out (the connection is dead then and dispatches nothing more).
    auto* done = new bool(false);
    wl_callback* callback = wl_display_sync(m_display);
    wl_callback_add_listener(callback, &kSyncListener, done);
    const Clock::time_point deadline = Clock::now() + kAnswerTimeout;
    while (!*done) {
        if (!flush())
            return false;
        if (!prepareRead())
            return false;
        // prepareRead() may itself have dispatched the answer. The announced read must then be
        // cancelled, and a poll() would wait for data that may not come.
        if (*done) {
            wl_display_cancel_read(m_display);
            break;
        }
        pollfd in{wl_display_get_fd(m_display), POLLIN, 0};
        const int ready = poll(&in, 1, msUntil(deadline));
        if (ready <= 0) {
            wl_display_cancel_read(m_display);
            markDead("the compositor does not answer");
            return false;
        }
        if (wl_display_read_events(m_display) < 0 || wl_display_dispatch_pending(m_display) < 0) {
            markDead("the connection to the compositor failed");
            return false;
        }
    }
    delete done;
    return true;
}

void WaylandConnection::writeAndClose(int fd, QByteArray data)
{
    // The reader sets the pace of this pipe; a blocking write would hold up the whole thread and
    // with it all other work.
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    m_writes.push_back(PendingWrite{fd, std::move(data), 0});
    serveWrites({fd});
}

void WaylandConnection::serveWrites(const std::vector<int>& writable)
{
    for (auto it = m_writes.begin(); it != m_writes.end();) {
        if (std::find(writable.begin(), writable.end(), it->fd) == writable.end()) {
            ++it;
            continue;
        }
        bool finished = false;
        // With 100000 bytes and a pipe that holds 65536, the first pass writes 65536, meets EAGAIN
        // and keeps the entry; when poll() reports room again, the other 34464 go out and the
        // descriptor is closed. Empty data skips the loop and closes at once.
        while (it->written < it->data.size()) {
            const ssize_t n = ::write(it->fd, it->data.constData() + it->written, size_t(it->data.size() - it->written));
            if (n > 0) {
                it->written += int(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // EAGAIN: the reader takes the rest later; anything else: it went.
            finished = !(n < 0 && errno == EAGAIN);
            dropBrokenPipe();
            break;
        }
        if (finished || it->written >= it->data.size()) {
            ::close(it->fd);
            it = m_writes.erase(it);
        } else {
            ++it;
        }
    }
}

void WaylandConnection::markDead(const char* why)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_dead)
            return;
        m_dead = true;
    }
    const int error = wl_display_get_error(m_display);
    QLOG_WARN() << "Wayland:" << why << (error ? QStringLiteral("(error %1)").arg(error) : QString());
}

void WaylandConnection::loop()
{
    blockBrokenPipe();
    serve();
    endLoop();
}

bool WaylandConnection::prepareRead()
{
    // libwayland refuses to announce a read while undispatched events are queued, so they are
    // dispatched until it agrees. After true the caller owes either wl_display_read_events or
    // wl_display_cancel_read.
    while (wl_display_prepare_read(m_display) != 0) {
        if (wl_display_dispatch_pending(m_display) < 0) {
            markDead("the compositor refused a request");
            return false;
        }
    }
    return true;
}

void WaylandConnection::serve()
{
    for (;;) {
        // Jobs come first, so that the requests they make are flushed below before the thread
        // sleeps. A post after this point leaves the wake descriptor readable, and poll() returns
        // at once.
        runJobs();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop || m_dead)
                return;
        }
        if (!prepareRead())
            return;
        short displayEvents = POLLIN;
        if (wl_display_flush(m_display) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(m_display);
                markDead("the connection to the compositor failed");
                return;
            }
            displayEvents |= POLLOUT;
        }
        std::vector<pollfd> fds;
        fds.push_back({wl_display_get_fd(m_display), displayEvents, 0});
        fds.push_back({m_wake, POLLIN, 0});
        for (const PendingWrite& write : m_writes)
            fds.push_back({write.fd, POLLOUT, 0});
        // An interrupted poll() reports no events, so the round goes on to the cancel below and
        // starts again.
        if (poll(fds.data(), nfds_t(fds.size()), -1) < 0 && errno != EINTR) {
            wl_display_cancel_read(m_display);
            markDead("cannot wait for the compositor");
            return;
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            if (wl_display_read_events(m_display) < 0) {
                markDead("the compositor closed the connection");
                return;
            }
        } else {
            wl_display_cancel_read(m_display);
        }
        if (wl_display_dispatch_pending(m_display) < 0) {
            markDead("the compositor refused a request");
            return;
        }
        if (fds[1].revents & POLLIN) {
            // Reading sets the count back to 0; left unread, it would make poll() return at once
            // in each round.
            uint64_t count = 0;
            (void)::read(m_wake, &count, sizeof count);
        }
        std::vector<int> writable;
        for (size_t i = 2; i < fds.size(); ++i) {
            // An error or hang-up counts too: the write then fails and serveWrites() drops the
            // entry.
            if (fds[i].revents)
                writable.push_back(fds[i].fd);
        }
        if (!writable.empty())
            serveWrites(writable);
    }
}
