#include "util/restserver/RestServer.h"

#include "QsLog.h"
#include "ThreadSync.h"
#include "util/restserver/LoopbackGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <httplib.h>

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace Server {

void Resource::setMethodHandler(const QByteArray& method, MethodHandler handler)
{
    m_handlers.insert(method, std::move(handler));
}

const QByteArrayList& RestServer::allowedMethods()
{
    static const QByteArrayList methods = {"GET", "OPTIONS"};
    return methods;
}

// How a request travels: the library's listening thread accepts the
// connection, takes what has come of the request and the two addresses (the
// syscalls the main thread need not make) and hands it to the main thread.
// There the rest of the request is read as it arrives (the main thread never
// waits for a client), parsed by the library, served by its resource's
// handler and answered without blocking; another thread closes the
// connection. One wake of the main thread per request and no thread waiting
// for it: a route that takes long keeps its caller waiting, not a server
// thread. A connection the main thread has not taken within the wait gets 503
// from the listening thread.
namespace {

using Clock = std::chrono::steady_clock;

// The request line and headers are read before the library parses them; what
// is longer goes to the library as it is (which refuses it).
constexpr int HeadLimit = 64 * 1024;
// How often the listening thread looks for connections that waited too long.
constexpr int SweepMs = 100;
// How long the closing thread waits for more connections to close before it
// sleeps until it is woken: while requests keep coming, the main thread need
// not wake it for each one.
constexpr auto CloserNap = std::chrono::microseconds(500);

// The ends of a connection, as the library asks for them; the local one is
// the listening address (127.0.0.1 only).
struct Ends
{
    std::string remoteIp;
    int remotePort = 0;
    std::string localIp = "127.0.0.1";
    int localPort = 0;
};

struct Accepted
{
    int fd = -1;
    Clock::time_point arrived;
    // Read by the listening thread: what had come when it accepted.
    QByteArray in;
    bool whole = false;
    Ends ends;
};

void closeSocket(int fd);

// Closes answered connections off the main thread (a close on loopback costs
// as much as serving a route), in batches.
class Closer
{
public:
    Closer() : m_thread([this] { run(); }) {}
    ~Closer()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void close(int fd)
    {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_fds.push_back(fd);
            wake = !m_awake;
            m_awake = true;
        }
        if (wake)
            m_wake.notify_one();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_awake || m_stopping; });
            while (!m_fds.empty()) {
                std::vector<int> fds;
                fds.swap(m_fds);
                lock.unlock();
                for (int fd : fds)
                    closeSocket(fd);
                std::this_thread::sleep_for(CloserNap);
                lock.lock();
            }
            m_awake = false;
            if (m_stopping)
                return;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<int> m_fds;
    // True from a wake until the thread finds nothing more to close.
    bool m_awake = false;
    bool m_stopping = false;
    std::thread m_thread;
};

class Dispatcher;
class Connection;
class HandingServer;

struct State
{
    ~State();

    bool start(int port, int waitSeconds);
    bool stop();
    // Listening thread.
    void accepted(int fd);
    void sweep();
    // Main thread.
    void takeAccepted();
    void serve(const httplib::Request& req, httplib::Response& res);

    std::mutex mutex;
    std::map<QString, std::shared_ptr<Resource>> resources;
    std::unique_ptr<HandingServer> http;
    std::thread listener;
    std::unique_ptr<Closer> closers;
    int port = 0;
    int waitSeconds = 30;
    bool stopping = false;
    // Handed to the main thread, not taken yet.
    std::deque<Accepted> queue;
    bool takePosted = false;
    // In the main thread; null once the application object is gone.
    Dispatcher* dispatcher = nullptr;
    // Main thread only: the connections it serves now, how many are inside
    // the library's reading and routing, and the servers stopped meanwhile
    // (a handler's modal loop may stop the server), kept until they are out.
    std::set<Connection*> connections;
    int inLibrary = 0;
    std::vector<std::unique_ptr<HandingServer>> retired;
};

State& state()
{
    static State s;
    return s;
}

const QEvent::Type TakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// The main-thread end, a child of the application object: it goes with it,
// and later connections are not handed anywhere.
class Dispatcher : public QObject
{
public:
    using QObject::QObject;
    ~Dispatcher() override
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().dispatcher = nullptr;
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != TakeEvent)
            return QObject::event(event);
        state().takeAccepted();
        return true;
    }
};

// A connection's request as the library reads it: the bytes read so far, then
// the end. Its answer is kept to be sent without blocking.
class BufferStream : public httplib::Stream
{
public:
    BufferStream(int fd, const QByteArray& in, const Ends& ends) : m_fd(fd), m_in(in), m_ends(ends) {}

