/*
 * Builds and starts the two update queries without waiting for an answer. Both methods prepare a
 * local HttpClient, obtain the interceptor for it from the shared upgrade client, and only then
 * send. The reply reaches the caller through the returned interceptor, after the local HttpClient
 * is gone.
 */
#include "logic/client/UpgradeClient.h"

#include "logic/client/LanguageClient.h"
#include "orm/client/BaseClient.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include "QsLog.h"

#include <QJsonDocument>
#include <QJsonObject>

using HttpRequest::RawHttpInterceptor;

namespace {

QString hexId(int id)
{
    // Base 16 with no padding: 1155 gives "0x483" and 0 gives "0x0".
    return QStringLiteral("0x%1").arg(id, 0, 16);
}

} // namespace

RawHttpInterceptor* UpgradeClient::checkUpdate(const QString& appVersion, const QString& packageType)
{
    QLOG_DEBUG() << "checkUpdate. applicationId:" + LanguageClient::appId + ", appVersion:" + appVersion +
                        ", packageType:" + packageType;
    HttpClient client(AppHelper::apiBaseUrl() + QStringLiteral("api-product/versionManagement/mainAppId"));
    // Obtained before get() starts the request; keep this order, here and in checkH5Update().
    RawHttpInterceptor* interceptor = UpgradeHelper::upgradeClient()->rawInterceptor(client);
    client.queryParam(QStringLiteral("appId"), LanguageClient::appId)
        .queryParam(QStringLiteral("appVersion"), appVersion)
        .queryParam(QStringLiteral("platform"), QStringLiteral("Windows"))
        .queryParam(QStringLiteral("packageType"), packageType)
        .get();
    return interceptor;
}

RawHttpInterceptor* UpgradeClient::checkH5Update(int vid, int pid, int model)
{
    const QString url =
        AppHelper::apiBaseUrl() + QStringLiteral("api-product/versionManagement/getAppletPackages");
    const QJsonObject body{{QStringLiteral("vid"), hexId(vid)},
                           {QStringLiteral("pid"), hexId(pid)},
                           {QStringLiteral("model"), model},
                           {QStringLiteral("appId"), LanguageClient::appId},
                           {QStringLiteral("type"), QStringLiteral("0")}};
    // QJsonObject keeps its keys sorted, so the text lists appId, model, pid, type, vid, whatever
    // the order of the initializer above.
    const QString text = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
    QLOG_DEBUG() << "UpgradeClient::checkH5Update:" + url + ":" + text;
    HttpClient client(url);
    RawHttpInterceptor* interceptor = UpgradeHelper::upgradeClient()->rawInterceptor(client);
    client.json(text).post();
    return interceptor;
}
