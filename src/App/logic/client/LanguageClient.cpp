/*
 * Builds the requests for lists of UI languages and for single language packs. The application's
 * own packs are fetched by GET with the identifier in the query; the packs of a device model are
 * fetched by POST with a JSON body that names the product. For the POST requests bleBody or
 * hidBody makes the product part, withCode adds the language where one pack is wanted, and post
 * sends it. Each path attaches the interceptor before sending and returns it to the caller.
 */
#include "logic/client/LanguageClient.h"

#include "orm/client/BaseClient.h"
#include "qui/ui/QUIHelper.h"
#include "util/AppHelper.h"

#include "QsLog.h"

#include <QJsonDocument>
#include <QJsonObject>

using HttpRequest::RawHttpInterceptor;

// Initialised at program start, in no fixed order relative to statics of other source files, so
// these requests must not be made from another file's static initialiser.
const QString LanguageClient::appId = QStringLiteral("Quillet-H5-Mornwick-Destop");

namespace {

const char kAppLanguageListPath[] = "api-product/applicationLanguage/mainAppIdLanguages";
const char kAppLanguagePath[] = "api-product/internationalization/mainAppIdJson";
const char kLanguageListPath[] = "api-product/applicationLanguage/getLanguages";
const char kLanguagePath[] = "api-product/internationalization/internationalizationJson";

// The API base is read on each call and joined without a separator, so it has to end with a slash.
QString url(const char* path)
{
    return AppHelper::apiBaseUrl() + QLatin1String(path);
}

// Without padding, so 1452 becomes "0x5ac" and 0 becomes "0x0".
QString hexId(int id)
{
    return QStringLiteral("0x%1").arg(id, 0, 16);
}

// The model travels as a JSON number, while type is text. QJsonObject keeps its keys sorted, so
// the order written here is not the order in the body.
QJsonObject bleBody(const QString& uuid, int model)
{
    return {{QStringLiteral("uuid"), uuid},
            {QStringLiteral("model"), model},
            {QStringLiteral("appId"), LanguageClient::appId},
            {QStringLiteral("type"), QStringLiteral("1")}};
}

// The ids are sent as text in hex form, and type "0" marks them as the product's name in place of
// a uuid.
QJsonObject hidBody(int vid, int pid, int model)
{
    return {{QStringLiteral("vid"), hexId(vid)},
            {QStringLiteral("pid"), hexId(pid)},
            {QStringLiteral("model"), model},
            {QStringLiteral("appId"), LanguageClient::appId},
            {QStringLiteral("type"), QStringLiteral("0")}};
}

// The text that is logged is the very text that is sent, serialised once. The name serves only the
// log, where it shows which public method made the request.
RawHttpInterceptor* post(const char* path, const char* name, const QJsonObject& body)
{
    const QString target = url(path);
    const QString text = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
    QLOG_DEBUG() << name << target + ":" + text;
    HttpClient client(target);
    RawHttpInterceptor* interceptor = QUIHelper::languageClient()->rawInterceptor(client);
    // The body is set before post() sends the request; by then the interceptor is already
    // attached.
    client.json(text).post();
    return interceptor;
}

// Takes the body by value and returns the changed copy, so the caller's object stays as it was. An
// existing languageCode would be replaced, not doubled.
QJsonObject withCode(QJsonObject body, const QString& languageCode)
{
    body.insert(QStringLiteral("languageCode"), languageCode);
    return body;
}

} // namespace

RawHttpInterceptor* LanguageClient::requestAppLanguageList()
{
    HttpClient client(url(kAppLanguageListPath));
    RawHttpInterceptor* interceptor = QUIHelper::languageClient()->rawInterceptor(client);
    client.queryParam(QStringLiteral("appId"), appId).get();
    return interceptor;
}

RawHttpInterceptor* LanguageClient::requestAppLanguage(const QString& languageCode)
{
    const QString target = url(kAppLanguagePath);
    QLOG_TRACE() << "LanguageClient::requestAppLanguage:" << target + ":" + languageCode;
    HttpClient client(target);
    RawHttpInterceptor* interceptor = QUIHelper::languageClient()->rawInterceptor(client);
    client.queryParam(QStringLiteral("appId"), appId)
        .queryParam(QStringLiteral("languageCode"), languageCode)
        .get();
    return interceptor;
}

RawHttpInterceptor* LanguageClient::requestLanguageList(const QString& uuid, int model)
{
    return post(kLanguageListPath, "LanguageClient::requestLanguageList:", bleBody(uuid, model));
}

RawHttpInterceptor* LanguageClient::requestLanguageList(int vid, int pid, int model)
{
    return post(kLanguageListPath, "LanguageClient::requestLanguageList:", hidBody(vid, pid, model));
}

RawHttpInterceptor* LanguageClient::requestLanguage(const QString& uuid, int model,
                                                    const QString& languageCode)
{
    return post(kLanguagePath,
                "LanguageClient::requestLanguage:", withCode(bleBody(uuid, model), languageCode));
}

RawHttpInterceptor* LanguageClient::requestLanguage(int vid, int pid, int model, const QString& languageCode)
{
    return post(kLanguagePath,
                "LanguageClient::requestLanguage:", withCode(hidBody(vid, pid, model), languageCode));
}
