#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

class BaseClient;

// Application, web-UI and configuration upgrades: the installation's effective
// version, the offer of a newer installer, and the local upgrade service.
class UpgradeHelper : public QObject
{
    Q_OBJECT

public:
    static UpgradeHelper* instance();

    // The trimmed text of appDir()/config/VERSION when it is a version above the
    // application's own, else the application's version. Read on every call.
    QString version() const;

    // Asks the backend for a newer program version; a newer one is announced
    // by newVersion. Not yet connected to the backend: it only logs.
    void checkUpdate(bool silent, bool honourIgnored);

    // Asks the update service for the web-page package of one product tab.
    // Not yet connected to the service: it only logs.
    void checkH5Update(int vid, int pid, int model, const QString& appid, const QString& version);

    // True only when appDir()/config/upgrade_package.json names a package file
    // that exists and whose MD5 equals the recorded one.
    bool checkLocalPackage() const;
    // Starts the updater detached with "do_local_update" and the program's
    // path; the caller ends the program. False when it could not be started.
    bool startLocalUpdate() const;
    // The updater: "Gristow" in the application folder, else on the search path.
    static QString updaterProgram();

    // The offer of an upgrade reply ("datas": url, version, title, md5) becomes
    // the last offer; the installer downloaded for it must match its md5.
    void storeOffer(const QJsonObject& offer);
    QString offerVersion() const { return m_offerVersion; }
    QString offerMd5() const { return m_offerMd5; }
    // True only when the file's MD5 equals the last offer's (letter case aside);
    // an offer without a checksum matches nothing.
    bool matchesOffer(const QString& path) const;

    // The lower-case hex MD5 of the file's bytes; "" when it cannot be read.
    static QString fileMd5(const QString& path);

    // One message {"command", "params"} to the local upgrade service; nothing
    // is read back. Without a listening service the error is logged.
    void sendServiceCommand(const QString& command, const QJsonValue& params);
    void quitUpgradeService();
    // The local socket of the upgrade service ("/Setting/UpgradeServiceName").
    static QString serviceName();
    // The client record of the upgrade queries: no base URL, no token.
    static BaseClient* upgradeClient();

signals:
    void newVersion(QString version, bool isMandatory, QString title, QString content);
    void newPackage();
    void reloadDeviceConfig();
    void downloadComplete(QString path);
    // A fraction from 0 to 1.
    void downloadProgress(double percent);
    void downloadStop(QString message);

private:
    UpgradeHelper() = default;

    QString m_offerUrl;
    QString m_offerTitle;
    QString m_offerVersion;
    QString m_offerMd5;
};
