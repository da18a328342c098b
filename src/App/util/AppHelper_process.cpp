// Processes and the OS version: the platform's process layer and QSysInfo.
#include "util/AppHelper.h"

#include "systems/Processes.h"

#include "QsLog.h"
#include "util/VersionText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSysInfo>

bool AppHelper::isWindows11()
{
    return isWindows11(QSysInfo::prettyProductName(), QSysInfo::kernelVersion());
}

// Windows 11 still reports kernel major version 10, so the build number decides: 10.0.22631 is at
// or above 10.0.22000 and gives true, 10.0.19045 gives false. A text with no leading number gives
// false too.
bool AppHelper::isWindows11(const QString& productName, const QString& kernelVersion)
{
    // Other systems can have higher kernel numbers, such as Darwin 23.1.0, which would pass the
    // comparison below without this check.
    if (!productName.contains(QStringLiteral("Windows"), Qt::CaseInsensitive))
        return false;
    // A kernel text such as "10.0.22631" (a build suffix after the numbers is ignored).
    QString numbers = kernelVersion.trimmed();
    const int end = numbers.indexOf(QRegularExpression(QStringLiteral("[^0-9.]")));
    if (end >= 0)
        numbers.truncate(end);
    const QVector<int> kernel = VersionText::parts(numbers);
    return !kernel.isEmpty() && VersionText::compare(kernel, {10, 0, 22000}) >= 0;
}

quint32 AppHelper::findProcessId(const char* exeName)
{
    // The result 0 stands both for an unusable name and for no match, so callers test one value.
    if (!exeName || !*exeName)
        return 0;
    const QString wanted = QString::fromLocal8Bit(exeName);
    const quint32 found = Processes::findByName(wanted, Qt::CaseInsensitive);
    if (found) {
        QLOG_DEBUG() << "process " << wanted << "found";
    }
    return found;
}

bool AppHelper::isCTYunForground()
{
    // The cloud-desktop client exists only on Windows.
    return false;
}

int AppHelper::openProcess(quint32 pid)
{
    return Processes::open(pid);
}

// Appends to the list and keeps what it already holds; with a null list the windows are not looked
// up at all.
void AppHelper::enumProcessWindows(quint32 pid, QList<WId>* handles)
{
    if (handles)
        *handles << Processes::windowsOf(pid);
}

bool AppHelper::isForegroundWindow(WId handle)
{
    return Processes::isForegroundWindow(handle);
}

QString AppHelper::envValue(const QString& name)
{
    return QProcessEnvironment::systemEnvironment().value(name);
}

// The first PATH entry that contains "MySql" in any letter case wins and is returned unchanged.
// SQL_PATH is read only when no entry matches, and the result is empty when that is unset as well.
QString AppHelper::mysqlPath()
{
    const QStringList entries =
        envValue(QStringLiteral("PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        if (entry.contains(QStringLiteral("MySql"), Qt::CaseInsensitive))
            return entry;
    }
    return envValue(QStringLiteral("SQL_PATH"));
}
