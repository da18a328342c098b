#include "util/restserver/RestServer.h"

#include "QsLog.h"
#include "ThreadSync.h"
#include "util/restserver/BoundedServer.h"
#include "util/restserver/LoopbackGuard.h"

#include <QCoreApplication>
#include <QObject>

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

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

namespace {

// A request has this long from its connection to its last header: the pages
// and tools that call this server send theirs at once.
const std::chrono::seconds kRequestDeadline(3);
// Connections served at once; past that they wait for a worker (at most about
// the deadline, as each is either served or cut by then).
const std::size_t kMaxWorkers = 256;
const std::size_t kIdleWorkers = 4;
const int kBacklog = 256;

// One request handed to the main thread; guarded by the state's mutex.
struct Call
{
    bool finished = false;
    // The server thread stopped waiting: the main thread leaves it alone.
    bool abandoned = false;
    Response response;
};

class Dispatcher;

struct State
{
    ~State() { stop(); }

    bool start(int port, int waitSeconds);
    bool stop();
    void serve(const httplib::Request& req, httplib::Response& res);
    Response callInMainThread(const MethodHandler& handler, const Request& request);
    void runCall(const std::shared_ptr<Call>& call, const MethodHandler& handler, const Request& request);

    std::mutex mutex;
    // A call finished, or the server stops.
    std::condition_variable changed;
    std::map<QString, std::shared_ptr<Resource>> resources;
    std::unique_ptr<httplib::Server> http;
    std::thread listener;
    int port = 0;
    int waitSeconds = 30;
    int waiting = 0;
    bool stopping = false;
    // In the main thread; null once the application object is gone.
    Dispatcher* dispatcher = nullptr;
};

State& state()
{
    static State s;
    return s;
}

// The main-thread end of the handed-over calls, a child of the application
// object: it goes with it, and later requests are not posted anywhere.
class Dispatcher : public QObject
{
public:
    using QObject::QObject;
    ~Dispatcher() override
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().dispatcher = nullptr;
    }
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
        request.parameters.append(
            {QString::fromStdString(param.first), QString::fromStdString(param.second)});
    for (const auto& header : req.headers)
        request.headers.append(
            {QByteArray::fromStdString(header.first), QByteArray::fromStdString(header.second)});
    return request;
}

void write(const Response& response, httplib::Response& res)
{
    res.status = response.status;
    res.body = response.body.toStdString();
    for (const auto& header : response.headers)
        res.set_header(header.first.toStdString(), header.second.toStdString());
}

bool State::start(int port, int waitSeconds)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (http)
        return false;
    // One request per connection, answered with "Connection: close".
    auto server = std::make_unique<BoundedServer>(kRequestDeadline);
    server->new_task_queue = [] { return new ElasticPool(kMaxWorkers, kIdleWorkers); };
    server->set_read_timeout(kRequestDeadline);
    server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        BoundedServer::requestArrived();
        serve(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    // The wire format has no content type; the library would add one.
    server->set_post_routing_handler(
        [](const httplib::Request&, httplib::Response& res) { res.headers.erase("Content-Type"); });
    int bound = port;
    if (port == 0)
        bound = server->bind_to_any_port("127.0.0.1");
    else if (!server->bind_to_port("127.0.0.1", port))
        bound = -1;
    if (bound <= 0)
        return false;
    if (!server->setBacklog(kBacklog))
        QLOG_WARN() << "REST: cannot widen the backlog of port" << bound;

    if (!dispatcher) {
        if (QCoreApplication* app = QCoreApplication::instance())
            dispatcher = new Dispatcher(app);
    }
    this->port = bound;
    this->waitSeconds = waitSeconds;
    stopping = false;
    http = std::move(server);
    httplib::Server* running = http.get();
    listener = std::thread([running] { running->listen_after_bind(); });
    // A stop before the loop runs would be missed by the library.
    while (!running->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

bool State::stop()
{
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!http)
            return false;
        stopping = true;
        server = std::move(http);
        thread = std::move(listener);
        port = 0;
    }
    // Requests waiting for the main thread give up now: this thread is it.
    changed.notify_all();
    server->stop();
    thread.join();
    return true;
}

void State::serve(const httplib::Request& req, httplib::Response& res)
{
    const Request request = requestOf(req);
    int servedPort = 0;
    std::shared_ptr<Resource> resource;
    {
        std::lock_guard<std::mutex> lock(mutex);
        servedPort = port;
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
    const MethodHandler handler = RestServer::allowedMethods().contains(request.method)
                                      ? resource->handler(request.method)
                                      : MethodHandler();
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
    write(callInMainThread(handler, request), res);
}

Response State::callInMainThread(const MethodHandler& handler, const Request& request)
{
    auto call = std::make_shared<Call>();
    std::unique_lock<std::mutex> lock(mutex);
    if (stopping || !dispatcher)
        return plain(503);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    ThreadSync::post(dispatcher, [this, call, handler, request] { runCall(call, handler, request); });
    ++waiting;
    changed.wait_until(lock, deadline, [&] { return call->finished || stopping; });
    --waiting;
    if (!call->finished) {
        call->abandoned = true;
        QLOG_WARN() << "REST: no answer from the main thread for" << request.path;
        return plain(503);
    }
    return call->response;
}

void State::runCall(const std::shared_ptr<Call>& call, const MethodHandler& handler, const Request& request)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (call->abandoned)
            return;
    }
    Response response;
    try {
        response = handler(request);
    } catch (...) {
        QLOG_ERROR() << "REST: the handler of" << request.path << "threw";
        response = plain(500);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        call->response = std::move(response);
        call->finished = true;
    }
    changed.notify_all();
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
    return state().waiting;
}

} // namespace Server
