#pragma once

// For tests that make network devices of their own (a veth pair as a cable,
// device add and remove messages): the process in a network namespace of its
// own, and the ip tool inside it. Header-only.

#include <QProcess>
#include <QStringList>

#include <sched.h>

namespace TestSupport {

// Call first thing in main, before any thread exists, so every thread of the
// process is in the new namespace. False when the process may not make one
// (it needs CAP_SYS_ADMIN); it then stays where it was.
inline bool enterOwnNetworkNamespace()
{
    return unshare(CLONE_NEWNET) == 0;
}

// Runs "ip <arguments>"; true when it exits with 0.
inline bool runIp(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace TestSupport
