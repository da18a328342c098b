/*
 * Replaces files through a temporary neighbour and clears away the temporaries that an interrupted
 * replacement left. write() goes through open, write and commit, and a failure at one of them
 * returns false with the target untouched. removeLeftovers() recognises temporaries by name
 * through leftoverTarget() and lets the caller decide which go.
 */
#include "util/SafeFile.h"

#include "QsLog.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace SafeFile {

bool write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode, QString* error)
{
    QSaveFile file(path);
    // Unbuffered: QSaveFile::commit() does not notice a failure of its final
    // buffer flush and would rename a cut-off file into place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered | mode)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString leftoverTarget(const QString& fileName)
{
    // Qt's temporary names: the final name, ".", six letters (digits accepted).
    const int dot = fileName.size() - 7;
    // The dot needs at least one character before it. "a.ini.Xy12Zk" has 12 characters, so dot is
    // 5 and the target "a.ini"; ".abcdef" gives 0 and is no leftover.
    if (dot < 1 || fileName.at(dot) != QLatin1Char('.'))
        return QString();
    for (int i = dot + 1; i < fileName.size(); ++i) {
        const QChar c = fileName.at(i);
        if (c.unicode() > 0x7F || !c.isLetterOrNumber())
            return QString();
    }
    return fileName.left(dot);
}

int removeLeftovers(const QString& dir, bool (*isTarget)(const QString& targetName))
{
    int removed = 0;
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const QString target = leftoverTarget(name);
        // The name pattern alone also fits ordinary files: "report.backup" would count as a
        // leftover of "report", so isTarget has to accept the target before anything is deleted.
        if (target.isEmpty() || !isTarget(target))
            continue;
        const QString path = QDir(dir).filePath(name);
        if (QFile::remove(path)) {
            QLOG_INFO() << "removed the leftover of an interrupted write:" << path;
            ++removed;
        } else {
            QLOG_WARN() << "cannot remove the leftover of an interrupted write:" << path;
        }
    }
    return removed;
}

} // namespace SafeFile
