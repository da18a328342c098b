#include "util/UpgradeHelper.h"

#include "orm/client/BaseClient.h"
#include "util/AppHelper.h"
#include "util/VersionText.h"

#include <QCoreApplication>
#include <QFile>

UpgradeHelper* UpgradeHelper::instance()
{
    static UpgradeHelper helper;
    return &helper;
}

QString UpgradeHelper::version() const
{
    const QString own = QCoreApplication::applicationVersion();
    QFile file(AppHelper::appDir() + QStringLiteral("/config/VERSION"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return own;
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    // Only a clean version number counts, not "1.2.3-beta" or "junk".
    const QVector<int> installed = VersionText::parts(text);
    if (installed.isEmpty())
        return own;
    if (VersionText::compare(installed, VersionText::parts(own)) > 0)
        return text;
    return own;
}

BaseClient* UpgradeHelper::upgradeClient()
{
    // Full URLs, no token.
    static BaseClient client(QString(), 0);
    return &client;
}
