/*
 * Plays .pcm files from the testdata folder of a temporary application folder through
 * FileDataRecordDevice and checks what comes out, in which order and how fast. The source hands
 * blocks to the callback tick by tick and sends a stop request to the device at the end; both test
 * doubles write to one journal, so blocks and requests compare as one sequence. The index of the
 * next file is static state in FileAudioInput, so it is set back before each test.
 */
#include "AppDirScope.h"
#include "LogCollector.h"
#include "RecordTestUtil.h"
#include "TestMain.h"

#include "config/Configurations.h"
#include "logic/businessLogic/record/FileAudioInput.h"
#include "logic/businessLogic/record/FileDataRecordDevice.h"

#include <QDir>
#include <QElapsedTimer>

using RecordTest::RecordingCallback;
using RecordTest::TestDevice;

namespace {

// Distinct bytes per file, so a block tells which file it came from.
QByteArray pcmOf(char tag, int bytes)
{
    return QByteArray(bytes, tag);
}

// The folder's files in the order the reader takes them.
QStringList listing(const QString& folder)
{
    // The filter applies to directories too, so a folder called broken.pcm is listed like a file.
    // Unsorted leaves the order to the file system, so a test has to ask here and not assume one.
    return QDir(folder).entryList({"*.pcm"}, QDir::AllEntries, QDir::Unsorted);
}

} // namespace

class TestFileDataRecord : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::AppDirScope> m_app;
    QStringList m_journal;
    std::unique_ptr<TestDevice> m_device;
    std::unique_ptr<RecordingCallback> m_callback;
    std::unique_ptr<FileDataRecordDevice> m_source;

    QString testdata() const { return m_app->filePath("/testdata"); }

    void writeTestFile(const QString& name, const QByteArray& pcm)
    {
        QDir().mkpath(testdata());
        // A failed QVERIFY leaves only this helper: the test is marked failed, but the caller goes
        // on.
        QVERIFY(TestSupport::writeFile(testdata() + "/" + name, pcm));
    }

    // Starts the source and waits for the stop request that ends a file.
    bool playToEnd()
    {
        // Counted before the start, so a request that comes while start() still runs is seen as
        // well.
        const int before = m_device->requests.size();
        m_source->start();
        return QTest::qWaitFor([&] { return m_device->requests.size() > before; }, 10000);
    }

