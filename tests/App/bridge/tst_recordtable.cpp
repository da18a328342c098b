// The local recording table on real SQLite files, read back with the sqlite3
// tool: made when missing (schema, WAL journal), a delivered table kept, the
// six operations, text that needs binding, rows of one createTime, a
// connection of its own beside Qt's default one, and failures logged.

#include "LogCollector.h"
#include "TestMain.h"
#include "TestSupport.h"
#include "logic/client/QxDbClient.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

using TestSupport::countLines;
using TestSupport::takeLog;

namespace {

// The sqlite3 tool's output for one statement, trimmed.
QString sqlite(const QString& path, const QString& statement)
{
    // The tool runs as a second process with its own connection, so it reads the database file
    // itself and not the state of the client under test.
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {path, statement});
    // A tool that is missing, exits with an error or takes more than ten seconds gives a text
    // instead of a result. The caller's comparison then fails and shows the tool's error message.
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return QStringLiteral("(sqlite3 failed: %1)").arg(QString::fromUtf8(tool.readAllStandardError()));
    // Trimming drops the newline after the last row but keeps those between rows, so several rows
    // are compared as one text joined by "\n".
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// Fills a record from its createTime, so a test can tell rows apart by that number: 42 gives the
// time "2024-05-02 10:00:00", the duration "42" and the file "/rec/42.wav". The id is left alone,
// since insert() sets it.
RecordDataVO row(qint64 createTime, const QString& content = QString(), const QString& code = QString())
{
    RecordDataVO r;
    r.time = QStringLiteral("2024-05-0%1 10:00:00").arg(createTime % 10);
    r.duration = QString::number(createTime % 60);
    r.content = content;
    r.code = code;
    r.filePath = QStringLiteral("/rec/%1.wav").arg(createTime);
    r.createTime = createTime;
    return r;
}

// Reduces rows to their createTime, keeping their order, so one comparison checks both which rows
// came back and how they are sorted.
QList<qint64> createTimes(const QList<RecordDataVO>& rows)
{
    QList<qint64> times;
    for (const RecordDataVO& r : rows)
        times << r.createTime;
    return times;
}

} // namespace

// Each test function, and each data row of textRoundTrips, works on a database file in a temporary
// folder of its own: init() makes the folder and cleanup() drops it. Row counts and ids therefore
// start afresh in each.
class tst_RecordTable : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::TempAppDir> m_dir;

    // Only names the file. Tests that prepare a table by hand create the folder first; the others
    // leave that to QxDbClient.
    QString dbPath() const { return m_dir->filePath("/db/record.db"); }

