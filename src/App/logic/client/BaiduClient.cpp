/*
 * Sends a text to one of three translation services and hands the translated text to a callback.
 * translateText is the gate: it checks the call, picks the service from the target language's
 * table entry, sends and then counts. Each service has a request function that builds the query or
 * body and a translate function that parses the reply; the success handler ties the two together
 * and carries a copy of the callback. The interceptor is attached and the text marked private
 * before the request is sent. A reply that holds no usable result ends without a callback, so
 * callers must not wait for one.
 */
#include "logic/client/BaiduClient.h"

#include "AsrProtocol.h"
#include "QsLog.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "logic/client/MainClientV2.h"
#include "orm/http/HttpClient.h"
#include "util/ErrorReport.h"
#include "util/JsonHelper.h"
#include "util/StatUtil.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// A JSON string literal of the text, quotes included.
QString jsonString(const QString& text)
{
    // The text is wrapped in a one-element array, so that Qt does the quoting and escaping, and
    // the brackets are then cut off. A text a"b is written as ["a\"b"] and comes back as "a\"b",
    // outer quotes kept.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A reply repeats the text sent, which is the user's own (a selection, a
// dictation): the log gets its size only.
int bytes(const QString& body)
{
    // Counted in UTF-8, so two Chinese characters give 6 where size() on the string would give 2.
    return body.toUtf8().size();
}

// Both counts of one request that went out. Without an asking device (a
// dialog that outlived it) there is no token or serial to file the backend's
// count under; the usage event still goes.
void countRequest(DeviceContext* device, const QString& engine, int length)
{
    // The context and the hardware behind it are separate pointers. With a context but no hardware
    // the count is still uploaded, with an empty serial number.
    if (device)
        MainClientV2::uploadApiStatistic(
            device->loginToken, device->device ? device->device->serialNumber() : QString(), length, engine);
    StatUtil::sendUsageEvent(QStringLiteral("trans"), engine, length, QStringLiteral("token"));
}

} // namespace

BaiduClient& BaiduClient::instance()
{
    // Built on the first call; C++ guarantees that this happens once even when two threads arrive
    // together.
    static BaiduClient client;
    return client;
}

// The checks run in a fixed order: callback, language entry, empty text, quota. Each failed check
// returns before anything is sent or counted, and the caller is told nothing, neither by a return
// value nor through the callback.
void BaiduClient::translateText(const QString& text, const QString& from, const QString& to,
                                Callback callback, DeviceContext* asking)
{
    // Calling an empty std::function throws, and here that would happen only later, inside the
    // reply handler. Testing first keeps the failure at the call that caused it.
    if (!callback) {
        QLOG_ERROR() << "Translate: called without a callback";
        return;
    }
    // The target language alone decides the service. The source language takes no part in the
    // choice and goes to the service unchecked.
    const Languages::LanguageSetting* setting = Languages::instance()->settingByParam(Engines::TRANS, to);
    // A language entry can exist without an engine, and the engine is dereferenced below, so both
    // pointers are tested.
    if (!setting || !setting->engine) {
        REPORT_ERROR() << "Translate: No language is found, param -" << qUtf8Printable(to);
        return;
    }
    // An empty text is dropped without a log line and before the quota check, so it neither
    // reaches a service nor shows up in the counts.
    if (text.isEmpty())
        return;
    // The dispatcher's quota check marks its own device, which is the one
    // asking here, whichever device the main window shows.
    DeviceContext* device = asking;
    if (device && device->translationLimited) {
        QLOG_WARN() << "Translate limited";
        return;
    }

    // The reference is needed only while the request is being built. The reply handlers capture
    // the callback and nothing of the engine, so they do not depend on the table entry still being
    // there when the reply arrives.
    const EngineConfig& engine = *setting->engine;
    QString engineName;
    // Each case sends first and then sets the name the request is counted under. The default case
    // returns, which keeps a request that was not sent out of the counts; a new engine type
    // therefore needs both its call and its name here.
    switch (engine.type) {
    case Engines::BAIDU_TRANS:
        request(text, from, to, engine, callback);
        engineName = QStringLiteral("baidu_trans");
        break;
    case Engines::GOOGLE_TRANS:
        GoolgeClient::request(text, from, to, engine, callback);
        engineName = QStringLiteral("google_trans");
        break;
    case Engines::XF_TRANS:
        XfTranslateClient::request(text, from, to, engine, callback);
        engineName = QStringLiteral("xf_trans");
        break;
    default:
        REPORT_ERROR() << "Translate: No engine is specifed for param -" << qUtf8Printable(to);
        return;
    }
    // Counted as soon as the request function returns, without waiting for the reply, so a
    // translation that later fails is counted too. The length is in UTF-16 units: "hello" counts
    // 5, and a single emoji outside the basic plane counts 2.
    countRequest(device, engineName, text.size());
}

// --- Baidu ----------------------------------------------------------------------------

QString BaiduClient::sign(const QString& appId, const QString& text, const QString& salt,
                          const QString& secret)
{
    // The order of the four parts is part of the signature. With "a", "b", "c" and "d" the hash is
    // taken over "abcd", and the result is 32 hex digits.
    return QString::fromLatin1(
        QCryptographicHash::hash((appId + text + salt + secret).toUtf8(), QCryptographicHash::Md5).toHex());
}

