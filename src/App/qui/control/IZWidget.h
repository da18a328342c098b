#pragma once

#include "qui/control/IDataContainer.h"

#include <QStringList>

class Meta_Field;

// One data-bound editor: records plus the names of the fields it edits. It is
// bound when both lists are non-empty; it then edits the first field of the
// first record and never looks at the others.
class IZWidget : public IDataContainer
{
public:
    // What appendDatas does; editors may do more.
    virtual void setDatas(const QVector<DataCore*>& records, bool replace);

    const QStringList& fields() const { return m_fields; }
    void setFields(const QStringList& fields) { m_fields = fields; }

    // A non-null record replaces the bound records (deleting nothing); the
    // field names are replaced in any case.
    void bind(DataCore* record, const QStringList& fields);
    // Both lists are replaced.
    void bind(const QVector<DataCore*>& records, const QStringList& fields);

    bool isBound() const { return !m_datas.isEmpty() && !m_fields.isEmpty(); }
    // The first record and the first field name; null and "" when not bound.
    DataCore* boundRecord() const;
    QString boundField() const;
    // The bound field in the record's field table (case-insensitive); null when
    // not bound or the table lacks it.
    Meta_Field* boundMetaField() const;

    // A one-time set-up flag for subclasses.
    bool isSetUp() const { return m_setUp; }
    void setSetUp(bool done) { m_setUp = done; }

protected:
    IZWidget() = default;

    QStringList m_fields;
    bool m_setUp = false;
};
