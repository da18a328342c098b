/*
 * Runs two separate token flows over asynchronous requests. For the account, tokenLogin asks
 * whether the stored access token is still active and falls back to refresh; refresh and login
 * replies both end in parseTokenReply, which writes the token pair to the settings. For a device,
 * deviceLogin puts a token into its DeviceContext and tracks the request in m_pending, so that a
 * reply does not touch a device that went away in the meantime. Results reach the caller through
 * the callback, with code 0 for success.
 */
#include "logic/businessLogic/login/LoginBLV2.h"

#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "logic/client/MainClientV2.h"
#include "orm/http/HttpRedact.h"
#include "qui/control/Toast.h"
#include "util/ErrorReport.h"
#include "util/JsonHelper.h"

#include "QsLog.h"
#include "util/TrContexts.h"

#include <QJsonObject>
#include <QPointer>

using HttpRequest::Response;

namespace {

const QString kDeviceLoginToken = QStringLiteral("/Debug/DeviceLoginToken");

// A transport failure: the failed reply's text, secrets masked.
std::function<void(const QString&, int)> failTo(const ILoginBL::ResultCallback& callback)
{
    // The callback is copied into the handler, which runs after the calling function has returned.
    // The handler does not use the login object, so it needs no guard against its destruction.
    return [callback](const QString& text, int code) {
        if (callback)
            callback(HttpRedact::text(text), code);
    };
}

void report(const ILoginBL::ResultCallback& callback, const QString& message, int code)
{
    // Calling an empty std::function throws, so the test is kept here for the callers.
    if (callback)
        callback(message, code);
}

} // namespace

LoginBLV2::LoginBLV2(QObject* parent) : ILoginBL(parent)
{
    // The pointer is cleared in the shared record, which the reply handlers hold too, so they find
    // null instead of a dangling context. Several waiting logins of one device are all cleared.
    m_goneHandler = DeviceContext::addGoneHandler([this](DeviceContext* gone) {
        for (const auto& pending : qAsConst(m_pending)) {
            if (pending->context == gone)
                pending->context = nullptr;
        }
    });
}

LoginBLV2::~LoginBLV2()
{
    // The handler captured this, so it must not outlive the object.
    DeviceContext::removeGoneHandler(m_goneHandler);
}

void LoginBLV2::tokenLogin(ResultCallback callback)
{
    const QString token = Configurations::instance().token1;
    // Without a stored access token the refresh token is not tried either.
    if (token.isEmpty()) {
        report(callback, TMsg::tr("没有缓存的token"), 1);
        return;
    }
    // A reply can come after this object is destroyed; self is then null and the callback is not
    // called.
    QPointer<LoginBLV2> self(this);
    // A failed request goes straight to the callback; a refresh follows from a reply that does not
    // confirm the token.
    MainClientV2::checkToken(token)
        ->success([self, callback](const QString& body) {
            if (self)
                self->onCheckTokenReply(body, callback);
        })
        ->fail(failTo(callback));
}

void LoginBLV2::onCheckTokenReply(const QString& body, const ResultCallback& callback)
{
    // A JSON true is required: a missing member or the string "true" leads to a refresh.
    const QJsonValue active = JsonHelper::ParseString(body).object().value(QStringLiteral("active"));
    if (active.isBool() && active.toBool()) {
        report(callback, TMsg::tr("Token有效"), 0);
        return;
    }
    QLOG_WARN() << "accessToken 无效，使用refreshToken刷新";
    refresh(callback);
}

void LoginBLV2::refresh(const ResultCallback& callback)
{
    QPointer<LoginBLV2> self(this);
    // The reply goes through the same parser as a login, so a successful renewal also reports the
    // login message with code 0.
    MainClientV2::refreshToken(Configurations::instance().token2)
        ->success([self, callback](const QString& body) {
            if (self)
                self->parseTokenReply(body, callback);
        })
        ->fail(failTo(callback));
}

void LoginBLV2::login(const QString& account, const QString& password, const QString& code,
                      ResultCallback callback)
{
    if (account.isEmpty() || (password.isEmpty() && code.isEmpty())) {
        Toast::instance()->show(Toast::Error,
                                TNotify::tr("账号，密码或验证码无效!"), 2000);
        return;
    }
    QPointer<LoginBLV2> self(this);
    MainClientV2::login(account, password)
        ->success([self, callback](const QString& body) {
            if (self)
                self->parseTokenReply(body, callback);
        })
        ->fail(failTo(callback));
}

