#pragma once

#include "util/FileDownload.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

class BaseClient;

// Application, web-UI and configuration upgrades: the installation's effective
// version, the backend's offers of a newer installer or package, their
// downloads, the installation of a device-configuration package, the record
// that hands an application package to the updater at the next start, and the
// local upgrade service. Main thread only.
class UpgradeHelper : public QObject
{
    Q_OBJECT

public:
    static UpgradeHelper* instance();

    // The trimmed text of appDir()/config/VERSION when its leading version
    // number is above the application's own (1.2.0 above 1.2), else the
    // application's version. Read on every call.
    QString version() const;

    // Asks for a full installer ("DesktopFull"); a newer one not on the ignore
    // list (when honoured) is announced by newVersion. Without one, asks for a
    // package ("DesktopUpgrade"), which is downloaded into <appDir>/Cache and
    // handled 3000 ms later. Not silent: toasts when busy, up to date, or when
    // the query failed (with the client's error).
    void checkUpdate(bool silent, bool honourIgnored);
    // Downloads the installer of the last full-installer offer into the
    // Downloads folder. It ends in downloadComplete only when the file's MD5
    // is the offer's; otherwise (and on any failure) in downloadStop, and a
    // file already at the target stays as it was.
    void download();
    // Stops the running download and drops what arrived: downloadStop.
    void stopDownload();
    // Downloads the package of the last package offer into <appDir>/Cache.
    void downloadPackage(const QString& version, const QString& md5);
    // Asks about a newer web-UI package of one product tab; only logged.
    void checkH5Update(int vid, int pid, int model, const QString& appId, const QString& currentVersion);

    // A downloaded package (filePath(), or the path given): a "config"
    // manifest installs it, anything else is recorded for the updater.
    void handlePackage(const QString& version, const QString& md5);
    void handlePackage(const QString& path, const QString& version, const QString& md5);
    // A fresh temporary file holding the first file entry whose name ends in
    // "manifest.json" (any case); the caller removes it. Empty when none.
    static QString extractManifest(const QString& packagePath);
    // Every entry under targetFolder, parent folders created. Nothing is
    // written when any entry names a link, an absolute path or "..": false.
    // False also when an entry cannot be read whole or written.
    static bool extractPackage(const QString& packagePath, const QString& targetFolder);
    // Verifies, backs up <appDir>/config/device into device-bak, extracts over
    // <appDir> and writes VERSION. Without a whole backup nothing is installed;
    // a failed extraction puts the backup in the catalogue's place (a swap of
    // folders) and leaves VERSION. reloadDeviceConfig when it concerns the
    // current device (or there is none).
    void installDeviceConfig(const QString& packagePath, const QString& version, const QString& md5,
                             const QString& models);
    // <appDir>/config/upgrade_package.json {version, package_file, md5}: newPackage.
    void savePackageRecord(const QString& packagePath, const QString& version, const QString& md5);
    // True when the record names a package newer than version(), not handed
    // over yet, that exists and whose MD5 is the recorded one (exactly).
    bool checkLocalPackage() const;
    // Marks the record as handed over, then starts the updater detached with
    // "do_local_update" and the program's path. False (the program goes on)
    // when the mark cannot be written or the updater does not start.
    bool startLocalUpdate() const;
    // Starts the updater without arguments and waits for it to run.
    bool startUpgradeProgram() const;
    // The updater: "/Setting/UpdaterProgram" (default "Gristow"); a relative
    // name beside the program when it is there, else on the search path.
    static QString updaterProgram();

    // One message {"command", "params"} to the local upgrade service; nothing
    // is read back. Without a listening service the error is logged.
    void sendServiceCommand(const QString& command, const QJsonValue& params);
    void quitUpgradeService();
    // The local socket of the upgrade service ("/Setting/UpgradeServiceName").
    static QString serviceName();

    // Replaces target with a whole copy of source (folders and files, hidden
    // ones too), made beside it and put in its place only once complete.
    // False, with target as it was, when source is missing or any entry cannot
    // be copied (a link, a pipe, a socket or a device counts as such).
    static bool copyDir(const QString& source, const QString& target);
    // The lower-case hex MD5 of the file's bytes; "" when it cannot be read.
    static QString fileMd5(const QString& path);
    // "<stem>-<kind>-<version>.<extension>": the version keeps only
    // [0-9A-Za-z._-], the extension is the suffix of the URL's path when it is
    // 1 to 8 letters or digits (else there is none).
    static QString downloadName(const QString& stem, const QString& kind, const QString& version,
                                const QString& url);

    // A full-installer offer ("datas": url, version, title, md5) becomes the
    // installer to download; later package offers leave it alone.
    void storeOffer(const QJsonObject& offer);
    QString offerVersion() const { return m_installer.version; }
    QString offerMd5() const { return m_installer.md5; }
    // True only when the file's MD5 equals the installer offer's (letter case
    // aside); an offer without a checksum matches nothing.
    bool matchesOffer(const QString& path) const;

    bool isDownloading() const { return m_download.isRunning(); }
    // The target of the running or last download.
    QString filePath() const { return m_filePath; }
    // The client record of the upgrade queries: no base URL, no token.
    static BaseClient* upgradeClient();

signals:
    void newVersion(QString version, bool isMandatory, QString title, QString content);
    void newPackage();
    void reloadDeviceConfig();
    void downloadComplete(QString path);
    // A fraction from 0 to 1, only when the size is announced.
    void downloadProgress(double percent);
    void downloadStop(QString message);

private:
    struct Offer
    {
        QString url;
        QString version;
        QString title;
        QString md5;
    };

    UpgradeHelper() = default;

    void onFullReply(const QString& body, bool silent, bool honourIgnored);
    // The full-installer query got no reply (no connection, an HTTP error).
    void onFullFailure(const QString& text, int code, bool silent);
    void askForPackage();
    void onPackageReply(const QString& body);
    void installerDone(const QString& path, FileDownload::Result result, const QString& text, int code);
    // Records the offer's url, version and title as the last offer and logs them.
    void rememberOffer(const QJsonObject& offer);

    FileDownload m_download;
    QString m_filePath;
    // The last offer of either kind.
    QString m_offerUrl;
    QString m_offerTitle;
    QString m_offerVersion;
    // The last full-installer offer, the one download() fetches.
    Offer m_installer;
};