    QByteArray takeAnswer() { return std::move(m_out); }

    bool is_readable() const override { return m_read < m_in.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override
    {
        const int n = qMin(static_cast<int>(qMin<size_t>(size, INT_MAX)), m_in.size() - m_read);
        if (n <= 0)
            return 0;
        std::memcpy(ptr, m_in.constData() + m_read, static_cast<size_t>(n));
        m_read += n;
        return n;
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        m_out.append(ptr, static_cast<int>(size));
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = m_ends.remoteIp;
        port = m_ends.remotePort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = m_ends.localIp;
        port = m_ends.localPort;
    }
    socket_t socket() const override { return m_fd; }

private:
    int m_fd;
    // Its own copies: a handler's modal loop may see the connection go.
    const QByteArray m_in;
    const Ends m_ends;
    int m_read = 0;
    QByteArray m_out;
};

// Runs the library's tasks where they are handed in: the listening thread's
// task is only to pass the connection on.
class InlineQueue : public httplib::TaskQueue
{
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
    void on_idle() override { state().sweep(); }
};

// The library's server with its connections taken from its threads.
class HandingServer : public httplib::Server
{
public:
    HandingServer() { new_task_queue = [] { return new InlineQueue; }; }

    // The library reads the request from the stream, routes it and writes its
    // answer back; "Connection: close" follows.
    void serve(httplib::Stream& stream)
    {
        bool closed = false;
        process_request(stream, true, closed, nullptr);
    }

private:
    bool process_and_close_socket(socket_t sock) override
    {
        state().accepted(sock);
        return true;
    }
};

void readPeer(int fd, Ends& ends)
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0 || a.sin_family != AF_INET)
        return;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    ends.remoteIp = text;
    ends.remotePort = ntohs(a.sin_port);
}

