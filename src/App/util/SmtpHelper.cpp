/*
 * Sends one message in a blocking sequence: read the settings, pick the recipient, build the
 * message, then connect, log in, send and quit. Each network step waits up to its own limit, and
 * the first one that fails goes to report() and ends the call, so the callback runs once with
 * either code 1 or code 0. Nothing is kept between calls; the settings are read anew for each
 * mail.
 */
#include "util/SmtpHelper.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "util/LogStat.h"
#include "util/mail/MimeMessage.h"
#include "util/mail/SmtpClient.h"

#include <QFile>
#include <QSslCertificate>

namespace {

QString setting(const char* key)
{
    return Configurations::instance().value(QLatin1String(key)).toString().trimmed();
}

// The product's support address, else the sender's own.
QString recipientAddress(const QString& account)
{
    // Read once into a local, so the null test and the uses below see the same pointer.
    const DeviceContext* device = currentDevice.get();
    if (device && device->productInfo && !device->productInfo->emailAddress.isEmpty())
        return device->productInfo->emailAddress;
    return account;
}

void report(const SmtpHelper::Callback& callback, const char* key, const char* text, const char* logText)
{
    QLOG_ERROR() << logText;
    LogStat::Helper(4).stream() << logText;
    if (callback)
        callback(1, LangHelper::getUIString(QLatin1String(key), QString::fromUtf8(text)));
}

} // namespace

SmtpHelper::Settings SmtpHelper::settings()
{
    Settings s;
    s.host = setting("/Mail/Host");
    const QString port = setting("/Mail/Port");
    // The struct's 465 stays only for an empty setting; other text replaces it with toInt()'s
    // result, which is 0 when the text is not a number.
    if (!port.isEmpty())
        s.port = port.toInt();
    s.account = setting("/Mail/Account");
    s.authorizationCode = decryptEngineField(setting("/Mail/AuthCode"));
    const QString name = setting("/Mail/DisplayName");
    s.displayName = name.isEmpty() ? QStringLiteral("pravik") : name;
    s.caFile = setting("/Mail/CaFile");
    return s;
}

void SmtpHelper::sendMail(const QString& subject, const QString& body, const QStringList& files,
                          const Callback& callback)
{
    const Settings s = settings();
    // Logged only: the call goes on with what it has, and the steps below decide what the callback
    // gets.
    if (s.host.isEmpty() || s.account.isEmpty())
        QLOG_WARN() << "mail: no sender configured (/Mail/Host, /Mail/Account)";
    if (s.authorizationCode.isEmpty())
        QLOG_WARN() << "mail: no authorization code (/Mail/AuthCode, enciphered under /Engine/Key)";

    const QString to = recipientAddress(s.account);
    QLOG_DEBUG() << "Email to" << to;
    MimeMessage message;
    message.setSender({s.account, s.displayName});
    message.addRecipient({to, s.displayName});
    message.setSubject(subject);
    // The file objects pass to the message through unique pointers, so no clean-up is needed here
    // on the early returns below.
    for (const QString& path : files)
        message.addPart(std::make_unique<MimeAttachment>(std::make_unique<QFile>(path)));
    message.addPart(std::make_unique<MimeText>(body));

    SmtpClient client(s.host, static_cast<quint16>(s.port));
    if (!s.caFile.isEmpty()) {
        const QList<QSslCertificate> roots = QSslCertificate::fromPath(s.caFile, QSsl::Pem);
        if (roots.isEmpty()) {
            // Never the system's roots instead: the deployment named its own.
            QLOG_ERROR() << "mail: the CA file holds no certificate:" << s.caFile;
            report(callback, "ljyjfwqsb", "连接邮件服务器失败!", "Failed to connect to host!");
            return;
        }
        client.setCaCertificates(roots);
    }

    client.connectToHost();
    // No quit() here, unlike the later failures: there is no established session to end yet.
    if (!client.waitForReadyConnected(ConnectWaitMs)) {
        report(callback, "ljyjfwqsb", "连接邮件服务器失败!", "Failed to connect to host!");
        return;
    }
    client.login(s.account, s.authorizationCode);
    if (!client.waitForAuthenticated(LoginWaitMs)) {
        client.quit();
        report(callback, "yjfwqyzsb", "邮件服务器验证失败!", "Failed to login!");
        return;
    }
    client.sendMail(message);
    if (!client.waitForMailSent(SendWaitMs)) {
        client.quit();
        report(callback, "yjfssb", "邮件发送失败!", "Failed to send mail!");
        return;
    }
    client.quit();
    QLOG_INFO() << "Succeed to send mail!";
    if (callback)
        callback(0, LangHelper::getUIString(QStringLiteral("yjfscg"), QStringLiteral("邮件发送成功!")));
}
