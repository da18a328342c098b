#pragma once

#include "logic/businessLogic/login/ILoginBL.h"

// The account login on the first API version: verification codes by SMS or
// e-mail, password or code login, registration and password reset. The
// signed-in user is kept in memory and in the user file.
class LoginBL : public ILoginBL
{
    Q_OBJECT

public:
    // The process-wide login, created on first use.
    static ILoginBL* instance();

    bool getVerifyCode(bool forRegistration, const QString& account, ResultCallback callback) override;
    // True for a held user with a positive id; the user file is not read.
    bool isLogin() override;
    void login(const QString& account, const QString& password, const QString& code,
               ResultCallback callback) override;
    void registerUser(const QString& account, const QString& password, const QString& code,
                      ResultCallback callback) override;
    void updatePwd(const QString& account, const QString& password, const QString& code,
                   ResultCallback callback) override;

private:
    LoginBL() = default;
};
