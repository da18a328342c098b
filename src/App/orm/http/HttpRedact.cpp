#include "orm/http/HttpRedact.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace HttpRedact {

namespace {

// The parts of a name that mark its value as a secret. Matching on parts of the
// name catches the variants ("newPwd", "smsCode", "access_token", "appKey").
const char* const kSecretParts[] = {"password", "passwd",        "pwd", "token",
                                    "secret",   "authorization", "key", "code"};

// The envelope's result code is no secret and the log needs it.
const char* const kPublicNames[] = {"resp_code"};

// "name=value" items joined by "&", nothing else.
const QRegularExpression& formPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[^\\s=&]+=[^\\s&]*(&[^\\s=&]+=[^\\s&]*)*$"));
    return pattern;
}

// "name": value pairs of a JSON-like text that does not parse.
const QRegularExpression& memberPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\"(\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"?|[^,}\\]\\s]*)"));
    return pattern;
}

QString maskItems(const QString& items)
{
    QStringList parts = items.split(QLatin1Char('&'));
    for (QString& part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        QByteArray rawName = part.left(eq).toUtf8();
        rawName.replace('+', ' ');
        if (isSecretName(QUrl::fromPercentEncoding(rawName)))
            part = part.left(eq + 1) + mask();
    }
    return parts.join(QLatin1Char('&'));
}

} // namespace

QString mask()
{
    return QStringLiteral("***");
}

bool isSecretName(const QString& name)
{
    const QString lower = name.trimmed().toLower();
    for (const char* publicName : kPublicNames) {
        if (lower == QLatin1String(publicName))
            return false;
    }
    for (const char* part : kSecretParts) {
        if (lower.contains(QLatin1String(part)))
            return true;
    }
    return false;
}

QString value(const QString& name, const QString& value)
{
    return isSecretName(name) ? mask() : value;
}

QString url(const QString& url)
{
    const int q = url.indexOf(QLatin1Char('?'));
    if (q < 0)
        return url;
    int end = url.indexOf(QLatin1Char('#'), q);
    if (end < 0)
        end = url.size();
    return url.left(q + 1) + maskItems(url.mid(q + 1, end - q - 1)) + url.mid(end);
}

QHash<QString, QString> headers(const QHash<QString, QString>& headers)
{
    QHash<QString, QString> masked;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        masked.insert(it.key(), value(it.key(), it.value()));
    return masked;
}

QJsonValue json(const QJsonValue& value)
{
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& element : value.toArray())
            array.append(json(element));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (isSecretName(it.key()))
                it.value() = mask();
            else
                it.value() = json(it.value());
        }
        return object;
    }
    return value;
}

QString text(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return text;
    if (trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('['))) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && !doc.isNull()) {
            const QJsonValue masked =
                json(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
            const QJsonDocument out =
                masked.isObject() ? QJsonDocument(masked.toObject()) : QJsonDocument(masked.toArray());
            return QString::fromUtf8(out.toJson(QJsonDocument::Compact));
        }
        // Broken JSON still gets its secret members masked.
        QString result;
        int last = 0;
        auto it = memberPattern().globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (!isSecretName(m.captured(1)))
                continue;
            result +=
                text.mid(last, m.capturedStart(3) - last) + QLatin1Char('"') + mask() + QLatin1Char('"');
            last = m.capturedEnd(3);
        }
        return result + text.mid(last);
    }
    if (formPattern().match(trimmed).hasMatch())
        return maskItems(trimmed);
    return text;
}

} // namespace HttpRedact
