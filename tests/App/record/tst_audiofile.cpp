/*
 * Checks that AudioFile, used as a write-only device, sends each block both to a cache file under
 * /record/temp and to a data callback. Each test gets a fresh application folder and an emptied
 * log, sets a name, starts, writes and stops, then compares the file with the bytes the callback
 * gathered. Naming, renaming during a recording and a file that cannot be opened are covered as
 * well.
 */
#include "AppDirScope.h"
#include "LogCollector.h"
#include "TestMain.h"

#include "logic/businessLogic/record/AudioFile.h"
#include "logic/businessLogic/record/HidAudioDevice.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

class TestAudioFile : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::AppDirScope> m_app;
    // The bytes the callback has received since install(), joined over all blocks.
    QByteArray m_passed;

    void install(AudioFile& file)
    {
        m_passed.clear();
        // The callback captures the fixture and copies the bytes at once, so it does not rely on
        // the writer's buffer afterwards.
        file.setDataCallback([this](const char* data, qint64 len) { m_passed.append(data, int(len)); });
    }

private slots:
    void initTestCase() { TestSupport::installLogCollector(); }
    void init()
    {
        m_app = std::make_unique<TestSupport::AppDirScope>();
        m_app->makeDir("/record/temp");
        // Empties the collected log, so the line counts in a test cover that test alone.
        TestSupport::takeLog();
    }
    void cleanup() { m_app.reset(); }

    // Blocks reach the cache file and the callback alike; a new start empties
    // the file.
    void recordsIntoTheCacheFile()
    {
        AudioFile file;
        QCOMPARE(file.fileName(), QString());
        install(file);
        file.setFileName("temp");
        const QString path = m_app->filePath("/record/temp/temp.pcm");
        QCOMPARE(file.fileName(), path);
        // Old content longer than the new recording: without truncation, bytes of it would remain
        // behind "abcdef".
        QVERIFY(TestSupport::writeFile(path, QByteArray(5000, 'o')));

        file.start();
        QVERIFY(file.isOpen());
        QCOMPARE(file.write("abcd", 4), qint64(4));
        QCOMPARE(file.write("ef", 2), qint64(2));
        file.stop();
        QVERIFY(!file.isOpen());
        QCOMPARE(TestSupport::readFile(path), QByteArray("abcdef"));
        QCOMPARE(m_passed, QByteArray("abcdef"));
        QVERIFY(TestSupport::countLines(TestSupport::takeLog(), "start:  open file: \"" + path + "\"") == 1);
        // Nothing is read back from the device.
        file.start();
        char c;
        QCOMPARE(file.read(&c, 1), qint64(-1));
        file.stop();
        // The second start emptied the file although nothing was written after it.
        QCOMPARE(TestSupport::readFile(path), QByteArray());
    }

    void startWithoutANameTakesAUuid()
    {
        AudioFile file;
        file.start();
        const QFileInfo info(file.fileName());
        QCOMPARE(info.path(), m_app->filePath("/record/temp"));
        QVERIFY2(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.pcm$")
                     .match(info.fileName())
                     .hasMatch(),
                 qPrintable(info.fileName()));
        // The file exists as soon as start() returns, before any block is written.
        QVERIFY(info.exists());
        file.stop();
    }

    // The name is compared with the full path, so the same name builds a new
    // file; the one that was open is closed and let go.
    void sameNameTwiceBuildsANewFile()
    {
        AudioFile file;
        install(file);
        file.setFileName("temp");
        file.start();
        file.write("12", 2);
        file.setFileName("temp");
        // The new file has not been started, so these bytes reach only the callback, and the file
        // on disk still ends at "12".
        file.write("34", 2);
        QCOMPARE(TestSupport::readFile(file.fileName()), QByteArray("12"));
        QCOMPARE(m_passed, QByteArray("1234"));
        // Its full path changes nothing.
        file.start();
        file.write("56", 2);
        // This equals the stored path, so the open file stays in use and "78" lands behind "56".
        file.setFileName(file.fileName());
        file.write("78", 2);
        file.stop();
        QCOMPARE(TestSupport::readFile(file.fileName()), QByteArray("5678"));
    }

    // A file standing where the cache folder should be (no permission stops
    // root): the cache file can't open, the blocks still reach the callback.
    void cacheFileThatCannotOpen()
    {
        QVERIFY(QDir(m_app->filePath("/record/temp")).removeRecursively());
        QVERIFY(TestSupport::writeFile(m_app->filePath("/record/temp"), "not a folder"));
        AudioFile file;
        install(file);
        file.setFileName("temp");
        file.start();
        // The write still reports the full length, so a caller does not see that the cache file is
        // missing.
        QCOMPARE(file.write("abcd", 4), qint64(4));
        file.stop();
        QCOMPARE(m_passed, QByteArray("abcd"));
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(),
                                         "pcm缓存文件 \"" + m_app->filePath("/record/temp/temp.pcm") +
                                             "\" 打开失败"),
                 1);
        QCOMPARE(TestSupport::readFile(m_app->filePath("/record/temp")), QByteArray("not a folder"));
    }

    void microphoneWithoutCacheFileHasNoPath()
    {
        // init() is not called, so there is no cache file yet; the path must come back empty, with
        // one log line.
        HidAudioDevice device(nullptr);
        QCOMPARE(device.pcmFilePath(), QString());
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "获取pcm音频文件失败, 没有IO设备-audioFile"),
                 1);
    }
};

CORVANE_TEST_GUI_MAIN(TestAudioFile)
#include "tst_audiofile.moc"
