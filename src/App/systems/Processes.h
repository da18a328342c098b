#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWindow>

// Processes and their windows, as the platform's backend finds them (chosen
// by systems/CMakeLists.txt); AppHelper's process operations stand on these.
namespace Processes {

// The id of the first process, by rising id, whose executable's file name is
// `name` compared with `cs`; 0 when none.
quint32 findByName(const QString& name, Qt::CaseSensitivity cs);
// A handle on the process (a pidfd on Linux), -1 on failure; the caller closes it.
int open(quint32 pid);
// Whether a process of that id runs and runs this program's own executable (a
// reused id of another program does not count).
bool runsThisProgram(quint32 pid);

enum class Ending { NotOurs, Ended, StillRunning };

// Ends the process `pid` only when it is one of this user's, runs the
// executable `program` (found on the search path when the name is relative,
// links resolved) and was given exactly `arguments`: a polite request first,
// then a forced end when it has not ended within waitMs. NotOurs (nothing
// done) for any other process or none.
Ending endOwnRun(quint32 pid, const QString& program, const QStringList& arguments, int waitMs);

// Starts a command line as an installed program's entry holds it (the
// program and its arguments, quoted as desktop entries quote them), detached,
// in the folder when one is given. False when it cannot be started.
bool startCommand(const QString& command, const QString& workingDirectory = QString());

// The top-level windows the desktop lists for the process, in its order.
QList<WId> windowsOf(quint32 pid);
// Whether the desktop names the window as the active (foreground) one.
bool isForegroundWindow(WId window);
// The class of the window that has the keyboard focus, or of the nearest
// window above it that names one (X11: WM_CLASS, its instance and class
// names); empty when none is known.
QStringList focusedWindowClass();

} // namespace Processes
