// GET requests per second on loopback through the local REST server (the
// connection handed to the main thread, guard, route lookup, reply JSON)
// beside a bare cpp-httplib server with a hello handler, both asked by the
// same client: cpp-httplib's, one connection per request, one thread and four.
//
// Where the time goes: the bare server once more, its handler waiting for the
// Qt main thread to run an empty call (a server thread that hands each
// request over and sleeps until it is done, as the REST server did before);
// and, without the network, the route's reply JSON and the loopback guard.
//
// The Qt main thread runs its event loop, as in the program; the benchmarks
// run on a thread of their own.

#include "QsLog.h"
#include "config/Configurations.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "util/RestServerHelper.h"
#include "util/restserver/LoopbackGuard.h"
#include "util/restserver/RestServer.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCodec>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

int g_restPort = 0;
int g_barePort = 0;
int g_waitingPort = 0;

void get(benchmark::State& state, int port, const char* path)
{
    httplib::Client client("127.0.0.1", port);
    for (auto _ : state) {
        const auto answer = client.Get(path);
        if (!answer || answer->status != 200) {
            state.SkipWithError("request failed");
            break;
        }
        benchmark::DoNotOptimize(answer->body.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BareHttplibHello(benchmark::State& state)
{
    get(state, g_barePort, "/hello");
}
BENCHMARK(BM_BareHttplibHello)->Threads(1)->Threads(4)->UseRealTime();

void BM_RestServerRoute(benchmark::State& state)
{
    get(state, g_restPort, "/api/bench/hello?name=world");
}
BENCHMARK(BM_RestServerRoute)->Threads(1)->Threads(4)->UseRealTime();

void BM_BareHttplibWaitingForMainThread(benchmark::State& state)
{
    get(state, g_waitingPort, "/hello");
}
BENCHMARK(BM_BareHttplibWaitingForMainThread)->Threads(1)->Threads(4)->UseRealTime();

// What the GET handler builds per request: the route's result as JSON inside
// the reply's JSON.
void BM_RouteReplyJson(benchmark::State& state)
{
    RouteEntry* entry = IDistributor::instance()->find(RouteKind::Query, QStringLiteral("bench/hello"));
    for (auto _ : state) {
        QMap<QString, QVariant> params{{QStringLiteral("name"), QStringLiteral("world")}};
        const CefResult result = entry->handler(nullptr, &params);
        const QByteArray body =
            QJsonDocument(QJsonObject{{QStringLiteral("data"), result.toJson()}}).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(body.data());
    }
}
BENCHMARK(BM_RouteReplyJson);

void BM_LoopbackGuard(benchmark::State& state)
{
    Server::Request request;
    request.method = "GET";
    request.path = QStringLiteral("/api/bench/hello");
    request.headers = {{"Host", "127.0.0.1:7001"},
                       {"Accept", "*/*"},
                       {"Connection", "close"},
                       {"User-Agent", "cpp-httplib/0.11"}};
    for (auto _ : state)
        benchmark::DoNotOptimize(Server::loopbackRefusal(request, 7001));
}
BENCHMARK(BM_LoopbackGuard);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::WarnLevel);
    benchmark::Initialize(&argc, argv);

    IDistributor::instance()->registerRoute(
        "bench/hello", "",
        [](QList<QVariant>*, QMap<QString, QVariant>* params) {
            return CefResult("bench/hello").setSuccess("hello", params->value("name").toString());
        },
        RouteKind::Query);
    Configurations::instance().restServerPort = 0;
    RestServerHelper::instance()->start();
    g_restPort = Server::RestServer::Port();

    httplib::Server bare;
    bare.Get("/hello",
             [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    g_barePort = bare.bind_to_any_port("127.0.0.1");
    std::thread bareThread([&] { bare.listen_after_bind(); });

    httplib::Server waiting;
    waiting.Get("/hello", [&app](const httplib::Request&, httplib::Response& res) {
        std::mutex mutex;
        std::condition_variable done;
        bool ran = false;
        QMetaObject::invokeMethod(
            &app,
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                ran = true;
                done.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return ran; });
        res.set_content("hello", "text/plain");
    });
    g_waitingPort = waiting.bind_to_any_port("127.0.0.1");
    std::thread waitingThread([&] { waiting.listen_after_bind(); });
    if (g_restPort <= 0 || g_barePort <= 0 || g_waitingPort <= 0)
        return 1;

    std::thread runner([&] {
        benchmark::RunSpecifiedBenchmarks();
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    runner.join();
    bare.stop();
    bareThread.join();
    waiting.stop();
    waitingThread.join();
    RestServerHelper::instance()->stop();
    benchmark::Shutdown();
    return 0;
}
