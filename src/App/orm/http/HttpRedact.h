#pragma once

#include <QHash>
#include <QString>

class QUrl;

// Masks secrets before request and reply texts reach a log line, a dump or a
// handler's message: the values of parameters, headers and JSON members named
// like a password, a verification code, a token, a secret, a key, a signature
// or an authorization, and the user and password part of URLs.
namespace HttpRedact {

// What stands in place of a masked value.
QString mask();

// Whether a parameter, header or member of this name carries a secret. Names
// are matched by whole words, in any letter case: the name itself or its last
// word ("appKey", "sms_code", "X-Api-Key") is one of password, passwd, pwd,
// code, token, access_token, refresh_token, secret, key, apikey, api_key,
// authorization, sign, signature; the OAuth client_id, which the OCR
// service's token request carries beside its secret; and salt, which the text
// translation service takes the engine's key as. So "keyword", "keyboard" and
// "mKey_url" stay readable.
bool isSecretName(const QString& name);

// A value for the log: the mask when the name is secret, else the value.
QString value(const QString& name, const QString& value);

// A URL with its user and password part and the values of secret items
// masked. An item ("name=value") starts after "?" or "&"; a secret value is
// masked to the next "&" or the end, whatever it holds (a "#", a "?", quotes).
QString url(const QString& url);

// A free text (an error string, a message) with the user and password part of
// every URL in it and the values of secret items masked, as url() does, but a
// blank also ends an item. The request's own URL is found in each of Qt's
// spellings, so a query value with a blank in it is masked whole.
QString message(const QString& text, const QUrl& requestUrl);
QString message(const QString& text);

// A header table with secret values masked.
QHash<QString, QString> headers(const QHash<QString, QString>& headers);

// Any body text. A JSON text (also a cut-off one) keeps every character but
// the masked values, so numbers keep all their digits; a string value that is
// itself a JSON or form text is masked inside. Any other text (a form, a URL,
// words) is masked as message() masks it. Masking a masked text changes
// nothing.
QString text(const QString& text);

// A reply body for the log: text() for an ordinary reply. A reply that carries
// credentials under names of their own ("datas", "value") keeps only the
// envelope's status, result code and message; every other value is masked,
// and a text that is no JSON is masked whole.
QString reply(const QString& text, bool secret);

} // namespace HttpRedact
