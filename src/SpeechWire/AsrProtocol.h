#pragma once

// The wire formats of the two websocket speech services, as plain functions
// without an engine object, so any program that speaks these services can use
// them: the AIUI request URL and its checksum, the dictation (IAT) signed URL,
// its frame object and frames, the words of a result message, and the texts an
// engine derives from its settings (client id, proxy).

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace AsrProtocol {

// --- AIUI ---------------------------------------------------------------------------

// The binary message that ends an AIUI audio stream: the 7 bytes "--end--".
QByteArray aiuiEndMarker();

// The eleven request parameters (all strings).
QJsonObject aiuiParams(const QString& scene, const QString& authId, bool ptt);

// Lower-case hex SHA-256 of the UTF-8 bytes of appKey + curtime + param.
QString aiuiChecksum(const QString& appKey, const QString& curtime, const QString& param);

// url?appid=..&checksum=..&curtime=..&param=..&signtype=sha256, where param is
// the Base64 of the compact JSON of params and curtime the seconds since 1970
// (UTC). Nothing is percent-encoded.
QString aiuiRequestUrl(const QString& url, const QString& appId, const QString& appKey,
                       const QJsonObject& params, qint64 curtime);

// The client identity: the hardware address without ":", lower-case, left-padded
// with "0" to 32 characters (never cut).
QString authIdFromAddress(const QString& hardwareAddress);

// --- Dictation (IAT) ------------------------------------------------------------------

enum IatStatus { IatFirstFrame = 0, IatContinueFrame = 1, IatLastFrame = 2 };

// "%a, %d %b %Y %H:%M:%S GMT" of the UTC time, English names.
QString iatDate(const QDateTime& time);

// Base64 of HMAC-SHA256 under apiSecret (local 8-bit) over
// "host: <host>\ndate: <date>\nGET <path> HTTP/1.1".
QString iatSignature(const QString& apiSecret, const QString& host, const QString& date, const QString& path);

// The authorization of iFlytek's signed requests, shared by dictation and the
// translation service: Base64 of api_key="..", algorithm="hmac-sha256",
// headers="host date request-line", signature="..", the signature being Base64
// of HMAC-SHA256 under apiSecret (local 8-bit) over
// "host: <host>\ndate: <date>\n<requestLine>".
QString xfAuthorization(const QString& apiKey, const QString& apiSecret, const QString& host,
                        const QString& date, const QString& requestLine);

// url?authorization=..&host=..&date=.. with the host of url (no port) and the
// date percent-encoded (all but letters, digits and "-._~").
QString iatSignedUrl(const QString& url, const QString& apiKey, const QString& apiSecret,
                     const QString& date);

// The frame object {"common", "business", "data"}; "data"."status" 1 and
// "audio" "" until iatFrame fills them. An empty accent is "mandarin"; "rlang"
// only when resultLanguage is not empty.
QJsonObject iatParams(const QString& appId, const QString& language, const QString& accent,
                      const QString& resultLanguage, bool ptt, bool wpgs);

// Puts status and the Base64 of the audio into params."data" and returns the
// whole object as compact JSON: the text of one frame.
QString iatFrame(QJsonObject& params, int status, const QByteArray& audio);

// --- Result messages -------------------------------------------------------------------

// Every "w" of every "cw" of every entry of a "ws" array, in order.
QString words(const QJsonArray& ws);

// A result code as text: a string as it is, a whole number in decimal, anything
// else (also a missing code) empty.
QString codeText(const QJsonValue& code);

// --- Connection ------------------------------------------------------------------------

// The URL without its query (and fragment), for logs: signed queries carry
// credentials and live signatures.
QString urlForLog(const QString& url);

// A proxy setting "host[:port]": the host is the text before the first ":"; the
// port the decimal text after it (0 when that is no number), 3128 without one.
struct ProxyAddress
{
    QString host;
    quint16 port = 3128;
};
ProxyAddress parseProxySetting(const QString& text);

} // namespace AsrProtocol
