#pragma once

// What the audio-source tests share: SBC frames made at test time by sox and
// sbcenc with sbcdec's PCM of the same file, a callback that copies what it
// gets into a journal, and a device context whose logic's stop requests land
// in the same journal.

#include "TestSupport.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "device/Product.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"
#include "logic/businessLogic/record/IRecordCallback.h"
#include "logic/businessLogic/record/IRecordStatus.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace RecordTest {

inline bool run(const QString& program, const QStringList& args, const QString& stdoutFile = QString())
{
    QProcess process;
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile);
    process.start(program, args);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Frames of one sbcenc run on a sox sine (16 kHz mono, 8 subbands, 16 blocks)
// and the s16le PCM that sbcdec -f makes of the same file.
struct SbcClip
{
    QList<QByteArray> frames;
    QByteArray reference;
    QString error;
};

// 0.2 s of 440 Hz: 25 frames; bitpool 12 gives 32-byte frames, 6 gives 20.
inline SbcClip makeSbcClip(int bitpool, double seconds = 0.2, int frequency = 440)
{
    SbcClip clip;
    QTemporaryDir dir;
    const QString au = dir.filePath("tone.au");
    const QString sbc = dir.filePath("tone.sbc");
    const QString decoded = dir.filePath("tone.dec.au");
    const QString pcm = dir.filePath("tone.pcm");
    if (!run("sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-B", au, "synth",
                     QString::number(seconds), "sine", QString::number(frequency), "vol", "0.5"})) {
        clip.error = "sox could not make the tone";
        return clip;
    }
    if (!run("sbcenc", {"-s", "8", "-B", "16", "-b", QString::number(bitpool), au}, sbc)) {
        clip.error = "sbcenc failed";
        return clip;
    }
    if (!run("sbcdec", {"-f", decoded, sbc}) ||
        !run("sox", {"-q", decoded, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", pcm})) {
        clip.error = "sbcdec or sox failed";
        return clip;
    }
    const QByteArray stream = TestSupport::readFile(sbc);
    // Every frame of one bitpool has the same length: 4 header bytes, 4 bytes
    // of scale factors for 8 subbands, then 16 blocks of bitpool bits.
    const int frameSize = 8 + (16 * bitpool + 7) / 8;
    for (int offset = 0; offset + frameSize <= stream.size(); offset += frameSize)
        clip.frames << stream.mid(offset, frameSize);
    clip.reference = TestSupport::readFile(pcm);
    return clip;
}

// Copies every block; "block <size>" lines go to the journal.
class RecordingCallback : public IRecordCallback
{
public:
    explicit RecordingCallback(QStringList* journal = nullptr) : journal(journal) {}

    void onData(QByteArray& data) override
    {
        blocks << QByteArray(data.constData(), data.size());
        if (journal)
            *journal << QStringLiteral("block %1").arg(data.size());
    }
    QByteArray all() const { return blocks.join(); }

    QList<QByteArray> blocks;
    QStringList* journal;
};

class RecordingStatus : public IRecordStatus
{
public:
    void recordVolume(int db) override { levels << db; }
    QList<int> levels;
};

class TestListener : public IDeviceListener
{
public:
    using IDeviceListener::IDeviceListener;
    void startListening() override {}
    void stopListening() override {}
};

// A device context with a product (its enable list given), a base logic and
// a listener; the logic's function requests are journalled as
// "stop <type> <flags> <message>".
class TestDevice : public QObject
{
public:
    explicit TestDevice(const QString& enableFunctions = QString(), const QString& inputDevice = QString(),
                        QStringList* journal = nullptr)
        : journal(journal)
    {
        info.enableFunctions = enableFunctions;
        info.inputDevice = inputDevice;
        context = std::make_unique<DeviceContext>();
        context->productInfo = &info;
        context->logic = new IDeviceLogic(context.get());
        context->listener = new TestListener(context.get());
        connect(context->logic, &IDeviceLogic::invokeFunction, this,
                [this](QuilletActionType type, QuilletFunctionFlags flags, QString message) {
                    const QString line =
                        QStringLiteral("stop %1 %2 %3").arg(type).arg(int(flags)).arg(message);
                    requests << line;
                    if (this->journal)
                        *this->journal << line;
                });
    }
    ~TestDevice() override
    {
        if (context)
            context->productInfo = nullptr;
    }

    DeviceContext* get() const { return context.get(); }
    TestListener* listener() const { return static_cast<TestListener*>(context->listener); }

    ProductInfo info;
    std::unique_ptr<DeviceContext> context;
    QStringList requests;
    QStringList* journal;
};

// n bytes of s16le PCM of one repeated sample.
inline QByteArray constantPcm(int bytes, qint16 sample)
{
    QByteArray pcm(bytes, Qt::Uninitialized);
    for (int i = 0; i + 1 < bytes; i += 2)
        std::memcpy(pcm.data() + i, &sample, 2);
    return pcm;
}

} // namespace RecordTest
