// Processes and the OS version, read from /proc and QSysInfo.
#include "util/AppHelper.h"

#include "systems/linux/ProcFs.h"

#include "QsLog.h"
#include "util/VersionText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSysInfo>

#include <sys/syscall.h>
#include <unistd.h>

bool AppHelper::isWindows11()
{
    return isWindows11(QSysInfo::prettyProductName(), QSysInfo::kernelVersion());
}

bool AppHelper::isWindows11(const QString& productName, const QString& kernelVersion)
{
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
    if (!exeName || !*exeName)
        return 0;
    const QString wanted = QString::fromLocal8Bit(exeName);
    quint32 found = 0;
    for (const ProcFs::Process& process : ProcFs::processes()) {
        if (ProcFs::nameMatches(process, wanted, Qt::CaseInsensitive)) {
            found = process.pid;
            break;
        }
    }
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
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    Q_UNUSED(pid)
    return -1;
#endif
}

void AppHelper::enumProcessWindows(quint32 pid, QList<WId>* handles)
{
    // Without a window-system walk there is nothing to collect here.
    Q_UNUSED(pid)
    Q_UNUSED(handles)
}

QString AppHelper::envValue(const QString& name)
{
    return QProcessEnvironment::systemEnvironment().value(name);
}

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
