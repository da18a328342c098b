#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QVariant>

#include <cfloat>
#include <climits>
#include <limits>

class DataCore;
class MetaClass;

// Editor and JSON kind of a field; int and qint64 fields are both integers.
enum FieldKind {
    FieldKindInteger = 0,
    FieldKindDouble = 1,
    FieldKindBool = 2,
    FieldKindString = 3,
    FieldKindDateTime = 4,
};

namespace MetaFieldDetail {
template <typename P> struct MemberOf;
template <typename C, typename M> struct MemberOf<M C::*>
{
    using Class = C;
    using Type = M;
};

// The record's own class does the address arithmetic, so a member of a base
// class or of a class further down the tree is found wherever the compiler put it.
template <auto Member> void* address(DataCore* record)
{
    using Class = typename MemberOf<decltype(Member)>::Class;
    return &(static_cast<Class*>(record)->*Member);
}
} // namespace MetaFieldDetail

// Where one member lives inside a record; the type parameter lets each typed
// descriptor accept only members of its own type.
template <typename M> struct FieldRef
{
    void* (*address)(DataCore* record);
};

// fieldRef<&UserVO::name>(): the reference a descriptor is built from.
template <auto Member>
constexpr FieldRef<typename MetaFieldDetail::MemberOf<decltype(Member)>::Type> fieldRef()
{
    return {&MetaFieldDetail::address<Member>};
}

// Describes one member of a reflective record: read and write it by name, as a
// variant, as text or as JSON, and tell whether it holds a value at all.
// Descriptors are built once per class table and never change afterwards.
class Meta_Field : public QObject
{
    Q_OBJECT

public:
    // A number field holding its marker has no value: it stays out of JSON and
    // variant maps. A text field is empty instead.
    static constexpr int NullInt = INT_MAX;
    static constexpr qint64 NullInt64 = std::numeric_limits<qint64>::max();
    static constexpr double NullDouble = DBL_MAX;

    ~Meta_Field() override;

    QString name() const { return m_name; }
    bool percentEncode() const { return m_percentEncode; }

    virtual QVariant value(const DataCore* record) const = 0;
    virtual QJsonValue jsonValue(const DataCore* record) const = 0;
    virtual void setFromString(DataCore* record, const QString& text) const = 0;
    virtual void setFromVariant(DataCore* record, const QVariant& value) const = 0;
    // What value() would give after setFromString(text) or setFromVariant(v),
    // without touching a record: a setter that would store what is there
    // already is no change.
    virtual QVariant valueFromString(const QString& text) const = 0;
    virtual QVariant valueFromVariant(const QVariant& value) const = 0;
    virtual void setFromJson(DataCore* record, const QJsonValue& value) const = 0;
    // Whether the text is acceptable input for this kind of field.
    virtual bool isValidText(const QString& text) const = 0;
    virtual int kind() const = 0;
    virtual bool isNull(const DataCore* record) const = 0;

protected:
    Meta_Field(void* (*address)(DataCore*), const QString& name, bool percentEncode);

    // Last step of every typed constructor: the descriptor joins its table.
    void attachTo(MetaClass* owner);

    void* memberAddress(const DataCore* record) const { return m_address(const_cast<DataCore*>(record)); }

private:
    void* (*m_address)(DataCore*);
    QString m_name;
    bool m_percentEncode;
};

