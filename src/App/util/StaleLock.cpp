#include "util/StaleLock.h"

#include "QsLog.h"
#include "systems/Processes.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace StaleLock {

namespace {

// The holder's id, 0 when the lock has none (yet); -1 when the lock is gone.
qint64 holderOf(const QString& lockPath)
{
    QFile file(lockPath);
    if (!file.open(QIODevice::ReadOnly))
        return file.exists() ? 0 : -1;
    bool ok = false;
    const qint64 pid = file.readLine(32).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

} // namespace

bool clearIfDead(const QString& lockPath, int settleMs)
{
    if (!QFileInfo::exists(lockPath))
        return true;
    qint64 pid = holderOf(lockPath);
    // A fresh lock without an id: its writer gets the time to finish it.
    while (pid == 0) {
        const QDateTime modified = QFileInfo(lockPath).lastModified();
        if (!modified.isValid() || modified.msecsTo(QDateTime::currentDateTime()) >= settleMs)
            break;
        QThread::msleep(20);
        pid = holderOf(lockPath);
    }
    if (pid < 0)
        return true;
    if (pid > 0 && Processes::runsThisProgram(static_cast<quint32>(pid)))
        return false;
    if (!QFile::remove(lockPath)) {
        QLOG_WARN() << "cannot remove a lock no running process holds:" << lockPath;
        return !QFileInfo::exists(lockPath);
    }
    QLOG_INFO() << "removed a lock no running process holds:" << lockPath
                << (pid > 0 ? QStringLiteral("(process %1)").arg(pid) : QStringLiteral("(no process id)"));
    return true;
}

} // namespace StaleLock
