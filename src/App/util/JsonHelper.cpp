#include "util/JsonHelper.h"

#include "QsLog.h"
#include "util/LogStat.h"

#include <QJsonObject>
#include <QUrl>

JsonHelper& JsonHelper::instance()
{
    static JsonHelper helper;
    return helper;
}

QJsonDocument JsonHelper::Parse(const QByteArray& bytes, bool percentDecode)
{
    QJsonDocument doc;
    if (bytes.isEmpty())
        return doc;

    // Every byte counts: QString::fromUtf8(QByteArray) would stop at a zero byte
    // and take a document followed by anything at all for a whole one.
    const QString text =
        percentDecode ? QUrl::fromPercentEncoding(bytes) : QString::fromUtf8(bytes.constData(), bytes.size());
    QJsonParseError error{};
    doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A bare number or string at the top level is refused by the parser too.
    if (doc.isNull() || error.error != QJsonParseError::NoError) {
        const QString message = QStringLiteral("JsonHelper::Parse() -  has error:") + error.errorString();
        QLOG_ERROR() << message;
        LogStat::Helper(4).stream() << message;
        return QJsonDocument();
    }
    return doc;
}

QJsonDocument JsonHelper::ParseString(const QString& text, bool percentDecode)
{
    return Parse(text.toLocal8Bit(), percentDecode);
}

QString JsonHelper::toJson(const QString& key, const QString& value)
{
    return toJson(QStringList{key}, QStringList{value});
}

QString JsonHelper::toJson(const QString& key1, const QString& value1, const QString& key2,
                           const QString& value2)
{
    return toJson(QStringList{key1, key2}, QStringList{value1, value2});
}

QString JsonHelper::toJson(const QStringList& keys, const QStringList& values)
{
    QJsonObject object;
    for (int i = 0; i < keys.size() && i < values.size(); ++i)
        object.insert(keys.at(i), values.at(i));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
