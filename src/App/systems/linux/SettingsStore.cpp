/*
 * Turns a key path into a group of one INI file and opens a QSettings object positioned there. The
 * path is worked out from configHome() on each call, so a changed XDG_CONFIG_HOME moves the file
 * for the next one.
 */
#include "systems/linux/SettingsStore.h"

#include <QDir>
#include <QSettings>

namespace SettingsStore {

QString configHome()
{
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        return QDir::homePath() + QStringLiteral("/.config");
    return config;
}

QString filePath()
{
    return configHome() + QStringLiteral("/Corvane/os-settings.ini");
}

QString groupOf(const QString& keyPath)
{
    QString group = keyPath;
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (group.endsWith(QLatin1Char('/')))
        group.chop(1);
    return group;
}

std::unique_ptr<QSettings> open(const QString& keyPath)
{
    auto settings = std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
    settings->setIniCodec("UTF-8");
    const QString group = groupOf(keyPath);
    if (!group.isEmpty())
        settings->beginGroup(group);
    return settings;
}

} // namespace SettingsStore
