#include "systems/ShortcutManager.h"
#include "systems/linux/DesktopEntry.h"

#include "QsLog.h"
#include "util/ErrorReport.h"
#include "util/LogTracker.h"
#include "util/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

const char kLinkBaseName[] = "Quillet";

QString autostartDir()
{
    QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // The XDG base-directory rules ignore a relative value.
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) {
        const QString home = QDir::homePath();
        if (home.isEmpty())
            return QString();
        config = home + QStringLiteral("/.config");
    }
    return config + QStringLiteral("/autostart");
}

} // namespace

QString ShortcutManager::linkPath()
{
    const QString dir = autostartDir();
    if (dir.isEmpty())
        return QString();
    return dir + QLatin1Char('/') + QLatin1String(kLinkBaseName) + QStringLiteral(".desktop");
}

bool ShortcutManager::create(const std::wstring& target, const std::wstring& arguments)
{
    try {
        LogResultTracker tracker(QStringLiteral("Create Short cut"), 3);
        const QString path = linkPath();
        if (target.empty() || path.isEmpty())
            return false;
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;

        const QString program = QString::fromStdWString(target);
        const QStringList args = QProcess::splitCommand(QString::fromStdWString(arguments));
        QByteArray text;
        text += "[Desktop Entry]\n";
        text += "Type=Application\n";
        text += "Name=" + DesktopEntry::escape(QLatin1String(kLinkBaseName)).toUtf8() + '\n';
        text += "Exec=" + DesktopEntry::execValue(program, args).toUtf8() + '\n';
        text += "Terminal=false\n";
        text += "X-GNOME-Autostart-enabled=true\n";

        if (!SafeFile::write(path, text))
            return false;
        tracker.succeed();
        return true;
    } catch (...) {
        ErrorReport::reportException(__FILE__, __LINE__);
        return false;
    }
}

bool ShortcutManager::remove()
{
    try {
        const QString path = linkPath();
        if (path.isEmpty())
            return false;
        if (!QFileInfo::exists(path))
            return false;
        return QFile::remove(path);
    } catch (...) {
        ErrorReport::reportException(__FILE__, __LINE__);
        return false;
    }
}

bool ShortcutManager::exists()
{
    try {
        const QString path = linkPath();
        return !path.isEmpty() && QFileInfo::exists(path);
    } catch (...) {
        ErrorReport::reportException(__FILE__, __LINE__);
        return false;
    }
}
