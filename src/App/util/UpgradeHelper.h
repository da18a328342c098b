#pragma once

#include <QObject>
#include <QString>

// Application, web-UI and configuration upgrades. For now: the installation's
// effective version.
class UpgradeHelper : public QObject
{
    Q_OBJECT

public:
    static UpgradeHelper* instance();

    // The trimmed text of appDir()/config/VERSION when it is a version above the
    // application's own, else the application's version. Read on every call.
    QString version() const;

private:
    UpgradeHelper() = default;
};
