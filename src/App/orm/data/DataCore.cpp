/*
 * Moves values between a record's members and JSON, text or variants by way of the field table
 * from metaClass(). fromJsonText() picks an object and hands it to fromJson(), which sets the
 * fields directly. Both setValue() forms go through writeValue(), which skips equal values and
 * marks the record changed. toJson() gathers the members in an object and lets compactJson() spell
 * them, with the integers passed beside it as exact text.
 */
#include "orm/data/DataCore.h"

#include "QsLog.h"
#include "util/JsonHelper.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

// One value as Qt's compact writer spells it.
QByteArray jsonFragment(const QJsonValue& value)
{
    // The writer takes a whole array or object, not a bare value, so the value is wrapped in an
    // array and the two brackets are cut off again.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Qt 5 keeps a 64-bit integer exactly neither in a QJsonObject nor in its
// writer (both go through a double, which rounds ids above 2^53). The object
// still decides member order and spells every other value; integers come from
// the record itself.
QByteArray compactJson(const QJsonObject& object, const QHash<QString, QByteArray>& integers)
{
    QByteArray out("{");
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // A size of 1 means that only the opening brace is there, so the first member gets no
        // comma.
        if (out.size() > 1)
            out += ',';
        out += jsonFragment(QJsonValue(it.key()));
        out += ':';
        // Through a double, 9007199254740993 would come out as 9007199254740992; the text in
        // integers keeps the last digit.
        const auto exact = integers.constFind(it.key());
        out += exact != integers.constEnd() ? exact.value() : jsonFragment(it.value());
    }
    out += '}';
    return out;
}

} // namespace

DataCore::~DataCore()
{
    m_state = StateDestroyed;
}

void DataCore::fromJson(const QJsonObject& object)
{
    if (object.isEmpty())
        return;
    const MetaClass* table = metaClass();
    for (Meta_Field* field : table->fields()) {
        // A member that is absent leaves its field as it was, so a partial object updates just the
        // fields it names.
        const auto member = object.constFind(field->name());
        if (member == object.constEnd())
            continue;
        if (field->percentEncode()) {
            field->setFromString(this, QUrl::fromPercentEncoding(member.value().toString().toUtf8()));
        } else {
            field->setFromJson(this, member.value());
        }
    }
    // Replaces an earlier StateChanged too, and is set even when no member matched a field.
    m_state = StateLoaded;
}

bool DataCore::writeValue(const QString& name, const QString& text)
{
    // StateDestroyed is 5, so this refuses it while new, loaded and changed records can be
    // written.
    if (m_state > 4)
        return false;
    Meta_Field* field = metaClass()->field(name);
    // Compared as stored: "" on a null number or "0.0" on an int holding 0
    // would store what is there already.
    if (!field || field->value(this) == field->valueFromString(text))
        return false;
    field->setFromString(this, text);
    m_state = StateChanged;
    return true;
}

bool DataCore::writeValue(const QString& name, const QVariant& value)
{
    if (m_state > 4)
        return false;
    Meta_Field* field = metaClass()->field(name);
    if (!field || field->value(this) == field->valueFromVariant(value))
        return false;
    // No value given for a field that holds none.
    if (!value.isValid() && field->isNull(this))
        return false;
    field->setFromVariant(this, value);
    m_state = StateChanged;
    return true;
}

void DataCore::setValue(const QString& name, const QString& text)
{
    writeValue(name, text);
}

void DataCore::setValue(const QString& name, const QVariant& value)
{
    writeValue(name, value);
}

bool DataCore::equals(const DataCore* other) const
{
    if (!other || entityType() != other->entityType())
        return false;
    return fieldEquals(QStringLiteral("name"), other);
}

QString DataCore::entityType() const
{
    return QStringLiteral("DataCore");
}

QVariant DataCore::getValue(const QString& name) const
{
    QVariant value;
    tryGetValue(name, value);
    return value;
}

bool DataCore::tryGetValue(const QString& name, QVariant& out) const
{
    const Meta_Field* field = metaClass()->field(name);
    // out stays untouched on failure, which is how getValue() comes to return an invalid variant.
    if (!field || field->isNull(this))
        return false;
    out = field->value(this);
    return true;
}

