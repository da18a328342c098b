// Processes from /proc and pidfd; programs started as desktop entries quote them.
#include "systems/Processes.h"

#include "systems/linux/DesktopEntry.h"
#include "systems/linux/ProcFs.h"

#include <QFile>
#include <QProcess>

#include <sys/syscall.h>
#include <unistd.h>

namespace Processes {

quint32 findByName(const QString& name, Qt::CaseSensitivity cs)
{
    for (const ProcFs::Process& process : ProcFs::processes()) {
        if (ProcFs::nameMatches(process, name, cs))
            return process.pid;
    }
    return 0;
}

int open(quint32 pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    Q_UNUSED(pid)
    return -1;
#endif
}

bool runsThisProgram(quint32 pid)
{
    if (pid == 0)
        return false;
    if (pid == static_cast<quint32>(::getpid()))
        return true;
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    return !exe.isEmpty() && exe == QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

bool startCommand(const QString& command, const QString& workingDirectory)
{
    const QStringList words = DesktopEntry::splitExec(command);
    if (words.isEmpty())
        return false;
    return QProcess::startDetached(words.first(), words.mid(1), workingDirectory);
}

} // namespace Processes