void closeSocket(int fd)
{
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

const char Unavailable[] = "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

// 503 from any thread without blocking: what the client sent is read first,
// so that the close does not throw the answer away.
void refuse(int fd)
{
    char drain[4096];
    for (int i = 0; i < 16 && ::recv(fd, drain, sizeof drain, MSG_DONTWAIT) > 0; ++i) {
    }
    (void)::send(fd, Unavailable, sizeof Unavailable - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    closeSocket(fd);
}

bool headComplete(const QByteArray& in)
{
    return in.contains("\r\n\r\n") || in.contains("\n\n");
}

// Reads what has come without blocking; true when the request is complete,
// too long, or nothing more will come.
bool readMore(int fd, QByteArray& in)
{
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            in.append(buffer, static_cast<int>(n));
            if (headComplete(in) || in.size() >= HeadLimit)
                return true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Else the client finished sending (or failed): the library answers what came.
        return !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }
}

// Sends what the socket takes now; the bytes sent so far, -1 when it failed.
int sendMore(int fd, const QByteArray& out, int sent)
{
    while (sent < out.size()) {
        const ssize_t n =
            ::send(fd, out.constData() + sent, static_cast<size_t>(out.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            sent += static_cast<int>(n);
        else if (!(n < 0 && errno == EINTR))
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? sent : -1;
    }
    return sent;
}

// The library's answer to the request read, the route run here. A handler's
// modal loop may stop the server meanwhile: it is kept until this is out.
QByteArray serveHere(HandingServer* server, int fd, const QByteArray& in, const Ends& ends)
{
    BufferStream stream(fd, in, ends);
    ++state().inLibrary;
    server->serve(stream);
    if (--state().inLibrary == 0)
        state().retired.clear();
    return stream.takeAnswer();
}

// A connection whose request or answer takes more than one look: it is read
// as it comes, served, and its answer sent as the client takes it, within the
// time-outs. Deletes itself.
class Connection : public QObject
{
public:
    Connection(int fd, HandingServer* server, const Ends& ends, QObject* parent)
        : QObject(parent), m_fd(fd), m_server(server), m_ends(ends)
    {
        state().connections.insert(this);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { timedOut(); });
    }
    ~Connection() override
    {
        state().connections.erase(this);
        if (m_fd >= 0)
            closeSocket(m_fd);
    }

    // The request has begun with in.
    void startReading(const QByteArray& in)
    {
        m_in = in;
        m_timer.start(RestServer::ReadTimeoutMs);
        m_reader = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_reader, &QSocketNotifier::activated, this, [this] {
            if (readMore(m_fd, m_in))
                serve();
        });
    }
    // The answer is out up to sent.
    void startSending(const QByteArray& out, int sent)
    {
        m_served = true;
        m_out = out;
        m_sent = sent;
        m_timer.start(RestServer::WriteTimeoutMs);
        send();
    }

    // The server stops: what is answered goes out as far as it can now.
    void abandon()
    {
        if (!m_served || m_serving) {
            m_out = QByteArray(Unavailable);
            m_sent = 0;
        }
        sendMore(m_fd, m_out, m_sent);
        finish();
    }

private:
    void timedOut()
    {
        if (m_served) {
            QLOG_WARN() << "REST: the client did not take its answer in time";
            finish();
            return;
        }
        // A request that never ended: the library says what it makes of it.
        serve();
    }

    void serve()
    {
        dropNotifier(m_reader);
        m_served = true;
        m_serving = true;
        QPointer<Connection> self = this;
        const QByteArray out = serveHere(m_server, m_fd, m_in, m_ends);
        // A handler's modal loop may have seen the server stop.
        if (!self || m_fd < 0)
            return;
        m_serving = false;
        startSending(out, 0);
    }

    void send()
    {
        m_sent = sendMore(m_fd, m_out, m_sent);
        if (m_sent < 0 || m_sent == m_out.size()) {
            finish();
            return;
        }
        if (!m_writer) {
            m_writer = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
            connect(m_writer, &QSocketNotifier::activated, this, [this] { send(); });
        }
    }

    // A notifier may be the one whose signal runs now: it goes later.
    static void dropNotifier(QSocketNotifier*& notifier)
    {
        if (!notifier)
            return;
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    }

    void finish()
    {
        dropNotifier(m_reader);
        dropNotifier(m_writer);
        m_timer.stop();
        if (m_fd >= 0)
            closeSocket(m_fd);
        m_fd = -1;
        state().connections.erase(this);
        deleteLater();
    }

    int m_fd;
    HandingServer* m_server;
    Ends m_ends;
    QByteArray m_in;
    QByteArray m_out;
    int m_sent = 0;
    bool m_served = false;
    bool m_serving = false;
    QSocketNotifier* m_reader = nullptr;
    QSocketNotifier* m_writer = nullptr;
    QTimer m_timer;
};

Response plain(int status)
{
    Response response;
    response.status = status;
    return response;
}

Request requestOf(const httplib::Request& req)
{
    Request request;
    request.method = QByteArray::fromStdString(req.method);
    request.path = QString::fromStdString(req.path);
    for (const auto& param : req.params)
        request.parameters.append({QString::fromStdString(param.first), QString::fromStdString(param.second)});
    for (const auto& header : req.headers)
        request.headers.append({QByteArray::fromStdString(header.first), QByteArray::fromStdString(header.second)});
    return request;
}

void write(const Response& response, httplib::Response& res)
{
    res.status = response.status;
    res.body = response.body.toStdString();
    for (const auto& header : response.headers)
        res.set_header(header.first.toStdString(), header.second.toStdString());
}

State::~State()
{
    stop();
}

bool State::start(int port, int waitSeconds)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (http)
        return false;
    auto server = std::make_unique<HandingServer>();
    server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        serve(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    // The wire format has no content type; the library would add one.
    server->set_post_routing_handler(
        [](const httplib::Request&, httplib::Response& res) { res.headers.erase("Content-Type"); });
    server->set_idle_interval(0, SweepMs * 1000);
    int bound = port;
    if (port == 0)
        bound = server->bind_to_any_port("127.0.0.1");
    else if (!server->bind_to_port("127.0.0.1", port))
        bound = -1;
    if (bound <= 0)
        return false;

    if (!dispatcher) {
        if (QCoreApplication* app = QCoreApplication::instance())
            dispatcher = new Dispatcher(app);
    }
    this->port = bound;
    this->waitSeconds = waitSeconds;
    stopping = false;
    closers = std::make_unique<Closer>();
    http = std::move(server);
    HandingServer* running = http.get();
    listener = std::thread([running] { running->listen_after_bind(); });
    // A stop before the loop runs would be missed by the library.
    while (!running->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

bool State::stop()
{
    std::unique_ptr<HandingServer> server;
    std::thread thread;
    std::unique_ptr<Closer> closing;
    std::deque<Accepted> waiting;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!http)
            return false;
        stopping = true;
        server = std::move(http);
        thread = std::move(listener);
        closing = std::move(closers);
        port = 0;
    }
    server->stop();
    thread.join();
    // Answered connections are closed.
    closing.reset();
    {
        std::lock_guard<std::mutex> lock(mutex);
        waiting.swap(queue);
    }
    // Nothing waits for this thread, which is the main one: every request
    // still open is answered here.
    for (const Accepted& a : waiting)
        refuse(a.fd);
    const std::set<Connection*> open = connections;
    for (Connection* connection : open)
        connection->abandon();
    if (inLibrary > 0)
        retired.push_back(std::move(server));
    return true;
}

void State::accepted(int fd)
{
    // Taken here, off the main thread: the peer's address, and the request
    // when it has come already (as it mostly has on loopback).
    Accepted a;
    a.fd = fd;
    a.arrived = Clock::now();
    readPeer(fd, a.ends);
    a.whole = readMore(fd, a.in);
    std::unique_lock<std::mutex> lock(mutex);
    if (stopping || !dispatcher) {
        lock.unlock();
        refuse(fd);
        return;
    }
    a.ends.localPort = port;
    queue.push_back(std::move(a));
    if (!takePosted) {
        takePosted = true;
        ThreadSync::handOver(dispatcher);
        QCoreApplication::postEvent(dispatcher, new QEvent(TakeEvent));
    }
    lock.unlock();
    sweep();
}

void State::sweep()
{
    std::deque<Accepted> late;
    int wait = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        wait = waitSeconds;
        const Clock::time_point limit = Clock::now() - std::chrono::seconds(waitSeconds);
        while (!queue.empty() && queue.front().arrived < limit) {
            late.push_back(queue.front());
            queue.pop_front();
        }
    }
    for (const Accepted& a : late) {
        QLOG_WARN() << "REST: no answer from the main thread within" << wait << "s";
        refuse(a.fd);
    }
}

