/*
 * Tests the raw-data files that AppHelper keeps open, one per integer kind, through opening,
 * writing and closing. The helper is a single shared instance, so open files would carry over from
 * test to test. init() therefore gives each test a fresh application folder with the save setting
 * on, and cleanup() closes what is still open before that folder goes. Checks look both at what
 * the helper reports and at the files on disk, whose content is read back after closing.
 */
#include "AppDirScope.h"
#include "LogCollector.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "util/AppHelper.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QPointer>
#include <QRegularExpression>

#include <memory>

class TestRawData : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::AppDirScope> m_dir;
    AppHelper* app = AppHelper::instance();

    QString rawDir() const { return m_dir->filePath("/record/rawdata"); }
    QStringList rawFiles() const { return QDir(rawDir()).entryList(QDir::Files); }
    // Every file anywhere under the application folder, relative to it.
    QStringList allFiles() const
    {
        QStringList files;
        // QDir::Hidden brings in dot files too, so a stray hidden file also breaks an exact list
        // comparison.
        QDirIterator it(m_dir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(m_dir->path()).relativeFilePath(it.next());
        // The iterator promises no order, so sorting makes the list comparable.
        files.sort();
        return files;
    }
    // Objects released with deleteLater() normally wait for the event loop. This delivers their
    // deletion at once, for all receivers of the calling thread.
    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private slots:
    void cleanupTestCase() { QsLogging::Logger::destroyInstance(); }
    void init()
    {
        // reset() builds the new scope before dropping an old one. cleanup() has already emptied
        // m_dir, so two scopes never overlap.
        m_dir.reset(new TestSupport::AppDirScope);
        Configurations::instance().enableRawFileSave = true;
        TestSupport::installLogCollector();
    }
    void cleanup()
    {
        // Some tests leave the setting off; it is put back before anything is torn down.
        Configurations::instance().enableRawFileSave = true;
        // The close-all call works whatever the setting, unlike closeRawDataFile(). It has to come
        // before the folder is removed, and the flush after it lets closed file objects go first
        // as well.
        app->closeRawDataFiles();
        flushDeletes();
        m_dir.reset();
    }

    // Covers an empty and a given name. allFiles() lists files, not folders, so an empty rawdata
    // folder would not be noticed here.
    void settingOffCreatesNothing()
    {
        Configurations::instance().enableRawFileSave = false;
        app->openRawDataFile(AppHelper::RawDataPcm, QString());
        app->openRawDataFile(AppHelper::RawDataSbc, "dev1");
        QVERIFY(!app->hasRawDataFile(AppHelper::RawDataPcm));
        QCOMPARE(app->writeRawData(AppHelper::RawDataPcm, "abc"), qint64(-1));
        QCOMPARE(allFiles(), QStringList());
    }

    void namesAndFolder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        // Kind 0 gets .sbc and kind 1 gets .pcm. Kinds 5 and 7 are outside those two and get the
        // bare name.
        QTest::newRow("sbc") << 0 << "dev1"
                             << "dev1.sbc";
        QTest::newRow("pcm") << 1 << "dev1"
                             << "dev1.pcm";
        QTest::newRow("other kind has no extension") << 5 << "dev1"
                                                     << "dev1";
        QTest::newRow("Chinese and blanks kept")
            << 1 << QString::fromUtf8("鼠标 1") << QString::fromUtf8("鼠标 1.pcm");
        // The name stays one file inside the folder.
        QTest::newRow("parent steps") << 1 << "../../evil"
                                      << "______evil.pcm";
        QTest::newRow("absolute path") << 0 << "/tmp/evil"
                                       << "_tmp_evil.sbc";
        // The C++ literal stands for ..\..\evil, so six characters are replaced by six
        // underscores, just as in the "parent steps" row.
        QTest::newRow("backslashes") << 0 << "..\\..\\evil"
                                     << "______evil.sbc";
        QTest::newRow("drive") << 1 << "C:evil"
                               << "C_evil.pcm";
        // A kind without extension is needed here: with .pcm added, the dots would no longer name
        // the parent folder.
        QTest::newRow("only dots") << 7 << ".."
                                   << "__";
        QTest::newRow("one dot") << 7 << "."
                                 << "_";
    }
    void namesAndFolder()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QString, file);
        app->openRawDataFile(kind, name);
        QVERIFY(app->hasRawDataFile(kind));
        // The exact list shows that the file is in its place and nothing else was made. A name
        // that climbed out of the application folder would leave the list empty.
        QCOMPARE(allFiles(), QStringList{"record/rawdata/" + file});
        // The sample has four bytes and no zero byte, because a QByteArray built from a plain
        // literal stops at the first zero.
        QCOMPARE(app->writeRawData(kind, "\x01\x02\n\x03"), qint64(4));
        app->closeRawDataFiles();
        QVERIFY(!app->hasRawDataFile(kind));
        QCOMPARE(TestSupport::readFile(rawDir() + "/" + file), QByteArray("\x01\x02\n\x03")); // binary, no CR
    }

    void emptyNameIsTheTime()
    {
        // One second of slack on each side keeps a tick of the clock from failing the test.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        app->openRawDataFile(AppHelper::RawDataPcm, QString());
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        const QStringList files = rawFiles();
        QCOMPARE(files.size(), 1);
        const auto m = QRegularExpression("^(\\d{4}-\\d\\d-\\d\\d-\\d{6})\\.pcm$").match(files.first());
        QVERIFY2(m.hasMatch(), qPrintable(files.first()));
        const QDateTime stamp = QDateTime::fromString(m.captured(1), "yyyy-MM-dd-hhmmss");
        // The name holds whole seconds, so the lower limit loses its milliseconds. A test begun at
        // 10:00:01.700 has before at 10:00:00.700, which is trimmed to 10:00:00.000.
        QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after);
    }

    void writesGoToTheirKindUntilClosed()
    {
        app->openRawDataFile(AppHelper::RawDataSbc, "s");
        app->openRawDataFile(AppHelper::RawDataPcm, "p");
        // The writes alternate between the kinds, so "aacc" and "bbb" at the end prove that
        // neither file received the other's bytes.
        QCOMPARE(app->writeRawData(AppHelper::RawDataSbc, "aa"), qint64(2));
        QCOMPARE(app->writeRawData(AppHelper::RawDataPcm, "bbb"), qint64(3));
        QCOMPARE(app->writeRawData(AppHelper::RawDataSbc, "cc"), qint64(2));
        QCOMPARE(app->writeRawData(3, "x"), qint64(-1)); // no file of that kind
        QVERIFY(app->rawDataFile(AppHelper::RawDataPcm) != nullptr);
        QVERIFY(app->rawDataFile(3) == nullptr);

        // Switched off while files are held: writes are refused, the files stay.
        Configurations::instance().enableRawFileSave = false;
        QCOMPARE(app->writeRawData(AppHelper::RawDataPcm, "zz"), qint64(-1));
        QVERIFY(app->rawDataFile(AppHelper::RawDataPcm) != nullptr);
        app->closeRawDataFile(AppHelper::RawDataPcm); // needs the setting
        QVERIFY(app->hasRawDataFile(AppHelper::RawDataPcm));
        app->closeRawDataFiles(); // does not
        QVERIFY(!app->hasRawDataFile(AppHelper::RawDataPcm));
        QVERIFY(!app->hasRawDataFile(AppHelper::RawDataSbc));

        QCOMPARE(TestSupport::readFile(rawDir() + "/s.sbc"), QByteArray("aacc"));
        QCOMPARE(TestSupport::readFile(rawDir() + "/p.pcm"), QByteArray("bbb"));
    }

    // The setting is on here, which is what lets a single kind be closed. cleanup() closes the PCM
    // file left open.
    void closeOneKind()
    {
        app->openRawDataFile(AppHelper::RawDataSbc, "s");
        app->openRawDataFile(AppHelper::RawDataPcm, "p");
        app->closeRawDataFile(AppHelper::RawDataSbc);
        QVERIFY(!app->hasRawDataFile(AppHelper::RawDataSbc));
        QVERIFY(app->hasRawDataFile(AppHelper::RawDataPcm));
    }

    void reopeningAKindFinishesTheOldFile()
    {
        app->openRawDataFile(AppHelper::RawDataPcm, "first");
        QCOMPARE(app->writeRawData(AppHelper::RawDataPcm, "one"), qint64(3));
        // QPointer turns null when the object is deleted, so the deletion can be checked without
        // touching freed memory.
        QPointer<QIODevice> old = app->rawDataFile(AppHelper::RawDataPcm);
        app->openRawDataFile(AppHelper::RawDataPcm, "second");
        // Must come before flushDeletes(): the old device is closed at once but deleted later, so
        // it can still be asked here.
        QVERIFY(!old->isOpen());
        QCOMPARE(app->writeRawData(AppHelper::RawDataPcm, "two"), qint64(3));
        flushDeletes();
        QVERIFY(old.isNull());
        app->closeRawDataFiles();
        QCOMPARE(TestSupport::readFile(rawDir() + "/first.pcm"), QByteArray("one"));
        QCOMPARE(TestSupport::readFile(rawDir() + "/second.pcm"), QByteArray("two"));
    }

    // The second text is shorter on purpose. Overwriting without truncation would leave "newg
    // content".
    void reopeningTheSameNameTruncates()
    {
        app->openRawDataFile(AppHelper::RawDataSbc, "same");
        app->writeRawData(AppHelper::RawDataSbc, "long content");
        app->closeRawDataFiles();
        app->openRawDataFile(AppHelper::RawDataSbc, "same");
        app->writeRawData(AppHelper::RawDataSbc, "new");
        app->closeRawDataFiles();
        QCOMPARE(TestSupport::readFile(rawDir() + "/same.sbc"), QByteArray("new"));
    }

    void fileThatCannotBeCreated()
    {
        // A folder of that name blocks the file even for a user whom file permissions do not stop.
        QVERIFY(QDir().mkpath(rawDir() + "/taken.pcm")); // a folder in the way
        app->openRawDataFile(AppHelper::RawDataPcm, "taken");
        QVERIFY(!app->hasRawDataFile(AppHelper::RawDataPcm));
        QCOMPARE(app->writeRawData(AppHelper::RawDataPcm, "x"), qint64(-1));
        // Exactly one line: the failed open logs it, and the refused write adds no second one.
        QCOMPARE(
            TestSupport::countLines(TestSupport::takeLog(), "Fail to create or open raw file for testing"),
            1);
    }
};

CORVANE_TEST_MAIN(TestRawData)
#include "tst_rawdata.moc"
