#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

// The program's JSON entry point: a malformed text is reported once (an error
// log line and a statistics error event) and the caller gets a null document.
// Not to be confused with the shared library's tolerant parser.
class JsonHelper
{
public:
    static JsonHelper& instance();

    // Empty bytes give a null document without a report. A top level that is
    // not an object or an array is an error.
    static QJsonDocument Parse(const QByteArray& bytes, bool percentDecode = false);
    // Parse of the text's local 8-bit (UTF-8) form.
    static QJsonDocument ParseString(const QString& text, bool percentDecode = false);

    // Compact JSON objects with string members.
    static QString toJson(const QString& key, const QString& value);
    static QString toJson(const QString& key1, const QString& value1, const QString& key2,
                          const QString& value2);
    // keys[i] with values[i] while both lists have an element.
    static QString toJson(const QStringList& keys, const QStringList& values);
};
