/*
 * Drives the logging macros, the static writeLog and a directly built Helper into file and
 * in-memory destinations, then checks the text, the level filter, the order and the moment of
 * delivery. Before each case and each data row the Logger singleton is destroyed, so levels and
 * destinations set in one case do not reach the next. Simple cases register collect, which appends
 * finished lines to g_lines, and read that list right after the statement. That works only because
 * a line is written before its statement returns. g_lines has no lock, so the concurrent case
 * brings a destination with its own mutex.
 */
#include "QsLog.h"
#include "QsLogDest.h"
#include "TestMain.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <mutex>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QtConcurrent>

using namespace QsLogging;

namespace {

QStringList g_lines;
// The level argument is ignored because the text already carries it; the signature is the one the
// functor destination calls.
void collect(const QString& message, Level)
{
    g_lines << message;
}

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row. The logger goes first, so
    // no destination is left that could add to the list after it is cleared.
    void init()
    {
        Logger::destroyInstance();
        g_lines.clear();
    }
    // init only tidies up before a case, so the logger of the last case and its destinations are
    // dropped here.
    void cleanupTestCase() { Logger::destroyInstance(); }

    void lineFormOnFile_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("withLevel");
        QTest::addColumn<bool>("withTime");
        QTest::addColumn<QString>("pattern");

