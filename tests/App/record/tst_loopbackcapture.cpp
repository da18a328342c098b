#include "LogCollector.h"
#include "LoopbackTestUtil.h"
#include "TestMain.h"

#include "logic/businessLogic/record/AudioSpeaker.h"
#include "logic/businessLogic/record/SpeakerCallback.h"
#include "logic/businessLogic/record/SpeakerWorkHandler.h"
#include "logic/businessLogic/record/IRecordStatus.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "systems/fake/FakeLoopbackCapture.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>
#include <utility>

using LoopbackTest::SpeakerRecorder;

namespace {

using Script = FakeLoopbackCapture::Script;

// Interleaved float frames: channel c of frame i is f(i, c).
template<typename F>
QByteArray floatFrames(int frames, int channels, F f)
{
    QByteArray bytes(frames * channels * 4, Qt::Uninitialized);
    auto* samples = reinterpret_cast<float*>(bytes.data());
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] = f(i, c);
    return bytes;
}

QByteArray sine(int frames, int rate, double frequency, double amplitude)
{
    return floatFrames(frames, 2, [=](int i, int) {
        return float(amplitude * std::sin(2 * M_PI * frequency * i / rate));
    });
}

// A batch of packets of 480 frames (10 ms at 48 kHz) of a steady level, or silent ones.
QList<Script::Packet> packets(int count, float level, bool silent = false)
{
    QList<Script::Packet> list;
    for (int i = 0; i < count; ++i) {
        Script::Packet packet;
        if (silent)
            packet.silentFrames = 480;
        else
            packet.data = floatFrames(480, 2, [=](int, int) { return level; });
        list << packet;
    }
    return list;
}

bool logHas(const QStringList& log, const QString& text)
{
    for (const QString& line : log)
        if (line.contains(text))
            return true;
    return false;
}

struct Levels : IRecordStatus
{
    void recordVolume(int db) override { volumes << db; }
    QList<int> volumes;
};

// Keeps the NodeType_Device blocks the first node passes on.
class Collector : public IWorkHandle
{
public:
    bool startHandle() override { return true; }
    bool stopHandle() override { return true; }
    QSharedPointer<WorkMessage> messageHandle(QSharedPointer<WorkMessage> message) override
    {
        if (message->type == NodeType_Device)
            sizes << static_cast<QByteArray*>(message->payload)->size();
        return {};
    }
    QList<int> sizes;
};

} // namespace

// The loop-back source and its worker over the scripted capture.
class TestLoopbackCapture : public QObject
{
    Q_OBJECT

    std::shared_ptr<Script> m_script;
    QStringList m_log;

