#pragma once

#include "orm/data/DatacoreUtil.h"
#include "orm/data/HotwordVO.h"
#include "orm/data/KeywordVO.h"
#include "util/AppHelper.h"

#include <QString>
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

// One list of records and the JSON file it lives in.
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

    QVector<T> items;
    QString filePath;
};