// What every typed form shares: joining the table, typed access to the member
// and reading it as a variant or JSON value. A template cannot be a QObject
// class of its own, so each form derived from it declares Q_OBJECT itself and
// Meta_Field stays its base in Qt's class tree.
template <typename M> class Meta_FieldOf : public Meta_Field
{
public:
    Meta_FieldOf(MetaClass* owner, FieldRef<M> ref, const QString& name, bool percentEncode)
        : Meta_Field(ref.address, name, percentEncode)
    {
        attachTo(owner);
    }

    QVariant value(const DataCore* record) const override { return QVariant(member(record)); }
    QJsonValue jsonValue(const DataCore* record) const override { return QJsonValue(member(record)); }
    void setFromString(DataCore* record, const QString& text) const override
    {
        member(record) = fromString(text);
    }
    void setFromVariant(DataCore* record, const QVariant& value) const override
    {
        member(record) = fromVariant(value);
    }
    QVariant valueFromString(const QString& text) const override { return QVariant(fromString(text)); }
    QVariant valueFromVariant(const QVariant& value) const override { return QVariant(fromVariant(value)); }

protected:
    // The member a text or a variant becomes: the one conversion of each form.
    virtual M fromString(const QString& text) const = 0;
    virtual M fromVariant(const QVariant& value) const = 0;

    // For subclasses, which join the table themselves once fully built.
    Meta_FieldOf(FieldRef<M> ref, const QString& name, bool percentEncode)
        : Meta_Field(ref.address, name, percentEncode)
    {}

    M& member(const DataCore* record) const { return *static_cast<M*>(memberAddress(record)); }
};

class Meta_Field_int : public Meta_FieldOf<int>
{
    Q_OBJECT

public:
    using Meta_FieldOf<int>::Meta_FieldOf;

    int fromString(const QString& text) const override;
    int fromVariant(const QVariant& value) const override;
    void setFromJson(DataCore* record, const QJsonValue& value) const override;
    bool isValidText(const QString& text) const override;
    int kind() const override { return FieldKindInteger; }
    bool isNull(const DataCore* record) const override;
};

class Meta_Field_qint64 : public Meta_FieldOf<qint64>
{
    Q_OBJECT

public:
    using Meta_FieldOf<qint64>::Meta_FieldOf;

    qint64 fromString(const QString& text) const override;
    qint64 fromVariant(const QVariant& value) const override;
    // Integers are taken exactly (ids beyond 2^53 keep every digit); only a
    // JSON number with a fraction or exponent goes through a double.
    void setFromJson(DataCore* record, const QJsonValue& value) const override;
    bool isValidText(const QString& text) const override;
    int kind() const override { return FieldKindInteger; }
    bool isNull(const DataCore* record) const override;
};

class Meta_Field_double : public Meta_FieldOf<double>
{
    Q_OBJECT

public:
    using Meta_FieldOf<double>::Meta_FieldOf;

    double fromString(const QString& text) const override;
    double fromVariant(const QVariant& value) const override;
    void setFromJson(DataCore* record, const QJsonValue& value) const override;
    bool isValidText(const QString& text) const override;
    int kind() const override { return FieldKindDouble; }
    // DBL_MAX and NaN both mean "no value".
    bool isNull(const DataCore* record) const override;
};

class Meta_Field_bool : public Meta_FieldOf<bool>
{
    Q_OBJECT

public:
    using Meta_FieldOf<bool>::Meta_FieldOf;

    // Only "0" and "false" (any case) are false; every other text is true.
    bool fromString(const QString& text) const override;
    bool fromVariant(const QVariant& value) const override;
    void setFromJson(DataCore* record, const QJsonValue& value) const override;
    bool isValidText(const QString& text) const override;
    int kind() const override { return FieldKindBool; }
    bool isNull(const DataCore*) const override { return false; }
};

class Meta_Field_QString : public Meta_FieldOf<QString>
{
    Q_OBJECT

public:
    using Meta_FieldOf<QString>::Meta_FieldOf;

    QString fromString(const QString& text) const override;
    QString fromVariant(const QVariant& value) const override;
    void setFromJson(DataCore* record, const QJsonValue& value) const override;
    bool isValidText(const QString&) const override { return true; }
    int kind() const override { return FieldKindString; }
    bool isNull(const DataCore* record) const override;

    // Whether the text is a dotted IPv4 address (blanks around it allowed).
    virtual bool isIpAddress(const DataCore* record) const;
};

// A text field holding "yyyy-MM-dd hh:mm:ss" or "yyyy-MM-dd".
class Meta_Field_DateTimeString : public Meta_Field_QString
{
    Q_OBJECT

public:
    Meta_Field_DateTimeString(MetaClass* owner, FieldRef<QString> ref, const QString& name,
                              bool percentEncode);

    bool isValidText(const QString& text) const override;
    int kind() const override { return FieldKindDateTime; }
};
