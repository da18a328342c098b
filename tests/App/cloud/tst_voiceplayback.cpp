#include "AppDirScope.h"
#include "LoopbackHttpServer.h"
#include "PulseFixture.h"
#include "TestMain.h"
#include "TestSupport.h"

#include "logic/common/VoicePlayer.h"

#include <QAtomicInt>
#include <QSettings>
#include <QThread>
#include <QtEndian>

#include <memory>

using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

namespace {

// The loudest sample of a raw s16le recording.
int peak(const QByteArray& raw)
{
    int loudest = 0;
    for (int i = 0; i + 1 < raw.size(); i += 2)
        loudest = qMax(loudest, qAbs(int(qFromLittleEndian<qint16>(raw.constData() + i))));
    return loudest;
}

// Samples above the noise floor; a sine at half scale is above it nearly
// everywhere.
int audible(const QByteArray& raw)
{
    int n = 0;
    for (int i = 0; i + 1 < raw.size(); i += 2)
        n += qAbs(int(qFromLittleEndian<qint16>(raw.constData() + i))) > 1000 ? 1 : 0;
    return n;
}

} // namespace

// The speech of the service played for real, through Qt Multimedia on
// GStreamer, into the null sink of a sound server of the test's own.
class TestVoicePlayback : public QObject
{
    Q_OBJECT

private:
    TestSupport::PulseFixture pulse;
    std::unique_ptr<TestSupport::AppDirScope> app;
    LoopbackHttpServer server;
    QString recording;

    void serve(const QString& wav)
    {
        HttpScriptedReply reply;
        reply.body = TestSupport::readFile(wav);
        reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("audio/wav")));
        server.setReply("/translate_tts", reply);
    }
    // palyVoice on a thread of its own, as the dialogs run it; the codes of
    // its completions add up in completions. A case that fails midway stops it.
    struct Playing
    {
        std::unique_ptr<QThread> thread;
        ~Playing()
        {
            VoicePlayer::instance().stopVoice("dlg.btnPlay");
            thread->wait();
        }
        bool isFinished() const { return thread->isFinished(); }
    };
    static std::unique_ptr<Playing> start(const QString& text, QAtomicInt& completions)
    {
        auto playing = std::make_unique<Playing>();
        playing->thread.reset(QThread::create([text, &completions] {
            VoicePlayer::instance().palyVoice(
                text, "en", "dlg.btnPlay", [&completions](int code, const QString&) { completions += code; });
        }));
        playing->thread->start();
        return playing;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(pulse.start(), qPrintable(pulse.error()));
        QVERIFY(server.listen());
        app = std::make_unique<TestSupport::AppDirScope>();
        app->makeDir("/config");
        QSettings(app->filePath("/config/quillet.ini"), QSettings::IniFormat)
            .setValue("Setting/TtsServer", server.hostAndPort());
        recording = app->filePath("/monitor.raw");
    }
    void cleanupTestCase()
    {
        pulse.stop();
        app.reset();
    }
    void init() { server.clear(); }

    void playsEachPieceToItsEnd()
    {
        const QString tone = pulse.makeTone("tone.wav", 0.5, 440);
        QVERIFY(!tone.isEmpty());
        serve(tone);
        QVERIFY(pulse.startRecording(recording));

        QAtomicInt completions;
        const std::unique_ptr<Playing> play = start(QString(150, 'x'), completions);
        QTRY_VERIFY_WITH_TIMEOUT(play->isFinished(), 15000);
        pulse.stopRecording();

        QCOMPARE(server.requestCount(), 2);
        QCOMPARE(completions.loadRelaxed(), 1);
        // Both pieces reached the sink: more sound than one piece of 0.5 s at
        // 16 kHz holds (the recording misses a little at its start and end).
        const QByteArray raw = TestSupport::readFile(recording);
        QVERIFY2(peak(raw) > 8000, qPrintable(QStringLiteral("peak %1").arg(peak(raw))));
        QVERIFY2(audible(raw) > 9000, qPrintable(QStringLiteral("%1 samples of sound").arg(audible(raw))));
    }

    void stopEndsPlayback()
    {
        const QString tone = pulse.makeTone("long.wav", 30, 440);
        QVERIFY(!tone.isEmpty());
        serve(tone);
        const QString monitor = app->filePath("/monitor-stop.raw");
        QVERIFY(pulse.startRecording(monitor));

        QAtomicInt completions;
        const std::unique_ptr<Playing> play = start(QString(250, 'x'), completions);
        QVERIFY(server.waitForRequests(1));
        // Sound arrives at the sink: the first piece plays.
        QTRY_VERIFY_WITH_TIMEOUT(peak(TestSupport::readFile(monitor)) > 8000, 15000);
        VoicePlayer::instance().stopVoice("dlg.btnPlay");
        QTRY_VERIFY(play->isFinished());
        pulse.stopRecording();
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(completions.loadRelaxed(), 1);
    }
};

CORVANE_TEST_MAIN(TestVoicePlayback)
#include "tst_voiceplayback.moc"
