/*
 * Writes record lists as JSON arrays and searches, copies and sorts lists of record pointers. Both
 * save methods build the whole text in memory, pass it to SafeFile and show a toast on failure.
 * The id lookups see just the records that derive from BaseVO, while sorting reads any field
 * through the record's own table.
 */
#include "orm/data/DatacoreUtil.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "orm/data/BaseVO.h"
#include "qui/control/Toast.h"
#include "util/MainThread.h"
#include "util/SafeFile.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// Lists may be saved from any thread, but the toast is a widget: elsewhere
// than in the main thread it is handed over there.
void showWriteFailure()
{
    // Without an application object no toast is shown; the caller still learns of the failure from
    // the returned 1.
    if (!QCoreApplication::instance())
        return;
    MainThread::run([] {
        Toast::instance()->show(
            Toast::Error,
            LangHelper::getUIString(
                QStringLiteral("cjhxrwjsb"),
                QStringLiteral("创建或写入文件失败, 请修改文件权限或者将程序安装到非系统盘!")),
            2000);
    });
}

const BaseVO* asValueObject(const DataCore* record)
{
    // Gives null for a null record as well as for another class, so callers need a single check.
    return dynamic_cast<const BaseVO*>(record);
}

} // namespace

DatacoreUtil& DatacoreUtil::instance()
{
    static DatacoreUtil util;
    return util;
}

QByteArray DatacoreUtil::toJsonArray(const QVector<DataCore*>& records)
{
    QByteArray out("[");
    bool first = true;
    for (const DataCore* record : records) {
        if (!record)
            continue;
        // A flag, not the index, decides on the comma: with a null first entry, the first record
        // written must still have none before it.
        if (!first)
            out += ',';
        out += record->toJson(true);
        first = false;
    }
    out += ']';
    return out;
}

int DatacoreUtil::listsToJsonArray(const QVector<QVector<DataCore*>>& lists, QByteArray& out)
{
    out += '[';
    for (int i = 0; i < lists.size(); ++i) {
        if (i > 0)
            out += ',';
        out += toJsonArray(lists.at(i));
    }
    out += ']';
    return 0;
}

int DatacoreUtil::saveToFile(const QVector<DataCore*>& records, const QString& path)
{
    // The platform's text mode; a failed write leaves the old list as it was.
    if (SafeFile::write(path, toJsonArray(records), QIODevice::Text))
        return 0;
    QLOG_ERROR() << "Failed to create or write file:" << path;
    showWriteFailure();
    return 1;
}

int DatacoreUtil::saveListsToFile(const QVector<QVector<DataCore*>>& lists, const QString& path)
{
    QByteArray bytes;
    listsToJsonArray(lists, bytes);
    if (SafeFile::write(path, bytes, QIODevice::Text))
        return 0;
    showWriteFailure();
    return 1;
}

void DatacoreUtil::appendRange(const QVector<DataCore*>& source, QVector<DataCore*>& target, int from, int to)
{
    // With 5 entries, from 3 and to 0 append entries 3 and 4; a from of 5 or more appends nothing.
    if (to <= 0 || to > source.size())
        to = source.size();
    for (int i = qMax(from, 0); i < to; ++i)
        target.append(source.at(i));
}

DataCore* DatacoreUtil::findById(const QVector<DataCore*>& records, qint64 id)
{
    for (DataCore* record : records) {
        const BaseVO* vo = asValueObject(record);
        if (vo && vo->id == id)
            return record;
    }
    return nullptr;
}

int DatacoreUtil::indexOfById(const QVector<DataCore*>& records, const DataCore* record)
{
    const BaseVO* wanted = asValueObject(record);
    if (!wanted)
        return -1;
    for (int i = 0; i < records.size(); ++i) {
        const BaseVO* vo = asValueObject(records.at(i));
        // Compared by id and not by pointer, so a separate copy of a record is found too. With
        // duplicate ids the first one wins.
        if (vo && vo->id == wanted->id)
            return i;
    }
    return -1;
}

void DatacoreUtil::sortByField(QVector<DataCore*>& records, const QString& fieldName, bool ascending)
{
    struct Entry
    {
        QString text;
        DataCore* record;
    };
    QVector<Entry> defaults;
    QVector<Entry> others;
    for (DataCore* record : records) {
        QVariant value;
        // A null entry or a field without a value gets an empty text, so it is kept in the list
        // and sorts ahead of the other non-default texts.
        const QString text =
            record && record->tryGetValue(fieldName, value) ? value.toString().toLower() : QString();
        (text == QLatin1String("default") ? defaults : others).append({text, record});
    }
    // The order is that of strings, so "10" comes before "9" in a numeric field.
    std::stable_sort(others.begin(), others.end(),
                     [](const Entry& a, const Entry& b) { return a.text < b.text; });

    records.clear();
    for (const Entry& entry : qAsConst(defaults))
        records.append(entry.record);
    for (const Entry& entry : qAsConst(others))
        records.append(entry.record);
    // Reversing the whole list also moves the defaults to the end and turns equal entries round:
    // default, a, b becomes b, a, default.
    if (!ascending)
        std::reverse(records.begin(), records.end());
}
