/*
 * Gives binding tests a record whose fields are reachable by name through metaClass(), and whose
 * destructor appends its last state to the caller's list if one was given.
 */
#pragma once

#include "orm/data/NotifyData.h"

#include <QList>

// A record of two fields that reports its deletion and the state it had then.
class BindingRecord : public NotifyData
{
public:
    explicit BindingRecord(QList<int>* deletedStates = nullptr) : m_deletedStates(deletedStates) {}
    ~BindingRecord() override
    {
        if (m_deletedStates)
            m_deletedStates->append(state());
    }
    // The copy shares the list pointer, so deleting a clone adds an entry too.
    DataCore* clone() const override { return new BindingRecord(*this); }
    const MetaClass* metaClass() const override
    {
        META_CLASS_BEGIN(BindingRecord, "BindingRecord")
        META_FIELD(Meta_Field_bool, enabled, "enabled", false)
        META_FIELD(Meta_Field_int, level, "level", false)
        META_CLASS_END()
    }

    bool enabled = false;
    int level = Meta_Field::NullInt;

private:
    QList<int>* m_deletedStates = nullptr;
};
