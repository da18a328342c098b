/*
 * Runs AudioSpeaker against a real PulseAudio daemon: a tone played into the null sink is
 * captured, resampled and checked by level and pitch. Qt Test runs the slots in the order written,
 * and the case without a server has to come first, since the fixture then points PULSE_SERVER at
 * its own daemon until cleanupTestCase stops it.
 */
#include "LogCollector.h"
#include "LoopbackTestUtil.h"
#include "PulseFixture.h"
#include "TestMain.h"

#include "logic/businessLogic/record/AudioSpeaker.h"

#include <QtTest>

using LoopbackTest::SpeakerRecorder;

// The loop-back source on a sound server of the test's own: what is played
// into its null sink comes back at 16 kHz.
class TestLoopbackSound : public QObject
{
    Q_OBJECT

    TestSupport::PulseFixture m_pulse;

private slots:
    void initTestCase() { TestSupport::installLogCollector(); }
    void cleanupTestCase() { m_pulse.stop(); }

    // Before the server runs: no playback device, no audio, the worker ends.
    void noSoundServer()
    {
        qputenv("PULSE_SERVER", "unix:/nonexistent/corvane/native");
        AudioSpeaker speaker(nullptr);
        SpeakerRecorder recorder;
        speaker.setCallback(&recorder);
        TestSupport::takeLog();
        speaker.init();
        QStringList log;
        // takeLog() hands out the lines gathered since its last call, so each poll adds them to
        // log; otherwise the check below would miss lines from earlier polls.
        QTRY_VERIFY_WITH_TIMEOUT((log += TestSupport::takeLog()).join('\n').contains("QTread SpeakService will terminate."),
                                 10000);
        QVERIFY2(log.join('\n').contains("声卡设备创建失败"), qPrintable(log.join('\n')));
        // By now the worker has ended, so this start and stop reach no capture.
        speaker.start();
        speaker.stop();
        QCOMPARE(speaker.sampleRate(), 0);
        QVERIFY(recorder.blocks.isEmpty());
        qunsetenv("PULSE_SERVER");
    }

    void capturesWhatPlays()
    {
        QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
        const QString tone = m_pulse.makeTone("tone", 3.0, 440, 48000);
        QVERIFY(!tone.isEmpty());
        AudioSpeaker speaker(nullptr);
        SpeakerRecorder recorder;
        speaker.setCallback(&recorder);
        speaker.init();
        QTRY_VERIFY_WITH_TIMEOUT(speaker.sampleRate() > 0, 10000);
        QCOMPARE(speaker.channels(), 2);

        // Started before the tone, so silence may precede it in the first block.
        speaker.start();
        QVERIFY(m_pulse.play(tone));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.blocks.size() >= 2, 10000);
        speaker.stop();

        // Blocks of about a second each, the tone in them; the last one is
        // what came after the last whole block.
        QByteArray loud;
        for (const QByteArray& block : recorder.blocks) {
            const bool whole = &block != &recorder.blocks.last();
            // One second of 16 kHz mono s16le is 32000 bytes; 4000 either way are allowed.
            if (whole)
                QVERIFY2(block.size() > 28000 && block.size() < 36000, qPrintable(QString::number(block.size())));
            QVERIFY2(block.size() < 36000, qPrintable(QString::number(block.size())));
            if (whole && LoopbackTest::peak(block) > 8000)
                loud = block;
        }
        QVERIFY(!loud.isEmpty());
        const QByteArray middle = loud.mid(loud.size() / 4, loud.size() / 2);
        // A sine crosses zero twice a period, so 440 Hz gives 880.
        const double crossings = LoopbackTest::crossingsPerSecond(middle);
        QVERIFY2(crossings > 860 && crossings < 900, qPrintable(QString::number(crossings)));
        QCOMPARE(speaker.buffer, recorder.all());
        QStringList log;
        // The worker has to end while speaker and recorder still exist.
        QTRY_VERIFY_WITH_TIMEOUT((log += TestSupport::takeLog()).join('\n').contains("QTread SpeakService will terminate."),
                                 5000);
    }
};

CORVANE_TEST_MAIN(TestLoopbackSound)
#include "tst_loopbacksound.moc"