private slots:
    void initTestCase() { TestSupport::installLogCollector(QsLogging::DebugLevel); }
    void init()
    {
        m_dir = std::make_unique<TestSupport::TempAppDir>();
        // Discards the lines collected so far, so the counts in a test cover only what that test
        // logged.
        takeLog();
    }
    // The clients are locals of the test functions, so they are already destroyed when the folder
    // goes.
    void cleanup() { m_dir.reset(); }

    void missingFileIsCreatedWithTheTableInWalMode()
    {
        // Without this check, a file left there beforehand would let the creation checks below
        // pass for nothing.
        QVERIFY(!QFile::exists(dbPath()));
        {
            // The inner block ends this client before the same file is opened a second time.
            QxDbClient client(dbPath());
            QVERIFY(client.database().isOpen());
            QVERIFY(QFile::exists(dbPath()));
            // Read by another process while the program has it open.
            QCOMPARE(sqlite(dbPath(), "PRAGMA journal_mode"), QStringLiteral("wal"));
            // Each column is printed as name:type:pk, where pk is 1 for the primary key and 0 for
            // an ordinary column. Comparing the whole list also fixes the order of the columns.
            QCOMPARE(
                sqlite(dbPath(), "SELECT name || ':' || type || ':' || pk FROM pragma_table_info('t_record')")
                    .split('\n'),
                (QStringList{"id:INTEGER:1", "time:TEXT:0", "duration:TEXT:0", "content:TEXT:0",
                             "code:TEXT:0", "filePath:TEXT:0", "createTime:INTEGER:0"}));
            QVERIFY(sqlite(dbPath(), ".schema t_record").contains("id INTEGER PRIMARY KEY AUTOINCREMENT"));
        }
        // Opening again keeps what is there.
        QxDbClient again(dbPath());
        // Starting at -1 shows that the 0 was written by count() and is not just the initial
        // value.
        qint64 rows = -1;
        // The operations return an error object; one that is not valid means success. The same
        // pattern is used in the tests below.
        QVERIFY(!again.count(rows).isValid());
        QCOMPARE(rows, 0);
        QCOMPARE(countLines(takeLog(), "failed"), 0);
    }

    void deliveredTableAndRowsStay()
    {
        // SQLite creates a missing database file but not a missing folder.
        QVERIFY(QDir().mkpath(m_dir->filePath("/db")));
        // These statements print nothing on success, so an empty result proves that the table and
        // its row were made; a failure would return the "(sqlite3 failed" text.
        QCOMPARE(sqlite(dbPath(),
                        "CREATE TABLE t_record (id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT, "
                        "duration TEXT, content TEXT, code TEXT, filePath TEXT, createTime INTEGER);"
                        "INSERT INTO t_record (time, duration, content, code, filePath, createTime) "
                        "VALUES ('2023-01-02 03:04:05', '7', 'old', 'srv-1', '/r/old.wav', 1672628645);"),
                 QString());
        QxDbClient client(dbPath());
        RecordDataVO found;
        QVERIFY(!client.fetchByCreateTime(found, 1672628645).isValid());
        QCOMPARE(found.id, 1);
        QCOMPARE(found.time, QStringLiteral("2023-01-02 03:04:05"));
        QCOMPARE(found.duration, QStringLiteral("7"));
        QCOMPARE(found.content, QStringLiteral("old"));
        QCOMPARE(found.code, QStringLiteral("srv-1"));
        QCOMPARE(found.filePath, QStringLiteral("/r/old.wav"));
    }

    void sixOperations()
    {
        QxDbClient client(dbPath());
        QList<qint32> ids;
        // Inserted out of order on purpose: 300, 100 and 200 get the ids 1, 2 and 3, so sorting by
        // id and sorting by createTime give different results.
        for (qint64 t : {300, 100, 200}) {
            RecordDataVO r = row(t);
            QVERIFY(!client.insert(r).isValid());
            // insert() writes the new key back into the record it was given.
            ids << r.id;
        }
        // Keys come from the database.
        QCOMPARE(ids, (QList<qint32>{1, 2, 3}));
        qint64 total = 0;
        QVERIFY(!client.count(total).isValid());
        QCOMPARE(total, 3);

        QList<RecordDataVO> page;
        // The arguments are the page size and the number of rows to skip, with the newest
        // createTime first. Of 300, 200, 100, a page of 2 after 0 rows is 300 and 200; after 2
        // rows only 100 is left.
        QVERIFY(!client.fetchPage(page, 2, 0).isValid());
        QCOMPARE(createTimes(page), (QList<qint64>{300, 200}));
        // Emptied so that the next comparison sees only the rows of the second call.
        page.clear();
        QVERIFY(!client.fetchPage(page, 2, 2).isValid());
        QCOMPARE(createTimes(page), (QList<qint64>{100}));

        RecordDataVO found;
        QVERIFY(!client.fetchByCreateTime(found, 200).isValid());
        QCOMPARE(found.id, 3);
        found.code = QStringLiteral("srv-200");
        found.content = QStringLiteral("edited");
        QVERIFY(!client.update(found).isValid());
        // The tool separates columns with "|", so the empty content and code of the two untouched
        // rows show as "|||". Only the row with id 3 may have changed, and its createTime stays.
        QCOMPARE(sqlite(dbPath(), "SELECT id, code, content, createTime FROM t_record ORDER BY id"),
                 QStringLiteral("1|||300\n2|||100\n3|srv-200|edited|200"));

        QVERIFY(!client.deleteByCreateTime(300).isValid());
        QCOMPARE(sqlite(dbPath(), "SELECT group_concat(createTime) FROM t_record"),
                 QStringLiteral("100,200"));
        // A removed key is not given again.
        RecordDataVO next = row(400);
        QVERIFY(!client.insert(next).isValid());
        // The deleted row 300 had the id 1; the new row gets 4, one above the highest key so far.
        QCOMPARE(next.id, 4);
    }

    // Values travel as bound parameters: quotes, line breaks and SQL text are
    // stored as they are.
    void textRoundTrips_data()
    {
        QTest::addColumn<QString>("content");
        // Both kinds of line break, "\n" and "\r\n", must come back unchanged.
        QTest::newRow("Chinese with line breaks") << QStringLiteral("第一行，你好。\n第二行\r\n第三行：结束");
        // Pasted into a statement, the first quote would end the literal and the rest would run as
        // SQL.
        QTest::newRow("quotes and SQL") << QStringLiteral("it's \"x\"'); DROP TABLE t_record; --");
        // A null QString compares equal to an empty one, so reading it back cannot tell NULL from
        // ''. The typeof check at the end of the test does.
        QTest::newRow("empty") << QString();
    }
    void textRoundTrips()
    {
        QFETCH(QString, content);
        QxDbClient client(dbPath());
        RecordDataVO r = row(42, content, QStringLiteral("c'1"));
        QVERIFY(!client.insert(r).isValid());
        RecordDataVO found;
        QVERIFY(!client.fetchByCreateTime(found, 42).isValid());
        QCOMPARE(found.content, content);
        QCOMPARE(found.code, QStringLiteral("c'1"));
        // The bytes on disk are the text's UTF-8, an empty text stored as ''.
        QCOMPARE(sqlite(dbPath(), "SELECT hex(content) || '/' || typeof(content) FROM t_record"),
                 QString::fromLatin1(content.toUtf8().toHex().toUpper()) + "/text");
    }

    void rowsOfOneCreateTime()
    {
        QxDbClient client(dbPath());
        RecordDataVO first = row(500, QStringLiteral("first"));
        RecordDataVO second = row(500, QStringLiteral("second"));
        RecordDataVO other = row(501, QStringLiteral("other"));
        // createTime is not a unique key: the second row with 500 is accepted as well.
        QVERIFY(!client.insert(first).isValid() && !client.insert(second).isValid() &&
                !client.insert(other).isValid());
        RecordDataVO found;
        QVERIFY(!client.fetchByCreateTime(found, 500).isValid());
        // With two matches, the row inserted first is returned.
        QCOMPARE(found.content, QStringLiteral("first"));
        // Deleting removes both rows of 500, not just the one that a fetch would find; only 501 is
        // left.
        QVERIFY(!client.deleteByCreateTime(500).isValid());
        qint64 total = 0;
        client.count(total);
        QCOMPARE(total, 1);
    }

    void emptyTableAndMissingRow()
    {
        QxDbClient client(dbPath());
        qint64 total = -1;
        QList<RecordDataVO> page;
        QVERIFY(!client.count(total).isValid());
        QVERIFY(!client.fetchPage(page, 10, 0).isValid());
        QCOMPARE(total, 0);
        QVERIFY(page.isEmpty());
        RecordDataVO found;
        // A missing row is not an error. The record keeps its default values, so a caller has to
        // recognise the case by the id 0 or the empty fields.
        QVERIFY(!client.fetchByCreateTime(found, 1).isValid());
        QVERIFY(found.filePath.isEmpty() && found.code.isEmpty() && found.id == 0);
    }

    // Another database on Qt's default connection neither takes the table
    // nor is taken over.
    void ownConnectionBesideTheDefault()
    {
        const QString otherPath = m_dir->filePath("/other.db");
        {
            // Without a connection name, addDatabase() registers Qt's default connection, the one
            // that QSqlDatabase::database() returns below.
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE");
            other.setDatabaseName(otherPath);
            QVERIFY(other.open());
            QxDbClient client(dbPath());
            RecordDataVO r = row(7);
            QVERIFY(!client.insert(r).isValid());
            QCOMPARE(QSqlDatabase::database().databaseName(), otherPath);
            QVERIFY(client.database().connectionName() != QSqlDatabase::database().connectionName());
            QVERIFY(!QSqlDatabase::database().tables().contains("t_record"));
        }
        // Comes after the block because Qt wants no QSqlDatabase object of a connection alive when
        // that connection is removed.
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
        QCOMPARE(sqlite(dbPath(), "SELECT count(*) FROM t_record"), QStringLiteral("1"));
    }

    void failedStatementsAreLogged()
    {
        // A delivered table without the "code" column.
        QVERIFY(QDir().mkpath(m_dir->filePath("/db")));
        QCOMPARE(sqlite(dbPath(), "CREATE TABLE t_record (id INTEGER PRIMARY KEY, time TEXT, duration TEXT, "
                                  "content TEXT, filePath TEXT, createTime INTEGER)"),
                 QString());
        QxDbClient client(dbPath());
        // Drops what opening the database logged, so the counts below concern the insert alone.
        takeLog();
        RecordDataVO r = row(9);
        QVERIFY(client.insert(r).isValid());
        const QStringList log = takeLog();
        QCOMPARE(countLines(log, "QxDbClient: INSERT INTO t_record"), 1);
        QCOMPARE(countLines(log, "code"), 1);
        qint64 total = -1;
        // The table can still be counted, and the failed insert left no row in it.
        QVERIFY(!client.count(total).isValid());
        QCOMPARE(total, 0);
    }

    // A folder that cannot be made: the open failure is logged, every
    // operation fails and says so, the count is 0.
    void unopenableDatabase()
    {
        // A plain file takes the folder's name, so the folder cannot be created and the database
        // cannot be opened.
        QVERIFY(TestSupport::writeFile(m_dir->filePath("/db"), "a file, not a folder"));
        QxDbClient client(dbPath());
        QCOMPARE(countLines(takeLog(), "无法打开数据库："), 1);
        qint64 total = -1;
        QList<RecordDataVO> page;
        RecordDataVO r = row(1);
        QVERIFY(client.count(total).isValid());
        QVERIFY(client.fetchPage(page, 10, 0).isValid());
        QVERIFY(client.insert(r).isValid());
        QVERIFY(client.deleteByCreateTime(1).isValid());
        // The total started at -1, so count() sets it to 0 even when it fails.
        QCOMPARE(total, 0);
        // One line for each of the four calls above; the message from opening was already taken
        // from the log.
        QCOMPARE(countLines(takeLog(), "the database is not open"), 4);
    }
};

CORVANE_TEST_MAIN(tst_RecordTable)
#include "tst_recordtable.moc"
