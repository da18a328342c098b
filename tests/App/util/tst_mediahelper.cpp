/*
 * Checks the loudness calculation and the PCM to WAV conversion with generated 16-bit samples.
 * Converted files are compared byte by byte and also read by the external soxi tool, so the header
 * is confirmed by a second reader. The remaining cases make the conversion fail through bad paths,
 * sizes beyond the header's range or a limit on file size, and check that nothing incomplete stays
 * on disk.
 */
#include "TestMain.h"
#include "TestSupport.h"
#include "util/MediaHelper.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>

namespace {

// Stores the low byte first whatever the machine's byte order, as WAV data requires. The buffer
// may start uninitialized because the loop fills both bytes of each sample.
QByteArray pcmOf(const QVector<qint16>& samples)
{
    QByteArray bytes(samples.size() * 2, Qt::Uninitialized);
    for (int i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(samples[i], bytes.data() + 2 * i);
    return bytes;
}

// The program's path comes from the environment. If it cannot be run the result is empty, and the
// caller's comparison fails.
QString soxi(const QString& option, const QString& path)
{
    QProcess p;
    p.start(QString::fromLocal8Bit(qgetenv("CORVANE_SOXI")), {option, path});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Sets the format fields alone; the block size, byte rate and sizes are worked out by pcmToWav.
WavHeader header(int channels)
{
    WavHeader h;
    h.sampleRate = 16000;
    h.bitsPerSample = 16;
    h.channels = static_cast<uint16_t>(channels);
    return h;
}

} // namespace

class TestMediaHelper : public QObject
{
    Q_OBJECT

private slots:
    void decibel_data()
    {
        QTest::addColumn<QByteArray>("pcm");
        QTest::addColumn<int>("level");
        QTest::newRow("no bytes") << QByteArray() << 0;
        QTest::newRow("one byte") << QByteArray(1, '\x7f') << 0;
        QTest::newRow("zeros") << pcmOf(QVector<qint16>(160, 0)) << 0;
        // The level is 20 * log10 of the mean magnitude: 32767 gives 90.3, cut to 90.
        QTest::newRow("all +32767") << pcmOf(QVector<qint16>(160, 32767)) << 90;
        QTest::newRow("all -32767") << pcmOf(QVector<qint16>(160, -32767)) << 90;
        // The magnitude 32768 does not fit in 16 bits, so it has to be taken in a wider type.
        QTest::newRow("-32768 does not overflow") << pcmOf(QVector<qint16>(4, -32768)) << 90;
        // 20 * log10(0.5) is -6.02, so a very quiet signal ranks below the 0 returned for silence.
        QTest::newRow("mean 0.5 is negative") << pcmOf({1, 0}) << -6;
        QTest::newRow("mean 1") << pcmOf({1, -1}) << 0;
        // The magnitudes are averaged: a signed mean would cancel to zero, whereas 100 gives 20 *
        // 2 = 40.
        QTest::newRow("mean 100") << pcmOf({100, -100}) << 40;
        QTest::newRow("odd trailing byte ignored") << pcmOf({1000, 1000}) + QByteArray(1, '\x7f') << 60;
    }
    void decibel()
    {
        QFETCH(QByteArray, pcm);
        QFETCH(int, level);
        QCOMPARE(MediaHelper::calcDecibel(pcm.constData(), static_cast<unsigned>(pcm.size())), level);
    }

    void wavReadBySox_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("blockAlign");
        QTest::addColumn<int>("byteRate");
        QTest::newRow("mono") << 1 << 2 << 32000;
        // Two channels of 2 bytes make a block of 4, and 16000 blocks a second make 64000 bytes.
        QTest::newRow("stereo") << 2 << 4 << 64000;
    }
    void wavReadBySox()
    {
        QFETCH(int, channels);
        QFETCH(int, blockAlign);
        QFETCH(int, byteRate);

        TestSupport::TempAppDir dir;
        QVector<qint16> samples(16000);
        // The values sweep from -1000 to 999, so both signs occur and shifted or swapped bytes
        // would be noticed.
        for (int i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<qint16>((i * 37) % 2000 - 1000);
        const QByteArray pcm = pcmOf(samples); // 32000 bytes
        QVERIFY(TestSupport::writeFile(dir.filePath("a.pcm"), pcm));

        WavHeader h = header(channels);
        QVERIFY(MediaHelper::pcmToWav(&h, dir.filePath("a.pcm"), dir.filePath("a.wav")));
        QCOMPARE(int(h.blockAlign), blockAlign);
        QCOMPARE(int(h.byteRate), byteRate);
        QCOMPARE(h.dataSize, 32000u);
        // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes: 32000 +
        // 36 = 32036.
        QCOMPARE(h.riffSize, 32036u);

        const QByteArray wav = TestSupport::readFile(dir.filePath("a.wav"));
        QCOMPARE(wav.size(), 32044);
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), 32036u);
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(wav.mid(36, 4), QByteArray("data"));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 40), 32000u);
        QCOMPARE(wav.mid(44), pcm);

        const QString path = dir.filePath("a.wav");
        QCOMPARE(soxi("-r", path), QStringLiteral("16000"));
        QCOMPARE(soxi("-c", path), QString::number(channels));
        QCOMPARE(soxi("-b", path), QStringLiteral("16"));
        // soxi counts samples per channel, so the same data gives 16000 for mono and 8000 for
        // stereo.
        QCOMPARE(soxi("-s", path), QString::number(16000 / channels));
        QCOMPARE(soxi("-e", path), QStringLiteral("Signed Integer PCM"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("pcmName");
        QTest::addColumn<QString>("wavName");
        QTest::newRow("empty pcm") << "empty.pcm"
                                   << "out.wav";
        QTest::newRow("missing pcm") << "none.pcm"
                                     << "out.wav";
        QTest::newRow("wav folder missing") << "a.pcm"
                                            << "no/such/out.wav";
    }
    void failures()
    {
        QFETCH(QString, pcmName);
        QFETCH(QString, wavName);
        TestSupport::TempAppDir dir;
        QVERIFY(TestSupport::writeFile(dir.filePath("empty.pcm"), QByteArray()));
        // This input is valid, so in the row that uses it the missing folder is the cause of the
        // failure.
        QVERIFY(TestSupport::writeFile(dir.filePath("a.pcm"), pcmOf({1, 2, 3})));

        WavHeader h = header(1);
        QVERIFY(!MediaHelper::pcmToWav(&h, dir.filePath(pcmName), dir.filePath(wavName)));
        QVERIFY(!QFile::exists(dir.filePath(wavName)));
    }

    // The header's sizes are 32-bit: a recording longer than they can tell is
    // refused before anything is copied, never written with a wrapped size.
    void pcmTooLongForTheHeader_data()
    {
        QTest::addColumn<qint64>("size");
        // Cut to 32 bits, this size would become 2.
        QTest::newRow("over 4 GiB") << qint64(0x100000000LL) + 2;
        // The data size 4294967260 still fits in 32 bits, but adding 36 gives exactly 2^32, which
        // would wrap to 0.
        QTest::newRow("RIFF size would wrap") << qint64(0xFFFFFFFFLL) - 35;
    }
    void pcmTooLongForTheHeader()
    {
        QFETCH(qint64, size);
        TestSupport::TempAppDir dir;
        QFile pcm(dir.filePath("long.pcm"));
        // Sparse: no disk is used for the zeros.
        QVERIFY(pcm.open(QIODevice::WriteOnly) && pcm.resize(size));
        pcm.close();

        WavHeader h = header(1);
        bool ok = true;
        {
            // Should a copy start anyway, it ends soon.
            TestSupport::FileSizeLimit limit(1 << 20);
            ok = MediaHelper::pcmToWav(&h, pcm.fileName(), dir.filePath("out.wav"));
        }
        QVERIFY(!ok);
        // The sizes are still zero, so the refusal came before the header was filled in.
        QCOMPARE(h.dataSize, 0u);
        QCOMPARE(h.riffSize, 0u);
        QVERIFY(!QFile::exists(dir.filePath("out.wav")));
    }

    void failedWriteLeavesNoWav()
    {
        TestSupport::TempAppDir dir;
        QVERIFY(TestSupport::writeFile(dir.filePath("big.pcm"), QByteArray(200000, '\x01')));
        QVERIFY(TestSupport::writeFile(dir.filePath("kept.wav"), "old"));

        bool ok = true;
        {
            // The 200000 input bytes exceed this limit of 65536, so the write fails partway. The
            // limit ends with the block, before the files are checked.
            TestSupport::FileSizeLimit limit(64 * 1024);
            WavHeader h = header(1);
            ok = MediaHelper::pcmToWav(&h, dir.filePath("big.pcm"), dir.filePath("new.wav"));
            QVERIFY(!ok);
            h = header(1);
            ok = MediaHelper::pcmToWav(&h, dir.filePath("big.pcm"), dir.filePath("kept.wav"));
        }
        QVERIFY(!ok);
        QVERIFY(!QFile::exists(dir.filePath("new.wav")));
        // An existing target must survive a failed conversion, so it may not be opened for
        // overwriting before the new data is complete.
        QCOMPARE(TestSupport::readFile(dir.filePath("kept.wav")), QByteArray("old"));
        // No temporary file is left behind either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    }
};

CORVANE_TEST_MAIN(TestMediaHelper)
#include "tst_mediahelper.moc"
