#pragma once

#include "orm/client/BaseClient.h"

#include <QString>

class AudioRecordVO;
class UserVO;

// The first-generation client of the backend API. Each builder sends one
// request and returns its interceptor; the caller chains its handlers on it
// right away (the reply comes later, through the event loop). No request
// carries the bearer token.
class MainClient : public BaseClient
{
public:
    // The process-wide client, base URL "http://<first API host>/api/",
    // read from the settings on first use.
    static MainClient& instance();

    // GET AppHelper::apiBaseUrl() + "api-product/ipBlack/getClientIpAddress".
    static HttpRequest::DefaultHttpInterceptor* getClientIpAddress();
    static HttpRequest::DefaultHttpInterceptor* mailVerifyCode(const QString& account);
    // forRegistration: the code is for a new account (no "mark").
    static HttpRequest::DefaultHttpInterceptor* getLoginVerifyCode(const QString& phone,
                                                                   bool forRegistration);
    // An empty password or code is left out of the form.
    static HttpRequest::DataInterceptor<UserVO>* recordLogin(const QString& name, const QString& password,
                                                             const QString& code);
    // mark "updatePwd" resets a password by SMS code; empty registers.
    static HttpRequest::DataInterceptor<UserVO>*
    registerAndModifyPwd(const QString& account, const QString& phone, const QString& code,
                         const QString& password, const QString& mark);
    static HttpRequest::DataInterceptor<UserVO>* mailForgetPwd(const QString& account, const QString& code,
                                                               const QString& password);
    static HttpRequest::DataInterceptor<AudioRecordVO>* editiorSaveRecord(AudioRecordVO* record);

    // POST JSON to the update-information service ("/Setting/UpdateInfoServer").
    static HttpRequest::RawHttpInterceptor* getUpdateInfo(const QString& appVersion);
    static HttpRequest::DefaultHttpInterceptor* deleteRecord(qint64 id);
    static HttpRequest::DefaultHttpInterceptor* deleteRecord(const QString& id);
    static HttpRequest::DefaultHttpInterceptor* generateRecordShareKey(qint64 id);
    static HttpRequest::ArrayInterceptor<AudioRecordVO>* getRecords(qint64 userid);
    static HttpRequest::DefaultHttpInterceptor* getUserInfo(qint64 userid);
    // Multipart upload to the customer's image server ("/Setting/ImageUploadServer").
    static HttpRequest::RawHttpInterceptor* uploadImage(const QString& filePath);

    // The result-code texts of getLoginVerifyCode and recordLogin, translated
    // in the context TMsg.
    static QString loginVerifyCodeErrorText(int code, bool forRegistration);
    static QString recordLoginErrorText(int code);

private:
    MainClient() = default;
};
