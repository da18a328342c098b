/*
 * Keeps recording rows in one SQLite table, with the column names, types and values all taken from
 * RecordDataVO. The constructor opens a connection of its own and creates the table when it is
 * missing; after that each operation builds its SQL and passes it to run, which binds the values,
 * feeds result rows to a lambda and returns an error that is invalid on success. The shared
 * instance is closed when the application object ends, and any statement after that is refused
 * with a connection error.
 */
#include "logic/client/QxDbClient.h"

#include "QsLog.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSqlQuery>
#include <QStringList>

#include <atomic>
#include <functional>

namespace {

// Lets closeInstance find the client, since a Qt post routine takes no arguments. The destructor
// resets it, so the routine can't reach a destroyed object.
QxDbClient* g_instance = nullptr;

void closeInstance()
{
    if (g_instance)
        g_instance->close();
}

// Puts id in front because RecordDataVO's column list leaves it out: columns a and b give "id, a,
// b".
QString selectColumns()
{
    return QStringLiteral("id, ") + RecordDataVO::columns().join(QStringLiteral(", "));
}

// Runs one statement with its values bound in order; each result row goes to
// onRow. A failure is logged with the statement and answered.
QSqlError run(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
              const std::function<void(QSqlQuery&)>& onRow = {})
{
    if (!db.isOpen()) {
        // An invalid handle would run the statement on Qt's default connection.
        QLOG_ERROR() << "QxDbClient: " + sql + " not run: the database is not open";
        return QSqlError(QString(), QStringLiteral("database not open"), QSqlError::ConnectionError);
    }
    QSqlQuery query(db);
    // A statement that fails to prepare is never executed. Values fill the "?" marks by position,
    // so their order must match the SQL.
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant& value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok) {
        const QSqlError error = query.lastError();
        QLOG_ERROR() << "QxDbClient: " + sql + " failed: " + error.text();
        return error;
    }
    // Without an onRow the result rows are left unread, which suits statements that return none.
    while (onRow && query.next())
        onRow(query);
    return QSqlError();
}

} // namespace

// The first call opens the database. Qt allows a connection to be used only in the thread that
// created it, so that call also fixes the thread for all later work.
QxDbClient* QxDbClient::instance()
{
    static QxDbClient client(AppHelper::appDir() + QStringLiteral("/db/record.db"));
    // A static initialiser runs its lambda just once, so the close routine is registered a single
    // time. Without an application object nothing is registered, and the destructor closes the
    // database instead.
    static const bool closesWithApp = [] {
        g_instance = &client;
        // Before the SQL driver's plug-in goes with the other statics.
        if (QCoreApplication::instance())
            qAddPostRoutine(closeInstance);
        return true;
    }();
    Q_UNUSED(closesWithApp);
    return &client;
}

QxDbClient::QxDbClient(const QString& databasePath)
{
    static std::atomic<int> serial{0};
    // Each object gets its own connection name, because addDatabase with a name already in use
    // would replace the other object's connection.
    m_connectionName = QStringLiteral("corvane-record-%1").arg(serial++);
    // Everything before the last slash: "/a/db/record.db" gives "/a/db", and a bare "record.db"
    // gives an empty text, so no folder is made.
    const QString folder = databasePath.section(QLatin1Char('/'), 0, -2);
    if (!folder.isEmpty())
        AppHelper::makeDir(folder);
    for (const QString& driver : QSqlDatabase::drivers())
        qDebug().noquote() << QStringLiteral("drivers : ") + driver;

    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(databasePath);
    // A failed open leaves the object usable but closed: each later operation returns the
    // connection error from run.
    if (!m_db.open()) {
        QLOG_DEBUG() << "无法打开数据库：" + m_db.lastError().driverText();
        return;
    }
    prepareTable();
}

QxDbClient::~QxDbClient()
{
    if (g_instance == this)
        g_instance = nullptr;
    close();
}

