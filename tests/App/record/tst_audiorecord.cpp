#include "AppDirScope.h"
#include "LogCollector.h"
#include "PulseFixture.h"
#include "RecordTestUtil.h"
#include "TestMain.h"

#include "config/Configurations.h"
#include "logic/businessLogic/record/AudioRecord.h"
#include "logic/businessLogic/record/HidAudioDevice.h"
#include "util/MediaHelper.h"

#include <QAudioInput>
#include <QPointer>
#include <QSignalSpy>

#include <cstring>

using RecordTest::RecordingCallback;
using RecordTest::TestDevice;

namespace {

// Sign changes per second of s16le mono audio at 16 kHz: twice the frequency
// of a sine.
double crossingsPerSecond(const QByteArray& pcm)
{
    const int n = pcm.size() / 2;
    int crossings = 0;
    qint16 previous = 0;
    for (int i = 0; i < n; ++i) {
        qint16 sample;
        std::memcpy(&sample, pcm.constData() + 2 * i, 2);
        if (i > 0 && ((previous < 0) != (sample < 0)))
            ++crossings;
        previous = sample;
    }
    return n > 0 ? crossings * 16000.0 / n : 0;
}

// The loud middle of a recording of the tone between the silences around it.
QByteArray loudPart(const QByteArray& pcm)
{
    QByteArray loud;
    for (int offset = 0; offset + 1024 <= pcm.size(); offset += 1024) {
        if (MediaHelper::calcDecibel(pcm.constData() + offset, 1024) > 70)
            loud += pcm.mid(offset, 1024);
    }
    return loud;
}

} // namespace

// The microphone sources on a sound server of the test's own, whose null
// sink's monitor is the microphone.
class TestAudioRecord : public QObject
{
    Q_OBJECT

private:
    TestSupport::PulseFixture m_pulse;
    std::unique_ptr<TestSupport::AppDirScope> m_app;
    QString m_tone;
    QString m_silence;

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector();
        QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
        m_tone = m_pulse.makeTone("tone", 1.5, 440);
        m_silence = m_pulse.makeTone("silence", 1.0, 0);
        QVERIFY(!m_tone.isEmpty() && !m_silence.isEmpty());
    }
    void cleanupTestCase() { m_pulse.stop(); }
    void init()
    {
        m_app = std::make_unique<TestSupport::AppDirScope>();
        m_app->makeDir("/record/temp");
        // 100 ms: with the default 1.28 s the null sink's monitor drops most
        // of what was played into the sink.
        Configurations::instance().bufferSize = 3200;
    }
    void cleanup() { m_app.reset(); }

    // The product's input device is the monitor: the tone comes back as
    // 16 kHz mono in blocks as the input fills them.
    void microphoneDeliversTheTone()
    {
        TestDevice device(QString(), TestSupport::PulseFixture::MonitorName);
        AudioRecord record(device.get());
        TestSupport::takeLog();
        record.init();
        QVERIFY(TestSupport::countLines(TestSupport::takeLog(),
                                        QString("Used QAudioDeviceInfo is:  \"%1\"")
                                            .arg(TestSupport::PulseFixture::MonitorName)) == 1);
        QVERIFY(record.input());
        QCOMPARE(record.input()->format().sampleRate(), 16000);
        QCOMPARE(record.input()->format().channelCount(), 1);
        QCOMPARE(record.input()->format().sampleSize(), 16);
        QCOMPARE(record.input()->bufferSize(), 3200);
        QCOMPARE(record.input()->notifyInterval(), 80);
        RecordingCallback callback;
        record.setCallback(&callback);

        record.start();
        QCOMPARE(record.input()->state(), QAudio::ActiveState);
        // The event loop runs meanwhile: the input reads in the main thread.
        QVERIFY(m_pulse.play(m_tone));
        QTRY_VERIFY_WITH_TIMEOUT(loudPart(callback.all()).size() > 32000, 5000);
        record.stop();
        QCOMPARE(record.input()->state(), QAudio::StoppedState);

        QVERIFY(callback.blocks.size() > 1);
        QCOMPARE(record.buffer, callback.all());
        const QByteArray tone = loudPart(callback.all());
        // About a second of the 1.5 s tone at least.
        QVERIFY2(tone.size() > 32000, qPrintable(QString::number(tone.size())));
        const double crossings = crossingsPerSecond(tone);
        QVERIFY2(crossings > 860 && crossings < 900, qPrintable(QString::number(crossings)));
        QVERIFY(device.requests.isEmpty());
    }

    // With "closeflow_by_emptydata" a silent microphone asks once per start
    // for the stop; the blocks keep coming.
    void silenceGivesOneStopRequest()
    {
        TestDevice device("closeflow_by_emptydata", TestSupport::PulseFixture::MonitorName);
        device.get()->actionType = ActionType_VoiceSearch;
        AudioRecord record(device.get());
        record.init();
        RecordingCallback callback;
        record.setCallback(&callback);
        for (int run = 1; run <= 2; ++run) {
            callback.blocks.clear();
            record.start();
            QVERIFY(m_pulse.play(m_silence));
            QTRY_VERIFY_WITH_TIMEOUT(callback.blocks.size() > 5, 5000);
            record.stop();
            QVERIFY2(callback.blocks.size() > 2, qPrintable(QString::number(callback.blocks.size())));
            QCOMPARE(device.requests.size(), run);
        }
        QCOMPARE(device.requests.first(), QStringLiteral("stop %1 2 Stop").arg(int(ActionType_VoiceSearch)));
    }

    // The device microphone records into the cache file and reports every
    // block and its input's states.
    void deviceMicrophoneRecordsIntoTheCacheFile()
    {
        TestDevice device(QString(), TestSupport::PulseFixture::MonitorName);
        HidAudioDevice microphone(device.get());
        QCOMPARE(microphone.context(), device.get());
        microphone.init();
        QCOMPARE(microphone.pcmFilePath(), QString());
        QByteArray reported;
        connect(&microphone, &IAudioDevice::handleData, this,
                [&](const char* data, qlonglong len) { reported.append(data, int(len)); });
        QSignalSpy states(&microphone, &IAudioDevice::deviceStateChanged);

        microphone.startRecord("temp");
        const QString path = m_app->filePath("/record/temp/temp.pcm");
        QCOMPARE(microphone.pcmFilePath(), path);
        QVERIFY(m_pulse.play(m_tone));
        QTRY_VERIFY_WITH_TIMEOUT(loudPart(reported).size() > 32000, 5000);
        microphone.stopRecord();

        QCOMPARE(TestSupport::readFile(path), reported);
        const double crossings = crossingsPerSecond(loudPart(reported));
        QVERIFY2(crossings > 860 && crossings < 900, qPrintable(QString::number(crossings)));
        QVERIFY(states.size() >= 2);
        QCOMPARE(states.first().at(0).toString(), QString("HidAudioDevice"));
        QCOMPARE(states.first().at(1).toString(), QString("QAudio::State"));
        QCOMPARE(states.first().at(2).toInt(), int(QAudio::ActiveState));
        QCOMPARE(states.last().at(2).toInt(), int(QAudio::StoppedState));

        // A second init replaces input and cache file; a new recording
        // empties the file.
        QPointer<QAudioInput> first = microphone.input();
        microphone.init();
        QVERIFY(first.isNull() && microphone.input());
        microphone.startRecord("temp");
        QTest::qWait(200);
        microphone.stopRecord();
        QVERIFY(TestSupport::readFile(path).size() < reported.size());
    }
};

CORVANE_TEST_GUI_MAIN(TestAudioRecord)
#include "tst_audiorecord.moc"
