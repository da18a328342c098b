#pragma once

#include "orm/data/MetaClass.h"
#include "orm/data/Meta_Field.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>

// Root of the reflective records. Through the class's field table (metaClass(),
// declared with the macros of MetaClass.h) a record maps its members to and from
// JSON and variant maps and reads and writes them by case-insensitive name.
// A record carries no lock: use one record from one thread at a time.
class DataCore
{
public:
    enum State {
        StateNew = 0,       // constructed or copied
        StateLoaded = 1,    // filled from JSON
        StateChanged = 2,   // written by a setter
        StateDestroyed = 5, // setters do nothing above StateChanged
    };

    DataCore() = default;
    // A copy has the values, not the history: it starts new.
    DataCore(const DataCore&) {}
    DataCore& operator=(const DataCore&) { return *this; }
    virtual ~DataCore();

    // Members are matched by their exact JSON name; an empty object changes nothing.
    virtual void fromJson(const QJsonObject& object);
    virtual void setValue(const QString& name, const QString& text);
    virtual void setValue(const QString& name, const QVariant& value);
    virtual DataCore* clone() const = 0;
    virtual const MetaClass* metaClass() const = 0;
    // Same entity type and the same "name" value (or neither has one).
    virtual bool equals(const DataCore* other) const;
    virtual QString entityType() const;

    // Keeps a string literal from being ambiguous between the two forms above.
    void setValue(const QString& name, const char* text) { setValue(name, QString::fromUtf8(text)); }

    // Invalid when the table lacks the field or the field holds no value.
    QVariant getValue(const QString& name) const;
    bool tryGetValue(const QString& name, QVariant& out) const;
    // Sets every entry that names a field; returns the missing names as
    // "Field does not exist: <name>", joined by " , " (empty when all exist).
    QString applyValues(const QMap<QString, QVariant>& values);

    // Compact JSON with sorted members and "entityType"; null numbers and empty
    // date-times are left out. Empty on failure.
    QByteArray toJson(bool percentEncode) const;
    // Fields by name; null ones left out (texts always in, a new record's id not).
    QMap<QString, QVariant> toVariantMap() const;
    // A JSON object, or the first element of a JSON array.
    void fromJsonText(const QString& text);

    bool hasField(const QString& name) const;
    bool fieldEquals(const QString& name, const DataCore* other) const;
    bool isValidValue(const QString& name, const QString& text) const;

    int state() const { return m_state; }
    void setState(int state) { m_state = state; }
    void setChanged(bool changed) { m_state = changed ? StateChanged : StateLoaded; }

protected:
    // The writing half of setValue: true when a value was stored.
    bool writeValue(const QString& name, const QString& text);
    bool writeValue(const QString& name, const QVariant& value);

private:
    int m_state = StateNew;
};

// ELF hash of a zero-terminated byte string, 31 bits.
unsigned int elfHash(const char* text);
