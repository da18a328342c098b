/*
 * Joins records to field names and resolves the pair to one record, one field name and one field
 * entry; the lookups test isBound before they take a first element.
 */
#include "qui/control/IZWidget.h"

#include "orm/data/DataCore.h"

void IZWidget::setDatas(const QVector<DataCore*>& records, bool replace)
{
    appendDatas(records, replace);
}

void IZWidget::bind(DataCore* record, const QStringList& fields)
{
    if (record)
        addData(record, true);
    m_fields = fields;
}

void IZWidget::bind(const QVector<DataCore*>& records, const QStringList& fields)
{
    appendDatas(records, true);
    m_fields = fields;
}

DataCore* IZWidget::boundRecord() const
{
    return isBound() ? m_datas.first() : nullptr;
}

QString IZWidget::boundField() const
{
    return isBound() ? m_fields.first() : QString();
}

Meta_Field* IZWidget::boundMetaField() const
{
    DataCore* record = boundRecord();
    if (!record)
        return nullptr;
    // A non-null record means isBound held, so m_fields has a first element here.
    return record->metaClass()->field(m_fields.first());
}