private slots:
    void initTestCase() { TestSupport::installLogCollector(); }

    void init()
    {
        m_app = std::make_unique<TestSupport::AppDirScope>();
        Configurations::instance().bufferSize = 40960;
        FileAudioInput::setFileIndex(0);
        m_journal.clear();
        m_device = std::make_unique<TestDevice>(QString(), QString(), &m_journal);
        m_device->get()->actionType = ActionType_VoiceTyping;
        m_callback = std::make_unique<RecordingCallback>(&m_journal);
        m_source = std::make_unique<FileDataRecordDevice>(m_device->get());
        m_source->init();
        m_source->setCallback(m_callback.get());
    }

    void cleanup()
    {
        // The source was given raw pointers to the device's context and to the callback, so it
        // goes first; the folder it reads from goes last.
        m_source.reset();
        m_device.reset();
        m_app.reset();
    }

    // 1024 bytes a tick; the read that reaches the end asks for the stop
    // before its bytes are handed on, and marks the pass done.
    void fileOf5000Bytes()
    {
        QCOMPARE(m_source->input()->notifyInterval(), 80);
        writeTestFile("speech.pcm", pcmOf('a', 5000));
        Configurations::instance().audioFileDone = true;
        m_source->start();
        QVERIFY(!Configurations::instance().audioFileDone);
        // The clock starts after start(), so 350 ms are demanded and not the full 400.
        QElapsedTimer timer;
        timer.start();
        QTRY_COMPARE_WITH_TIMEOUT(m_journal.size(), 6, 10000);
        // 5000 = 4 * 1024 + 904: four full ticks, then the fifth reaches the end. A receiver must
        // still accept a block after the stop request.
        QCOMPARE(m_journal, (QStringList{"block 1024", "block 1024", "block 1024", "block 1024",
                                         QStringLiteral("stop %1 2 Stop").arg(int(ActionType_VoiceTyping)),
                                         "block 904"}));
        // Five ticks of 80 ms.
        QVERIFY2(timer.elapsed() >= 350, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(Configurations::instance().audioFileDone);
        QCOMPARE(m_callback->all(), pcmOf('a', 5000));
        QVERIFY(m_source->buffer.isEmpty());
        // Nothing follows the end.
        QTest::qWait(300);
        QCOMPARE(m_journal.size(), 6);
        // The index moves past the only file; it is brought back into range when the next file is
        // chosen.
        QCOMPARE(FileAudioInput::fileIndex(), 1);
    }

    // Played to the end twice round: the first, the second, the first again.
    void twoFilesAlternate()
    {
        writeTestFile("one.pcm", pcmOf('1', 1500));
        writeTestFile("two.pcm", pcmOf('2', 1500));
        writeTestFile("notes.txt", pcmOf('x', 1500));
        const QStringList order = listing(testdata());
        QCOMPARE(order.size(), 2);
        QString played;
        for (int pass = 0; pass < 3; ++pass) {
            m_callback->blocks.clear();
            QVERIFY(playToEnd());
            // The stop request comes before the last 476 bytes (1500 - 1024), so they are awaited
            // before stop().
            QTRY_COMPARE(m_callback->all().size(), 1500);
            played += m_callback->all().at(0);
            m_source->stop();
        }
        // The listing decides which file is first: with two.pcm in front, first is 2 and the three
        // passes play 212.
        const QString first = order.at(0).left(1) == "o" ? "1" : "2";
        const QString second = first == "1" ? "2" : "1";
        QCOMPARE(played, first + second + first);
    }

    // A stop in the middle: the next start plays the same file from its start.
    void stopMidFileReplaysIt()
    {
        // With one.pcm first, going on from the stop would give a block of b and moving on to
        // two.pcm a block of 2; a replay gives 1 again.
        writeTestFile("one.pcm", pcmOf('1', 1024) + pcmOf('b', 4000));
        writeTestFile("two.pcm", pcmOf('2', 5024));
        m_source->start();
        QTRY_COMPARE(m_callback->blocks.size(), 1);
        m_source->stop();
        const QByteArray firstBlock = m_callback->blocks.first();
        QCOMPARE(FileAudioInput::fileIndex(), 0);
        m_source->start();
        QTRY_COMPARE(m_callback->blocks.size(), 2);
        m_source->stop();
        QCOMPARE(m_callback->blocks.at(1), firstBlock);
        QVERIFY(m_device->requests.isEmpty());
    }

    void nothingToPlay_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("missing folder") << "none";
        QTest::newRow("empty folder") << "empty";
        QTest::newRow("only other files") << "other";
        QTest::newRow("unreadable file") << "folder named like a file";
    }
    // Nothing to play ends the function at once, with a warning; no block.
    void nothingToPlay()
    {
        QFETCH(QString, layout);
        if (layout == "empty")
            QDir().mkpath(testdata());
        if (layout == "other")
            writeTestFile("notes.txt", pcmOf('x', 100));
        if (layout.startsWith("folder"))
            QDir().mkpath(testdata() + "/broken.pcm");
        // Past the files of every layout. The broken.pcm row still gets as far as opening its
        // entry, so the index is brought into range before that.
        FileAudioInput::setFileIndex(3);
        TestSupport::takeLog();
        QVERIFY(playToEnd());
        QCOMPARE(m_journal, QStringList{QStringLiteral("stop %1 2 Stop").arg(int(ActionType_VoiceTyping))});
        QVERIFY(Configurations::instance().audioFileDone);
        const QStringList log = TestSupport::takeLog();
        QCOMPARE(TestSupport::countLines(log, layout.startsWith("folder")
                                                  ? "Test audio file can not be opened:"
                                                  : "No test audio file (*.pcm) in"),
                 1);
        QTest::qWait(200);
        QCOMPARE(m_journal.size(), 1);
    }
};

CORVANE_TEST_MAIN(TestFileDataRecord)
#include "tst_filedatarecord.moc"
