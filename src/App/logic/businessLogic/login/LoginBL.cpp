/*
 * Turns account operations into backend requests whose handlers run when the reply comes. Input is
 * checked first: a refused account or a missing secret shows a toast and ends the call without a
 * request or a callback. Login and registration pass the returned user to storeUser of the base
 * class, which writes, holds and announces it; a password reset leaves the held user as it is.
 * Failed logins, registrations and resets reach the callback as code 1, whatever code the request
 * gave.
 */
#include "logic/businessLogic/login/LoginBL.h"

#include "logic/client/MainClient.h"
#include "orm/data/UserVO.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"

#include "QsLog.h"
#include "util/TrContexts.h"


using HttpRequest::Response;

namespace {

// Registration and password reset take a mobile number or an e-mail address.
bool checkAccount(const QString& account)
{
    if (AppHelper::isMobilePhone(account) || AppHelper::isEmail(account))
        return true;
    Toast::instance()->show(Toast::Error, TNotify::tr("请输入有效的手机号或者邮箱"), 1000);
    return false;
}

} // namespace

ILoginBL* LoginBL::instance()
{
    // Reply handlers capture this without a guard: the object is a function-local static behind a
    // private constructor, so it lives until the process exits.
    static LoginBL login;
    return &login;
}

bool LoginBL::getVerifyCode(bool forRegistration, const QString& account, ResultCallback callback)
{
    const bool mobile = AppHelper::isMobilePhone(account);
    if (!mobile && !AppHelper::isEmail(account)) {
        Toast::instance()->show(Toast::Error, TNotify::tr("请输入手机号或者邮箱号"), 1500);
        return false;
    }
    const QString sent = mobile ? TNotify::tr("验证码短信已发出!") : TNotify::tr("验证码邮件已发出!");
    // forRegistration matters for a mobile number alone; the mail request does not take it.
    HttpRequest::DefaultHttpInterceptor* request =
        mobile ? MainClient::getLoginVerifyCode(account, forRegistration)
               : MainClient::mailVerifyCode(account);
    // With a callback, success is left for it to show; a failure shows the toast in either case
    // and passes the request's own code on.
    request
        ->success([sent, callback](const Response&) {
            if (callback)
                callback(sent, 0);
            else
                Toast::instance()->show(Toast::Info, sent, 2000);
        })
        ->fail([callback](const Response& response, int code) {
            Toast::instance()->show(Toast::Warning, response.msg, 2000);
            if (callback)
                callback(response.msg, code);
        });
    // True means the request was started; whether the code went out is known in the handlers.
    return true;
}

bool LoginBL::isLogin()
{
    // After a restart this stays false until getUser has loaded the user file or a login has
    // stored a user.
    if (!m_user)
        return false;
    if (m_user->id > 0)
        return true;
    QLOG_WARN() << "登录的user id无效:" << QString::fromUtf8(m_user->toJson(false));
    return false;
}

void LoginBL::login(const QString& account, const QString& password, const QString& code,
                    ResultCallback callback)
{
    // Either secret is enough: an account with a code and no password goes through, an account
    // with neither does not.
    if (account.isEmpty() || (password.isEmpty() && code.isEmpty())) {
        Toast::instance()->show(Toast::Error, TNotify::tr("账号，密码或验证码无效!"), 2000);
        return;
    }
    MainClient::recordLogin(account, password, code)
        ->success([this, callback](const Response&, const UserVO& user) {
            storeUser(user, TNotify::tr("登录成功!"), callback);
        })
        ->fail([callback](const Response& response, int) {
            if (callback)
                callback(TNotify::tr("登录失败:") + QStringLiteral(" ") + response.msg, 1);
        });
}

void LoginBL::registerUser(const QString& account, const QString& password, const QString& code,
                           ResultCallback callback)
{
    if (!checkAccount(account))
        return;
    const bool mobile = AppHelper::isMobilePhone(account);
    // One of the first two arguments is filled and the other empty: a mail address goes first, a
    // mobile number second.
    MainClient::registerAndModifyPwd(mobile ? QString() : account, mobile ? account : QString(), code,
                                     password, QString())
        ->success([this, callback](const Response&, const UserVO& user) {
            storeUser(user, TNotify::tr("注册成功!"), callback);
        })
        ->fail([callback](const Response& response, int) {
            if (callback)
                callback(TNotify::tr("注册失败:") + response.msg, 1);
        });
}

void LoginBL::updatePwd(const QString& account, const QString& password, const QString& code,
                        ResultCallback callback)
{
    if (!checkAccount(account))
        return;
    auto* request = AppHelper::isMobilePhone(account)
                        ? MainClient::registerAndModifyPwd(QString(), account, code, password,
                                                           QStringLiteral("updatePwd"))
                        : MainClient::mailForgetPwd(account, code, password);
    request
        ->success([callback](const Response&, const UserVO&) {
            if (callback)
                callback(TNotify::tr("密码重置成功!"), 0);
        })
        ->fail([callback](const Response& response, int) {
            if (callback)
                callback(TNotify::tr("密码重置失败:") + response.msg, 1);
        });
}
