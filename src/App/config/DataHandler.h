#pragma once

#include "orm/data/DatacoreUtil.h"
#include "orm/data/HotwordVO.h"
#include "orm/data/KeywordVO.h"
#include "util/AppHelper.h"

#include "QsLog.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>

// Appends the records of a JSON array text to items. Elements that are not
// objects are skipped; the first element whose "entityType" is not the record
// type's stops the import with a message box, keeping what came before, and
// makes the result true. Anything that is not an array adds nothing.
bool importHotwords(const QString& jsonText, QVector<HotwordVO>& items);
bool importKeywords(const QString& jsonText, QVector<KeywordVO>& items);

inline bool importRecords(const QString& jsonText, QVector<HotwordVO>& items)
{
    return importHotwords(jsonText, items);
}
inline bool importRecords(const QString& jsonText, QVector<KeywordVO>& items)
{
    return importKeywords(jsonText, items);
}

// One list of records and the JSON file it lives in. The changing operations
// write the whole list at once and answer save()'s result; when the write
// fails the list in memory goes back to what it was, so memory and file agree.
template <typename T> class DataHandler
{
public:
    // filePath := the application folder + relativePath ("/config/...").
    void setFilePath(const QString& relativePath) { filePath = AppHelper::appDir() + relativePath; }

    // Appends the file's records to items; a file that cannot be opened
    // changes nothing.
    void load()
    {
        QString text;
        if (AppHelper::readTextFile(filePath, &text))
            importRecords(text, items);
    }

    // Writes items to the file as a whole (replaced only once complete);
    // 0 on success, 1 on failure.
    int save()
    {
        QVector<DataCore*> records;
        records.reserve(items.size());
        for (T& item : items)
            records.append(&item);
        return DatacoreUtil::saveToFile(records, filePath);
    }

    // Appends a copy whose id is the creation second, moved past the largest
    // id in the list so two records made in one second stay apart.
    int add(const T& record)
    {
        const QVector<T> before = items;
        T copy = record;
        copy.id = nextId();
        items.append(copy);
        return commit(before);
    }

    // Appends copies with the ids add() would give the first, plus the
    // record's index; one save.
    int addAll(const QVector<T>& records)
    {
        const QVector<T> before = items;
        const qint64 first = nextId();
        for (int i = 0; i < records.size(); ++i) {
            T copy = records.at(i);
            copy.id = first + i;
            items.append(copy);
        }
        return commit(before);
    }

    // Erases the first record with that id; none has it: a warning, and
    // nothing is changed or saved (0).
    int remove(qint64 id)
    {
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i).id == id)
                return removeAt(i);
        }
        QLOG_WARN() << "指令词未找到，删除失败 - id : " + QString::number(id);
        return 0;
    }

    // The first record whose field (by its reflective name) equals the value;
    // null when none does. Valid until the list next changes.
    T* findBy(const QString& fieldName, const QVariant& value)
    {
        for (T& item : items) {
            if (item.getValue(fieldName) == value)
                return &item;
        }
        return nullptr;
    }

    // Erases the record findBy() gives; none: a warning, nothing else (0).
    int removeBy(const QString& fieldName, const QVariant& value)
    {
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i).getValue(fieldName) == value)
                return removeAt(i);
        }
        QLOG_WARN() << "指令词未找到，删除失败 - " + fieldName + " :" + value.toString();
        return 0;
    }

    QVector<T> items;
    QString filePath;

private:
    qint64 nextId() const
    {
        qint64 largest = 0;
        for (const T& item : items)
            largest = qMax(largest, item.id);
        return qMax(QDateTime::currentSecsSinceEpoch(), largest + 1);
    }

    int removeAt(int index)
    {
        const QVector<T> before = items;
        items.remove(index);
        return commit(before);
    }

    int commit(const QVector<T>& before)
    {
        const int result = save();
        if (result != 0)
            items = before;
        return result;
    }
};
