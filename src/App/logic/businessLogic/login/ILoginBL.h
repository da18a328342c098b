#pragma once

#include <QObject>
#include <QString>

#include <functional>

class UserVO;

// The account login that the dialogs, the dispatcher and the recording logic
// program against. It holds the signed-in user, owns that record and announces
// logins and logouts. Operations answer through a callback (code 0 success);
// every operation accepts an empty one. Main thread only.
class ILoginBL : public QObject
{
    Q_OBJECT

public:
    using ResultCallback = std::function<void(const QString& message, int code)>;

    explicit ILoginBL(QObject* parent = nullptr);
    ~ILoginBL() override;

    // Checks a cached login and renews it when needed; nothing here.
    virtual void tokenLogin(ResultCallback callback);
    // Sends a verification code to the account; false when nothing was sent.
    virtual bool getVerifyCode(bool forRegistration, const QString& account, ResultCallback callback);
    virtual bool isLogin();
    // The held user, else the one of the user file (held from then on); null
    // when there is neither. Emits nothing.
    virtual UserVO* getUser();
    virtual void login(const QString& account, const QString& password, const QString& code,
                       ResultCallback callback);
    virtual void registerUser(const QString& account, const QString& password, const QString& code,
                              ResultCallback callback);
    virtual void updatePwd(const QString& account, const QString& password, const QString& code,
                           ResultCallback callback);
    // Removes the user file, forgets the user, shows "登出成功" and emits userLogout.
    virtual void logout();

    // <appDir>/config/user: the signed-in user's JSON.
    static QString userFilePath();

signals:
    // The pointer is the held user; it is valid until the next login or logout.
    void userLogin(UserVO* user);
    void userLogout();

protected:
    // A login or registration succeeded: the user file is written, a copy of
    // the user replaces the held one, the callback hears (message, 0), then
    // userLogin is emitted.
    void storeUser(const UserVO& user, const QString& message, const ResultCallback& callback);

    UserVO* m_user = nullptr;
};
