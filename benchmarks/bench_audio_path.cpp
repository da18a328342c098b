// One second of device voice (125 SBC frames of 32 bytes, as a HID device
// sends them) through the device-frame source to its callback: decode, blocks
// of 1024 bytes, the source's buffer. "core_share" is the CPU time one second
// of audio costs, as a fraction of one core.
//
// The frames come from sbcenc on a sox tone (16 kHz mono, 8 subbands, 16
// blocks, bitpool 12), made when the benchmark starts.

#include "logic/businessLogic/record/IRecordCallback.h"
#include "logic/businessLogic/record/RowDataRecordDevice.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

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
    // Iterations per second inverted: seconds of CPU per second of audio.
    state.counters["core_share"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DeviceFramesToCallback)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!makeFrames()) {
        std::fprintf(stderr, "bench_audio_path: sox and sbcenc must make 125 frames\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
