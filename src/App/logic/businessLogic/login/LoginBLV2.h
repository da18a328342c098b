#pragma once

#include "logic/businessLogic/login/ILoginBL.h"

#include <QList>

#include <memory>

class DeviceContext;

namespace HttpRequest {
struct Response;
}

// The account login on the current API: OAuth password login, the cached
// access token checked and renewed with the refresh token (both kept in the
// settings), and the device login that gives each connected device its
// backend token (DeviceContext::loginToken). No user record is stored.
class LoginBLV2 : public ILoginBL
{
    Q_OBJECT

public:
    explicit LoginBLV2(QObject* parent = nullptr);
    ~LoginBLV2() override;

    // Checks the stored access token; an invalid one is renewed.
    void tokenLogin(ResultCallback callback) override;
    bool getVerifyCode(bool forRegistration, const QString& account, ResultCallback callback) override;
    bool isLogin() override;
    // The mobile number and the password; a code alone sends an empty password.
    void login(const QString& account, const QString& password, const QString& code,
               ResultCallback callback) override;
    void registerUser(const QString& account, const QString& password, const QString& code,
                      ResultCallback callback) override;
    void updatePwd(const QString& account, const QString& password, const QString& code,
                   ResultCallback callback) override;
    void logout() override;

    // Registers the device with the backend and keeps its token in the
    // context. /Debug/DeviceLoginToken, when set, is taken without a request.
    // A device without a serial number is reported and gets no callback, nor
    // does a device removed before the reply.
    void deviceLogin(DeviceContext* context, ResultCallback callback);

    // A login or refresh reply: stores both tokens when resp_code is "0" and
    // an access token came; reports (message, code) either way. True when
    // stored.
    bool parseTokenReply(const QString& body, const ResultCallback& callback);
    // The token check's reply: a valid token is reported, else renewed.
    void onCheckTokenReply(const QString& body, const ResultCallback& callback);
    void onDeviceLoginReply(DeviceContext* context, const HttpRequest::Response& response,
                            const ResultCallback& callback);
    void onDeviceLoginError(DeviceContext* context, const HttpRequest::Response& response, int code,
                            const ResultCallback& callback);

private:
    // A device login waiting for its reply; the context turns null when the
    // device goes first.
    struct PendingLogin
    {
        DeviceContext* context = nullptr;
    };

    void refresh(const ResultCallback& callback);
    DeviceContext* takePending(const std::shared_ptr<PendingLogin>& pending);

    QList<std::shared_ptr<PendingLogin>> m_pending;
    int m_goneHandler = 0;
};
