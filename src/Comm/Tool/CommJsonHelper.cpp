/*
 * Parses JSON text, with a second try for an escaped document, and builds compact JSON from
 * arrays, key and value lists or QObject properties. The overloads lead to one worker each: text
 * goes to the byte parser, single pairs to the list builder, and a vector of objects to FillJson()
 * for one object. Failed parsing gives a null document and a warning instead of an exception.
 */
#include "CommJsonHelper.h"

#include <QJsonParseError>
#include <QJsonValue>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QVariant>
#include <QtDebug>

namespace QuilletComm {

JsonHelper JsonHelper::m_instance;

JsonHelper* JsonHelper::Get()
{
    return &m_instance;
}

namespace {

// Undoes the escaping of a document that was delivered as a JSON string:
// "{\"k\":\"v\"}" becomes {"k":"v"}.
QString unescapeQuoted(QString text)
{
    // Only these two escapes are undone, backslash pairs first: \\\" becomes \\" and then \", so a
    // quote inside a value stays escaped for the parser.
    text.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    text.replace(QLatin1String("\\\""), QLatin1String("\""));
    if (text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

} // namespace

QJsonDocument JsonHelper::Parse(const QByteArray& data) const
{
    if (data.isEmpty())
        return QJsonDocument();

    // Text ends at the first zero byte, as any C string the caller may have built.
    const QString text = QString::fromUtf8(data);

    // An ordinary document is taken as it stands, so escaped quotes and backslashes
    // inside its string values keep their meaning.
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError)
        return doc;

    doc = QJsonDocument::fromJson(unescapeQuoted(text).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        // This is the second attempt's error; the first one has been overwritten.
        qWarning().noquote() << "JsonHelper::Parse Error:" << error.errorString();
        return QJsonDocument();
    }
    return doc;
}

QJsonDocument JsonHelper::Parse(const QString& text) const
{
    return Parse(text.toUtf8());
}

QByteArray JsonHelper::GetJson(const QJsonArray& array) const
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QByteArray JsonHelper::GetJson(QString key, QString value) const
{
    return GetJson(QStringList{key}, QStringList{value});
}

QByteArray JsonHelper::GetJson(QString key1, QString value1, QString key2, QString value2) const
{
    return GetJson(QStringList{key1, key2}, QStringList{value1, value2});
}

QByteArray JsonHelper::GetJson(QStringList keys, QStringList values) const
{
    QJsonObject object;
    // The shorter list decides: three keys with two values give two members. A repeated key keeps
    // its last value.
    const int count = qMin(keys.size(), values.size());
    for (int i = 0; i < count; ++i)
        object.insert(keys.at(i), values.at(i));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void JsonHelper::FillJson(QObject* object, QJsonObject& json) const
{
    if (!object)
        return;
    const QMetaObject* meta = object->metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        json.insert(QString::fromLatin1(property.name()), QJsonValue::fromVariant(property.read(object)));
    }
}

void JsonHelper::FillJson(QSharedPointer<VectorWithDestructor<QObject*>>& objects, QJsonArray& array) const
{
    if (!objects)
        return;
    for (QObject* object : qAsConst(*objects)) {
        // A fresh object for each element keeps properties from leaking into the next; a null
        // pointer adds {}, so positions still match the vector.
        QJsonObject json;
        FillJson(object, json);
        array.append(json);
    }
}

} // namespace QuilletComm