        // Date and time to the millisecond, such as 2026-01-01T10:20:30.123: 23 characters, the
        // width timestampFollowsTheClock cuts out.
        const QString ts = QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}");
        // QDebug streaming puts a QString in quotes and a blank after each item, hence the quoted
        // m and the blank before the end of the line.
        QTest::newRow("trace") << 0 << true << true << "^\\[TRACE " + ts + " \\] \"m\" $";
        QTest::newRow("debug") << 1 << true << true << "^\\[DEBUG " + ts + " \\] \"m\" $";
        // INFO and WARN are padded to five characters like the other names, so the timestamp
        // starts at index 7: bracket, five characters, blank.
        QTest::newRow("info has two blanks") << 2 << true << true << "^\\[INFO  " + ts + " \\] \"m\" $";
        QTest::newRow("warn has two blanks") << 3 << true << true << "^\\[WARN  " + ts + " \\] \"m\" $";
        QTest::newRow("error") << 4 << true << true << "^\\[ERROR " + ts + " \\] \"m\" $";
        QTest::newRow("fatal") << 5 << true << true << "^\\[FATAL " + ts + " \\] \"m\" $";
        // Only the level name is empty; the blank that follows it stays.
        QTest::newRow("off has an empty level text") << 6 << true << true << "^\\[ " + ts + " \\] \"m\" $";
        QTest::newRow("out of range prints INFO") << 42 << true << true << "^\\[INFO  " + ts + " \\] \"m\" $";
        QTest::newRow("negative prints INFO") << -3 << true << true << "^\\[INFO  " + ts + " \\] \"m\" $";
        QTest::newRow("no level") << 4 << false << true << "^\\[" + ts + " \\] \"m\" $";
        // Each part brings its own trailing blank, so a part switched off takes its blank along,
        // and with both off nothing is left between the brackets.
        QTest::newRow("no timestamp") << 4 << true << false << "^\\[ERROR \\] \"m\" $";
        QTest::newRow("both off") << 4 << false << false << "^\\[\\] \"m\" $";
    }
    void lineFormOnFile()
    {
        QFETCH(int, level);
        QFETCH(bool, withLevel);
        QFETCH(bool, withTime);
        QFETCH(QString, pattern);

        TestSupport::TempAppDir dir;
        const QString path = dir.filePath("log.txt");
        Logger& logger = Logger::instance();
        // The lowest threshold, so that filtering has no part in these rows; the row with -3 lies
        // below even this and still expects its line.
        logger.setLoggingLevel(TraceLevel);
        logger.setIncludeLogLevel(withLevel);
        logger.setIncludeTimestamp(withTime);
        logger.addDestination(DestinationFactory::MakeFileDestination(path));

        {
            // The Helper is a temporary: it gathers the text and hands the line over when it is
            // destroyed at the end of this statement, before the file is read.
            Logger::Helper(static_cast<Level>(level)).stream() << QStringLiteral("m");
        }

        const QStringList lines = TestSupport::readLines(path);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(QRegularExpression(pattern).match(lines.first()).hasMatch(), qPrintable(lines.first()));
    }

    void statementBody()
    {
        Logger::instance().addDestination(DestinationFactory::MakeFunctorDestination(&collect));
        // The logging statement has to stay on the line directly below, since its own line number
        // is expected in the output. Anything inserted between the two breaks the comparison.
        const int line = __LINE__ + 1;
        QLOG_INFO() << "plain" << QStringLiteral("quoted \"x\"") << 7 << QChar('c');
        QCOMPARE(g_lines.size(), 1);
        // Cuts off the header. The first "] " is the one that closes it, as neither level nor
        // timestamp contains a bracket; the 2 skips the bracket and its blank.
        const QString body = g_lines.first().mid(g_lines.first().indexOf(QLatin1String("] ")) + 2);
        // The path is the one relative to the source root, never the build machine's.
        QCOMPARE(
            body,
            QStringLiteral("tests/Comm/tst_logger.cpp @ %1 plain \"quoted \\\"x\\\"\" 7 'c' ").arg(line));
    }

    void levelGating_data()
    {
        QTest::addColumn<int>("loggerLevel");
        QTest::addColumn<int>("expectedLines");
        QTest::newRow("trace lets all six") << 0 << 6;
        // A threshold lets its own level and those above pass: 2 admits 2, 3, 4 and 5, which makes
        // four of the six statements below.
        QTest::newRow("info lets four") << 2 << 4;
        QTest::newRow("fatal lets one") << 5 << 1;
        QTest::newRow("off lets none") << 6 << 0;
    }
    void levelGating()
    {
        QFETCH(int, loggerLevel);
        QFETCH(int, expectedLines);
        Logger::instance().setLoggingLevel(static_cast<Level>(loggerLevel));
        Logger::instance().addDestination(DestinationFactory::MakeFunctorDestination(&collect));

        int built = 0;
        // Counts how often a streamed argument is evaluated, which tells a statement that was
        // skipped from one that was built and then thrown away.
        auto item = [&built]() {
            ++built;
            return QStringLiteral("x");
        };
        QLOG_TRACE() << item();
        QLOG_DEBUG() << item();
        QLOG_INFO() << item();
        QLOG_WARN() << item();
        QLOG_ERROR() << item();
        QLOG_FATAL() << item();
        QCOMPARE(g_lines.size(), expectedLines);
        // A gated statement builds nothing at all.
        QCOMPARE(built, expectedLines);
    }

    void writeLog()
    {
        Logger::instance().addDestination(DestinationFactory::MakeFunctorDestination(&collect));
        Logger::instance().setLoggingLevel(DebugLevel);
        Logger::writeLog(QStringLiteral("x"), ErrorLevel);
        QCOMPARE(g_lines.size(), 1);
        QVERIFY(g_lines.first().startsWith(QLatin1String("[ERROR ")));
        // The quoted text follows the header directly: writeLog adds no source path or line
        // number, unlike the macros.
        QVERIFY(g_lines.first().endsWith(QLatin1String("] \"x\" ")));

        // writeLog applies the threshold itself: Debug is below Info, so the count stays at one.
        Logger::instance().setLoggingLevel(InfoLevel);
        Logger::writeLog(QStringLiteral("x"), DebugLevel);
        QCOMPARE(g_lines.size(), 1);
    }

    void levelFromLogMessage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("ok");
        QTest::newRow("trace") << "TRACE x" << 0 << true;
        QTest::newRow("debug") << "DEBUG" << 1 << true;
        // The name is matched at the start of the text, and for INFO the padding blank belongs to
        // it. That is why "INFO  2026" is recognised and the bare "INFO" further down is not.
        QTest::newRow("info with blank") << "INFO  2026" << 2 << true;
        QTest::newRow("warn text") << "WARN x" << 3 << true;
        QTest::newRow("error") << "ERRORx" << 4 << true;
        QTest::newRow("fatal") << "FATAL" << 5 << true;
        // The bracket comes first here, so the name is not at the start. Failure is reported as
        // level 6 together with a false flag.
        QTest::newRow("finished line") << "[ERROR 2026-01-01] x" << 6 << false;
        QTest::newRow("INFO alone") << "INFO" << 6 << false;
        QTest::newRow("lower case") << "error x" << 6 << false;
        QTest::newRow("empty") << "" << 6 << false;
    }
    void levelFromLogMessage()
    {
        QFETCH(QString, text);
        QFETCH(int, level);
        QFETCH(bool, ok);
        // Preset to the opposite of the expected result, so a call that leaves the flag unwritten
        // fails the comparison.
        bool success = !ok;
        QCOMPARE(int(Logger::levelFromLogMessage(text, &success)), level);
        QCOMPARE(success, ok);
        QCOMPARE(int(Logger::levelFromLogMessage(text)), level);
    }

    void destinationsInOrder()
    {
        QStringList order;
        struct Recorder : Destination
        {
            Recorder(QStringList* o, QString n) : out(o), name(std::move(n)) {}
            // The last four characters are the quoted one-digit message and its blank, for example
            // "1" with both quotes, which leaves out the changing timestamp.
            void write(const QString& m, Level) override { *out << name + ':' + m.right(4); }
            bool isValid() override { return true; }
            // Borrowed from the test function. The logger keeps the recorder until the next
            // destroyInstance, so nothing may be logged between the end of the test and that call.
            QStringList* out;
            QString name;
        };
        Logger::instance().addDestination(DestinationPtr(new Recorder(&order, "A")));
        Logger::instance().addDestination(DestinationPtr()); // ignored, not a crash later
        Logger::instance().addDestination(DestinationPtr(new Recorder(&order, "B")));
        Logger::writeLog(QStringLiteral("1"), InfoLevel);
        Logger::writeLog(QStringLiteral("2"), InfoLevel);
        // Both destinations get the first message before either gets the second.
        QCOMPARE(order, QStringList({"A:\"1\" ", "B:\"1\" ", "A:\"2\" ", "B:\"2\" "}));
    }

    void throwingDestinationDoesNotEscape()
    {
        struct Thrower : Destination
        {
            // An int, not a std::exception, so a handler for standard exceptions alone would let
            // it through.
            void write(const QString&, Level) override { throw 42; }
            bool isValid() override { return true; }
        };
        Logger::instance().addDestination(DestinationPtr(new Thrower));
        bool survived = false;
        try {
            QLOG_INFO() << "boom";
            survived = true;
        } catch (...) {
        }
        QVERIFY(survived);
    }

    // Eight threads at once, with a rotating level file among the
    // destinations: every line arrives whole, once, in one order for all
    // destinations, and is written before its statement returns. Enough
    // rounds for a sanitizer build to see a race in the hand-over.
    void concurrentStatements()
    {
        TestSupport::TempAppDir dir;
        const QString all = dir.filePath("all.txt");
        const QString debug = dir.filePath("debug.txt");
        Logger& logger = Logger::instance();
        logger.setLoggingLevel(TraceLevel);
        logger.addDestination(DestinationFactory::MakeFileDestination(all));
        // Minimum and maximum are both Debug, so this file takes the 12000 debug lines only. At
        // roughly 118 bytes each they come to about 1.4 MB, while ten old files and the current
        // one hold 11 * 131072 = 1441792 bytes. Noticeably longer lines or more rounds would push
        // out the oldest file and make the last comparison fail.
        logger.addDestination(DestinationFactory::MakeLevelFileDestination(
            debug, DebugLevel, DebugLevel, EnableLogRotation, MaxSizeBytes(128 * 1024), MaxOldLogCount(10)));
        struct Delivered : Destination
        {
            void write(const QString& m, Level) override
            {
                std::lock_guard<std::mutex> lock(mutex);
                // The timestamp and the source line cannot be predicted by the caller, so the key
                // starts at the streamed text.
                seen.insert(m.mid(m.indexOf(QLatin1String("thread "))));
            }
            bool isValid() override { return true; }
            // Called from the workers while another worker's line may be arriving, hence the same
            // mutex as in write.
            bool has(const QString& body)
            {
                std::lock_guard<std::mutex> lock(mutex);
                return seen.contains(body);
            }
            std::mutex mutex;
            QSet<QString> seen;
        };
        // The logger takes ownership below; the raw pointer stays usable because the logger is not
        // destroyed before the next init.
        auto* delivered = new Delivered;
        logger.addDestination(DestinationPtr(delivered));

        const int threads = 8;
        // Not captured by the lambda below, which is allowed for a const int with a constant
        // initialiser that is only read as a value.
        const int perThread = 3000;
        QAtomicInt notYetWritten;
        QList<QFuture<void>> futures;
        for (int t = 0; t < threads; ++t) {
            futures << QtConcurrent::run([t, delivered, &notYetWritten]() {
                for (int i = 0; i < perThread; ++i) {
                    // Even numbers go out as Debug and odd ones as Info, so each thread starts
                    // with a debug line and half of all lines reach the level file.
                    if (i % 2)
                        QLOG_INFO() << "thread" << t << "line" << i << QString(30, QLatin1Char('x'));
                    else
                        QLOG_DEBUG() << "thread" << t << "line" << i << QString(30, QLatin1Char('x'));
                    const QString body = QStringLiteral("thread %1 line %2 \"%3\" ")
                                             .arg(t)
                                             .arg(i)
                                             .arg(QString(30, QLatin1Char('x')));
                    // Asked straight after the statement, in the same thread. A miss is counted
                    // rather than asserted, because a failing QVERIFY would only return from this
                    // lambda.
                    if (!delivered->has(body))
                        notYetWritten.ref();
                }
            });
        }
        for (auto& f : futures)
            f.waitForFinished();
        QCOMPARE(notYetWritten.loadRelaxed(), 0);

        const QStringList lines = TestSupport::readLines(all);
        QCOMPARE(lines.size(), threads * perThread);
        // Anchored at both ends, so two lines run together or a torn one cannot match. The groups
        // are level, thread and line number.
        const QRegularExpression whole(
            QStringLiteral("^\\[(DEBUG|INFO ) \\S+ \\] \\S+ @ \\d+ thread (\\d+) line (\\d+) \"x{30}\" $"));
        QVector<int> next(threads, 0);
        QStringList debugLines;
        for (const QString& line : lines) {
            const QRegularExpressionMatch m = whole.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            const int t = m.captured(2).toInt();
            QCOMPARE(m.captured(3).toInt(), next[t]++); // each thread's lines in its order
            QCOMPARE(m.captured(1) == QLatin1String("DEBUG"), next[t] % 2 == 1);
            if (m.captured(1) == QLatin1String("DEBUG"))
                debugLines << line;
        }

        // The rotated file holds the same debug lines in the same order.
        QStringList rotated;
        // Higher suffixes are older, so counting down from 10 to 1 and adding the current file
        // last restores the order of writing.
        for (int i = 10; i >= 1; --i)
            rotated << TestSupport::readLines(debug + QLatin1Char('.') + QString::number(i));
        rotated << TestSupport::readLines(debug);
        // Shows that rotation took place several times; without it one large file would satisfy
        // the comparison as well.
        QVERIFY(QFile::exists(debug + QStringLiteral(".5")));
        QCOMPARE(rotated, debugLines);
    }

    // An item that logs while the statement streams it: both lines whole.
    void statementInsideAnItem()
    {
        Logger::instance().addDestination(DestinationFactory::MakeFunctorDestination(&collect));
        // Its statement ends while the outer one is still being streamed, so the inner line is
        // expected first in the list.
        auto inner = [] {
            QLOG_INFO() << "inner" << 2;
            return QStringLiteral("value");
        };
        QLOG_INFO() << "outer" << 1 << inner() << "end";
        // Checks that the nesting left no state behind that would spoil a later statement.
        QLOG_INFO() << "next";
        QCOMPARE(g_lines.size(), 3);
        QVERIFY2(g_lines.at(0).endsWith(QLatin1String(" inner 2 ")), qPrintable(g_lines.at(0)));
        QVERIFY2(g_lines.at(1).endsWith(QLatin1String(" outer 1 \"value\" end ")), qPrintable(g_lines.at(1)));
        QVERIFY2(g_lines.at(2).endsWith(QLatin1String(" next ")), qPrintable(g_lines.at(2)));
    }

    // The time text is made once a second: across second boundaries every
    // line still carries the clock's time at its statement.
    void timestampFollowsTheClock()
    {
        Logger::instance().addDestination(DestinationFactory::MakeFunctorDestination(&collect));
        const QString format = QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz");
        QElapsedTimer timer;
        timer.start();
        int seconds = 0;
        QDateTime last;
        // A window of 2100 ms crosses at least two second boundaries wherever in a second it
        // begins, which the count at the end relies on.
        while (timer.elapsed() < 2100) {
            const QDateTime before = QDateTime::currentDateTime();
            QLOG_INFO() << "tick";
            const QDateTime after = QDateTime::currentDateTime();
            // Index 7 skips the bracket, the five-character level and the blank; 23 is the
            // timestamp's width. takeLast also keeps the list from growing over the many rounds.
            const QDateTime stamp = QDateTime::fromString(g_lines.takeLast().mid(7, 23), format);
            QVERIFY(stamp.isValid());
            // One millisecond of slack on either side allows for rounding between the clock
            // readings.
            QVERIFY2(before.addMSecs(-1) <= stamp && stamp <= after.addMSecs(1),
                     qPrintable(stamp.toString(format) + " " + before.toString(format)));
            if (last.isValid() && stamp.time().second() != last.time().second())
                ++seconds;
            last = stamp;
            QThread::msleep(3);
        }
        QVERIFY(seconds >= 2);
    }
};

CORVANE_TEST_MAIN(TestLogger)
#include "tst_logger.moc"
