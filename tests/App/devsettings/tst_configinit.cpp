/*
 * Checks what Configurations::init does to an application folder: the folders it creates, the log
 * files it opens, how LogLevel and the size limit of the ini steer them, and that it loads the
 * word lists. Each test works in a temporary folder of its own, writes its ini there, calls init
 * and then reads back the log files and the captured console. The order matters, because level and
 * limits are taken from the ini during init. Configurations, the logger and the word store are
 * singletons, so the logger and the lists are cleared around each test.
 */
#include "AppDirScope.h"
#include "LogCollector.h"
#include "QsLog.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/HotwordKeywordStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <memory>

namespace {

// Paths relative to the root, sorted because QDirIterator promises no order. Hidden entries are
// included, so an unexpected dot file breaks the exact comparison too.
QStringList entries(const QString& root, QDir::Filters filter)
{
    QStringList list;
    QDirIterator it(root, filter | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        list << QDir(root).relativeFilePath(it.next());
    list.sort();
    return list;
}

using TestSupport::countLines;

} // namespace

class TestConfigInit : public QObject
{
    Q_OBJECT

private:
    // Made anew in init and destroyed in cleanup, so no test sees the files of another.
    std::unique_ptr<TestSupport::AppDirScope> app;

    QStringList logFile(const char* name) const
    {
        return TestSupport::readLines(app->filePath(QString("/logs/") + name));
    }

    // Has to be called before Configurations::init, which reads the file. It creates the config
    // folder itself, since nothing has made it at that point.
    void writeIni(const QByteArray& text)
    {
        app->makeDir("/config");
        QVERIFY(TestSupport::writeFile(app->filePath("/config/quillet.ini"), text));
    }

private slots:
    // Differs on purpose from the 9.9.9 that bannerAndLevelBands puts in its VERSION file, so the
    // banner shows which of the two was used.
    void initTestCase() { QCoreApplication::setApplicationVersion("1.0.0"); }

    // The logger goes first, so no destination of an earlier test goes on writing to its old
    // folder. The word lists survive in their singleton and are emptied, or the count of one
    // hotword in bannerAndLevelBands could include leftovers.
    void init()
    {
        QsLogging::Logger::destroyInstance();
        app = std::make_unique<TestSupport::AppDirScope>();
        HotwordKeywordStore::instance()->hotwords.items.clear();
        HotwordKeywordStore::instance()->keywords.items.clear();
        HotwordKeywordStore::instance()->autokeywords.items.clear();
    }

    // The logger is destroyed before the folder its log files are in.
    void cleanup()
    {
        QsLogging::Logger::destroyInstance();
        app.reset();
    }

    void firstStartInAnEmptyFolder()
    {
        {
            // The log is copied to the console, so standard output is captured while init runs and
            // kept out of the test's own output.
            TestSupport::StdoutCapture out;
            Configurations::instance().init();
        }
        QCOMPARE(entries(app->path(), QDir::Dirs),
                 (QStringList{"Cache", "Cache/cef", "config", "config/setting", "config/uiConfig",
                              "config/uiConfig/table", "logs", "record", "record/rawdata", "record/temp"}));
        // Only the four logs appear: a first start writes neither an ini nor a version file.
        QCOMPARE(entries(app->path(), QDir::Files),
                 (QStringList{"logs/debug.txt", "logs/error.txt", "logs/info.txt", "logs/log.txt"}));
    }

    // At level debug the six lines of log.txt are two start lines and the debug, info, warn and
    // fatal lines; trace lies below the level. The other files split the same lines by band: one
    // in debug.txt, three in info.txt (the start lines count as info) and two in error.txt.
    void bannerAndLevelBands()
    {
        writeIni("[Setting]\nLogLevel=debug\n");
        QVERIFY(TestSupport::writeFile(app->filePath("/config/VERSION"), "9.9.9\n"));
        QVERIFY(TestSupport::writeFile(app->filePath("/config/hotwords.json"),
                                       R"([{"entityType":"Base","hotword":"a","index":"1"}])"));
        // Starts before init because the start lines are already printed there.
        TestSupport::StdoutCapture out;
        Configurations::instance().init();
        QLOG_DEBUG() << "a debug line";
        QLOG_INFO() << "an info line";
        QLOG_WARN() << "a warn line";
        QLOG_FATAL() << "a fatal line";
        QLOG_TRACE() << "a trace line";
        const QStringList console = QString::fromUtf8(out.text()).split('\n');

        // The double spaces and the quotes belong to the expected text, which is matched
        // literally. It names both the Qt version compiled against and the one running.
        const QString built = QString("Built with Qt %1 running on  %2  Quillet version:  \"9.9.9\"")
                                  .arg(QT_VERSION_STR, qVersion());
        for (const QStringList& lines : {logFile("log.txt"), logFile("info.txt"), console}) {
            QCOMPARE(countLines(lines, "Program started"), 1);
            QCOMPARE(countLines(lines, built), 1);
            QCOMPARE(countLines(lines, "an info line"), 1);
        }
        const QStringList log = logFile("log.txt");
        QCOMPARE(log.size(), 6);
        QVERIFY2(log.at(0).startsWith("[INFO  ") && log.at(0).contains("Configurations") &&
                     log.at(0).trimmed().endsWith("Program started"),
                 qPrintable(log.at(0)));
        QVERIFY2(log.at(1).trimmed().endsWith(built), qPrintable(log.at(1)));
        QCOMPARE(countLines(log, "a trace line"), 0);
        QCOMPARE(countLines(console, "a fatal line"), 1);

        const QStringList debug = logFile("debug.txt");
        QCOMPARE(debug.size(), 1);
        QVERIFY(debug.first().contains("a debug line"));
        const QStringList info = logFile("info.txt");
        QCOMPARE(info.size(), 3);
        const QStringList error = logFile("error.txt");
        QCOMPARE(error.size(), 2);
        QVERIFY(error.at(0).contains("a warn line") && error.at(1).contains("a fatal line"));

        // The word lists were loaded too.
        QCOMPARE(HotwordKeywordStore::instance()->hotwords.items.size(), 1);
    }

