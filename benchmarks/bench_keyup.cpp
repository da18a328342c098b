// Key-up overhead of voice typing without the cloud: from the flow's stop
// (the fixed 500 ms delay left out) to the final text at the input layer,
// through the real nodes, the typing handler and the main window's typing
// slot. The engine is in-process and answers its stop at once with the
// final sentence.

#include "config/Engines.h"
#include "config/language/Languages.h"
#include "config/setting/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/Product.h"
#include "form/IMainWindow.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "systems/fake/FakeInputSimulator.h"

#include <QApplication>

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

void BM_KeyUpToTypedText(benchmark::State& state)
{
    Engines::instance()->addEngine("AIUI", "bench-app", "ws://127.0.0.1:9/", "k", QString(), Engines::AIUI,
                                   Engines::ASR);
    Languages::instance()->addLanguageSetting("中文简体,XF普通话", "ASR", 1, "bench-app,AIUI");
    FunctionImpl::setEngineFactoryForTesting(
        [](Languages::LanguageSetting*, DeviceContext*) { return new PromptEngine; });
    FakeInputSimulator input;
    setInputSimulator(&input);

    Product product;
    Identification identification;
    MouseSetting settings;
    settings.asr_languageAndAccent = QStringLiteral("main,mandarin");
    settings.asr_typingOutputMode = 1;
    DeviceContext context;
    context.device = new DeviceHardwareInfo;
    context.product = &product;
    context.productInfo = &product.info;
    context.identification = &identification;
    context.settings = &settings;
    Window window;
    FunctionImpl functions(&window, &context);

    for (auto _ : state) {
        state.PauseTiming();
        input.clear();
        functions.invokeFunction(ActionType_VoiceTyping, QuilletFunctionFlags(FunctionFlag_On), QString());
        state.ResumeTiming();
        functions.stopFlow({}, 0);
        while (input.inputs().isEmpty())
            QCoreApplication::processEvents();
        state.PauseTiming();
        while (functions.isStopPending())
            QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    setInputSimulator(nullptr);
    FunctionImpl::setEngineFactoryForTesting({});
}
BENCHMARK(BM_KeyUpToTypedText)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
