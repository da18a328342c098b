// One voice-typing press and release without the cloud, as the program runs
// it: the press (the dispatcher's request frame: a new engine and speech node,
// the flow started), the flow's stop (the fixed 500 ms delays left out), the
// final text at the input layer through the real nodes, the typing handler
// and the main window's typing slot, and the flow's completion. Both requests
// arrive as queued calls, as from a device's listener thread, and every
// iteration runs the event loop until it is done, so the engines each press
// replaces are released (deleteLater) as in the program. The engine is
// in-process and answers its stop at once with the final sentence.
//
// BM_NewEngine is the share of a press that building and releasing the real
// engine of the language (AIUI: its websocket, timers and protocol state)
// takes, without connecting.

#include "config/Engines.h"
#include "config/language/Languages.h"
#include "config/setting/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/Product.h"
#include "form/IMainWindow.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "systems/fake/FakeInputSimulator.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

class PromptEngine : public IAsrEngine
{
public:
    PromptEngine() : IAsrEngine(Engines::AIUI, QString(), QString(), QString(), QString()) {}
    void init() override {}
    void start() override {}
    void stop() override
    {
        AsrResult result;
        result.text = result.finishText = QStringLiteral("今天下午三点开会");
        result.isCorrectFinish = true;
        result.isFinish = 1;
        deliver(result);
    }
    void clean() override {}
    void sendData(const QByteArray&) override {}
    QString getContent() override { return QString(); }
    void OnTextMessageReceived(const QString&) override {}
    QString engineName() override { return QStringLiteral("prompt"); }
};

class Window : public IMainWindow
{
public:
    void addDevice(DeviceContext*) override {}
    void removeDevice(DeviceContext*) override {}
    void deviceStatusChange(NotifyType, QVariant, QVariant) override {}

protected:
    void showNoDevicePage() override {}
    void removeNoDevicePage() override {}
};

struct Device
{
    Device()
    {
        settings.asr_languageAndAccent = QStringLiteral("main,mandarin");
        settings.asr_typingOutputMode = 1;
        context.device = new DeviceHardwareInfo;
        context.product = &product;
        context.productInfo = &product.info;
        context.identification = &identification;
        context.settings = &settings;
    }
    Product product;
    Identification identification;
    MouseSetting settings;
    DeviceContext context;
};

// Once: the benchmark functions run several times.
void registerLanguage()
{
    static const bool registered = [] {
        Engines::instance()->addEngine("AIUI", "bench-app", "ws://127.0.0.1:9/", "k", QString(), Engines::AIUI,
                                       Engines::ASR);
        Languages::instance()->addLanguageSetting("中文简体,XF普通话", "ASR", 1, "bench-app,AIUI");
        return true;
    }();
    Q_UNUSED(registered)
}

void BM_KeyUpToTypedText(benchmark::State& state)
{
    registerLanguage();
    FunctionImpl::setEngineFactoryForTesting(
        [](Languages::LanguageSetting*, DeviceContext*) { return new PromptEngine; });
    FakeInputSimulator input;
    setInputSimulator(&input);
    Device device;
    Window window;
    FunctionImpl functions(&window, &device.context);
    QEventLoop loop;
    // The loop's own check: the text is typed and the flow has completed.
    QTimer done;
    done.setInterval(0);
    QObject::connect(&done, &QTimer::timeout, &loop, [&] {
        if (!input.inputs().isEmpty() && !functions.isStopPending())
            loop.quit();
    });

    for (auto _ : state) {
        input.clear();
        QMetaObject::invokeMethod(
            &functions,
            [&functions] {
                functions.invokeFunction(ActionType_VoiceTyping, QuilletFunctionFlags(FunctionFlag_On), QString());
                functions.stopFlow({}, 0);
            },
            Qt::QueuedConnection);
        done.start();
        loop.exec();
        done.stop();
    }
    setInputSimulator(nullptr);
    FunctionImpl::setEngineFactoryForTesting({});
}
BENCHMARK(BM_KeyUpToTypedText)->Unit(benchmark::kMicrosecond);

void BM_NewEngine(benchmark::State& state)
{
    registerLanguage();
    Device device;
    Languages::LanguageSetting* setting =
        Languages::instance()->settingByParam(Engines::ASR, device.settings.asr_languageAndAccent);
    if (!setting) {
        state.SkipWithError("no language entry");
        return;
    }
    QEventLoop loop;
    for (auto _ : state) {
        QMetaObject::invokeMethod(
            &loop,
            [&] {
                IAsrEngine* engine = AsrEngineHelper::createEngine(setting, &device.context);
                engine->setContext(&device.context);
                engine->deleteLater();
                QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        loop.exec();
    }
}
BENCHMARK(BM_NewEngine)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Inside the application's event loop, as the program's requests are.
    QTimer::singleShot(0, &app, [&app] {
        benchmark::RunSpecifiedBenchmarks();
        app.quit();
    });
    app.exec();
    benchmark::Shutdown();
    return 0;
}