    // Waits until the worker released the capture and ended: its last log line
    // comes after the release and after its last block, which is then handed
    // over here. The capture's "close" alone comes before both.
    void waitForTheWorkerToEnd()
    {
        QTRY_VERIFY_WITH_TIMEOUT(callsOf().contains("close"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::linesSoFar(m_log, "QTread SpeakService will terminate.") > 0,
                                 10000);
        QCoreApplication::sendPostedEvents();
    }
    void stopAndWaitForRelease(AudioSpeaker& speaker)
    {
        speaker.stop();
        waitForTheWorkerToEnd();
    }
    QStringList takeLog() { return std::exchange(m_log, {}) + TestSupport::takeLog(); }
    QStringList callsOf()
    {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        return m_script->calls;
    }

private slots:
    void initTestCase() { TestSupport::installLogCollector(); }
    void init()
    {
        m_script = std::make_shared<Script>();
        auto script = m_script;
        setLoopbackCaptureFactory([script] { return new FakeLoopbackCapture(script); });
        TestSupport::takeLog();
        m_log.clear();
    }
    void cleanup() { setLoopbackCaptureFactory({}); }

    // Blocks of float stereo at the capture's rate come out as 16 kHz mono s16le.
    void convert_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("peakAtLeast");
        QTest::addColumn<int>("peakAtMost");
        QTest::newRow("48 kHz sine") << 48000 << sine(48000, 48000, 1000, 0.5) << 16000 << 15500 << 16800;
        QTest::newRow("44.1 kHz sine") << 44100 << sine(44100, 44100, 1000, 0.5) << 16000 << 15500 << 16800;
        QTest::newRow("opposite channels cancel")
            << 48000 << floatFrames(4800, 2, [](int, int c) { return c == 0 ? 0.5f : -0.5f; }) << 1600 << 0 << 0;
        QTest::newRow("too loud is limited")
            << 48000 << floatFrames(4800, 2, [](int, int) { return 1.5f; }) << 1600 << 32767 << 32767;
        QByteArray ragged = sine(4800, 48000, 1000, 0.5);
        ragged.append("xyz");
        QTest::newRow("a ragged tail is dropped") << 48000 << ragged << 1600 << 15000 << 16800;
        QTest::newRow("empty") << 48000 << QByteArray() << 0 << 0 << 0;
        QTest::newRow("no format yet") << 0 << sine(480, 48000, 1000, 0.5) << 0 << 0 << 0;
    }
    void convert()
    {
        QFETCH(int, rate);
        QFETCH(QByteArray, block);
        QFETCH(int, samples);
        QFETCH(int, peakAtLeast);
        QFETCH(int, peakAtMost);
        const QByteArray pcm = AudioSpeaker::convert(block, 2, rate);
        QCOMPARE(pcm.size(), samples * 2);
        // The middle only: every block is resampled on its own.
        const QByteArray middle = pcm.mid(pcm.size() / 4, pcm.size() / 2);
        const int loudest = LoopbackTest::peak(middle);
        QVERIFY2(loudest >= peakAtLeast && loudest <= peakAtMost, qPrintable(QString::number(loudest)));
        if (samples == 16000) {
            const double crossings = LoopbackTest::crossingsPerSecond(middle);
            QVERIFY2(crossings > 1980 && crossings < 2020, qPrintable(QString::number(crossings)));
        }
    }

