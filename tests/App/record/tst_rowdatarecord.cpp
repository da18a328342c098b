#include "LogCollector.h"
#include "RecordTestUtil.h"
#include "TestMain.h"

#include "logic/businessLogic/record/RowDataRecordDevice.h"
#include "logic/businessLogic/record/SbcVoiceDecoder.h"

using RecordTest::RecordingCallback;
using RecordTest::SbcClip;

namespace {

// The real decoder, counting how often the source asks it to get ready.
class CountingDecoder : public IVoiceDecoder
{
public:
    explicit CountingDecoder(int* initCalls) : initCalls(initCalls) {}
    unsigned short init(const unsigned char* frame, int length) override
    {
        ++*initCalls;
        return real.init(frame, length);
    }
    int decode(const unsigned char* frame, int length, unsigned char* out, int capacity) override
    {
        return real.decode(frame, length, out, capacity);
    }

    SbcVoiceDecoder real;
    int* initCalls;
};

QList<int> sizes(const QList<QByteArray>& blocks)
{
    QList<int> result;
    for (const QByteArray& block : blocks)
        result << block.size();
    return result;
}

} // namespace

class TestRowDataRecord : public QObject
{
    Q_OBJECT

private:
    SbcClip m_clip32;
    SbcClip m_clip20;

