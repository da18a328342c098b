#pragma once

#include "VectorWithDestructor.h"
#include "comm_global.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class QObject;

// The library's own JSON helper (the program has a different one): a tolerant
// parser that also takes a document delivered as an escaped JSON string, and
// builders of compact JSON. Stateless; reached through Get().
namespace QuilletComm {

class QUILLET_COMM_EXPORT JsonHelper
{
public:
    static JsonHelper* Get();

    QJsonDocument Parse(const QByteArray& data) const;
    QJsonDocument Parse(const QString& text) const;

    QByteArray GetJson(const QJsonArray& array) const;
    QByteArray GetJson(QString key, QString value) const;
    QByteArray GetJson(QString key1, QString value1, QString key2, QString value2) const;
    QByteArray GetJson(QStringList keys, QStringList values) const;

    // Writes the object's own properties (not those of its base classes).
    void FillJson(QObject* object, QJsonObject& json) const;
    void FillJson(QSharedPointer<VectorWithDestructor<QObject*>>& objects, QJsonArray& array) const;

    JsonHelper& operator=(const JsonHelper&) { return *this; }
    JsonHelper& operator=(JsonHelper&&) noexcept { return *this; }

private:
    JsonHelper() = default;
    JsonHelper(const JsonHelper&) = default;

    static JsonHelper m_instance;
};

} // namespace QuilletComm
