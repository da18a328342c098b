/*
 * Keeps a list of record pointers and settles when they are deleted. Adding and replacing change
 * only the list; the destructor, clearData() and removeData() delete, and only while m_ownsData is
 * set.
 */
#include "qui/control/IDataContainer.h"

#include "orm/data/DataCore.h"

#include <QSet>

namespace {

void destroyRecord(DataCore* record)
{
    record->setState(DataCore::StateDestroyed);
    delete record;
}

// A record bound twice is still deleted once.
void destroyAll(const QVector<DataCore*>& records)
{
    QSet<DataCore*> done;
    for (DataCore* record : records) {
        if (record && !done.contains(record)) {
            done.insert(record);
            destroyRecord(record);
        }
    }
}

} // namespace

// Pure virtual in the class, yet derived destructors still call it, so it needs this body.
IDataContainer::~IDataContainer()
{
    if (m_ownsData)
        destroyAll(m_datas);
}

void IDataContainer::appendDatas(const QVector<DataCore*>& records, bool replace)
{
    if (!replace && !m_datas.isEmpty())
        m_datas += records;
    else
        m_datas = records;
}

void IDataContainer::addData(DataCore* record, bool replace)
{
    if (!record)
        return;
    if (replace)
        m_datas.clear();
    m_datas.append(record);
}

bool IDataContainer::hasChangedData() const
{
    if (!m_ownsData)
        return false;
    for (const DataCore* record : m_datas) {
        if (record && record->state() == DataCore::StateChanged)
            return true;
    }
    return false;
}

void IDataContainer::setOptionKey(const QString& key)
{
    m_optionKey = key;
}

void IDataContainer::refresh() {}

void IDataContainer::clearData()
{
    if (m_ownsData)
        destroyAll(m_datas);
    // After the deletion above the pointers dangle, so the list has to be emptied as well.
    m_datas.clear();
}

void IDataContainer::removeData(DataCore* record, bool deleteIt)
{
    if (!record || !m_datas.contains(record))
        return;
    // Drops every occurrence before the delete, so a record bound twice leaves no dangling entry.
    m_datas.removeAll(record);
    if (deleteIt && m_ownsData)
        destroyRecord(record);
}