    const SbcClip& clip(int frameSize) const { return frameSize == 32 ? m_clip32 : m_clip20; }

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector();
        m_clip32 = RecordTest::makeSbcClip(12);
        m_clip20 = RecordTest::makeSbcClip(6);
        QVERIFY2(m_clip32.error.isEmpty(), qPrintable(m_clip32.error));
        QVERIFY2(m_clip20.error.isEmpty(), qPrintable(m_clip20.error));
        QCOMPARE(m_clip32.frames.size(), 25);
        QCOMPARE(m_clip20.frames.size(), 25);
        for (const QByteArray& frame : m_clip32.frames + m_clip20.frames)
            QCOMPARE(quint8(frame.at(0)), quint8(0x9C));
        QCOMPARE(m_clip32.frames.first().size(), 32);
        QCOMPARE(m_clip20.frames.first().size(), 20);
        QCOMPARE(m_clip32.reference.size(), 25 * 256);
    }

    void decodesExactlyWhatSbcdecDoes_data()
    {
        QTest::addColumn<int>("frameSize");
        QTest::newRow("HID frames of 32 bytes") << 32;
        QTest::newRow("BLE notifications of 20 bytes") << 20;
    }
    // Every frame is handed over in a QByteArray of its own length, so a read
    // past it would leave the message (AddressSanitizer builds watch that).
    void decodesExactlyWhatSbcdecDoes()
    {
        QFETCH(int, frameSize);
        RowDataRecordDevice source;
        RecordingCallback callback;
        source.setCallback(&callback);
        source.start();
        for (const QByteArray& frame : clip(frameSize).frames)
            source.onSbcData(QByteArray(frame.constData(), frame.size()));
        source.stop();

        QCOMPARE(callback.all(), clip(frameSize).reference);
        // 25 frames of 256 bytes: six blocks of 1024, then the tail of one frame.
        QCOMPARE(sizes(callback.blocks), (QList<int>{1024, 1024, 1024, 1024, 1024, 1024, 256}));
        QCOMPARE(source.buffer, clip(frameSize).reference);
        QVERIFY(source.decoderReady() != 0);
    }

    void blocksOfFourFramesAndATailAtStop()
    {
        RowDataRecordDevice source;
        QStringList journal;
        RecordingCallback callback(&journal);
        source.setCallback(&callback);
        source.start();
        for (int i = 0; i < 5; ++i) {
            source.onSbcData(m_clip32.frames.at(i));
            journal << QStringLiteral("frame %1").arg(i + 1);
        }
        source.stop();
        QCOMPARE(journal, (QStringList{"frame 1", "frame 2", "frame 3", "block 1024", "frame 4", "frame 5",
                                       "block 256"}));
        QCOMPARE(callback.all(), m_clip32.reference.left(5 * 256));

        // A stop right after a start hands nothing on.
        journal.clear();
        source.start();
        source.stop();
        QVERIFY(journal.isEmpty());
    }

    // A start throws away a part block of the run before.
    void startForgetsAPartBlock()
    {
        RowDataRecordDevice source;
        RecordingCallback callback;
        source.setCallback(&callback);
        source.start();
        source.onSbcData(m_clip32.frames.at(0));
        source.start();
        for (int i = 1; i < 5; ++i)
            source.onSbcData(m_clip32.frames.at(i));
        QCOMPARE(sizes(callback.blocks), QList<int>{1024});
    }

    // Without a callback the frames still fill the buffer.
    void withoutCallbackOnlyTheBufferFills()
    {
        RowDataRecordDevice source;
        source.start();
        for (int i = 0; i < 6; ++i)
            source.onSbcData(m_clip32.frames.at(i));
        source.stop();
        QCOMPARE(source.buffer, m_clip32.reference.left(6 * 256));
    }

    // A first packet that is no frame leaves the decoder unready: the next
    // frame is tried again, and after that no more.
    void decoderNotYetReadyIsAskedAgain()
    {
        int initCalls = 0;
        RowDataRecordDevice source(std::make_unique<CountingDecoder>(&initCalls));
        RecordingCallback callback;
        source.setCallback(&callback);
        source.start();
        source.onSbcData(QByteArray(20, '\x5A'));
        QCOMPARE(initCalls, 1);
        QCOMPARE(int(source.decoderReady()), 0);
        for (int i = 0; i < 4; ++i)
            source.onSbcData(m_clip32.frames.at(i));
        QCOMPARE(initCalls, 2);
        QVERIFY(source.decoderReady() != 0);
        source.stop();
        // The stray packet left nothing behind in the decoder or the block.
        QCOMPARE(callback.all(), m_clip32.reference.left(4 * 256));
    }

    void packetWithoutAWholeFrameIsDropped_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<int>("size");
        // A 32-byte frame cut to the 20 bytes of a BLE notification: read as
        // 32 bytes it would be decoded from memory past the message.
        QTest::newRow("cut frame") << m_clip32.frames.at(7).left(20) << 20;
        QTest::newRow("header only") << m_clip32.frames.at(7).left(4) << 4;
        QTest::newRow("not a frame") << QByteArray(20, '\x11') << 20;
        QTest::newRow("empty") << QByteArray() << 0;
        QByteArray bad = m_clip20.frames.at(7);
        bad[3] = char(bad.at(3) ^ 0xFF);
        QTest::newRow("wrong checksum") << bad << 20;
    }
    // Such a packet is dropped with a warning and counts nothing: the blocks
    // hold the PCM of the real frames only.
    void packetWithoutAWholeFrameIsDropped()
    {
        QFETCH(QByteArray, packet);
        QFETCH(int, size);
        const SbcClip& frames = m_clip32;
        RowDataRecordDevice source;
        RecordingCallback callback;
        source.setCallback(&callback);
        source.start();
        for (int i = 0; i < 8; ++i) {
            source.onSbcData(frames.frames.at(i));
            if (i == 3) {
                TestSupport::takeLog();
                source.onSbcData(packet);
                QCOMPARE(
                    TestSupport::countLines(
                        TestSupport::takeLog(),
                        QStringLiteral("Voice packet without a whole frame dropped: %1 bytes").arg(size)),
                    1);
            }
        }
        source.stop();
        QCOMPARE(sizes(callback.blocks), (QList<int>{1024, 1024}));
        QCOMPARE(callback.all(), frames.reference.left(8 * 256));
    }
};

CORVANE_TEST_MAIN(TestRowDataRecord)
#include "tst_rowdatarecord.moc"
