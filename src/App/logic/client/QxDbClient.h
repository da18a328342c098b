#pragma once

#include "logic/client/RecordDataVO.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// The owner of the local recording database, <appDir>/db/record.db, and the
// operations on its table "t_record". The table is made when the file lacks
// it, the journal runs in WAL mode, every value is a bound parameter and every
// failed statement is logged with its error. The connection has a name of its
// own, so no other database of the program can take it over.
//
// Main thread only: a Qt SQL connection belongs to the thread that made it.
class QxDbClient
{
public:
    // Opened on the first call; closed when the application object goes.
    static QxDbClient* instance();

    // Opens (and if need be creates) the database at that path.
    explicit QxDbClient(const QString& databasePath);
    ~QxDbClient();
    QxDbClient(const QxDbClient&) = delete;
    QxDbClient& operator=(const QxDbClient&) = delete;

    // The connection every operation runs on.
    QSqlDatabase database() const { return m_db; }
    // Ends the connection; later operations fail. Called again, nothing.
    void close();

    // Each answers the database's error, invalid on success.
    // Every row; 0 when the count fails.
    QSqlError count(qint64& rows);
    // At most limit rows from offset in the newest-first order (createTime
    // descending, then the newer row of equal times first).
    QSqlError fetchPage(QList<RecordDataVO>& rows, qint64 limit, qint64 offset);
    // The first row with that createTime; none leaves row as it was.
    QSqlError fetchByCreateTime(RecordDataVO& row, qint64 createTime);
    // Every column of the row whose id is row.id.
    QSqlError update(const RecordDataVO& row);
    // Every row with that createTime.
    QSqlError deleteByCreateTime(qint64 createTime);
    // A new row; row.id becomes the key the database gave it.
    QSqlError insert(RecordDataVO& row);

private:
    void prepareTable();

    QString m_connectionName;
    QSqlDatabase m_db;
};
