/*
 * Starts the program with the desktop session by keeping a desktop entry in the autostart folder
 * under the configuration home. Creating, removing and testing all take the same path from
 * linkPath(), so the file's presence is the whole state and nothing is cached between calls.
 */
#include "systems/ShortcutManager.h"
#include "systems/linux/DesktopEntry.h"
#include "systems/linux/SettingsStore.h"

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

} // namespace

QString ShortcutManager::linkPath()
{
    return SettingsStore::configHome() + QStringLiteral("/autostart/") + QLatin1String(kLinkBaseName) +
           QStringLiteral(".desktop");
}

bool ShortcutManager::create(const std::wstring& target, const std::wstring& arguments)
{
    try {
        LogResultTracker tracker(QStringLiteral("Create Short cut"), 3);
        const QString path = linkPath();
        if (target.empty())
            return false;
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;

        const QString program = QString::fromStdWString(target);
        // Splits at spaces outside double quotes, so --open "a b" gives two arguments, handed to
        // execValue() apart from the program.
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
        // Reached only once the file is written; an empty target, a folder that cannot be made or
        // a failed write returns before it.
        tracker.succeed();
        return true;
    }
    CATCH_REPORT_EXCEPTION
    return false;
}

bool ShortcutManager::remove()
{
    try {
        const QString path = linkPath();
        // An entry that is already gone gives false, not success.
        if (!QFileInfo::exists(path))
            return false;
        return QFile::remove(path);
    }
    CATCH_REPORT_EXCEPTION
    return false;
}

bool ShortcutManager::exists()
{
    try {
        return QFileInfo::exists(linkPath());
    }
    CATCH_REPORT_EXCEPTION
    return false;
}
