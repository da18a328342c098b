/*
 * Checks the log destinations: plain, rotating and level-filtered files, standard output and
 * functors. The file tests write through a destination in a temporary folder and read back the
 * live file and its numbered backups, where .1 is the newest. Rotation is decided per line, before
 * the line is written, so the line that crosses the limit opens the new file. The failure tests
 * put obstacles in the way of a rotation and compare the exact text on stderr. The functor tests
 * collect lines in g_received, which init() empties, or in m_lines.
 */
#include "QsLog.h"
#include "QsLogDest.h"
#include "QsLogDestFile.h"
#include "QsLogDestFunctor.h"
#include "TestMain.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace QsLogging;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Global because receive() is passed as a plain function pointer and has no object to store into.
QStringList g_received;
void receive(const QString& message, Level)
{
    g_received << message;
}

// With max 0 every non-empty line rotates; with count 0 the full file is deleted instead of kept
// as a backup.
DestinationPtr rotating(const QString& path, qint64 max, int count)
{
    return DestinationFactory::MakeFileDestination(path, EnableLogRotation, MaxSizeBytes(max),
                                                   MaxOldLogCount(count));
}

} // namespace

class TestLogDest : public QObject
{
    Q_OBJECT

private slots:
    void init() { g_received.clear(); }

    void truncatesWithoutRotation()
    {
        TestSupport::TempAppDir dir;
        const QString n = dir.filePath("log.txt");
        QVERIFY(writeFile(n, "old content\n"));
        DestinationPtr d = DestinationFactory::MakeFileDestination(n);
        QVERIFY(d->isValid());
        // The old content is gone as soon as the destination is opened, before the first write.
        QCOMPARE(readFile(n), QByteArray());
        // The locale codec is UTF-8, so the file is too, whatever LANG says.
        d->write(QStringLiteral("line 行 ü"), InfoLevel);
        QCOMPARE(readFile(n), QStringLiteral("line 行 ü\n").toUtf8());
    }

    void appendsWithRotation()
    {
        TestSupport::TempAppDir dir;
        const QString n = dir.filePath("log.txt");
        QVERIFY(writeFile(n, "old\n"));
        DestinationPtr d = rotating(n, 1000, 2);
        // The 4 old bytes and the new line stay far below 1000, so nothing rotates and the old
        // content is kept.
        d->write("new", InfoLevel);
        QCOMPARE(readFile(n), QByteArray("old\nnew\n"));
    }

    void rotatesWhenLimitCrossed_data()
    {
        QTest::addColumn<int>("existing"); // bytes already in the file
        QTest::addColumn<qint64>("max");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("rotates");
        // 95 + 10 = 105 is over 100.
        QTest::newRow("limit crossed") << 95 << qint64(100) << "0123456789" << true;
        // 95 + 5 = 100 is still allowed. The line break is left out of this sum: the file ends up
        // with 101 bytes and no rotation.
        QTest::newRow("limit reached, not crossed") << 95 << qint64(100) << "01234" << false;
        // Counted in UTF-8 bytes (6 here), not in characters (2).
        QTest::newRow("UTF-8 bytes count") << 0 << qint64(5) << QStringLiteral("中文") << true;
    }
    void rotatesWhenLimitCrossed()
    {
        QFETCH(int, existing);
        QFETCH(qint64, max);
        QFETCH(QString, message);
        QFETCH(bool, rotates);
        TestSupport::TempAppDir dir;
        const QString n = dir.filePath("log.txt");
        QVERIFY(writeFile(n, QByteArray(existing, 'a')));
        DestinationPtr d = rotating(n, max, 2);
        d->write(message, InfoLevel);
        // The destination adds the line break itself; the message is passed without one.
        const QByteArray line = (message + '\n').toUtf8();
        if (rotates) {
            // The old content moves to the first backup, the line starts the new file.
            QCOMPARE(readFile(n + ".1"), QByteArray(existing, 'a'));
            QCOMPARE(readFile(n), line);
        } else {
            QVERIFY(!QFile::exists(n + ".1"));
            QCOMPARE(readFile(n), QByteArray(existing, 'a') + line);
        }
        // A single write rotates at most once, so a second backup can never appear here.
        QVERIFY(!QFile::exists(n + ".2"));
    }

    void shiftsBackups_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("before");   // existing backups, by number
        // An entry that ends in "-" names a file that must not exist.
        QTest::addColumn<QStringList>("expected"); // "suffix=content" after rotation; "" is the live file

