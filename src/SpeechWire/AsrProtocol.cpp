/*
 * Builds the signed URLs, parameter JSON and audio frames for two speech protocols, and reads
 * words and codes out of their answers. The aiui side signs with a plain SHA-256 over key, time
 * and parameters; the iat side uses an HMAC over host, date and request line. For iat, the text
 * from iatDate() goes into iatSignedUrl(), and the object from iatParams() is refilled by
 * iatFrame() for each piece of audio. Nothing is kept here between calls, so the caller holds that
 * object.
 */
#include "AsrProtocol.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QUrl>

#include <cmath>

namespace AsrProtocol {

QByteArray aiuiEndMarker()
{
    return QByteArrayLiteral("--end--");
}

// Numbers and flags are sent as JSON strings here, whereas iatParams() sends ptt and vad_eos as
// numbers.
QJsonObject aiuiParams(const QString& scene, const QString& authId, bool ptt)
{
    return QJsonObject{
        {QStringLiteral("scene"), scene},
        {QStringLiteral("auth_id"), authId},
        {QStringLiteral("data_type"), QStringLiteral("audio")},
        {QStringLiteral("interact_mode"), QStringLiteral("continuous")},
        {QStringLiteral("close_delay"), QStringLiteral("200")},
        {QStringLiteral("result_level"), QStringLiteral("complete")},
        {QStringLiteral("aue"), QStringLiteral("raw")},
        {QStringLiteral("dwa"), QStringLiteral("wpgs")},
        {QStringLiteral("ptt"), ptt ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("sample_rate"), QStringLiteral("16000")},
        {QStringLiteral("vad_bos"), QStringLiteral("1000")},
    };
}

// The three texts are joined in this order without separators. param is the Base64 text that goes
// into the URL, not the JSON behind it.
QString aiuiChecksum(const QString& appKey, const QString& curtime, const QString& param)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((appKey + curtime + param).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString aiuiRequestUrl(const QString& url, const QString& appId, const QString& appKey,
                       const QJsonObject& params, qint64 curtime)
{
    const QString param =
        QString::fromLatin1(QJsonDocument(params).toJson(QJsonDocument::Compact).toBase64());
    const QString time = QString::number(curtime);
    // The url must not have a query yet. Only the short literal goes through arg(), so percent
    // escapes in url are not taken for place markers.
    return url + QStringLiteral("?appid=%1").arg(appId) + QStringLiteral("&checksum=") +
           aiuiChecksum(appKey, time, param) + QStringLiteral("&curtime=") + time +
           QStringLiteral("&param=") + param + QStringLiteral("&signtype=sha256");
}

QString authIdFromAddress(const QString& hardwareAddress)
{
    QString id = hardwareAddress;
    id.remove(QLatin1Char(':'));
    // Pads on the left: "A1:B2" becomes 28 zeros and "a1b2". An id already longer than 32
    // characters is not cut.
    return id.toLower().rightJustified(32, QLatin1Char('0'));
}

QString iatDate(const QDateTime& time)
{
    // The C locale keeps day and month names English on any system, and toUTC() makes the literal
    // GMT true: 08:00 at UTC+8 is written as 00:00:00.
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

namespace {

QString hmacSignature(const QString& apiSecret, const QString& origin)
{
    // Base64 of the raw 32-byte digest, not of its hex form.
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(origin.toUtf8(), apiSecret.toLocal8Bit(), QCryptographicHash::Sha256)
            .toBase64());
}

QString signatureOrigin(const QString& host, const QString& date, const QString& requestLine)
{
    // The order of these parts must match the headers list in xfAuthorization(), and no newline
    // follows the last one.
    return QStringLiteral("host: ") + host + QStringLiteral("\ndate: ") + date + QLatin1Char('\n') +
           requestLine;
}

} // namespace

QString iatSignature(const QString& apiSecret, const QString& host, const QString& date, const QString& path)
{
    return hmacSignature(
        apiSecret, signatureOrigin(host, date, QStringLiteral("GET ") + path + QStringLiteral(" HTTP/1.1")));
}

QString xfAuthorization(const QString& apiKey, const QString& apiSecret, const QString& host,
                        const QString& date, const QString& requestLine)
{
    const QString signature = hmacSignature(apiSecret, signatureOrigin(host, date, requestLine));
    // The four-argument arg() fills the markers in one pass, so a key that contains "%2" is not
    // expanded itself. The signature, already Base64, is encoded a second time with the whole
    // list.
    const QString origin =
        QStringLiteral("api_key=\"%1\", algorithm=\"%2\", headers=\"%3\", signature=\"%4\"")
            .arg(apiKey, QStringLiteral("hmac-sha256"), QStringLiteral("host date request-line"), signature);
    return QString::fromLatin1(origin.toUtf8().toBase64());
}

QString iatSignedUrl(const QString& url, const QString& apiKey, const QString& apiSecret, const QString& date)
{
    const QUrl parsed(url);
    // The signed host carries no port, and the same text is sent as the host parameter.
    const QString host = parsed.host(QUrl::FullyDecoded);
    const QString requestLine =
        QStringLiteral("GET ") + parsed.path(QUrl::FullyEncoded) + QStringLiteral(" HTTP/1.1");
    const QString authorization = xfAuthorization(apiKey, apiSecret, host, date, requestLine);
    // The signature covers the plain date; only the copy in the URL is percent-encoded, for its
    // spaces, comma and colons.
    return url + QStringLiteral("?authorization=") + authorization + QStringLiteral("&host=") + host +
           QStringLiteral("&date=") + QString::fromLatin1(QUrl::toPercentEncoding(date));
}

QJsonObject iatParams(const QString& appId, const QString& language, const QString& accent,
                      const QString& resultLanguage, bool ptt, bool wpgs)
{
    QJsonObject business{
        {QStringLiteral("language"), language},
        {QStringLiteral("vad_eos"), 20000},
        {QStringLiteral("accent"), accent.isEmpty() ? QStringLiteral("mandarin") : accent},
        {QStringLiteral("ptt"), ptt ? 1 : 0},
        {QStringLiteral("dwa"), wpgs ? QStringLiteral("wpgs") : QString()},
        {QStringLiteral("domain"), QStringLiteral("iat")},
    };
    // An empty rlang is left out altogether, while a switched-off dwa stays as an empty string.
    if (!resultLanguage.isEmpty())
        business.insert(QStringLiteral("rlang"), resultLanguage);
    // status and audio are only placeholders that iatFrame() replaces; format and encoding stay
    // for every frame.
    const QJsonObject data{
        {QStringLiteral("status"), IatContinueFrame},
        {QStringLiteral("format"), QStringLiteral("audio/L16;rate=16000")},
        {QStringLiteral("encoding"), QStringLiteral("raw")},
        {QStringLiteral("audio"), QString()},
    };
    return QJsonObject{
        {QStringLiteral("common"), QJsonObject{{QStringLiteral("app_id"), appId}}},
        {QStringLiteral("business"), business},
        {QStringLiteral("data"), data},
    };
}

QString iatFrame(QJsonObject& params, int status, const QByteArray& audio)
{
    // toObject() gives a copy, so the changed data has to be inserted back. The caller's params
    // keeps the last frame's status and audio, and its other members go out with each frame.
    QJsonObject data = params.value(QStringLiteral("data")).toObject();
    data.insert(QStringLiteral("status"), status);
    data.insert(QStringLiteral("audio"), QString::fromLatin1(audio.toBase64()));
    params.insert(QStringLiteral("data"), data);
    return QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact));
}

