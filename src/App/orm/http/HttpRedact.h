#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// Masks secrets before request and reply texts reach a log line or a dump:
// the values of parameters, headers and JSON members whose names look like a
// password, a verification code, a token, a secret, a key or an authorization.
namespace HttpRedact {

// What stands in place of a masked value.
QString mask();

// Whether a parameter, header or member of this name carries a secret.
bool isSecretName(const QString& name);

// A value for the log: the mask when the name is secret, else the value.
QString value(const QString& name, const QString& value);

// A URL with the values of secret query items masked.
QString url(const QString& url);

// A header table with secret values masked.
QHash<QString, QString> headers(const QHash<QString, QString>& headers);

// A JSON value with the secret members masked at every depth.
QJsonValue json(const QJsonValue& value);

// Any body text: a JSON object or array is masked member by member, a
// form-encoded text item by item; anything else is returned unchanged.
QString text(const QString& text);

} // namespace HttpRedact
