// What one second of audio costs on its way into a flow, as a share of one
// core (the CPU time that second takes, divided by the second):
//
// - BM_DeviceFramesToCallback: 125 SBC frames of 32 bytes (a second of device
//   voice) through the device-frame source to its callback: decode, blocks of
//   1024 bytes, the source's buffer.
// - BM_DevicePath: the same frames as the program gets them from a HID
//   device: read by the device's listener thread (from the loopback HID
//   backend), handed to the main thread one queued call per frame, decoded,
//   and each block through the record callback adapter (level, dump, one
//   message) to the flow's next node. The process's CPU time, all threads.
// - BM_LoopbackBlock/<rate>: one second of float stereo loop-back audio at the
//   rate through AudioSpeaker::onResult (resampling to 16 kHz, down-mix, the
//   source's buffer, its callback), beside BM_BareResample/<rate>:
//   libsamplerate's src_simple alone on the same block with the same
//   converter.
//
// The shares are printed after the table, as percent of one core, with the
// ratio of each loop-back block to its bare resampling.
//
// The SBC frames come from sbcenc on a sox tone (16 kHz mono, 8 subbands, 16
// blocks, bitpool 12), made when the benchmark starts.

#include "logic/businessLogic/record/AudioSpeaker.h"
#include "logic/businessLogic/record/IRecordCallback.h"
#include "logic/businessLogic/record/ISpeakerCallback.h"
#include "logic/businessLogic/record/RowDataRecordDevice.h"