QString words(const QJsonArray& ws)
{
    QString text;
    for (const QJsonValue& entry : ws) {
        // A missing or wrongly typed member reads as empty and adds nothing, so malformed entries
        // are skipped without an error.
        const QJsonArray cw = entry.toObject().value(QStringLiteral("cw")).toArray();
        for (const QJsonValue& word : cw)
            text += word.toObject().value(QStringLiteral("w")).toString();
    }
    return text;
}

QString codeText(const QJsonValue& code)
{
    if (code.isString())
        return code.toString();
    if (code.isDouble()) {
        const double value = code.toDouble();
        // Below 1e15 a double holds whole numbers exactly, so 10105.0 gives "10105"; 1.5 falls
        // through to the empty text.
        if (std::floor(value) == value && std::fabs(value) < 1e15)
            return QString::number(qint64(value));
    }
    return QString();
}

QString urlForLog(const QString& url)
{
    // The query is where the request URLs built above carry their signature and parameters, so it
    // must stay out of the log.
    return QUrl(url).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

ProxyAddress parseProxySetting(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    ProxyAddress address;
    address.host = parts.value(0);
    if (parts.size() >= 2) {
        bool ok = false;
        const uint port = parts.at(1).toUInt(&ok, 10);
        // The range is checked before narrowing, since 65537 would otherwise wrap to 1.
        // "host:70000" and "host:abc" both give port 0; parts after the second are ignored.
        address.port = ok && port <= 65535 ? quint16(port) : 0;
    }
    return address;
}

} // namespace AsrProtocol
