#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The log mail: one message with files attached from the installation's
// sender account to the support address of the current device's product (the
// sender account itself without one), sent over implicit TLS with LOGIN
// authentication. Synchronous: the callback is called once, before the call
// returns. No state; the caller keeps one object for all its calls.
//
// The sender is a deployment setting (no built-in values): "/Mail/Host",
// "/Mail/Port" (465), "/Mail/Account", "/Mail/AuthCode" (the authorization
// code, enciphered like the engine credentials under "/Engine/Key"),
// "/Mail/DisplayName" ("pravik", the name of sender and recipient) and
// "/Mail/CaFile" (PEM roots trusted in place of the system's).
class SmtpHelper
{
public:
    // (0, success text) or (1, the text of the failed step).
    using Callback = std::function<void(int code, const QString& message)>;

    void sendMail(const QString& subject, const QString& body, const QStringList& files,
                  const Callback& callback);

    static constexpr int ConnectWaitMs = 30000;
    static constexpr int LoginWaitMs = 30000;
    static constexpr int SendWaitMs = 60000;

    struct Settings
    {
        QString host;
        int port = 465;
        QString account;
        QString authorizationCode;
        QString displayName;
        QString caFile;
    };
    // Read from the settings file now.
    static Settings settings();
};
