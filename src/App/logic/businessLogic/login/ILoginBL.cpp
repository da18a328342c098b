/*
 * Supplies the part of a login that needs no backend: one user record held in memory and mirrored
 * in a JSON file. A subclass ends a successful login with storeUser, getUser reloads the file
 * after a restart, and logout clears both copies. The remaining operations do nothing and call no
 * callback.
 */
#include "logic/businessLogic/login/ILoginBL.h"

#include "orm/data/UserVO.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>

ILoginBL::ILoginBL(QObject* parent) : QObject(parent) {}

ILoginBL::~ILoginBL()
{
    delete m_user;
}

QString ILoginBL::userFilePath()
{
    return AppHelper::appDir() + QStringLiteral("/config/user");
}

void ILoginBL::tokenLogin(ResultCallback) {}

bool ILoginBL::getVerifyCode(bool, const QString&, ResultCallback)
{
    return false;
}

bool ILoginBL::isLogin()
{
    return false;
}

UserVO* ILoginBL::getUser()
{
    // A miss is not remembered: a file that is absent, unreadable or no JSON object gives null,
    // and the next call tries again.
    if (m_user)
        return m_user;
    QFile file(userFilePath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return nullptr;
    const QJsonDocument document = JsonHelper::Parse(file.readAll(), false);
    if (!document.isObject())
        return nullptr;
    m_user = new UserVO(document.object());
    return m_user;
}

void ILoginBL::login(const QString&, const QString&, const QString&, ResultCallback) {}

void ILoginBL::registerUser(const QString&, const QString&, const QString&, ResultCallback) {}

void ILoginBL::updatePwd(const QString&, const QString&, const QString&, ResultCallback) {}

void ILoginBL::logout()
{
    // The file goes before the signal, so that a userLogout handler calling getUser does not load
    // the old user again.
    if (QFile::exists(userFilePath()))
        QFile::remove(userFilePath());
    delete m_user;
    m_user = nullptr;
    Toast::instance()->show(Toast::Info, QCoreApplication::translate("TNotify", "登出成功"), 2000);
    emit userLogout();
}

void ILoginBL::storeUser(const UserVO& user, const QString& message, const ResultCallback& callback)
{
    AppHelper::writeFile(userFilePath(), user.toJson(true));
    // The copy is made before the old record is deleted, so user may refer to the held record
    // itself.
    UserVO* previous = m_user;
    m_user = new UserVO(user);
    delete previous;
    if (callback)
        callback(message, 0);
    emit userLogin(m_user);
}
