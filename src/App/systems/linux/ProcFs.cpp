#include "systems/linux/ProcFs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ProcFs {

namespace {

QString baseName(QString path)
{
    if (path.endsWith(QLatin1String(" (deleted)")))
        path.chop(10);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? path.mid(slash + 1) : path;
}

QByteArray readSmall(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(4096);
}

} // namespace

QStringList executableNames(const QString& procRoot)
{
    QStringList names;
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        entry.toInt(&numeric);
        if (!numeric)
            continue;
        const QString dir = procRoot + QLatin1Char('/') + entry;
        QString name = baseName(QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget());
        if (name.isEmpty()) {
            // Other users' processes hide their exe link; kernel threads have neither.
            const QByteArray cmdline = readSmall(dir + QStringLiteral("/cmdline"));
            const int end = cmdline.indexOf('\0');
            name = baseName(QString::fromLocal8Bit(end >= 0 ? cmdline.left(end) : cmdline));
        }
        if (name.isEmpty())
            name = QString::fromLocal8Bit(readSmall(dir + QStringLiteral("/comm"))).trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

} // namespace ProcFs