        // B3 is dropped, B2 and B1 move up by one, and the live content N becomes .1.
        QTest::newRow("full chain drops the oldest")
            << 3 << QStringList{"1", "2", "3"} << QStringList{"=x\n", ".1=N", ".2=B1", ".3=B2"};
        // Number 2 is free, so only B1 has to move up to make room for N; B3 stays where it is.
        QTest::newRow("gap stops the shift")
            << 3 << QStringList{"1", "3"} << QStringList{"=x\n", ".1=N", ".2=B1", ".3=B3"};
        QTest::newRow("no backups yet") << 2 << QStringList{} << QStringList{"=x\n", ".1=N", ".2-"};
        QTest::newRow("count zero deletes") << 0 << QStringList{} << QStringList{"=x\n", ".1-"};
    }
    void shiftsBackups()
    {
        QFETCH(int, count);
        QFETCH(QStringList, before);
        QFETCH(QStringList, expected);

        TestSupport::TempAppDir dir;
        const QString n = dir.filePath("log.txt");
        QVERIFY(writeFile(n, "N"));
        for (const QString& i : before)
            QVERIFY(writeFile(n + "." + i, ("B" + i).toLatin1()));

        // The live file holds 1 byte and the limit is 1, so writing "x" makes 2 and forces exactly
        // one rotation.
        DestinationPtr d = rotating(n, 1, count);
        d->write("x", InfoLevel);

        for (const QString& e : expected) {
            if (e.endsWith('-')) {
                QVERIFY2(!QFile::exists(n + e.chopped(1)), qPrintable(e));
                continue;
            }
            // The part before the first "=" is the suffix. "=x\n" has an empty one and so means
            // the live file with the content "x\n".
            const int eq = e.indexOf('=');
            QCOMPARE(QString::fromLatin1(readFile(n + e.left(eq))), e.mid(eq + 1));
        }
    }

    void backupCountCappedAtTen()
    {
        TestSupport::TempAppDir dir;
        const QString n = dir.filePath("log.txt");
        DestinationPtr d = rotating(n, 0, 50);
        for (int i = 0; i < 15; ++i)
            d->write(QStringLiteral("line %1").arg(i), InfoLevel);
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 11); // the live file and ten backups
        QVERIFY(QFile::exists(n + ".10"));
        QVERIFY(!QFile::exists(n + ".11"));
        QCOMPARE(readFile(n), QByteArray("line 14\n"));
        QCOMPARE(readFile(n + ".1"), QByteArray("line 13\n"));
    }

    void zeroSizeRotatesEveryNonEmptyLine()
    {
        TestSupport::TempAppDir dir;
        const QString n = dir.filePath("log.txt");
        DestinationPtr d = rotating(n, 0, 5);
        d->write("a", InfoLevel);
        // The line that caused the rotation is not counted in the new file, so the sum is 0 + 0,
        // which does not exceed 0.
        d->write("", InfoLevel); // right after a rotation an empty line does not rotate
        QCOMPARE(readFile(n), QByteArray("a\n\n"));
        d->write("b", InfoLevel);
        QCOMPARE(readFile(n), QByteArray("b\n"));
        QCOMPARE(readFile(n + ".1"), QByteArray("a\n\n"));
    }

    void levelRange_data()
    {
        QTest::addColumn<int>("lowest");
        QTest::addColumn<int>("highest");
        QTest::addColumn<QByteArray>("expected");
        // Both ends of the range are included, so equal ends let exactly one level through.
        QTest::newRow("debug only") << 1 << 1 << QByteArray("1\n");
        QTest::newRow("info to fatal") << 2 << 5 << QByteArray("2\n3\n4\n5\n");
        // No level can be at least 4 and at most 2; the file is created but stays empty.
        QTest::newRow("lowest above highest") << 4 << 2 << QByteArray();
    }
    void levelRange()
    {
        QFETCH(int, lowest);
        QFETCH(int, highest);
        QFETCH(QByteArray, expected);
        TestSupport::TempAppDir dir;
        const QString n = dir.filePath("debug.txt");
        DestinationPtr d = DestinationFactory::MakeLevelFileDestination(n, Level(lowest), Level(highest));
        // Each line consists of its own level number, so the file content shows directly which
        // levels passed.
        for (int level = TraceLevel; level <= FatalLevel; ++level)
            d->write(QString::number(level), Level(level));
        QCOMPARE(readFile(n), expected);
    }

    void levelRangeDoesNotCountRejectedLines()
    {
        TestSupport::TempAppDir dir;
        const QString n = dir.filePath("error.txt");
        DestinationPtr d = DestinationFactory::MakeLevelFileDestination(
            n, ErrorLevel, FatalLevel, EnableLogRotation, MaxSizeBytes(5), MaxOldLogCount(1));
        // 100 bytes against a limit of 5: were the rejected line counted, the "e" after it would
        // rotate.
        d->write(QString(100, 'd'), DebugLevel);
        d->write("e", ErrorLevel);
        QVERIFY(!QFile::exists(n + ".1"));
        QCOMPARE(readFile(n), QByteArray("e\n"));
    }

    // A batch of lines (statements of several threads) is split where the
    // limit is crossed, and the level range picks from it line by line.
    void batchRotatesBetweenItsLines()
    {
        TestSupport::TempAppDir dir;
        const QString n = dir.filePath("debug.txt");
        // The range ends at InfoLevel, so the ErrorLevel line "skipped" is left out of both file
        // and count. "bbbb" would take the count from 4 to at least 8, over the limit of 6, and
        // rotates; "cccc" fits after it, "dddd" rotates again and "eeee" fits.
        DestinationPtr d = DestinationFactory::MakeLevelFileDestination(
            n, DebugLevel, InfoLevel, EnableLogRotation, MaxSizeBytes(6), MaxOldLogCount(3));
        const QStringList texts{"aaaa", "skipped", "bbbb", "cccc", "dddd", "eeee"};
        const QList<Level> levels{DebugLevel, ErrorLevel, InfoLevel, DebugLevel, DebugLevel, InfoLevel};
        // Filled completely before any address is taken. LogLine points into texts and bytes, so
        // neither list may change until writeLines() has returned.
        QList<QByteArray> bytes;
        for (const QString& t : texts)
            bytes << Destination::encodeLine(t);
        QVector<LogLine> lines;
        for (int i = 0; i < texts.size(); ++i)
            lines.append(LogLine{&texts[i], &bytes[i], levels[i]});
        d->writeLines(lines.constData(), lines.size());
        // A line that crosses the 6 bytes starts a new file (and is not
        // counted there): twice within the one batch.
        QCOMPARE(readFile(n + ".2"), QByteArray("aaaa\n"));
        QCOMPARE(readFile(n + ".1"), QByteArray("bbbb\ncccc\n"));
        QCOMPARE(readFile(n), QByteArray("dddd\neeee\n"));
    }

    void unwritableFolderReportsOnStderr()
    {
        TestSupport::TempAppDir dir;
        const QString n = dir.filePath("missing/log.txt");
        // Must start before the destination is made, because the message appears while the file is
        // being opened.
        TestSupport::StderrCapture capture;
        DestinationPtr d = DestinationFactory::MakeFileDestination(n);
        QVERIFY(!d->isValid());
        // Writing to an invalid destination is allowed: the line is lost and no further message
        // appears, as the exact comparison below shows.
        d->write("lost", InfoLevel);
        QCOMPARE(capture.text(), ("QsLog: could not open log file " + n).toLocal8Bit());
    }

    void reopenFailureThenResume()
    {
        // The folder vanishes under an open destination: the rotation can neither
        // delete nor reopen the file and the line is lost; once the folder is back,
        // the next rotation reopens the file and output resumes.
        TestSupport::TempAppDir dir;
        const QString folder = dir.filePath("logs");
        const QString n = folder + "/log.txt";
        QVERIFY(QDir().mkpath(folder));
        // Limit 0 and no backups: each non-empty write first deletes the live file and then
        // reopens it.
        DestinationPtr d = rotating(n, 0, 0);
        QVERIFY(d->isValid());
        // Works only where an open file can be removed, as on POSIX systems.
        QVERIFY(QDir(folder).removeRecursively());
        {
            TestSupport::StderrCapture capture;
            d->write("lost", InfoLevel);
            // The messages carry no line break, so the two run together in the captured text.
            QCOMPARE(
                capture.text(),
                ("QsLog: backup delete failed " + n + "QsLog: could not reopen log file " + n).toLocal8Bit());
        }
        QVERIFY(!d->isValid());

        QVERIFY(QDir().mkpath(folder));
        {
            // Keeps whatever this rotation reports out of the test output; the text is not
            // compared here.
            TestSupport::StderrCapture capture;
            d->write("back", InfoLevel);
        }
        QVERIFY(d->isValid());
        QCOMPARE(readFile(n), QByteArray("back\n"));
    }

    void backupDeleteFailureText()
    {
        // The file vanished under the open destination: with no backups kept the
        // delete at rotation fails, and the line goes to a reopened file.
        TestSupport::TempAppDir dir;
        const QString n = dir.filePath("log.txt");
        DestinationPtr d = rotating(n, 0, 0);
        // The destination still has the file open, so only the delete by name fails at rotation;
        // reopening creates the file anew.
        QVERIFY(QFile::remove(n));
        TestSupport::StderrCapture capture;
        d->write("x", InfoLevel);
        QCOMPARE(capture.text(), ("QsLog: backup delete failed " + n).toLocal8Bit());
        QCOMPARE(readFile(n), QByteArray("x\n"));
    }

    void renameFailureTexts()
    {
        // A folder in place of the first backup makes both moves fail.
        TestSupport::TempAppDir dir;
        const QString n = dir.filePath("log.txt");
        QVERIFY(writeFile(n, "N"));
        // The subfolder keeps the folder from being empty, so it can be neither removed nor
        // replaced by a file.
        QVERIFY(QDir().mkpath(n + ".1/keep"));
        DestinationPtr d = rotating(n, 0, 1);
        TestSupport::StderrCapture capture;
        d->write("x", InfoLevel);
        // This must be the only message: the failed rename leaves the destination open and
        // working.
        QCOMPARE(capture.text(), ("QsLog: could not rename log " + n + " to " + n + ".1").toLocal8Bit());
        // The file could not move away, so the line is appended to it.
        QCOMPARE(readFile(n), QByteArray("Nx\n"));
    }

    void backupRenameFailureText()
    {
        // A folder in place of the oldest backup cannot be replaced by a file.
        TestSupport::TempAppDir dir;
        const QString n = dir.filePath("log.txt");
        QVERIFY(writeFile(n, "N"));
        QVERIFY(writeFile(n + ".1", "B1"));
        QVERIFY(writeFile(n + ".2", "B2"));
        // Blocks only the move from .2 to .3; the moves further down the chain have free targets
        // or replaceable files.
        QVERIFY(QDir().mkpath(n + ".3/keep"));
        DestinationPtr d = rotating(n, 0, 3);
        TestSupport::StderrCapture capture;
        d->write("x", InfoLevel);
        QCOMPARE(capture.text(), ("QsLog: could not rename backup " + n + ".2 to " + n + ".3").toLocal8Bit());
        // The chain goes on after the failure.
        QCOMPARE(readFile(n + ".2"), QByteArray("B1"));
        QCOMPARE(readFile(n + ".1"), QByteArray("N"));
        QCOMPARE(readFile(n), QByteArray("x\n"));
    }

    void debugOutputGoesToStdout()
    {
        DestinationPtr d = DestinationFactory::MakeDebugOutputDestination();
        QVERIFY(d->isValid());
        // Started after the destination is made, so the compared text consists of the two written
        // lines alone.
        TestSupport::StdoutCapture capture;
        d->write(QStringLiteral("[INFO  x] 行"), InfoLevel);
        d->write(QStringLiteral("t"), TraceLevel); // every level
        QCOMPARE(capture.text(), QStringLiteral("[INFO  x] 行\nt\n").toUtf8());
    }

    void functorDestination()
    {
        DestinationPtr d = DestinationFactory::MakeFunctorDestination(&receive);
        // The factory returns the base type, and the signal exists only in FunctorDestination.
        auto* functor = dynamic_cast<FunctorDestination*>(d.data());
        QVERIFY(functor);
        QSignalSpy spy(functor, &FunctorDestination::logMessageReady);
        d->write("t", TraceLevel);
        d->write("i", InfoLevel);
        // The function receives every line including trace, while the signal leaves trace lines
        // out.
        QCOMPARE(g_received, QStringList({"t", "i"}));
        QCOMPARE(spy.count(), 1); // no signal for trace lines
        QCOMPARE(spy.first().at(0).toString(), QStringLiteral("i"));
    }

    void functorToObjectIsQueued()
    {
        // A member slot given by its string signature, as the factory takes it.
        DestinationPtr d = DestinationFactory::MakeFunctorDestination(this, SLOT(onLine(QString, int)));
        d->write("queued", WarnLevel);
        // write() returns before the slot has run. The line is delivered once QTRY_COMPARE lets
        // the event loop turn, and WarnLevel arrives as the int 3.
        QVERIFY(m_lines.isEmpty());
        QTRY_COMPARE(m_lines, QStringList({"queued:3"}));
    }

public slots:
    // The parameter types must match the text given to SLOT(); a mismatch would show only at run
    // time, as a connection that fails.
    void onLine(const QString& message, int level) { m_lines << message + ':' + QString::number(level); }

private:
    // Not emptied by init(), which is enough as long as a single test writes to it.
    QStringList m_lines;
};

CORVANE_TEST_MAIN(TestLogDest)
#include "tst_logdest.moc"
