/*
 * Builds the GET requests that fetch configuration from the backend. The public overloads only
 * choose a path and a way of naming the product; buildSettingRequest does the work for all but the
 * server list, which needs no product. The interceptor is attached before the request goes out and
 * is returned for the caller's handlers.
 */
#include "logic/client/ConfigClient.h"

#include "orm/client/BaseClient.h"
#include "util/AppHelper.h"
#include "util/CloudConfigHelper.h"

using HttpRequest::RawHttpInterceptor;

namespace {

// The "%1" takes the API base when the request is built, so a changed base applies from the next
// request on.
const QString kEngines = QStringLiteral("%1api-product/aiSetting/engines");
const QString kLanguageSetting = QStringLiteral("%1api-product/languageSetting/jsonForDeskTop");
const QString kProjectSetting = QStringLiteral("%1api-product/projectSetting/jsonForDeskTop");

// Four digits, unlike the language and upgrade requests.
QString hexId(int id)
{
    // The width is a minimum: 1452 gives "0x05ac", and a larger number such as 74565 keeps all its
    // digits as "0x12345".
    return QStringLiteral("0x%1").arg(id, 4, 16, QLatin1Char('0'));
}

} // namespace

RawHttpInterceptor* ConfigClient::requestServeList()
{
    HttpClient client(AppHelper::apiBaseUrl() + QStringLiteral("api-product/clientSetting/serveList"));
    // The interceptor is used by callers after the local client has gone out of scope, so it must
    // not be tied to that object's lifetime.
    RawHttpInterceptor* interceptor = CloudConfigHelper::configClient()->rawInterceptor(client);
    client.get();
    return interceptor;
}

RawHttpInterceptor* ConfigClient::requestEngines(const QString& uuid, int model)
{
    return buildSettingRequest(kEngines, true, 0, 0, model, uuid);
}

RawHttpInterceptor* ConfigClient::requestEngines(int vid, int pid, int model)
{
    return buildSettingRequest(kEngines, false, vid, pid, model, QString());
}

RawHttpInterceptor* ConfigClient::requestLanguageSetting(const QString& uuid, int model)
{
    return buildSettingRequest(kLanguageSetting, true, 0, 0, model, uuid);
}

RawHttpInterceptor* ConfigClient::requestLanguageSetting(int vid, int pid, int model)
{
    return buildSettingRequest(kLanguageSetting, false, vid, pid, model, QString());
}

RawHttpInterceptor* ConfigClient::requestProjectSetting(const QString& uuid, int model)
{
    return buildSettingRequest(kProjectSetting, true, 0, 0, model, uuid);
}

RawHttpInterceptor* ConfigClient::requestProjectSetting(int vid, int pid, int model)
{
    return buildSettingRequest(kProjectSetting, false, vid, pid, model, QString());
}

// byUuid selects the branch, and the arguments of the other branch are ignored; the overloads pass
// zeros or an empty uuid for them.
RawHttpInterceptor* ConfigClient::buildSettingRequest(const QString& format, bool byUuid, int vid, int pid,
                                                      int model, const QString& uuid)
{
    HttpClient client(format.arg(AppHelper::apiBaseUrl()));
    RawHttpInterceptor* interceptor = CloudConfigHelper::configClient()->rawInterceptor(client);
    if (byUuid) {
        client.queryParam(QStringLiteral("vid"), QStringLiteral("0"))
            .queryParam(QStringLiteral("pid"), QStringLiteral("0"))
            .queryParam(QStringLiteral("uuid"), uuid)
            .queryParam(QStringLiteral("type"), QStringLiteral("1"));
    } else {
        // The same four parameters go out in both branches, with type telling the backend which of
        // them name the product.
        client.queryParam(QStringLiteral("vid"), hexId(vid))
            .queryParam(QStringLiteral("pid"), hexId(pid))
            .queryParam(QStringLiteral("uuid"), QString())
            .queryParam(QStringLiteral("type"), QStringLiteral("0"));
    }
    // get() sends the request, so each query parameter has to be added before it.
    client.queryParam(QStringLiteral("model"), QString::number(model)).get();
    return interceptor;
}
