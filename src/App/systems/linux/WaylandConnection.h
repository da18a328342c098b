#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct wl_display;
struct wl_interface;
struct wl_registry;
struct wl_seat;

// A connection of this program's own to the Wayland compositor. Its events
// are read and its objects used in a thread of its own, never in the main
// thread: run() hands work to that thread and waits for it, so a compositor
// that stops answering holds up only the caller, and only up to the timeout.
class WaylandConnection
{
public:
    // Connects to the display (a name in XDG_RUNTIME_DIR or an absolute path;
    // WAYLAND_DISPLAY's when empty) and learns its globals; null, with why,
    // when it cannot.
    static std::shared_ptr<WaylandConnection> open(const QString& display, QString* why);
    // The process-wide connection to WAYLAND_DISPLAY's compositor, opened on
    // first use; null when there is none.
    static std::shared_ptr<WaylandConnection> shared();

    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    // The compositor offers this global interface (any thread).
    bool offers(const char* interfaceName) const;
    // False once the compositor closed the connection or refused a request.
    bool alive() const;

    // Runs the work in the connection's thread and waits for it (at once when
    // called there; in the caller's thread once the connection's thread has
    // ended). False when the connection is gone, or the work did not start
    // within five seconds (it then never runs).
    bool run(std::function<void()> work);
    // Runs the work in the connection's thread, not waiting for it; false
    // once that thread has ended (the work then never runs).
    bool post(std::function<void()> work);

    // --- In the connection's thread only ----------------------------------------------
    // The first seat; null when the compositor has none.
    wl_seat* seat() const { return m_seat; }
    // Binds a global at the lower of its version and the one asked; null when absent.
    void* bind(const wl_interface* interface, uint32_t version);
    // Sends what is queued and waits until the compositor handled it.
    bool roundtrip();
    // Sends what is queued, waiting while the compositor's side is full.
    bool flush();
    // Writes the data to the descriptor as the reader takes it, then closes
    // it; a reader that goes away or never reads costs nothing but the data.
    void writeAndClose(int fd, QByteArray data);

private:
    WaylandConnection() = default;
    static void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    static void onGlobalRemove(void* data, wl_registry* registry, uint32_t name);
    void loop();
    void serve();
    void endLoop();
    void joinLoop();
    void runJobs();
    void serveWrites(const std::vector<int>& writable);
    void markDead(const char* why);
    // Readies the display for a read, handling the events queued meanwhile;
    // false when the connection died doing so.
    bool prepareRead();

    struct Global
    {
        uint32_t name = 0;
        uint32_t version = 0;
    };
    struct PendingWrite
    {
        int fd = -1;
        QByteArray data;
        int written = 0;
    };

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    int m_wake = -1;
    std::thread m_thread;
    std::thread::id m_threadId;

    mutable std::mutex m_mutex;
    std::map<std::string, Global> m_globals;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;
    bool m_dead = false;
    bool m_ended = false; // the thread takes no more work
    std::mutex m_joinMutex;
    // Thread-only.
    std::vector<PendingWrite> m_writes;
};
