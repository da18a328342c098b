#pragma once

#include <QString>
#include <QStringList>

// Running processes as /proc shows them.
namespace ProcFs {

// The executable name of each process: the file name of /proc/<pid>/exe, else
// of the first word of its command line, else its comm.
QStringList executableNames(const QString& procRoot = QStringLiteral("/proc"));

} // namespace ProcFs