#ifdef CORVANE_BENCH_DEVICE_PATH
#include "AppDirScope.h"
#include "MonitorFixture.h"
#include "config/Configurations.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "logic/businessLogic/record/RecordCallbackAdapter.h"
#include "logic/businessLogic/record/RecordDeviceAdapter.h"
#include "logic/businessLogic/workflow/WorkMessage.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include <QElapsedTimer>
#include <QEventLoop>
#endif

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace {

QList<QByteArray> g_frames;

bool run(const QString& program, const QStringList& args, const QString& out = QString())
{
    QProcess process;
    if (!out.isEmpty())
        process.setStandardOutputFile(out);
    process.start(program, args);
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

bool makeFrames()
{
    QTemporaryDir dir;
    const QString au = dir.filePath("tone.au");
    const QString sbc = dir.filePath("tone.sbc");
    if (!run("sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-B", au, "synth",
                     "1", "sine", "440", "vol", "0.5"}) ||
        !run("sbcenc", {"-s", "8", "-B", "16", "-b", "12", au}, sbc))
        return false;
    QFile file(sbc);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stream = file.readAll();
    for (int offset = 0; offset + 32 <= stream.size(); offset += 32)
        g_frames << stream.mid(offset, 32);
    return g_frames.size() == 125;
}

// What a flow's callback does at the least: look at every block.
class CountingCallback : public IRecordCallback
{
public:
    void onData(QByteArray& data) override { bytes += data.size(); }
    qint64 bytes = 0;
};

void BM_DeviceFramesToCallback(benchmark::State& state)
{
    RowDataRecordDevice source;
    CountingCallback callback;
    source.setCallback(&callback);
    for (auto _ : state) {
        source.buffer.clear();
        source.start();
        for (const QByteArray& frame : g_frames)
            source.onSbcData(frame);
        source.stop();
    }
    if (callback.bytes != qint64(state.iterations()) * 32000)
        state.SkipWithError("the callback did not get 32000 bytes a second");
}
BENCHMARK(BM_DeviceFramesToCallback)->Unit(benchmark::kMicrosecond);

#ifdef CORVANE_BENCH_DEVICE_PATH

const QByteArray kVoicePath = "/dev/hidraw-bench-voice";

// The node after the flow's root: counts the audio and ends the wait when a
// second has come.
class SecondCounter : public IWorkHandle
{
public:
    bool startHandle() override { return true; }
    bool stopHandle() override { return true; }
    QSharedPointer<WorkMessage> messageHandle(QSharedPointer<WorkMessage> message) override
    {
        if (message->type == NodeType_Device) {
            bytes += static_cast<QByteArray*>(message->payload)->size();
            if (loop && bytes >= target)
                loop->quit();
        }
        return {};
    }
    qint64 bytes = 0;
    qint64 target = 0;
    QEventLoop* loop = nullptr;
};

// Does nothing: the root's own handler, which the audio passes by.
class NoHandler : public IWorkHandle
{
public:
    bool startHandle() override { return true; }
    bool stopHandle() override { return true; }
    QSharedPointer<WorkMessage> messageHandle(QSharedPointer<WorkMessage>) override { return {}; }
};

// A device announced by the HID monitor from the loopback backend, and the
// flow's source, callback adapter and root before the counting node. Made
// once in main: the benchmark function runs several times.
struct DeviceRig
{
    TestSupport::AppDirScope appDir;
    MonitorTest::MouseFamilyFactory factory;
    MonitorTest::HidBench bench;
    DeviceContext* context = nullptr;
    std::unique_ptr<RecordDeviceAdapter> adapter;
    QSharedPointer<AsynWorkNode> root;
    QSharedPointer<SecondCounter> counter;
    std::unique_ptr<RecordCallbackAdapter> callback;

    bool setUp()
    {
        Configurations::instance().bufferSize = 40960;
        factory.addProduct(QStringLiteral("Voice Mouse"), MonitorTest::hidEntry(0x1234, 0x5678, 0xFF00, 7));
        bench.backend.addDevice(TestSupport::ScriptedHidDevice{
            MonitorTest::hidInterface(kVoicePath, 0x1234, 0x5678), {MonitorTest::reply(7)}, -1, false});
        HidMonitor::instance()->scan();
        QElapsedTimer waited;
        waited.start();
        while (bench.window.added.isEmpty() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (bench.window.added.isEmpty())
            return false;
        context = bench.window.added.first();
        adapter = std::make_unique<RecordDeviceAdapter>(context);
        root = QSharedPointer<AsynWorkNode>::create(QStringLiteral("Node Start&Device"),
                                                    QSharedPointer<NoHandler>::create());
        counter = QSharedPointer<SecondCounter>::create();
        root->addNext(QSharedPointer<WorkNode>::create(QStringLiteral("Node Count"), counter));
        callback = std::make_unique<RecordCallbackAdapter>(root);
        callback->setContext(context);
        adapter->setCallback(callback.get());
        adapter->setRecordDevice(RecordDeviceAdapter::RawDataType);
        return true;
    }
    ~DeviceRig()
    {
        adapter.reset();
        callback.reset();
    }
};

DeviceRig* g_rig = nullptr;

void BM_DevicePath(benchmark::State& state)
{
    if (!g_rig) {
        state.SkipWithError("the loopback HID device was not announced");
        return;
    }
    SecondCounter& counter = *g_rig->counter;
    QEventLoop loop;
    counter.loop = &loop;
    const qint64 before = counter.bytes;
    for (auto _ : state) {
        // 31 whole blocks come while the frames arrive; the stop hands on the rest.
        counter.target = counter.bytes + 31 * RowDataRecordDevice::BlockSize;
        g_rig->adapter->start();
        for (const QByteArray& frame : g_frames)
            g_rig->bench.backend.queueReport(kVoicePath, frame);
        loop.exec();
        g_rig->adapter->stop();
    }
    counter.loop = nullptr;
    if (counter.bytes - before != qint64(state.iterations()) * 32000)
        state.SkipWithError("the flow did not get 32000 bytes a second");
}
BENCHMARK(BM_DevicePath)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

#endif

// One second of a 440 Hz tone as interleaved float stereo at the rate.
QByteArray floatStereoSecond(int rate)
{
    QByteArray block(rate * 2 * int(sizeof(float)), Qt::Uninitialized);
    auto* samples = reinterpret_cast<float*>(block.data());
    for (int i = 0; i < rate; ++i)
        samples[2 * i] = samples[2 * i + 1] = float(0.3 * std::sin(2 * M_PI * 440 * i / rate));
    return block;
}

class CountingSpeakerCallback : public ISpeakerCallback
{
public:
    void onData(QByteArray& data) override { bytes += data.size(); }
    qint64 bytes = 0;
};

void BM_LoopbackBlock(benchmark::State& state)
{
    const int rate = int(state.range(0));
    const QByteArray block = floatStereoSecond(rate);
    AudioSpeaker speaker(nullptr);
    speaker.onInit(WaveFormat{2, rate});
    CountingSpeakerCallback callback;
    speaker.setCallback(&callback);
    for (auto _ : state) {
        // A meeting keeps all of it; here each second starts anew.
        speaker.buffer.clear();
        speaker.onResult(block);
    }
    if (callback.bytes != qint64(state.iterations()) * 32000)
        state.SkipWithError("the callback did not get 32000 bytes a second");
}
BENCHMARK(BM_LoopbackBlock)->Arg(48000)->Arg(44100)->Unit(benchmark::kMicrosecond);

void BM_BareResample(benchmark::State& state)
{
    const int rate = int(state.range(0));
    const QByteArray block = floatStereoSecond(rate);
    const long samples = block.size() / 4;
    const long outSamples = long(std::floor(samples * 16000.0 / rate));
    std::vector<float> out(static_cast<size_t>(outSamples));
    for (auto _ : state) {
        SRC_DATA data;
        std::memset(&data, 0, sizeof data);
        data.data_in = reinterpret_cast<const float*>(block.constData());
        data.data_out = out.data();
        data.input_frames = samples / 2;
        data.output_frames = outSamples / 2;
        data.src_ratio = 16000.0 / rate;
        if (src_simple(&data, SRC_SINC_BEST_QUALITY, 2) != 0)
            state.SkipWithError("src_simple failed");
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BareResample)->Arg(48000)->Arg(44100)->Unit(benchmark::kMicrosecond);

// The console table, then each benchmark's CPU time per second of audio as
// percent of one core, and the loop-back blocks beside bare resampling.
class ShareReporter : public benchmark::ConsoleReporter
{
public:
    ShareReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions, their median alone.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || !(single || median))
                continue;
            const double seconds = cpuSecondsPerIteration(run);
            m_lines.push_back(run.benchmark_name() + ": " + percent(seconds) + " of one core");
            m_cpu[run.run_name.function_name + "/" + run.run_name.args] = seconds;
        }
    }
    void Finalize() override
    {
        std::ostream& out = GetOutputStream();
        out << "\nCPU time per second of audio, as a share of one core:\n";
        for (const std::string& line : m_lines)
            out << "  " << line << "\n";
        for (const char* rate : {"48000", "44100"}) {
            const auto block = m_cpu.find(std::string("BM_LoopbackBlock/") + rate);
            const auto bare = m_cpu.find(std::string("BM_BareResample/") + rate);
            if (block != m_cpu.end() && bare != m_cpu.end() && bare->second > 0) {
                char ratio[32];
                std::snprintf(ratio, sizeof ratio, "%.2f", block->second / bare->second);
                out << "  loop-back block / bare src_simple at " << rate << " Hz: " << ratio << "\n";
            }
        }
        ConsoleReporter::Finalize();
    }

private:
    static double cpuSecondsPerIteration(const Run& run)
    {
        return run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    static std::string percent(double seconds)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f %%", seconds * 100.0);
        return text;
    }

    std::vector<std::string> m_lines;
    std::map<std::string, double> m_cpu;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!makeFrames()) {
        std::fprintf(stderr, "bench_audio_path: sox and sbcenc must make 125 frames\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
#ifdef CORVANE_BENCH_DEVICE_PATH
    auto rig = std::make_unique<DeviceRig>();
    if (rig->setUp())
        g_rig = rig.get();
#endif
    ShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
#ifdef CORVANE_BENCH_DEVICE_PATH
    g_rig = nullptr;
    rig.reset();
#endif
    return 0;
}
