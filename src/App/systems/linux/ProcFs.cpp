/*
 * Lists the processes under a proc folder by its numeric entries, naming each from its exe link
 * or, where that yields nothing, from its comm file. The flag set in the second case travels with
 * the process to the name comparison, which then allows for a name the kernel has cut.
 */
#include "systems/linux/ProcFs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace ProcFs {

QString exePath(const QString& dir)
{
    QString path = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
    // The kernel adds this 10-character ending once the file is unlinked; without the cut, a
    // program replaced while running would no longer match its own path.
    if (path.endsWith(QLatin1String(" (deleted)")))
        path.chop(10);
    return path;
}

namespace {

// The kernel keeps at most 15 bytes of a process's name.
const int kShortNameBytes = 15;

QString exeName(const QString& dir)
{
    const QString path = ProcFs::exePath(dir);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? path.mid(slash + 1) : path;
}

QString shortName(const QString& dir)
{
    QFile file(dir + QStringLiteral("/comm"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.read(64)).trimmed();
}

} // namespace

QList<Process> processes(const QString& procRoot)
{
    QList<Process> result;
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const quint32 pid = entry.toUInt(&numeric);
        // Entries such as "self" or "sys" fail the conversion and are no processes.
        if (!numeric || pid == 0)
            continue;
        const QString dir = procRoot + QLatin1Char('/') + entry;
        Process process;
        process.pid = pid;
        process.name = exeName(dir);
        if (process.name.isEmpty()) {
            process.name = shortName(dir);
            process.shortName = true;
        }
        if (!process.name.isEmpty())
            result << process;
    }
    std::sort(result.begin(), result.end(), [](const Process& a, const Process& b) { return a.pid < b.pid; });
    return result;
}

bool nameMatches(const Process& process, const QString& name, Qt::CaseSensitivity cs)
{
    if (name.isEmpty())
        return false;
    if (process.name.compare(name, cs) == 0)
        return true;
    // Only a short name of exactly 15 bytes can have been cut: "gnome-terminal-" matches
    // "gnome-terminal-server", while "bash" must match in full.
    if (!process.shortName || process.name.toLocal8Bit().size() != kShortNameBytes)
        return false;
    const QByteArray cut = name.toLocal8Bit().left(kShortNameBytes);
    return process.name.compare(QString::fromLocal8Bit(cut), cs) == 0;
}

} // namespace ProcFs