void State::takeAccepted()
{
    std::deque<Accepted> taken;
    HandingServer* server = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        takePosted = false;
        taken.swap(queue);
        server = http.get();
    }
    for (size_t i = 0; i < taken.size(); ++i) {
        const Accepted& a = taken[i];
        if (!server) {
            refuse(a.fd);
            continue;
        }
        QByteArray in = a.in;
        if (!a.whole && !readMore(a.fd, in)) {
            (new Connection(a.fd, server, a.ends, dispatcher))->startReading(in);
            continue;
        }
        // Most requests are whole when taken up: served and answered at once.
        const QByteArray out = serveHere(server, a.fd, in, a.ends);
        std::unique_lock<std::mutex> lock(mutex);
        if (stopping || http.get() != server)
            server = nullptr;
        // Stopping the server, which takes it away, runs in this thread too.
        Closer* closer = server ? closers.get() : nullptr;
        lock.unlock();
        // Sent here: handing the answer to another thread would put one more
        // wake-up between the request and its answer (measured slower with
        // four clients than the send itself).
        const int sent = sendMore(a.fd, out, 0);
        if (sent >= 0 && sent < out.size()) {
            (new Connection(a.fd, nullptr, a.ends, dispatcher))->startSending(out, sent);
        } else if (closer) {
            // The client has its answer; closing the connection costs the main
            // thread nearly as much as serving.
            closer->close(a.fd);
        } else {
            closeSocket(a.fd);
        }
    }
}

// In the main thread, inside the library's reading of one request.
void State::serve(const httplib::Request& req, httplib::Response& res)
{
    const Request request = requestOf(req);
    int servedPort = 0;
    std::shared_ptr<Resource> resource;
    {
        std::lock_guard<std::mutex> lock(mutex);
        servedPort = port;
        if (stopping) {
            write(plain(503), res);
            return;
        }
        const auto it = resources.find(request.path);
        if (it != resources.end())
            resource = it->second;
    }
    const QString refusal = loopbackRefusal(request, servedPort);
    if (!refusal.isEmpty()) {
        QLOG_WARN() << "REST: refused" << request.method << request.path << "-" << refusal;
        write(plain(403), res);
        return;
    }
    if (!resource) {
        write(plain(404), res);
        return;
    }
    const MethodHandler handler =
        RestServer::allowedMethods().contains(request.method) ? resource->handler(request.method) : MethodHandler();
    if (!handler) {
        Response refused = plain(405);
        QByteArrayList allowed;
        for (const QByteArray& method : resource->methods()) {
            if (RestServer::allowedMethods().contains(method))
                allowed << method;
        }
        refused.headers.append({"Allow", allowed.join(", ")});
        write(refused, res);
        return;
    }
    Response response;
    try {
        response = handler(request);
    } catch (...) {
        QLOG_ERROR() << "REST: the handler of" << request.path << "threw";
        response = plain(500);
    }
    write(response, res);
}

} // namespace

bool RestServer::AddResource(const std::shared_ptr<Resource>& resource)
{
    if (!resource)
        return false;
    std::lock_guard<std::mutex> lock(state().mutex);
    state().resources[resource->path()] = resource;
    return true;
}

bool RestServer::Start(int port, int waitSeconds)
{
    return state().start(port, waitSeconds);
}

bool RestServer::Stop()
{
    return state().stop();
}

bool RestServer::IsStarted()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().http != nullptr;
}

int RestServer::Port()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().port;
}

int RestServer::Waiting()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return static_cast<int>(state().queue.size());
}

} // namespace Server
