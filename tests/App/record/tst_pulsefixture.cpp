#include "PulseFixture.h"
#include "TestMain.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

namespace {

// Mean absolute sample of s16le mono audio.
double meanLevel(const QByteArray& pcm)
{
    const int n = pcm.size() / 2;
    if (n == 0)
        return 0;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        qint16 sample;
        std::memcpy(&sample, pcm.constData() + 2 * i, 2);
        sum += std::abs(sample);
    }
    return sum / n;
}

} // namespace

class TestPulseFixture : public QObject
{
    Q_OBJECT

private slots:
    // What is played into the null sink comes back from its monitor; stop ends
    // the daemon and puts the environment back.
    void playedToneComesBackFromTheMonitor()
    {
        const QByteArray before = qgetenv("PULSE_SERVER");
        qint64 pid = 0;
        QTemporaryDir out;
        const QString raw = out.filePath("monitor.raw");
        {
            TestSupport::PulseFixture pulse;
            QVERIFY2(pulse.start(), qPrintable(pulse.error()));
            pid = pulse.pid();
            QVERIFY(pid > 0);
            QVERIFY(QFile::exists(pulse.runtimePath() + "/native"));
            QVERIFY(qgetenv("PULSE_SERVER").contains(pulse.runtimePath().toLocal8Bit()));
            QCOMPARE(pulse.pactl({"list", "short", "sources"}), 0);

            const QString tone = pulse.makeTone("tone", 1.0, 440);
            QVERIFY(!tone.isEmpty());
            QVERIFY(pulse.startRecording(raw));
            QTest::qWait(200);
            QVERIFY(pulse.play(tone, true));
            QTest::qWait(300);
            pulse.stopRecording();
        }
        QVERIFY(!QFile::exists(QString("/proc/%1/cmdline").arg(pid)) ||
                TestSupport::readFile(QString("/proc/%1/stat").arg(pid)).contains(") Z"));
        QCOMPARE(qgetenv("PULSE_SERVER"), before);

        const QByteArray pcm = TestSupport::readFile(raw);
        QVERIFY2(pcm.size() > 16000, qPrintable(QString::number(pcm.size())));
        // A half-scale sine has a mean of about 10430; the recording holds the
        // tone between leading and trailing silence.
        QVERIFY2(meanLevel(pcm) > 2000, qPrintable(QString::number(meanLevel(pcm))));
    }
};

CORVANE_TEST_MAIN(TestPulseFixture)
#include "tst_pulsefixture.moc"
