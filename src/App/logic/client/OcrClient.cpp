/*
 * Recognising an image takes two chained requests: one for an access token, then one that posts
 * the image with that token. recognizeFile loads the file and passes it to recognizeImage, which
 * hands getAccessToken a continuation that sends the image once a token is there. The token is
 * kept in m_accessToken, so later images skip the first request. Replies arrive in onToken and
 * onRecognized, which turn the service's JSON into a message and a code, where 0 means success.
 */
#include "logic/client/OcrClient.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpRedact.h"
#include "util/ImageHelper.h"
#include "util/JsonHelper.h"
#include "util/LogStat.h"
#include "util/StatUtil.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// The OCR engine of the engine table: its appKey and appSecret are the
// service's OAuth client id and secret. A row that has both wins over one
// that lacks them, whatever their order.
const EngineConfig* ocrEngine()
{
    // A map is walked in key order, so among several complete rows the one with the lowest key
    // wins. An incomplete row is only remembered: with A lacking its secret and B complete, B is
    // returned; with A alone, A is. The result is null when no row has the OCR type, and the
    // pointer still belongs to the engine table.
    const QMap<QString, EngineConfig*> engines = Engines::instance()->engines();
    const EngineConfig* first = nullptr;
    for (const EngineConfig* engine : engines) {
        if (engine->type != Engines::BAIDU_OCR)
            continue;
        if (!engine->appKey.isEmpty() && !engine->appSecret.isEmpty())
            return engine;
        if (!first)
            first = engine;
    }
    if (first)
        QLOG_WARN() << "OcrClient: no OCR engine has a client id and secret";
    else
        QLOG_WARN() << "OcrClient: the engine table has no OCR engine; the token request carries no client";
    return first;
}

// Writes the message both to the log file and to the statistics log, so callers must mask secrets
// beforehand.
void reportError(const QString& message)
{
    QLOG_ERROR() << message;
    LogStat::Helper(4).stream() << message;
}

} // namespace

QString OcrClient::serviceUrl(const QString& path)
{
    const QString host = Configurations::instance().value(QStringLiteral("/Engine/BaiduOcrHost")).toString();
    // A host without "://" gets HTTPS in front; one that has it keeps its own scheme. The path
    // must bring its leading slash, as none is added.
    return (host.contains(QStringLiteral("://")) ? host : QStringLiteral("https://") + host) + path;
}

void OcrClient::recognizeFile(const QString& path, const QString& language, Callback callback)
{
    if (!QFile::exists(path)) {
        reportError(QStringLiteral("File doesn't exist"));
        return;
    }
    recognizeImage(QImage(path), language, std::move(callback));
}

void OcrClient::recognizeImage(const QImage& image, const QString& language, Callback callback)
{
    // Checked before any request, because the later steps call the callback without testing it
    // again.
    if (!callback) {
        QLOG_ERROR() << "OcrClient: called without a callback";
        return;
    }
    // The lambda holds its own copies of the image and callback, since the reply may come long
    // after this function has returned. QImage shares its pixels, so the copy is cheap.
    getAccessToken([this, image, language, callback](const QString&, int code) {
        if (code != 0) {
            // Every token failure reaches the user as this one text with code 1; the detailed
            // message passed to the continuation is dropped here.
            callback(QStringList(), QCoreApplication::translate("TUI", "获取百度接口权限失败"), 1);
            return;
        }
        requestGeneralBasic(image, language, callback);
    });
}

