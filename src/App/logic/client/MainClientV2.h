#pragma once

#include "orm/client/BaseClient.h"

#include <QMap>
#include <QString>
#include <QVariant>

class AudioRecordVO;
class DeviceContext;

// The client of the current backend API on the chosen application server:
// OAuth login, token check and refresh, device login, the usage quota and
// statistics, firmware lookup and the cloud recording records. Each request
// function sends one request and returns its interceptor, on which the caller
// chains its handlers at once; replies arrive later in the main thread.
//
// Requests carry "Authorization: bearer <access token>", except the three
// OAuth requests ("Basic " + the OAuth client credential, a deployment
// setting) and uploadRecord (the device token, bare).
class MainClientV2 : public BaseClient
{
public:
    // The process-wide client. Its base URL, AppHelper::apiBaseUrl() on first
    // use, serves the OAuth requests only; every other request follows the
    // server chosen when it is built.
    static MainClientV2& instance();

    // POST base + "/api-uaa/oauth/check_token?token=<token>".
    static HttpRequest::RawHttpInterceptor* checkToken(const QString& accessToken);
    // POST base + "/oauth/token?grant_type=mobile_password2&mobile=..&password=..".
    static HttpRequest::RawHttpInterceptor* login(const QString& mobile, const QString& password);
    // POST base + "/oauth/token?grant_type=refresh_token&refresh_token=..".
    static HttpRequest::RawHttpInterceptor* refreshToken(const QString& refreshToken);
    // The device login (POST "api-product/device/checkDevice", JSON of its
    // DeviceLoginInfo and "sign") after the base of /Debug/DeviceLoginUrl, else
    // the API base. Remembers the context as deviceContext. A null context is
    // reported and gives null.
    static HttpRequest::DefaultHttpInterceptor* checkDevice(DeviceContext* context);
    // GET "api-product/firmwareManagement/compareVersion?model=..", with
    // "firmwareVersion" only when it is 0 or more.
    static HttpRequest::RawHttpInterceptor* compareFirmwareVersion(int model, int firmwareVersion);
    // GET "api-product/statistics/checkUsage?sn=..&engines=..".
    static HttpRequest::RawHttpInterceptor* queryApiLimits(const QString& sn, const QString& engines);
    // POST "api-product/statistics/save", JSON: token, sn, total (a number), engines.
    static HttpRequest::RawHttpInterceptor* uploadApiStatistic(const QString& deviceToken, const QString& sn,
                                                               int total, const QString& engines);
    // POST "api-product/irecordShare/editiorSaveRecord", JSON of the map, filed
    // under the device token of the recording's device, else of the device of
    // the last device login (empty when there is none).
    static HttpRequest::DataInterceptor<AudioRecordVO>* uploadRecord(const QMap<QString, QVariant>& params,
                                                                     DeviceContext* context = nullptr);
    // DELETE "api-product/irecordShare/<id>".
    static HttpRequest::DefaultHttpInterceptor* deleteRecord(const QString& id);

    // The Base64 HTTP Basic credential of the OAuth client ("/Setting/OAuthClient");
    // empty, with a warning, when the deployment set none.
    static QString oauthCredential();

    MainClientV2(const MainClientV2&) = delete;
    MainClientV2& operator=(const MainClientV2&) = delete;

private:
    MainClientV2();
    ~MainClientV2() override;

    int m_goneHandler = 0;
};