QString DataCore::applyValues(const QMap<QString, QVariant>& values)
{
    QString result;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        // A known name counts as applied even when setValue() stores nothing because the value is
        // equal. The map is walked in key order, so the missing names are listed sorted.
        if (metaClass()->field(it.key())) {
            setValue(it.key(), it.value());
            QLOG_TRACE() << "Field : " + it.key() + " change to " << it.value();
            continue;
        }
        if (!result.isEmpty())
            result += QStringLiteral(" , ");
        result += QStringLiteral("Field does not exist: ") + it.key();
        QLOG_ERROR() << "Field does not exist: " + it.key();
    }
    return result;
}

QByteArray DataCore::toJson(bool percentEncode) const
{
    try {
        QJsonObject object;
        QHash<QString, QByteArray> integers;
        for (const Meta_Field* field : metaClass()->fields()) {
            if (field->kind() != FieldKindString && field->isNull(this))
                continue;
            if (percentEncode && field->percentEncode()) {
                // Percent-encoded text is pure ASCII, so the Latin-1 conversion below loses
                // nothing.
                const QByteArray encoded = QUrl::toPercentEncoding(field->value(this).toString());
                object.insert(field->name(), QString::fromLatin1(encoded));
            } else {
                object.insert(field->name(), field->jsonValue(this));
                if (field->kind() == FieldKindInteger)
                    integers.insert(field->name(), QByteArray::number(field->value(this).toLongLong()));
            }
        }
        // Replaces a field of the same name. Its integer text must go as well, or compactJson()
        // would write that number in place of the entity type.
        object.insert(QStringLiteral("entityType"), entityType());
        integers.remove(QStringLiteral("entityType"));
        return compactJson(object, integers);
    } catch (...) {
        // A successful result is never empty, since it holds at least the braces and entityType,
        // so an empty array clearly means failure.
        return QByteArray();
    }
}

QMap<QString, QVariant> DataCore::toVariantMap() const
{
    QMap<QString, QVariant> map;
    for (const Meta_Field* field : metaClass()->fields()) {
        if (field->kind() == FieldKindInteger && field->name() == QLatin1String("id")) {
            // A new record sends no id. Compared as 64 bits: an id above 2^31 is
            // still an id, and the null marker is none.
            if (field->isNull(this) || field->value(this).toLongLong() <= 0)
                continue;
        } else if (field->kind() != FieldKindString && field->isNull(this)) {
            continue;
        }
        map.insert(field->name(), field->value(this));
    }
    return map;
}

void DataCore::fromJsonText(const QString& text)
{
    const QJsonDocument document = JsonHelper::ParseString(text, false);
    // Stays empty for text that is neither array nor object, for an empty array and for a first
    // element that is no object; fromJson() then changes nothing.
    QJsonObject object;
    if (document.isArray())
        object = document.array().at(0).toObject();
    else if (document.isObject())
        object = document.object();
    fromJson(object);
}

bool DataCore::hasField(const QString& name) const
{
    return metaClass()->field(name) != nullptr;
}

bool DataCore::fieldEquals(const QString& name, const DataCore* other) const
{
    QVariant mine;
    QVariant theirs;
    const bool haveMine = tryGetValue(name, mine);
    const bool haveTheirs = other && other->tryGetValue(name, theirs);
    // A missing field and a null one count alike: two absent values are equal, one absent value is
    // not. A null other has no value.
    if (haveMine != haveTheirs)
        return false;
    return !haveMine || mine == theirs;
}

bool DataCore::isValidValue(const QString& name, const QString& text) const
{
    const Meta_Field* field = metaClass()->field(name);
    return field && field->isValidText(text);
}

unsigned int elfHash(const char* text)
{
    unsigned int hash = 0;
    while (text && *text) {
        // The hash is below 2^28 here, so the shift loses no bits. The cast keeps bytes above 127
        // from being added as negative numbers where char is signed. For "ab" the result is 97 *
        // 16 + 98 = 1650.
        hash = (hash << 4) + static_cast<unsigned char>(*text++);
        const unsigned int high = hash & 0xF0000000u;
        // Folds the top four bits back into bits 4 to 7 before they are cleared, so they still
        // influence the result.
        if (high)
            hash ^= high >> 24;
        hash &= ~high;
    }
    return hash & 0x7FFFFFFFu;
}