void OcrClient::getAccessToken(Continuation continuation)
{
    // With a token in hand the continuation runs inside this call, before it returns; otherwise it
    // runs from the reply. Callers must cope with both orders.
    if (!m_accessToken.isEmpty()) {
        continuation(QStringLiteral("AccessToken Existed"), 0);
        return;
    }
    // May be null, hence the empty client values below. The request is then still sent, and the
    // service's answer decides the outcome.
    const EngineConfig* engine = ocrEngine();
    HttpClient client(serviceUrl(QStringLiteral("/oauth/2.0/token")));
    rawInterceptor(client);
    // Both client values are masked in every log line (HttpRedact), the reply's
    // token too.
    client.queryParam(QStringLiteral("grant_type"), QStringLiteral("client_credentials"))
        .queryParam(QStringLiteral("client_id"), engine ? engine->appKey : QString())
        .queryParam(QStringLiteral("client_secret"), engine ? engine->appSecret : QString())
        .secretReply();
    // Capturing this is sound for the singleton, which lives until the program ends. The handlers
    // are set before post starts the request.
    client.success([this, continuation](const QString& body) { onToken(body, continuation); });
    client.fail([continuation](const QString& error, int code) {
        continuation(error, code);
        // The error text may repeat parts of the reply, so it passes through HttpRedact before it
        // is logged.
        reportError(QStringLiteral("Fail to get Baidu ocr access token:") + HttpRedact::reply(error, true));
    });
    client.post();
}

void OcrClient::onToken(const QString& body, const Continuation& continuation)
{
    const QJsonDocument doc = JsonHelper::Parse(body.toUtf8());
    if (!doc.isObject()) {
        reportError(QStringLiteral("获取的回应不是Json字符串!"));
        HttpHelper::instance()->dump(nullptr, body.toUtf8());
        return;
    }
    const QJsonObject object = doc.object();
    if (object.contains(QStringLiteral("error"))) {
        // Both values go into one arg call, which fills the places in a single pass: a "%2" inside
        // the error text is left as text and not replaced by the description.
        const QString message = QCoreApplication::translate("TNotify", "获取百度AccessToken出错: %1 %2")
                                    .arg(object.value(QStringLiteral("error")).toString(),
                                         object.value(QStringLiteral("error_description")).toString());
        continuation(message, 1);
        reportError(message);
        return;
    }
    // Stored before the continuation runs, because requestGeneralBasic reads the token from this
    // member and not from an argument.
    m_accessToken = object.value(QStringLiteral("access_token")).toString();
    continuation(QString(), 0);
}

// Needs a token in m_accessToken, so it should be called from getAccessToken's continuation. The
// token goes in the query, the image and language in the body.
void OcrClient::requestGeneralBasic(const QImage& image, const QString& language, const Callback& callback)
{
    HttpClient client(serviceUrl(QStringLiteral("/rest/2.0/ocr/v1/general_basic")));
    rawInterceptor(client);
    client.queryParam(QStringLiteral("access_token"), m_accessToken);
    // The form body percent-encodes the Base64 text once.
    client.param(QStringLiteral("image"), QString::fromLatin1(imageToBase64(image)));
    // Exactly one of the two parameters is sent: "auto" or "AUTO" gives detect_language=true,
    // while "ENG" gives language_type=ENG, passed on unchanged.
    if (language.compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0)
        client.param(QStringLiteral("language_type"), language);
    else
        client.param(QStringLiteral("detect_language"), true);
    client.useJson(false);
    client.success([callback](const QString& body) { onRecognized(body, callback); });
    client.post();
}

void OcrClient::onRecognized(const QString& body, const Callback& callback)
{
    const QJsonObject object = JsonHelper::Parse(body.toUtf8()).object();
    // The service reports failure inside an ordinary reply, so error_msg must be looked for before
    // the words are read.
    if (object.contains(QStringLiteral("error_msg"))) {
        // Going through a variant accepts the code as a number or as text: 17 and "17" both give
        // 17, where QJsonValue's own toInt would give 0 for the text.
        callback(QStringList(), object.value(QStringLiteral("error_msg")).toString(),
                 object.value(QStringLiteral("error_code")).toVariant().toInt());
        return;
    }
    QStringList words;
    // One entry per recognised line, in reply order. An image without text gives an empty list,
    // which is still a success with code 0.
    for (const QJsonValue& item : object.value(QStringLiteral("words_result")).toArray())
        words << item.toObject().value(QStringLiteral("words")).toString();
    // Counts one use per recognised image, however many lines it holds. Error replies have
    // returned above and aren't counted.
    StatUtil::sendUsageEvent(QStringLiteral("ocr"), QStringLiteral("baidu_ocr"), 1, QStringLiteral("number"));
    callback(words, QString(), 0);
}
