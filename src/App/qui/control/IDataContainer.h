#pragma once

#include <QString>
#include <QVector>

class DataCore;

// What a data-bound widget holds: the records (DataCore) it is bound to, in
// binding order. A binding never observes its records: a change made elsewhere
// shows only at the next refresh().
//
// With ownsData set the container deletes its records when it is destroyed and
// in clearData() (each record once, after setting its state to 5); otherwise the
// records belong to whoever bound them. Main thread only.
class IDataContainer
{
public:
    virtual ~IDataContainer() = 0;
    IDataContainer(const IDataContainer&) = delete;
    IDataContainer& operator=(const IDataContainer&) = delete;

    // replace, or an empty list: the list becomes a copy of records; otherwise
    // they are appended. Nothing is deleted.
    virtual void appendDatas(const QVector<DataCore*>& records, bool replace);
    // A null record is ignored; replace empties the list first (deleting nothing).
    virtual void addData(DataCore* record, bool replace);
    // Only an owning container answers: whether any record's state is 2 (changed).
    virtual bool hasChangedData() const;
    // The attribute key an editor configures itself from ("Validation" by default).
    virtual void setOptionKey(const QString& key);
    // Re-reads the bound record into the widget; nothing here.
    virtual void refresh();

    QVector<DataCore*>& datas() { return m_datas; }
    const QVector<DataCore*>& datas() const { return m_datas; }
    bool isEmpty() const { return m_datas.isEmpty(); }
    bool ownsData() const { return m_ownsData; }
    void setOwnsData(bool owns) { m_ownsData = owns; }
    QString optionKey() const { return m_optionKey; }
    // Deletes the records when owning them, then empties the list.
    void clearData();
    // Ignored for null or a record not in the list; deletes it only when
    // deleteIt and ownsData are both set.
    void removeData(DataCore* record, bool deleteIt);

protected:
    IDataContainer() = default;

    QVector<DataCore*> m_datas;
    bool m_ownsData = false;
    QString m_optionKey = QStringLiteral("Validation");
};
