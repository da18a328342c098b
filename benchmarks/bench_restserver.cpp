// GET requests per second on loopback through the local REST server (guard,
// hand-over to the main thread, route lookup, reply JSON) beside a bare
// cpp-httplib server with a hello handler, both asked by the same client:
// cpp-httplib's, one connection per request, one thread and four.
//
// The Qt main thread runs its event loop, as in the program; the benchmarks
// run on a thread of their own.

#include "QsLog.h"
#include "config/Configurations.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "util/RestServerHelper.h"
#include "util/restserver/RestServer.h"

#include <QCoreApplication>
#include <QTextCodec>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <thread>

namespace {

int g_restPort = 0;
int g_barePort = 0;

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
    if (g_restPort <= 0 || g_barePort <= 0)
        return 1;

    std::thread runner([&] {
        benchmark::RunSpecifiedBenchmarks();
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    runner.join();
    bare.stop();
    bareThread.join();
    RestServerHelper::instance()->stop();
    benchmark::Shutdown();
    return 0;
}
