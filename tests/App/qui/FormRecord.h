/*
 * Supplies form tests with number, bool, text and date-time fields that metaClass() exposes by
 * name, and raises the caller's counter on destruction if one was given. That counter must outlive
 * the record.
 */
#pragma once

#include "orm/data/NotifyData.h"

// A record with one field of every editor kind, counting its deletions.
class FormRecord : public NotifyData
{
public:
    explicit FormRecord(int* deleted = nullptr) : m_deleted(deleted) {}
    ~FormRecord() override
    {
        if (m_deleted)
            ++*m_deleted;
    }
    // The clone copies the counter pointer, so deleting a clone counts as much as deleting the
    // original.
    DataCore* clone() const override { return new FormRecord(*this); }
    const MetaClass* metaClass() const override
    {
        META_CLASS_BEGIN(FormRecord, "FormRecord")
        META_FIELD(Meta_Field_int, count, "count", false)
        META_FIELD(Meta_Field_double, ratio, "ratio", false)
        META_FIELD(Meta_Field_bool, enabled, "enabled", false)
        META_FIELD(Meta_Field_QString, name, "name", false)
        META_FIELD(Meta_Field_DateTimeString, stamp, "stamp", false)
        META_CLASS_END()
    }

    int count = Meta_Field::NullInt;
    double ratio = Meta_Field::NullDouble;
    bool enabled = false;
    QString name;
    QString stamp;

private:
    int* m_deleted = nullptr;
};
