/*
 * Sends each backend request in the same steps: build an HttpClient on a URL, attach an
 * interceptor, fill in headers and parameters, start the request and hand the interceptor back for
 * the caller's handlers. The OAuth calls share oauthPost and the base URL stored in the singleton,
 * while the others read the API base anew each time. checkDevice also leaves its device context in
 * the singleton, where uploadRecord later finds a device token when the caller passes no context.
 * A handler registered in the constructor clears that pointer when the device goes away.
 */
#include "logic/client/MainClientV2.h"

#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "logic/client/DeviceLoginInfo.h"
#include "orm/data/AudioRecordVO.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"

#include "QsLog.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace HttpRequest;

namespace {

const QString kAuthorization = QStringLiteral("Authorization");

// Joins the two parts without adding a separator. The base is read on each call, so a request
// built after a server change goes to the new server.
QString apiUrl(const char* path)
{
    return AppHelper::apiBaseUrl() + QLatin1String(path);
}

// An OAuth request: the stored base, the client's Basic credential in place of
// the bearer token, the parameters in the query, an empty body. Its replies
// carry tokens.
RawHttpInterceptor* oauthPost(const char* path, const QList<QPair<QString, QString>>& query)
{
    // Uses the base stored when the singleton was built, not the current one, so a token is
    // checked and refreshed on the server that the singleton started with.
    HttpClient client(MainClientV2::instance().baseUrl + QLatin1String(path));
    RawHttpInterceptor* interceptor = MainClientV2::instance().rawInterceptor(client);
    // Set once the interceptor is attached, as in uploadRecord, so that this value stands in place
    // of the bearer token.
    client.header(kAuthorization, QStringLiteral("Basic ") + MainClientV2::oauthCredential());
    for (const auto& item : query)
        client.queryParam(item.first, item.second);
    // secretReply must be set before post, since it tells the client that this reply holds tokens.
    client.secretReply().post();
    return interceptor;
}

} // namespace

MainClientV2& MainClientV2::instance()
{
    static MainClientV2 client;
    return client;
}

// Takes the base URL once; later changes of server don't reach the OAuth requests. The returned
// handler id is kept because the destructor needs it to unregister.
MainClientV2::MainClientV2() : BaseClient(AppHelper::apiBaseUrl(), 1)
{
    // The last device login's context must not outlive its device.
    m_goneHandler = DeviceContext::addGoneHandler([this](DeviceContext* gone) {
        // Compares first, because the handler hears of each context that goes: if device A logged
        // in and then device B, the end of A must leave B's context in place.
        if (deviceContext == gone)
            deviceContext = nullptr;
    });
}

// The handler captures this object, so it has to be unregistered before the object is gone.
MainClientV2::~MainClientV2()
{
    DeviceContext::removeGoneHandler(m_goneHandler);
}

QString MainClientV2::oauthCredential()
{
    // Read from the settings on each call and sent as it stands after "Basic ", so the setting
    // must already hold the Base64 text. An empty value is still returned and the request still
    // goes out.
    const QString credential =
        Configurations::instance().value(QStringLiteral("/Setting/OAuthClient")).toString();
    if (credential.isEmpty()) {
        QLOG_WARN()
            << "MainClientV2: no OAuth client credential in /Setting/OAuthClient, the backend will refuse "
               "the login";
    }
    return credential;
}

RawHttpInterceptor* MainClientV2::checkToken(const QString& accessToken)
{
    return oauthPost("/api-uaa/oauth/check_token", {{QStringLiteral("token"), accessToken}});
}

RawHttpInterceptor* MainClientV2::login(const QString& mobile, const QString& password)
{
    return oauthPost("/oauth/token", {{QStringLiteral("grant_type"), QStringLiteral("mobile_password2")},
                                      {QStringLiteral("mobile"), mobile},
                                      {QStringLiteral("password"), password}});
}

RawHttpInterceptor* MainClientV2::refreshToken(const QString& refreshToken)
{
    return oauthPost("/oauth/token", {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                      {QStringLiteral("refresh_token"), refreshToken}});
}

