// One bridge query's round trip, page -> native -> page, on QtWebEngine under
// Xvfb: a local page asks a route through CallBridge (the page's DOM event,
// the browser's isolated world, the web channel, CefProxy, the registry, the
// route and back), beside a bare QWebChannel echo object that the page calls
// directly. The page times a run of sequential round trips with
// performance.now(); each iteration reports one round trip's share of it.
//
// Run it under a display: xvfb-run -a build/benchmarks/bench_bridge

#include "QsLog.h"
#include "config/Configurations.h"
#include "form/webview/LocalPages.h"
#include "form/webview/cef/QCefView.h"
#include "form/webview/cef/webengine/QCefContext.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "util/AppHelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

const int kRoundTrips = 50;

const char* const kBridgePage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><script>
function bench(k) {
  var i = 0, t0 = performance.now();
  function next() {
    if (i++ === k) {
      CallBridge.cefQuery({ request: 'bench/done?ms=' + (performance.now() - t0) });
      return;
    }
    CallBridge.cefQuery({ request: 'bench/echo?x=' + i, onSuccess: next, onFailure: next });
  }
  next();
}
</script></head><body></body></html>)";

const char* const kChannelPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><script>
new QWebChannel(qt.webChannelTransport, function (channel) { window.echo = channel.objects.echo; });
function bench(k) {
  var i = 0, t0 = performance.now();
  function next() {
    if (i++ === k) { echo.done(performance.now() - t0); return; }
    echo.echo('x=' + i, function (r) { next(); });
  }
  next();
}
</script></head><body></body></html>)";

// The bare echo object of the comparison, and where both runs leave their time.
class Echo : public QObject
{
    Q_OBJECT

public:
    double lastMs = -1;
    QEventLoop* loop = nullptr;

public slots:
    QString echo(const QString& text) { return text; }
    void done(double ms)
    {
        lastMs = ms;
        if (loop)
            loop->quit();
    }
};

Echo g_echo;
QCefView* g_bridgeView = nullptr;
QWebEnginePage* g_channelPage = nullptr;

bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The run waits in an event loop as the program's own, which sleeps until
// something comes.
void runRounds(benchmark::State& state, const std::function<void()>& start)
{
    for (auto _ : state) {
        g_echo.lastMs = -1;
        QEventLoop loop;
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        g_echo.loop = &loop;
        start();
        if (g_echo.lastMs < 0)
            loop.exec();
        g_echo.loop = nullptr;
        if (g_echo.lastMs < 0) {
            state.SkipWithError("the page did not finish");
            return;
        }
        state.SetIterationTime(g_echo.lastMs / 1000.0 / kRoundTrips);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CallBridgeQuery(benchmark::State& state)
{
    runRounds(state, [] {
        g_bridgeView->executeJavascriptWithResult(0, QStringLiteral("bench(%1)").arg(kRoundTrips), QString(),
                                                  1);
    });
}
BENCHMARK(BM_CallBridgeQuery)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);

void BM_BareWebChannelEcho(benchmark::State& state)
{
    runRounds(state, [] { g_channelPage->runJavaScript(QStringLiteral("bench(%1)").arg(kRoundTrips)); });
}
BENCHMARK(BM_BareWebChannelEcho)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);

bool loadAndWait(QWebEnginePage* page, const QString& html, const QUrl& base)
{
    bool loaded = false;
    QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    page->setHtml(html, base);
    return waitFor([&] { return loaded; });
}

} // namespace

int main(int argc, char** argv)
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::WarnLevel);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir dir;
    AppHelper::setAppDirForTesting(dir.path());
    Configurations::instance().load();
    QDir().mkpath(dir.filePath("assets/html"));
    QFile page(dir.filePath("assets/html/bench.html"));
    if (!page.open(QIODevice::WriteOnly) || page.write(kBridgePage) < 0)
        return 1;
    page.close();

    QCefConfig config;
    config.setCachePath(dir.filePath("Cache/cef"));
    config.setBridgeObjectName("CallBridge");
    config.addCommandLineSwitch("disable-gpu");
    // Both pages in one renderer process: on a shared machine two processes
    // may land on cores of unequal speed, which the ratio would show.
    config.addCommandLineSwitchWithValue("renderer-process-limit", "1");
    int noArgs = 0;
    QCefContext context(&app, noArgs, nullptr, &config);
    context.addLocalFolderResource(dir.filePath("assets/html"), LocalPages::pageHost());

    IDistributor::instance()->registerRoute(
        "bench/echo", "",
        [](QList<QVariant>*, QMap<QString, QVariant>* params) {
            return CefResult("bench/echo").setSuccess("ok", params->value("x").toString());
        },
        RouteKind::Query);
    IDistributor::instance()->registerRoute(
        "bench/done", "",
        [](QList<QVariant>*, QMap<QString, QVariant>* params) {
            g_echo.done(params->value("ms").toDouble());
            return CefResult("bench/done");
        },
        RouteKind::Query);

    QCefView bridgeView(QString(), nullptr);
    QObject::connect(&bridgeView, &QCefView::cefQueryRequest, CefProxy::instance(),
                     &CefProxy::onQCefQueryProxy);
    bool bridgeLoaded = false;
    QObject::connect(&bridgeView, &QCefView::loadEnd, [&] { bridgeLoaded = true; });
    bridgeView.resize(400, 300);
    bridgeView.show();
    bridgeView.navigateToUrl(LocalPages::hostUrl("bench.html"));
    g_bridgeView = &bridgeView;

    // The echo page in the bridge view's profile, so that it can share its process.
    QWebEngineView channelView;
    QWebEngineView* bridgeEngine = bridgeView.findChild<QWebEngineView*>();
    if (!bridgeEngine)
        return 1;
    channelView.setPage(new QWebEnginePage(bridgeEngine->page()->profile(), &channelView));
    QWebChannel channel;
    channel.registerObject(QStringLiteral("echo"), &g_echo);
    channelView.page()->setWebChannel(&channel);
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!channelScript.open(QIODevice::ReadOnly))
        return 1;
    QWebEngineScript script;
    script.setSourceCode(QString::fromUtf8(channelScript.readAll()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    channelView.page()->scripts().insert(script);
    channelView.resize(400, 300);
    channelView.show();
    g_channelPage = channelView.page();

    bool channelReady = false;
    if (!waitFor([&] { return bridgeLoaded; }) ||
        !loadAndWait(g_channelPage, QString::fromUtf8(kChannelPage),
                     QUrl(QStringLiteral("https://bench.invalid/"))) ||
        !waitFor([&] {
            g_channelPage->runJavaScript(QStringLiteral("!!window.echo"),
                                         [&](const QVariant& ready) { channelReady = ready.toBool(); });
            return channelReady;
        })) {
        fprintf(stderr, "the pages did not load\n");
        return 1;
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "bench_bridge.moc"
