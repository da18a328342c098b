#pragma once

#include "orm/data/Meta_Field.h"

#include <QMap>
#include <QString>

// The field table of one record class: descriptors keyed by the upper-cased
// field name, so lookups ignore letter case and iteration runs in the order in
// which records are written to JSON.
class MetaClass
{
public:
    explicit MetaClass(const QString& className);
    MetaClass(const MetaClass&) = delete;
    MetaClass& operator=(const MetaClass&) = delete;

    // A descriptor already under the same upper-cased name is replaced.
    void addField(Meta_Field* field);
    // Null for an empty name or a name the table lacks (the latter logged as a
    // warning, except "action", which the web pages send to every record).
    Meta_Field* field(const QString& name) const;
    const QMap<QString, Meta_Field*>& fields() const { return m_fields; }
    QString className() const { return m_className; }

private:
    QMap<QString, Meta_Field*> m_fields;
    QString m_className;
};

// Declaring the fields of a record class
// --------------------------------------
// A record class (derived from DataCore, NotifyData or BaseVO) overrides
// metaClass() and lists its mapped members between these macros:
//
//     const MetaClass* HotwordVO::metaClass() const
//     {
//         META_CLASS_BEGIN(HotwordVO, "HotwordVO")
//         META_FIELD(Meta_Field_qint64, id, "id", false)        // inherited from BaseVO
//         META_FIELD(Meta_Field_QString, hotword, "hotword", true)
//         META_FIELD(Meta_Field_int, index, "index", true)
//         META_CLASS_END()
//     }
//
// - The first argument of META_FIELD is the descriptor for the member's type:
//   Meta_Field_int (int), Meta_Field_qint64 (qint64), Meta_Field_double (double),
//   Meta_Field_bool (bool), Meta_Field_QString or Meta_Field_DateTimeString
//   (QString). A mismatch does not compile.
// - The member is named as in the class; the JSON name is given as it travels
//   (letter case kept); the last argument marks a percent-encoded value.
// - A class's table is its own and complete: repeat the inherited members that
//   should be mapped (every value object repeats id). A class may map a name to
//   a member of its own that hides a base member of another type.
// - The table and its descriptors are built on the first call, once, even when
//   several threads make that first call together; later calls return it at once.
// - The members must be accessible from metaClass() (any access level of the
//   class itself, public or protected ones of its bases).
#define META_CLASS_BEGIN(Class, tag)                                                                         \
    using MetaSelf_ = Class;                                                                                 \
    static MetaClass* const s_metaClass_ = []() -> MetaClass* {                                    \
        static MetaClass table_{QStringLiteral(tag)};

#define META_FIELD(Form, member, jsonName, percentEncoded)                                                   \
    static Form s_field_##member{&table_, fieldRef<&MetaSelf_::member>(), QStringLiteral(jsonName),          \
                                 percentEncoded};

#define META_CLASS_END()                                                                                     \
    return &table_;                                                                                          \
    }                                                                                                        \
    ();                                                                                                      \
    return s_metaClass_;
