#pragma once

#include <QObject>
#include <QString>

class BaseClient;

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

    // The client record of the upgrade queries: no base URL, no token.
    static BaseClient* upgradeClient();

private:
    UpgradeHelper() = default;
};
