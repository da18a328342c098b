#pragma once

#include "util/FileDownload.h"

#include <QObject>
#include <QString>

// Whether a check found firmware newer than a device's; set by
// FirmwareUpgradeHelper, never cleared. Main thread only.
extern bool newFirmwareFound;

// The device-firmware upgrade service: asks the backend whether a device
// model has newer firmware, downloads the offered file into the Downloads
// folder and puts it in place and hands it on (downloadComplete) only when its
// MD5 is the offer's.
// The transfer to the device is the BLE plug-in's. Created with the first
// instance() call, it answers the BLE listener's check of every identified
// device. Main thread only.
class FirmwareUpgradeHelper : public QObject
{
    Q_OBJECT

public:
    static FirmwareUpgradeHelper* instance();

    // After 1000 ms asks the backend about the model's firmware. An offer
    // sets newFirmwareFound and the device page's prompt; it opens the dialog
    // (newVersion) when the check is manual or upgrades are not ignored.
    void checkFirmware(int model, int firmwareVersion, bool manual);
    // Downloads the last offer's file.
    void download();
    // Stops the running download and drops what arrived; nothing is emitted.
    void stopDownload();

    bool isDownloading() const { return m_download.isRunning(); }
    QString filePath() const { return m_filePath; }
    // The firmware version sent with the last answered check.
    int lastFirmwareVersion() const { return m_firmwareVersion; }

signals:
    void newVersion(QString version, QString title, QString content);
    void downloadComplete(QString path, int fileSize);
    // Declared for the dialog; not emitted.
    void downloadProgress(double percent);
    void downloadStop(QString message);
    // -1 verification failed; else the client's error code of a failed download.
    void messageTip(int code);

private:
    FirmwareUpgradeHelper();

    void onCheckReply(const QString& body, int model, int firmwareVersion, bool manual);
    // Whether the whole staged file is the offered firmware.
    bool verify(const QString& staged) const;
    void downloadDone(const QString& path, FileDownload::Result result, const QString& text, int code);

    FileDownload m_download;
    QString m_url;
    QString m_title;
    QString m_version;
    QString m_filePath;
    QString m_md5;
    int m_model = 0;
    int m_firmwareVersion = 0;
};