    // A hundred packets make a block; silent packets count and come as zeros;
    // what came after the last whole block is handed on at the stop, before
    // the worker ends.
    void blocksOfAHundredPackets()
    {
        m_script->batches << packets(60, 0.25f) << packets(60, 0.0f, true) << packets(130, 0.25f);
        AudioSpeaker speaker(nullptr);
        SpeakerRecorder recorder;
        speaker.setCallback(&recorder);
        speaker.init();
        QTRY_COMPARE_WITH_TIMEOUT(speaker.sampleRate(), 48000, 10000);
        QCOMPARE(speaker.channels(), 2);

        speaker.start();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.blocks.size(), 2, 10000);
        stopAndWaitForRelease(speaker);
        QCOMPARE(recorder.blocks.size(), 3);
        // 100 packets of 480 frames at 48 kHz: 16000 samples; the last 50: 8000.
        QCOMPARE(recorder.blocks.at(0).size(), 32000);
        QCOMPARE(recorder.blocks.at(1).size(), 32000);
        QCOMPARE(recorder.blocks.at(2).size(), 16000);
        QVERIFY(LoopbackTest::peak(recorder.blocks.at(2).mid(4000, 8000)) > 8000);
        QCOMPARE(speaker.buffer, recorder.all());
        // The first block: 60 packets of sound, then 40 of silence.
        const QByteArray& first = recorder.blocks.first();
        QVERIFY(LoopbackTest::peak(first.mid(2000, 6000)) > 8000);
        QCOMPARE(LoopbackTest::peak(first.mid(24000, 6000)), 0);
        QCOMPARE(callsOf(), QStringList({"open", "start", "stop", "close"}));
        const QStringList log = takeLog();
        QVERIFY(logHas(log, "AudioSpeaker : SpeakService::init is ok!"));
        QVERIFY(logHas(log, "fomat 2 48000"));
        QVERIFY(logHas(log, "nAudio Capture Done."));
        QVERIFY(logHas(log, "QTread SpeakService will terminate."));
    }

    // A new start empties the buffer; each capture needs its own init.
    void eachCaptureStartsEmpty()
    {
        m_script->batches << packets(100, 0.25f);
        AudioSpeaker speaker(nullptr);
        SpeakerRecorder recorder;
        speaker.setCallback(&recorder);
        speaker.init();
        speaker.start();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.blocks.size(), 1, 10000);
        stopAndWaitForRelease(speaker);

        {
            std::lock_guard<std::mutex> lock(m_script->mutex);
            m_script->calls.clear();
            m_script->batches << packets(100, 0.25f);
        }
        speaker.init();
        speaker.start();
        QVERIFY(speaker.buffer.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.blocks.size(), 2, 10000);
        stopAndWaitForRelease(speaker);
        QCOMPARE(speaker.buffer.size(), 32000);
    }

    // A stop that comes before the worker reached its capture loop still ends it.
    void stopBeforeTheCaptureLoopRuns()
    {
        m_script->openDelayMs = 300;
        AudioSpeaker speaker(nullptr);
        speaker.init();
        speaker.start();
        stopAndWaitForRelease(speaker);
        QVERIFY(!callsOf().contains("start") || callsOf().contains("stop"));
    }

    // Each failing step is logged; no audio comes, and the worker still
    // releases what it took and ends.
    void failures_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<bool>("formatKnown");
        QTest::addColumn<int>("samples");
        QTest::newRow("no playback device") << "open" << "声卡设备创建失败" << false << 0;
        QTest::newRow("start") << "start" << "Start recording. error" << true << 0;
        QTest::newRow("wait") << "wait" << "WaitForMultipleObjects error" << true << 0;
        QTest::newRow("next packet") << "next" << "GetBuffer 失败" << true << 0;
        // The packet taken before the failure still goes on.
        QTest::newRow("release") << "release" << "releasebuffer error" << true << 160;
        QTest::newRow("stop") << "stop" << "stop error" << true << 24000;
    }
    void failures()
    {
        QFETCH(QString, step);
        QFETCH(QString, logged);
        QFETCH(bool, formatKnown);
        QFETCH(int, samples);
        m_script->failAt = step;
        m_script->batches << packets(150, 0.25f);
        AudioSpeaker speaker(nullptr);
        SpeakerRecorder recorder;
        speaker.setCallback(&recorder);
        speaker.init();
        if (formatKnown) {
            QTRY_COMPARE_WITH_TIMEOUT(speaker.sampleRate(), 48000, 10000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(callsOf().contains("close"), 10000);
            QCOMPARE(speaker.sampleRate(), 0);
        }
        speaker.start();
        QTest::qWait(100);
        stopAndWaitForRelease(speaker);
        QCOMPARE(recorder.all().size(), samples * 2);
        const QStringList log = takeLog();
        QVERIFY2(logHas(log, logged), qPrintable(log.join('\n')));
    }

    // The handler drives the source; the callback sends every block to the
    // first node's successors with its level, without a dump.
    void handlerAndCallback()
    {
        m_script->batches << packets(100, 0.25f);
        AudioSpeaker speaker(nullptr);
        auto handler = QSharedPointer<SpeakerWorkHandler>::create(&speaker);
        auto first = QSharedPointer<AsynWorkNode>::create(QStringLiteral("Node Start&Speaker"), handler);
        auto collector = QSharedPointer<Collector>::create();
        auto next = QSharedPointer<AsynWorkNode>::create(QStringLiteral("collector"), collector);
        first->addNext(next);
        SpeakerCallback callback(nullptr, first);
        auto levels = QSharedPointer<Levels>::create();
        callback.setRecordStatus(levels);
        speaker.setCallback(&callback);
        speaker.init();

        QVERIFY(handler->startHandle());
        QTRY_COMPARE_WITH_TIMEOUT(collector->sizes.size(), 1, 10000);
        QVERIFY(handler->stopHandle());
        waitForTheWorkerToEnd();
        QCOMPARE(collector->sizes, QList<int>({32000}));
        QCOMPARE(levels->volumes.size(), 1);
        QVERIFY(levels->volumes.first() > 0);
        QVERIFY(handler->messageHandle({}).isNull());
        callback.setRecordStatus({});
        QVERIFY(callback.recordStatus().isNull());
        QVERIFY(logHas(takeLog(), "[Workflow] SpeakerWorkHandler::startHandle()"));
    }
};

CORVANE_TEST_MAIN(TestLoopbackCapture)
#include "tst_loopbackcapture.moc"
