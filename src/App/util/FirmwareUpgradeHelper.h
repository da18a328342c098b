#pragma once

#include <QObject>
#include <QString>

// The device-firmware upgrade service. So far it carries the notices the main
// window listens to; the backend query and the download are still to come.
class FirmwareUpgradeHelper : public QObject
{
    Q_OBJECT

public:
    static FirmwareUpgradeHelper* instance();

signals:
    void newVersion(QString version, QString title, QString content);
    void downloadComplete(QString path, int fileSize);
    // -1 verification failed, 3 download failed.
    void messageTip(int code);

private:
    FirmwareUpgradeHelper() = default;
};
