// Reading update packages (ZIP archives). Their entries come from the network:
// a name that leads out of the target folder, or a link, is never written.
#include "util/UpgradeHelper.h"

#include "QsLog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <quazip5/quazip.h>
#include <quazip5/quazipfile.h>
#include <quazip5/quazipfileinfo.h>

namespace {

const qint64 kBlock = 1 << 16;
// A manifest is a few lines; more is not a manifest.
const qint64 kManifestLimit = 1 << 20;

bool isFolder(const QuaZipFileInfo64& info)
{
    return info.name.endsWith(QLatin1Char('/'));
}

// Unix file type in the high half of the external attributes.
bool isLink(const QuaZipFileInfo64& info)
{
    return ((info.externalAttr >> 16) & 0170000) == 0120000;
}

// Why the entry may not be written under a target folder; empty when it may.
QString refusal(const QuaZipFileInfo64& info)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QString& name = info.name;
    if (name.isEmpty())
        return QStringLiteral("an empty name");
    if (isLink(info))
        return QStringLiteral("a link");
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
        (name.size() > 1 && name.at(1) == QLatin1Char(':')))
        return QStringLiteral("an absolute name");
    if (name.split(separators).contains(QStringLiteral("..")))
        return QStringLiteral("a \"..\" in its name");
    return QString();
}

// Copies the zip's current entry into out; false when it cannot be read whole
// (its checksum included), written, or grows past limit bytes (0: no limit).
bool copyEntry(QuaZip& zip, QIODevice& out, qint64 limit = 0)
{
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly))
        return false;
    qint64 total = 0;
    bool ok = true;
    while (ok && !entry.atEnd()) {
        const QByteArray block = entry.read(kBlock);
        total += block.size();
        ok = !block.isEmpty() && (limit == 0 || total <= limit) && out.write(block) == block.size();
    }
    entry.close();
    return ok && entry.getZipError() == UNZ_OK;
}

QList<QuaZipFileInfo64> entries(QuaZip& zip)
{
    QList<QuaZipFileInfo64> list;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (zip.getCurrentFileInfo(&info))
            list << info;
    }
    return list;
}

} // namespace

QString UpgradeHelper::extractManifest(const QString& packagePath)
{
    QLOG_DEBUG() << "extractManifest:" << packagePath;
    QuaZip zip(packagePath);
    if (!zip.open(QuaZip::mdUnzip))
        return QString();
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info) || isFolder(info) || isLink(info) ||
            !info.name.endsWith(QLatin1String("manifest.json"), Qt::CaseInsensitive))
            continue;
        // A fresh file of our own, whatever the entry calls itself.
        QTemporaryFile target(QDir::tempPath() + QStringLiteral("/corvane-manifest-XXXXXX.json"));
        target.setAutoRemove(false);
        if (!target.open())
            return QString();
        if (!copyEntry(zip, target, kManifestLimit)) {
            QLOG_WARN() << "manifest not readable:" << info.name << "in" << packagePath;
            target.remove();
            return QString();
        }
        target.close();
        QLOG_DEBUG() << "extract file " << target.fileName() << " success!";
        return target.fileName();
    }
    return QString();
}

bool UpgradeHelper::extractPackage(const QString& packagePath, const QString& targetFolder)
{
    QuaZip zip(packagePath);
    if (!zip.open(QuaZip::mdUnzip)) {
        QLOG_WARN() << "not a ZIP archive:" << packagePath;
        return false;
    }
    // Every name is checked before the first byte is written, and every
    // refused one is named.
    bool refused = false;
    for (const QuaZipFileInfo64& info : entries(zip)) {
        const QString reason = refusal(info);
        if (!reason.isEmpty()) {
            QLOG_WARN() << "package refused, entry" << info.name << "is" << reason << ":" << packagePath;
            refused = true;
        }
    }
    if (refused)
        return false;

    const QString root = QDir::cleanPath(targetFolder);
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info) || !refusal(info).isEmpty())
            return false;
        const QString path = QDir::cleanPath(root + QLatin1Char('/') + info.name);
        if (!path.startsWith(root + QLatin1Char('/'))) {
            QLOG_WARN() << "entry outside the target:" << info.name;
            return false;
        }
        if (isFolder(info)) {
            if (!QDir().mkpath(path)) {
                QLOG_WARN() << "cannot create folder" << path;
                return false;
            }
            continue;
        }
        QSaveFile file(path);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) ||
            !file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !copyEntry(zip, file) ||
            !file.commit()) {
            QLOG_WARN() << "cannot extract" << info.name << "to" << path << file.errorString();
            return false;
        }
        QLOG_TRACE() << "extract file " << path << " success!";
    }
    zip.close();
    return zip.getZipError() == UNZ_OK;
}