// May be called more than once, by the post routine and then the destructor; the emptied
// connection name marks the work as done.
void QxDbClient::close()
{
    if (m_connectionName.isEmpty())
        return;
    m_db.close();
    // The member must let go of the connection before removeDatabase, or Qt warns that it is still
    // in use and leaves open queries unusable.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

void QxDbClient::prepareTable()
{
    // WAL: a reader (sqlite3, a backup) never blocks the program's writes.
    run(m_db, QStringLiteral("PRAGMA journal_mode=WAL"), {}, [](QSqlQuery& query) {
        const QString mode = query.value(0).toString();
        if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            QLOG_WARN() << "QxDbClient: journal mode stays " + mode;
    });
    QStringList columns{QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT")};
    const QStringList names = RecordDataVO::columns();
    const QStringList types = RecordDataVO::columnTypes();
    // Names and types are paired by index, so the two lists must have the same length and order.
    // For an existing table the statement below changes nothing: a column added to RecordDataVO
    // doesn't appear in an old database.
    for (int i = 0; i < names.size(); ++i)
        columns << names.at(i) + QLatin1Char(' ') + types.at(i);
    run(m_db,
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
            .arg(RecordDataVO::tableName(), columns.join(QStringLiteral(", "))),
        {});
}

QSqlError QxDbClient::count(qint64& rows)
{
    // Set first, so a failed query leaves 0 and not the caller's old value.
    rows = 0;
    return run(m_db, QStringLiteral("SELECT COUNT(*) FROM ") + RecordDataVO::tableName(), {},
               [&rows](QSqlQuery& query) { rows = query.value(0).toLongLong(); });
}

// Newest first, with id settling equal times so that the order is fixed and pages don't overlap:
// limit 20 and offset 40 give rows 41 to 60. Rows are appended to the list, which isn't cleared.
QSqlError QxDbClient::fetchPage(QList<RecordDataVO>& rows, qint64 limit, qint64 offset)
{
    return run(m_db,
               QStringLiteral("SELECT %1 FROM %2 ORDER BY createTime DESC, id DESC LIMIT ? OFFSET ?")
                   .arg(selectColumns(), RecordDataVO::tableName()),
               {limit, offset},
               [&rows](QSqlQuery& query) { rows << RecordDataVO::fromRecord(query.record()); });
}

// No match isn't an error: row simply stays as it was, so the caller must be able to tell. Among
// rows with the same createTime the lowest id is taken.
QSqlError QxDbClient::fetchByCreateTime(RecordDataVO& row, qint64 createTime)
{
    return run(m_db,
               QStringLiteral("SELECT %1 FROM %2 WHERE createTime = ? ORDER BY id LIMIT 1")
                   .arg(selectColumns(), RecordDataVO::tableName()),
               {createTime}, [&row](QSqlQuery& query) { row = RecordDataVO::fromRecord(query.record()); });
}

// Joining with " = ?, " leaves the last column bare for the template to finish: a and b give "SET
// a = ?, b = ? WHERE id = ?". The id is therefore bound last. An unknown id changes no row and
// gives no error.
QSqlError QxDbClient::update(const RecordDataVO& row)
{
    QVariantList values = row.values();
    values << row.id;
    return run(m_db,
               QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ?")
                   .arg(RecordDataVO::tableName(), RecordDataVO::columns().join(QStringLiteral(" = ?, "))),
               values);
}

// Removes every row with this createTime, whereas fetchByCreateTime reads just one of them.
QSqlError QxDbClient::deleteByCreateTime(qint64 createTime)
{
    return run(m_db, QStringLiteral("DELETE FROM %1 WHERE createTime = ?").arg(RecordDataVO::tableName()),
               {createTime});
}

// The id is left out of the column list so that SQLite assigns it; row.id is written only after a
// successful insert.
QSqlError QxDbClient::insert(RecordDataVO& row)
{
    const QStringList columns = RecordDataVO::columns();
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(RecordDataVO::tableName(), columns.join(QStringLiteral(", ")),
                                 marks.join(QStringLiteral(", ")));
    qint64 key = 0;
    const QSqlError error = run(m_db, sql, row.values());
    if (error.isValid())
        return error;
    // last_insert_rowid belongs to the connection, so it must be asked on m_db before another
    // insert runs there.
    run(m_db, QStringLiteral("SELECT last_insert_rowid()"), {},
        [&key](QSqlQuery& result) { key = result.value(0).toLongLong(); });
    row.id = static_cast<qint32>(key);
    return QSqlError();
}