// Returns null without sending anything when the context is null, so a caller must test the result
// before chaining handlers on it.
DefaultHttpInterceptor* MainClientV2::checkDevice(DeviceContext* context)
{
    if (!context) {
        const QString message = QStringLiteral("设备上下文为空!");
        QLOG_ERROR() << message;
        LogStat::Helper(4).stream() << message;
        return nullptr;
    }
    // Remembered before the request goes out, whatever the reply will be. Only the pointer is
    // kept; uploadRecord reads loginToken from it at the time of the upload.
    instance().deviceContext = context;
    const DeviceLoginInfo info = DeviceLoginInfo::fromContext(*context);

    // The debug setting replaces just the base. The path is appended directly in both cases, so
    // the setting must end the same way as the API base.
    QString loginBase = Configurations::instance().value(QStringLiteral("/Debug/DeviceLoginUrl")).toString();
    if (loginBase.isEmpty())
        loginBase = AppHelper::apiBaseUrl();
    const QString url = loginBase + QStringLiteral("api-product/device/checkDevice");
    QLOG_DEBUG() << "loginUrl - " + loginBase;
    QLOG_DEBUG() << url;

    HttpClient client(url);
    DefaultHttpInterceptor* interceptor = instance().defaultInterceptor(client);
    info.addTo(client);
    // The current time in milliseconds since 1970, sent as decimal text rather than as a JSON
    // number.
    client.param(QStringLiteral("sign"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    // The reply's data is the device token.
    client.useJson(true).secretReply().post();
    return interceptor;
}

RawHttpInterceptor* MainClientV2::compareFirmwareVersion(int model, int firmwareVersion)
{
    HttpClient client(apiUrl("api-product/firmwareManagement/compareVersion"));
    RawHttpInterceptor* interceptor = instance().rawInterceptor(client);
    client.queryParam(QStringLiteral("model"), model);
    // A negative version means that none is known: -1 sends the model alone, while 0 is a real
    // value and is sent.
    if (firmwareVersion >= 0)
        client.queryParam(QStringLiteral("firmwareVersion"), firmwareVersion);
    client.get();
    return interceptor;
}

RawHttpInterceptor* MainClientV2::queryApiLimits(const QString& sn, const QString& engines)
{
    QLOG_DEBUG() << "MainClientV2::queryApiLimits:" << sn << "," << engines;
    HttpClient client(apiUrl("api-product/statistics/checkUsage"));
    RawHttpInterceptor* interceptor = instance().rawInterceptor(client);
    client.queryParam(QStringLiteral("sn"), sn).queryParam(QStringLiteral("engines"), engines);
    client.get();
    return interceptor;
}

RawHttpInterceptor* MainClientV2::uploadApiStatistic(const QString& deviceToken, const QString& sn, int total,
                                                     const QString& engines)
{
    QLOG_DEBUG() << "MainClientV2::uploadApiStatistic:" << sn << "," << total << "," << engines;
    // The device token travels in the JSON body here, beside the serial number and counts, and is
    // left out of the log line above.
    const QJsonObject body{{QStringLiteral("token"), deviceToken},
                           {QStringLiteral("sn"), sn},
                           {QStringLiteral("total"), total},
                           {QStringLiteral("engines"), engines}};
    HttpClient client(apiUrl("api-product/statistics/save"));
    RawHttpInterceptor* interceptor = instance().rawInterceptor(client);
    client.json(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))).post();
    return interceptor;
}

DataInterceptor<AudioRecordVO>* MainClientV2::uploadRecord(const QMap<QString, QVariant>& params,
                                                           DeviceContext* context)
{
    // A context passed in wins even when its loginToken is empty; the remembered device is used
    // only when the argument is null. With neither, the token ends up empty and the upload is
    // still sent.
    const DeviceContext* device = context ? context : instance().deviceContext;
    QString token = device ? device->loginToken : QString();
    if (token.isEmpty()) {
        QLOG_DEBUG() << "uploadRecord operate Token is empty";
        // Empty, not null: a null value would drop the header.
        token = QLatin1String("");
    }
    HttpClient client(apiUrl("api-product/irecordShare/editiorSaveRecord"));
    // The device token alone, in place of the user's bearer token.
    DataInterceptor<AudioRecordVO>* interceptor = withDataInterceptor<AudioRecordVO>(client);
    // Has to follow the interceptor call, so that the bare device token is the value left in the
    // header.
    client.header(kAuthorization, token);
    client.params(params).useJson(true).post();
    return interceptor;
}

// The id is percent-encoded so that it can't change the path: "a/b" becomes "a%2Fb" and stays a
// single segment instead of naming a deeper resource. The log line shows the id before encoding,
// as a one-element JSON array.
DefaultHttpInterceptor* MainClientV2::deleteRecord(const QString& id)
{
    QLOG_DEBUG() << "delete Record: " +
                        QString::fromUtf8(QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact));
    // One path segment, whatever the id holds.
    HttpClient client(apiUrl("api-product/irecordShare/") + QString::fromLatin1(QUrl::toPercentEncoding(id)));
    DefaultHttpInterceptor* interceptor = instance().defaultInterceptor(client);
    client.remove();
    return interceptor;
}