bool LoginBLV2::parseTokenReply(const QString& body, const ResultCallback& callback)
{
    const QJsonObject reply = JsonHelper::ParseString(body).object();
    const QString rc = reply.value(QStringLiteral("resp_code")).toString();
    const QString msg = reply.value(QStringLiteral("resp_msg")).toString();
    if (rc != QLatin1String("0")) {
        // A code that is no number (or reads as 0) must not pass for success.
        bool isNumber = false;
        // For example, "401" is reported as 401, while "abc", "00" and an empty code become 1.
        int code = rc.toInt(&isNumber);
        if (!isNumber || code == 0)
            code = 1;
        report(callback, msg, code);
        return false;
    }

    const QJsonObject datas = reply.value(QStringLiteral("datas")).toObject();
    QString access;
    QString refresh;
    // Two reply forms: plain members, or token objects with a "value".
    if (!datas.value(QStringLiteral("access_token")).isNull()) {
        access = datas.value(QStringLiteral("access_token")).toString();
        refresh = datas.value(QStringLiteral("refresh_token")).toString();
    } else if (!datas.value(QStringLiteral("value")).isNull()) {
        access = datas.value(QStringLiteral("value")).toString();
        refresh =
            datas.value(QStringLiteral("refreshToken")).toObject().value(QStringLiteral("value")).toString();
    }
    // A reply with resp_code "0" but no access token still fails, and the stored tokens stay as
    // they were. An empty refresh token does not stop the storing.
    if (access.isEmpty()) {
        QLOG_WARN() << "登录失败!" << msg;
        report(callback, TMsg::tr("登录失败!"), 1);
        return false;
    }
    Configurations::instance().setTokens(access, refresh);
    report(callback, TMsg::tr("登录成功!"), 0);
    return true;
}

bool LoginBLV2::getVerifyCode(bool, const QString&, ResultCallback)
{
    return false;
}

bool LoginBLV2::isLogin()
{
    return false;
}

void LoginBLV2::registerUser(const QString&, const QString&, const QString&, ResultCallback) {}

void LoginBLV2::updatePwd(const QString&, const QString&, const QString&, ResultCallback) {}

void LoginBLV2::logout() {}

void LoginBLV2::deviceLogin(DeviceContext* context, ResultCallback callback)
{
    if (!context || !context->device || context->device->serialNumber().isEmpty()) {
        REPORT_ERROR() << "serialNumber is empty, cannot device login ";
        return;
    }
    Configurations& settings = Configurations::instance();
    if (settings.contains(kDeviceLoginToken)) {
        // An empty value in the settings does not count: loginToken is then emptied and the
        // request below is made.
        context->loginToken = settings.value(kDeviceLoginToken).toString();
        if (!context->loginToken.isEmpty()) {
            QLOG_INFO()
                << "device login: the device token of the settings file (/Debug/DeviceLoginToken) is used";
            report(callback, QString(), 0);
            return;
        }
    }

    // The record is shared by m_pending, where the gone handler finds it, and by both reply
    // handlers, which read it later.
    auto pending = std::make_shared<PendingLogin>();
    pending->context = context;
    m_pending.append(pending);
    QPointer<LoginBLV2> self(this);
    MainClientV2::checkDevice(context)
        ->success([self, pending, callback](const Response& response) {
            if (!self)
                return;
            if (DeviceContext* device = self->takePending(pending))
                self->onDeviceLoginReply(device, response, callback);
        })
        ->fail([self, pending, callback](const Response& response, int code) {
            if (!self)
                return;
            if (DeviceContext* device = self->takePending(pending))
                self->onDeviceLoginError(device, response, code, callback);
        });
}

DeviceContext* LoginBLV2::takePending(const std::shared_ptr<PendingLogin>& pending)
{
    // Removal does not destroy the record, since the calling handler still holds a share, so its
    // context can be read below.
    m_pending.removeOne(pending);
    if (!pending->context) {
        QLOG_INFO() << "device login: the device was removed before the reply came";
    }
    return pending->context;
}

void LoginBLV2::onDeviceLoginReply(DeviceContext* context, const Response& response,
                                   const ResultCallback& callback)
{
    // An answered request can still be a refusal: a status other than 0 is reported as code 1 and
    // the context's token is left as it was.
    if (response.status == 0) {
        context->loginToken = response.data;
        QLOG_INFO() << "device login succeeded";
        report(callback, QString(), 0);
        return;
    }
    const QString message = QStringLiteral("Failed to Login Device: ") + response.toString();
    REPORT_ERROR() << message;
    report(callback, message, 1);
}

void LoginBLV2::onDeviceLoginError(DeviceContext*, const Response& response, int code,
                                   const ResultCallback& callback)
{
    // The request's code goes into the error report; the callback hears 1, as for a refused login.
    REPORT_ERROR() << QStringLiteral("Failed to Login Device: %1,%2").arg(code).arg(response.toString());
    report(callback, QStringLiteral("Failed to Login Device: ") + response.toString(), 1);
}
