#pragma once

#include <QList>
#include <QString>

// Running processes as /proc shows them.
namespace ProcFs {

struct Process
{
    quint32 pid = 0;
    // The file name of /proc/<pid>/exe; where that link is hidden (another
    // user's process, a kernel thread), the kernel's short name, which it cuts
    // to 15 bytes.
    QString name;
    bool shortName = false;
};

// Every process, by rising pid. Reads only links and the kernel's own names,
// never a process's memory (as its command line would), so no process can
// stall the caller.
QList<Process> processes(const QString& procRoot = QStringLiteral("/proc"));

// The program file of the process in the /proc folder dir (the target of its
// exe link, a deleted file's as well); empty where the link is hidden.
QString exePath(const QString& dir);

// Whether the process's name is `name`, compared with `cs`; a short name
// matches the first 15 bytes of a longer one.
bool nameMatches(const Process& process, const QString& name, Qt::CaseSensitivity cs);

} // namespace ProcFs