    // The start lines are info messages, so this level drops them as well. What is left is all
    // warn or above, so log.txt and error.txt hold the same two lines and the other two files stay
    // empty.
    void warnLevel()
    {
        writeIni("[Setting]\nLogLevel=warn\n");
        {
            TestSupport::StdoutCapture out;
            Configurations::instance().init();
            QLOG_INFO() << "an info line";
            QLOG_WARN() << "a warn line";
            QLOG_ERROR() << "an error line";
            const QString console = QString::fromUtf8(out.text());
            QVERIFY(!console.contains("Program started"));
            QVERIFY(console.contains("a warn line"));
        }
        for (const char* name : {"log.txt", "error.txt"}) {
            const QStringList lines = logFile(name);
            QCOMPARE(lines.size(), 2);
            QVERIFY(lines.at(0).startsWith("[WARN  ") && lines.at(0).trimmed().endsWith("a warn line"));
            QVERIFY(lines.at(1).startsWith("[ERROR ") && lines.at(1).trimmed().endsWith("an error line"));
        }
        QVERIFY(logFile("debug.txt").isEmpty());
        QVERIFY(logFile("info.txt").isEmpty());
    }

    // Even a fatal message is dropped, from the console as well as from the files. The four files
    // are created all the same.
    void offLevel()
    {
        writeIni("[Setting]\nLogLevel=off\n");
        TestSupport::StdoutCapture out;
        Configurations::instance().init();
        QLOG_FATAL() << "a fatal line";
        QVERIFY(out.text().isEmpty());
        for (const char* name : {"log.txt", "debug.txt", "info.txt", "error.txt"}) {
            QVERIFY(QFile::exists(app->filePath(QString("/logs/") + name)));
            QVERIFY(logFile(name).isEmpty());
        }
    }

    // 3000 MB is past an int's range in bytes: the limit is 3,145,728,000. The
    // file is made that large (sparse) beforehand; one line more rotates it only
    // when it was at the limit already.
    void sizeLimitFromTheIni_data()
    {
        QTest::addColumn<qint64>("startSize");
        QTest::addColumn<bool>("rotates");
        QTest::newRow("at the limit") << Q_INT64_C(3145728000) << true;
        // The 4096 bytes leave room for the one line, so the file stays below the limit even after
        // it is written.
        QTest::newRow("below the limit") << Q_INT64_C(3145728000) - 4096 << false;
    }
    void sizeLimitFromTheIni()
    {
        QFETCH(qint64, startSize);
        QFETCH(bool, rotates);

        writeIni("[Setting]\nLogFileMaxSizeM=3000\nLogFileMaxNumber=3\n");
        // The file must have its size before init opens the log. A warning is used below because
        // it goes to error.txt.
        const QString error = app->makeDir("/logs") + "/error.txt";
        {
            QFile file(error);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Sets the length without writing any data, which keeps the test quick despite 3 GB.
            QVERIFY(file.resize(startSize));
        }
        {
            TestSupport::StdoutCapture out;
            Configurations::instance().init();
            QLOG_WARN() << "one more line";
        }
        QCOMPARE(QFile::exists(error + ".1"), rotates);
        if (rotates) {
            // The old file is moved as a whole: its size is unchanged, so the new line is not in
            // it but is the only one in the fresh error.txt.
            QCOMPARE(QFileInfo(error + ".1").size(), startSize);
            QCOMPARE(logFile("error.txt").size(), 1);
        } else {
            // Without rotation the line is appended to the large file, which proves that it was
            // written at all.
            QVERIFY(QFileInfo(error).size() > startSize);
        }
        QCOMPARE(Configurations::instance().logFileMaxNumber, 3);
    }
};

CORVANE_TEST_MAIN(TestConfigInit)
#include "tst_configinit.moc"
