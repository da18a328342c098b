/*
 * Builds the account, recording, update and upload requests of the main backend. Each method
 * creates a local client, attaches an interceptor to it, adds the parameters, sends and returns
 * the interceptor, on which the caller sets its handlers. The interceptor's type decides the form
 * in which the reply arrives: plain, raw, one object or an array of objects. Most addresses start
 * with the singleton's baseUrl; the IP query uses the API base, and the update and upload services
 * take theirs from the settings.
 */
#include "logic/client/MainClient.h"

#include "config/Configurations.h"
#include "orm/data/AudioRecordVO.h"
#include "orm/data/UserVO.h"
#include "util/AppHelper.h"

#include <QCoreApplication>

using namespace HttpRequest;

namespace {

// Deployment defaults of the services whose addresses are settings.
const char kDefaultUpdateInfoServer[] = "http://update.pravik.com";
// Used when the matching setting is missing or empty. The path is appended later with its own
// leading slash, so the address stands here without a final one.
const char kDefaultImageUploadServer[] = "http://upload.pravik.com";
const char kDefaultUpdateAppId[] = "Corvane";

// An empty setting counts as missing, so a default cannot be switched off by blanking its entry.
// Keys and defaults are read as Latin-1 and should stay plain ASCII.
QString setting(const char* key, const char* defaultValue)
{
    const QString value = Configurations::instance().value(QString::fromLatin1(key)).toString();
    return value.isEmpty() ? QString::fromLatin1(defaultValue) : value;
}

// Removes each trailing slash, so a base ending in "//" loses both. The callers then add a path
// that starts with a slash, which leaves exactly one between the two, however the setting was
// typed.
QString trimmedBase(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace

MainClient& MainClient::instance()
{
    static MainClient client;
    return client;
}

// Code 1 has opposite meanings for the two uses: when registering, the user already exists;
// otherwise, the user is not there yet. Other codes get a general text.
QString MainClient::loginVerifyCodeErrorText(int code, bool forRegistration)
{
    if (code == 1) {
        return forRegistration ? QCoreApplication::translate("TMsg", "用户已注册, 请直接登录")
                               : QCoreApplication::translate("TMsg", "用户没有注册, 请先注册");
    }
    return QCoreApplication::translate("TMsg", "错误");
}

QString MainClient::recordLoginErrorText(int code)
{
    switch (code) {
    case 1:
        return QCoreApplication::translate("TMsg", "账号不存在");
    case 2:
        return QCoreApplication::translate("TMsg", "验证码过期或无效");
    case 3:
        return QCoreApplication::translate("TMsg", "密码错误");
    // A code outside 1 to 3 gets a text that leaves open whether the account or the password was
    // wrong.
    default:
        return QCoreApplication::translate("TMsg", "账号不存在或密码错误");
    }
}

DefaultHttpInterceptor* MainClient::getClientIpAddress()
{
    // The address comes from the API base and not from baseUrl, so a change to baseUrl does not
    // affect this request.
    HttpClient client(AppHelper::apiBaseUrl() + QStringLiteral("api-product/ipBlack/getClientIpAddress"));
    DefaultHttpInterceptor* interceptor = instance().defaultInterceptor(client);
    client.get();
    return interceptor;
}

DefaultHttpInterceptor* MainClient::mailVerifyCode(const QString& account)
{
    // The method name is joined to baseUrl directly, here and in the methods below, so baseUrl has
    // to end with a slash.
    HttpClient client(instance().baseUrl + QStringLiteral("mailVerifyCode"));
    DefaultHttpInterceptor* interceptor = instance().defaultInterceptor(client);
    client.param(QStringLiteral("account"), account);
    client.useJson(false).post();
    return interceptor;
}

// Requests a code by phone for one of two purposes. The purpose shapes both the request, through
// mark, and the text shown for an error.
DefaultHttpInterceptor* MainClient::getLoginVerifyCode(const QString& phone, bool forRegistration)
{
    HttpClient client(instance().baseUrl + QStringLiteral("getLoginVerifyCode.json"));
    DefaultHttpInterceptor* interceptor = instance().defaultInterceptor(client);
    // The mark is sent only when the code is not for a registration; its absence is what tells the
    // two apart.
    if (!forRegistration)
        client.param(QStringLiteral("mark"), QStringLiteral("update"));
    // The country is fixed at 86, so phone is expected without a country prefix.
    client.param(QStringLiteral("phone"), phone).param(QStringLiteral("country"), QStringLiteral("86"));
    client.useJson(false).post();
    // The purpose is captured by value, because the error text is asked for after this method has
    // returned.
    client.errorText([forRegistration](int code) { return loginVerifyCodeErrorText(code, forRegistration); });
    return interceptor;
}

// Serves login by password and login by code. The caller leaves the unused one empty, and it is
// then omitted from the body and not sent as an empty value; if both are filled, both go out.
DataInterceptor<UserVO>* MainClient::recordLogin(const QString& name, const QString& password,
                                                 const QString& code)
{
    HttpClient client(instance().baseUrl + QStringLiteral("recordLogin.json"));
    DataInterceptor<UserVO>* interceptor = withDataInterceptor<UserVO>(client);
    if (!password.isEmpty())
        client.param(QStringLiteral("password"), password);
    if (!code.isEmpty())
        client.param(QStringLiteral("code"), code);
    client.param(QStringLiteral("name"), name);
    client.useJson(false).post();
    client.errorText([](int rc) { return recordLoginErrorText(rc); });
    return interceptor;
}

// One request covers registration and password change, and mark, which comes from the caller
// unchecked, is passed on to tell them apart.
DataInterceptor<UserVO>* MainClient::registerAndModifyPwd(const QString& account, const QString& phone,
                                                          const QString& code, const QString& password,
                                                          const QString& mark)
{
    HttpClient client(instance().baseUrl + QStringLiteral("registerAndModifyPwd"));
    DataInterceptor<UserVO>* interceptor = withDataInterceptor<UserVO>(client);
    // Account and phone are alternatives for naming the user, and each is omitted when empty.
    // Code, password and mark are sent even if empty.
    if (!account.isEmpty())
        client.param(QStringLiteral("account"), account);
    if (!phone.isEmpty())
        client.param(QStringLiteral("phone"), phone);
    client.param(QStringLiteral("code"), code)
        .param(QStringLiteral("password"), password)
        .param(QStringLiteral("mark"), mark);
    client.useJson(false).post();
    return interceptor;
}

// Unlike registerAndModifyPwd, this sends its three values without checking for empty ones, so the
// caller has to validate them.
DataInterceptor<UserVO>* MainClient::mailForgetPwd(const QString& account, const QString& code,
                                                   const QString& password)
{
    HttpClient client(instance().baseUrl + QStringLiteral("mailForgetPwd"));
    DataInterceptor<UserVO>* interceptor = withDataInterceptor<UserVO>(client);
    client.param(QStringLiteral("account"), account)
        .param(QStringLiteral("code"), code)
        .param(QStringLiteral("password"), password);
    client.useJson(false).post();
    return interceptor;
}

DataInterceptor<AudioRecordVO>* MainClient::editiorSaveRecord(AudioRecordVO* record)
{
    HttpClient client(instance().baseUrl + QStringLiteral("editiorSaveRecord"));
    DataInterceptor<AudioRecordVO>* interceptor = withDataInterceptor<AudioRecordVO>(client);
    // With a null record the request still goes out, only without parameters from a record. The
    // record is read here, before the method returns, and the reply handler does not refer to it.
    if (record)
        client.params(record->toVariantMap());
    // Sent as JSON, unlike the other requests made from baseUrl that choose a body format.
    client.useJson(true).post();
    return interceptor;
}

RawHttpInterceptor* MainClient::getUpdateInfo(const QString& appVersion)
{
    // The setting is read on each call, so a changed server address takes effect at the next check
    // without a restart.
    HttpClient client(trimmedBase(setting("/Setting/UpdateInfoServer", kDefaultUpdateInfoServer)) +
                      QStringLiteral("/getUpdateInfo"));
    RawHttpInterceptor* interceptor = instance().rawInterceptor(client);
    client.param(QStringLiteral("action"), QStringLiteral("checkVersion"))
        .param(QStringLiteral("appid"), setting("/Setting/UpdateAppId", kDefaultUpdateAppId))
        .param(QStringLiteral("appVersion"), appVersion)
        .param(QStringLiteral("OS"), QStringLiteral("Windows"));
    client.useJson(true).post();
    return interceptor;
}

DefaultHttpInterceptor* MainClient::deleteRecord(qint64 id)
{
    // The number is sent as decimal text through the other overload, so both produce the same
    // request: 42 and "42" do not differ.
    return deleteRecord(QString::number(id));
}

DefaultHttpInterceptor* MainClient::deleteRecord(const QString& id)
{
    HttpClient client(instance().baseUrl + QStringLiteral("deleteRecord"));
    DefaultHttpInterceptor* interceptor = instance().defaultInterceptor(client);
    client.param(QStringLiteral("id"), id);
    client.useJson(false).post();
    return interceptor;
}

DefaultHttpInterceptor* MainClient::generateRecordShareKey(qint64 id)
{
    HttpClient client(instance().baseUrl + QStringLiteral("generateRecordShareKey"));
    DefaultHttpInterceptor* interceptor = instance().defaultInterceptor(client);
    // The id goes into the query because this is a GET, unlike deleteRecord, which puts it in the
    // body.
    client.queryParam(QStringLiteral("id"), id);
    client.get();
    return interceptor;
}

// The reply is a list, so it needs the array interceptor, which is attached through the general
// template and not through withDataInterceptor.
ArrayInterceptor<AudioRecordVO>* MainClient::getRecords(qint64 userid)
{
    HttpClient client(instance().baseUrl + QStringLiteral("getRecords.json"));
    auto* interceptor = attachInterceptor<ArrayInterceptor<AudioRecordVO>>(client);
    client.param(QStringLiteral("userid"), userid);
    client.useJson(false).post();
    return interceptor;
}

DefaultHttpInterceptor* MainClient::getUserInfo(qint64 userid)
{
    HttpClient client(instance().baseUrl + QStringLiteral("getUserInfo"));
    DefaultHttpInterceptor* interceptor = instance().defaultInterceptor(client);
    client.param(QStringLiteral("userid"), userid);
    // The body format is left at the client's default here, while the neighbouring POST requests
    // set it explicitly.
    client.post();
    return interceptor;
}

// The reply is handed over raw, so the caller has to interpret it. upload() also does the sending,
// so the interceptor has to be attached before it and no separate post() follows.
RawHttpInterceptor* MainClient::uploadImage(const QString& filePath)
{
    HttpClient client(trimmedBase(setting("/Setting/ImageUploadServer", kDefaultImageUploadServer)) +
                      QStringLiteral("/api/upload/image"));
    RawHttpInterceptor* interceptor = instance().rawInterceptor(client);
    client.upload(filePath);
    return interceptor;
}