// The signature covers the same text that is sent as q, so any trimming or other change to the
// text has to happen before this call. The salt is likewise both sent and hashed and must be one
// value in both places, while appSecret enters only the hash.
void BaiduClient::request(const QString& text, const QString& from, const QString& to,
                          const EngineConfig& engine, const Callback& callback)
{
    HttpClient client(engine.getUrl(0));
    defaultInterceptor(client);
    client.privateText();
    // The client percent-encodes every value once, all but "-._~" and ASCII
    // letters and digits, as the service signs them.
    client.queryParam(QStringLiteral("q"), text)
        .queryParam(QStringLiteral("from"), from)
        .queryParam(QStringLiteral("to"), to)
        .queryParam(QStringLiteral("appid"), engine.appId)
        .queryParam(QStringLiteral("salt"), engine.appKey)
        .queryParam(QStringLiteral("sign"), sign(engine.appId, text, engine.appKey, engine.appSecret));
    // The callback is captured by value because this function has returned, and its arguments may
    // be gone, by the time the reply comes in.
    client.success([callback](const QString& body) { translate(body, callback); });
    client.get();
}

// Three outcomes are possible: an error object gives the callback code 1, an object with a result
// array gives it code 0, and anything else is only logged.
void BaiduClient::translate(const QString& body, const Callback& callback)
{
    QLOG_DEBUG() << "BaiduClient::translate: reply of" << bytes(body) << "bytes";
    const QJsonDocument doc = JsonHelper::Parse(body.toUtf8());
    if (!doc.isObject()) {
        QLOG_WARN() << "获取的回应不是Json字符串!" << bytes(body) << "bytes";
        return;
    }
    const QJsonObject object = doc.object();
    // The presence of the key decides, not its value. This is the one place in the three services
    // where the callback receives code 1.
    if (object.contains(QStringLiteral("error_code"))) {
        // Going through QVariant accepts the code as a number or as text: 123 and "123" both print
        // as 123, whereas toString() on a JSON number would give an empty string.
        const QString message = QCoreApplication::translate("TNotify", "获取翻译出错: %1 %2")
                                    .arg(object.value(QStringLiteral("error_code")).toVariant().toString(),
                                         object.value(QStringLiteral("error_msg")).toString());
        callback(message, 1, QString(), QString());
        QLOG_WARN() << message;
        return;
    }
    // A missing key yields an undefined value, which is no array either, so the one test covers
    // both an absent and a malformed result.
    const QJsonValue results = object.value(QStringLiteral("trans_result"));
    if (!results.isArray()) {
        QLOG_WARN() << "未获取到有效结果!" << bytes(body) << "bytes";
        return;
    }
    QString result;
    // The pieces are joined without a separator, so "a" and "b" give "ab". Entries that are not
    // objects are skipped, and an empty array still reaches the callback as an empty text with
    // code 0.
    for (const QJsonValue& item : results.toArray()) {
        if (item.isObject())
            result += item.toObject().value(QStringLiteral("dst")).toString();
    }
    callback(result, 0, object.value(QStringLiteral("from")).toString(),
             object.value(QStringLiteral("to")).toString());
}

// --- Google ---------------------------------------------------------------------------

void GoolgeClient::request(const QString& text, const QString& from, const QString& to,
                           const EngineConfig& engine, const BaiduClient::Callback& callback)
{
    HttpClient client(engine.getUrl(0));
    // This class has no client record of its own and borrows the BaiduClient singleton's to attach
    // the interceptor.
    BaiduClient::instance().rawInterceptor(client);
    client.privateText();
    client.queryParam(QStringLiteral("client"), QStringLiteral("gtx"))
        .queryParam(QStringLiteral("sl"), from)
        .queryParam(QStringLiteral("tl"), to)
        .queryParam(QStringLiteral("dt"), QStringLiteral("t"))
        .queryParam(QStringLiteral("q"), text);
    QLOG_DEBUG() << "text:" << text.size() << "characters, tl:" << to;
    client.success([callback](const QString& body) { translate(body, callback); });
    client.get();
}

// Only the outer array is required. If its first element is not an array, toArray() gives an empty
// one and the callback gets an empty text with code 0; a reply that is no array, or an empty one,
// ends without a callback.
void GoolgeClient::translate(const QString& body, const BaiduClient::Callback& callback)
{
    QLOG_DEBUG() << "GoolgeClient::translate: reply of" << bytes(body) << "bytes";
    const QJsonDocument doc = JsonHelper::Parse(body.toUtf8());
    if (!doc.isArray() || doc.array().isEmpty())
        return;
    // [[["piece", "source", ...], ...], ...]
    QString result;
    // The translated piece comes first in each entry, so [[["Hallo ","Hello "],["Welt","world"]]]
    // gives "Hallo Welt". Blanks between pieces have to come from the pieces themselves, and an
    // entry that is not an array counts as empty and is skipped.
    for (const QJsonValue& entry : doc.array().first().toArray()) {
        const QJsonArray sentence = entry.toArray();
        if (!sentence.isEmpty())
            result += sentence.first().toString();
    }
    callback(result, 0, QString(), QString());
}

