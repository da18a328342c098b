#pragma once

#include "orm/data/DataCore.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Record lists to JSON files, and a few list operations over record pointers.
// Nothing here owns, copies or deletes a record; null entries are allowed.
class DatacoreUtil
{
public:
    static DatacoreUtil& instance();

    // "[" + toJson(true) of every non-null record, "," between them + "]".
    static QByteArray toJsonArray(const QVector<DataCore*>& records);
    // Appends an array of such arrays to out; returns 0.
    static int listsToJsonArray(const QVector<QVector<DataCore*>>& lists, QByteArray& out);

    // 0 when the whole file was written, 1 when it could not be created or
    // written (an error line and an error toast, shown in the main thread also
    // when another thread saves); the old file then stays as it was.
    static int saveToFile(const QVector<DataCore*>& records, const QString& path);
    static int saveListsToFile(const QVector<QVector<DataCore*>>& lists, const QString& path);

    // Entries [from, to) of source; a to of 0 or less, or past the end, means the end.
    static void appendRange(const QVector<DataCore*>& source, QVector<DataCore*>& target, int from, int to);
    // By the 64-bit id of a value object; records that carry none never match.
    static DataCore* findById(const QVector<DataCore*>& records, qint64 id);
    static int indexOfById(const QVector<DataCore*>& records, const DataCore* record);
    // By the field's text, lower-cased: "default" entries first in list order,
    // then the rest in ascending, stable order; reversed as a whole when
    // ascending is false.
    static void sortByField(QVector<DataCore*>& records, const QString& fieldName, bool ascending);

private:
    DatacoreUtil() = default;
};
