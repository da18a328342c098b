#pragma once

#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantList>

// One finished recording, a row of the local table "t_record": where its WAV
// file is, its transcript and the identifier the backend stored it under.
class RecordDataVO
{
public:
    // The row's key; the database chooses it when the row is inserted.
    qint32 id = 0;
    // Local start time, "yyyy-MM-dd hh:mm:ss".
    QString time;
    // Whole seconds, as decimal text.
    QString duration;
    QString content;
    // The backend's identifier; empty while the backend has not stored it.
    QString code;
    QString filePath;
    // The start time in seconds since 1970 (UTC); the page's handle of a recording.
    qint64 createTime = 0;

    // How the class maps onto its table.
    static QString tableName() { return QStringLiteral("t_record"); }
    // The data columns in field order, without "id".
    static QStringList columns();
    // Their SQL types, in the same order.
    static QStringList columnTypes();
    // The data members in column order.
    QVariantList values() const;
    // A row read with every column ("id" among them).
    static RecordDataVO fromRecord(const QSqlRecord& record);
};