// --- iFlytek ITS ----------------------------------------------------------------------

QString XfTranslateClient::signUrl(const QString& url, const QString& apiKey, const QString& apiSecret,
                                   const QString& path, const QDateTime& now)
{
    const int scheme = url.indexOf(QStringLiteral("://"));
    const int hostStart = scheme < 0 ? 0 : scheme + 3;
    const int slash = url.indexOf(QLatin1Char('/'), hostStart);
    const QString host = url.mid(hostStart, slash < 0 ? -1 : slash - hostStart);
    const QString date = AsrProtocol::iatDate(now);
    // The date is formatted once and the same string is signed and sent; formatting it twice could
    // straddle a second and break the match. The path is not taken from the URL, so the caller has
    // to pass the one the URL really has.
    const QString authorization = AsrProtocol::xfAuthorization(
        apiKey, apiSecret, host, date, QStringLiteral("POST ") + path + QStringLiteral(" HTTP/1.1"));
    // The question mark is added unconditionally, so url must come without a query. The signature
    // was made over the plain date; the encoded form exists only in the URL.
    return url + QStringLiteral("?authorization=") + authorization + QStringLiteral("&host=") + host +
           QStringLiteral("&date=") + QString::fromLatin1(QUrl::toPercentEncoding(date));
}

QString XfTranslateClient::requestBody(const QString& appId, const QString& from, const QString& to,
                                       const QString& text)
{
    // Collapsed before the values go in, so a value keeps its own blanks.
    static const QString form = QStringLiteral(R"({
        "header": {
            "app_id": %1,
            "status": 3,
            "res_id": "its_en_cn_word"
        },
        "parameter": {
            "its": {
                "from": %2,
                "to": %3,
                "result": {}
            }
        },
        "payload": {
            "input_data": {
                "encoding": "utf8",
                "status": 3,
                "text": %4
            }
        }
    })")
                                    .simplified();
    // All four values go into a single arg call, which replaces the markers in one pass; with
    // chained calls a "%2" inside an earlier value would be taken for a marker. The text travels
    // as Base64 of its UTF-8 bytes, so "Hi" is inserted as "SGk=".
    return form.arg(jsonString(appId), jsonString(from), jsonString(to),
                    jsonString(QString::fromLatin1(text.toUtf8().toBase64())));
}

void XfTranslateClient::request(const QString& text, const QString& from, const QString& to,
                                const EngineConfig& engine, const BaiduClient::Callback& callback)
{
    // The URL is signed with the current time, so it is built anew for each request. The path
    // given here has to agree with the path of the engine's configured URL.
    HttpClient client(signUrl(engine.getUrl(0), engine.appKey, engine.appSecret, QStringLiteral("/v1/its")));
    BaiduClient::instance().defaultInterceptor(client);
    client.privateText();
    client.json(requestBody(engine.appId, from, to, text));
    client.success([callback](const QString& body) { translate(body, callback); });
    // The gateway's own message says why; the rest may repeat the request.
    client.fail([](const QString& body, int code) {
        QLOG_WARN()
            << "XfTranslateClient: failed, code" << code << "reply of" << bytes(body) << "bytes"
            << QJsonDocument::fromJson(body.toUtf8()).object().value(QStringLiteral("message")).toString();
    });
    client.post();
}

// A reply that is not a JSON object turns into an empty object, so it needs no test of its own and
// leaves at the check for the header code.
void XfTranslateClient::translate(const QString& body, const BaiduClient::Callback& callback)
{
    const QJsonObject object = JsonHelper::Parse(body.toUtf8()).object();
    const QJsonObject header = object.value(QStringLiteral("header")).toObject();
    QLOG_DEBUG() << "XfTranslateClient::translate: reply of" << bytes(body) << "bytes, code"
                 << qUtf8Printable(header.value(QStringLiteral("code")).toVariant().toString());
    if (!header.contains(QStringLiteral("code")))
        return;
    // Read through QVariant so that 0 and "0" both count as success.
    if (header.value(QStringLiteral("code")).toVariant().toInt() != 0) {
        QLOG_WARN() << header.value(QStringLiteral("message")).toString();
        return;
    }
    const QJsonObject result =
        object.value(QStringLiteral("payload")).toObject().value(QStringLiteral("result")).toObject();
    if (!result.contains(QStringLiteral("text")))
        return;
    // The result text is itself a JSON document in Base64, so the reply is parsed twice: once for
    // the envelope and once for the decoded content with the translation.
    const QByteArray decoded =
        QByteArray::fromBase64(result.value(QStringLiteral("text")).toString().toLatin1());
    const QJsonValue dst = JsonHelper::Parse(decoded)
                               .object()
                               .value(QStringLiteral("trans_result"))
                               .toObject()
                               .value(QStringLiteral("dst"));
    // A missing dst is undefined rather than a string and ends without a callback; an empty string
    // is a valid result and is passed on.
    if (dst.isString())
        callback(dst.toString(), 0, QString(), QString());
}
