// Processes from /proc and pidfd; programs started as desktop entries quote them.
#include "systems/Processes.h"

#include "systems/linux/DesktopEntry.h"
#include "systems/linux/ProcFs.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Processes {

namespace {

// An absolute path is taken as it is, anything else is searched for in PATH. Links are resolved
// because the kernel's exe link names the final file, so a path through a symbolic link would
// never compare equal. Empty when the program is not found.
QString canonicalProgram(const QString& program)
{
    const QString path = QFileInfo(program).isAbsolute() ? program : QStandardPaths::findExecutable(program);
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

// Read only for a process of this user that runs the program: its command
// line cannot stall us then.
bool runsAs(quint32 pid, const QString& program, const QStringList& arguments)
{
    const QString dir = QStringLiteral("/proc/") + QString::number(pid);
    const QFileInfo info(dir);
    if (!info.isDir() || info.ownerId() != ::geteuid())
        return false;
    const QString exe = ProcFs::exePath(dir);
    const QString wanted = canonicalProgram(program);
    if (exe.isEmpty() || wanted.isEmpty() || exe != wanted)
        return false;
    QFile file(dir + QStringLiteral("/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Each argument ends with a NUL, so "prog\0-a\0" splits into "prog", "-a" and an empty piece.
    // Just that one piece is removed: an argument that is really empty and comes last stays in the
    // list.
    QList<QByteArray> words = file.readAll().split('\0');
    if (!words.isEmpty() && words.last().isEmpty())
        words.removeLast();
    QStringList given;
    // Word 0 is skipped, as it is whatever the starter passed; the exe link has already settled
    // which program runs.
    for (int i = 1; i < words.size(); ++i)
        given << QFile::decodeName(words.at(i));
    return given == arguments;
}

#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
bool signalAndWait(int handle, int signal, int waitMs)
{
    // ESRCH means the process is already gone, which is the result wanted, so it counts as ended.
    if (::syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0) != 0)
        return errno == ESRCH;
    // A process handle becomes readable when the process ends.
    pollfd ended{handle, POLLIN, 0};
    // Zero from poll means that the wait ran out with the process still there.
    return ::poll(&ended, 1, waitMs) > 0;
}
#endif

} // namespace

Ending endOwnRun(quint32 pid, const QString& program, const QStringList& arguments, int waitMs)
{
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
    // The handle first: the process checked is then the one signalled, even
    // if its id is taken again meanwhile.
    const int handle = open(pid);
    if (handle < 0)
        return Ending::NotOurs;
    Ending result = Ending::NotOurs;
    if (runsAs(pid, program, arguments)) {
        // SIGKILL follows only when SIGTERM did not end the process in time. Each signal gets the
        // full wait, so with waitMs at 3000 the call can take about 6 seconds.
        result = signalAndWait(handle, SIGTERM, waitMs) || signalAndWait(handle, SIGKILL, waitMs)
                     ? Ending::Ended
                     : Ending::StillRunning;
    }
    ::close(handle);
    return result;
#else
    Q_UNUSED(pid)
    Q_UNUSED(program)
    Q_UNUSED(arguments)
    Q_UNUSED(waitMs)
    return Ending::NotOurs;
#endif
}

quint32 findByName(const QString& name, Qt::CaseSensitivity cs)
{
    // The list rises by pid, so the lowest matching pid wins; 0 stands for no match, as the list
    // never holds it.
    for (const ProcFs::Process& process : ProcFs::processes()) {
        if (ProcFs::nameMatches(process, name, cs))
            return process.pid;
    }
    return 0;
}

int open(quint32 pid)
{
#ifdef SYS_pidfd_open
    // The caller owns the descriptor and must close it; negative on failure.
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
    // An empty target means the link could not be read, which counts as another program.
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
