// What happens to a downloaded package: the device-configuration install, the
// record that carries an application package to the updater, the hand-over at
// start, and the local upgrade service.
#include "util/UpgradeHelper.h"

#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "util/AppHelper.h"
#include "util/SafeFile.h"
#include "util/VersionText.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcess>

namespace {

// The installation's service socket; the service listens under the same name.
const char kDefaultServiceName[] = "Quillet.upgradeservice";
// A bare file name, so updaterProgram() first looks for it beside the application and otherwise
// leaves it to the system's program search.
const char kDefaultUpdater[] = "Gristow";
// Applies to connecting and to writing separately, so one command can block its caller for up to
// about 60 seconds.
const int kServiceTimeoutMs = 30000;
// Set in the record before the updater starts, so one record is handed over once.
const char kHandedOver[] = "handed_over";

QString recordPath()
{
    return AppHelper::appDir() + QStringLiteral("/config/upgrade_package.json");
}

// Broken JSON and a file that cannot be opened both give an empty object; readable tells only
// whether the file opened. A damaged record therefore counts as readable, and checkLocalPackage()
// stops at its empty package_file.
QJsonObject readRecord(bool* readable = nullptr)
{
    QFile file(recordPath());
    const bool opened = file.open(QIODevice::ReadOnly);
    if (readable)
        *readable = opened;
    return opened ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

bool writeRecord(const QJsonObject& record)
{
    return SafeFile::write(recordPath(), QJsonDocument(record).toJson(QJsonDocument::Indented));
}

// "1.10.0" is newer than "1.9.9" because 10 is compared with 9 as a number, and "1.2.1" is newer
// than "1.2" because it has a segment more. A candidate that does not begin with a digit is never
// newer; against a current version without digits, each candidate that has them is.
bool isNewer(const QString& candidate, const QString& current)
{
    const QVector<int> parts = VersionText::leadingParts(candidate);
    return !parts.isEmpty() && VersionText::compareSegments(parts, VersionText::leadingParts(current)) > 0;
}

// Copies the folder `from` into the new folder `to`: every folder and file,
// hidden ones too. False at the first entry that cannot be copied whole; a
// link, a pipe, a socket or a device is not copied and fails the copy too.
bool copyTree(const QString& from, const QString& to)
{
    // mkdir() fails when the folder exists already, so a copy never mixes with the remains of an
    // older one. copyDir() clears the place first.
    if (!QDir().mkdir(to)) {
        QLOG_WARN() << "Failed to create backup directory:" << to;
        return false;
    }
    // QDir::System brings in broken links, pipes, sockets and devices. Without it they would be
    // passed over silently and an incomplete copy would count as whole.
    const QFileInfoList entries = QDir(from).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString path = to + QLatin1Char('/') + entry.fileName();
        // The link test is needed besides isDir() and isFile(), which follow a link and would
        // describe what it points to.
        if (entry.isSymLink() || !(entry.isDir() || entry.isFile())) {
            QLOG_WARN() << "Failed to copy file:" << entry.filePath() << "is not a plain file or folder";
            return false;
        }
        if (entry.isDir()) {
            // A failure further down ends the whole copy. What was copied until then stays on
            // disk, and copyDir() removes it.
            if (!copyTree(entry.filePath(), path))
                return false;
        } else if (!QFile::copy(entry.filePath(), path)) {
            QLOG_WARN() << "Failed to copy file:" << entry.filePath() << "to" << path;
            return false;
        }
    }
    return true;
}

// Puts the whole backup in the catalogue's place. The catalogue is moved aside
// first and comes back when the backup cannot take its place, so one of the
// two stays whole whatever fails.
bool swapIn(const QString& backup, const QString& catalogue)
{
    // A folder left here by an earlier swap has to go first, because the rename below does not
    // replace an existing target.
    const QString aside = catalogue + QStringLiteral(".failed");
    if (!AppHelper::removeDirRecursively(aside))
        return false;
    const QFileInfo current(catalogue);
    // exists() follows links and is false for a dangling one, which would still block the second
    // rename; isSymLink() catches that case.
    const bool present = current.exists() || current.isSymLink();
    if (present && !QDir().rename(catalogue, aside))
        return false;
    // The backup is moved, not copied: after a success nothing is left under its old name.
    if (!QDir().rename(backup, catalogue)) {
        if (present)
            QDir().rename(aside, catalogue);
        return false;
    }
    // The result does not matter any more, since the new folder is in place; the next swap tries
    // again to remove what remains.
    AppHelper::removeDirRecursively(aside);
    return true;
}

} // namespace

// Uses the path held in m_filePath; the overload below does the work.
void UpgradeHelper::handlePackage(const QString& version, const QString& md5)
{
    handlePackage(m_filePath, version, md5);
}

// Sends the package one of two ways: a manifest whose upgrade_type is "config", in upper or lower
// case, leads to an immediate install, and everything else, a missing or unreadable manifest
// included, becomes a record for the updater. The checksum is not compared here;
// installDeviceConfig() and checkLocalPackage() do that.
void UpgradeHelper::handlePackage(const QString& path, const QString& version, const QString& md5)
{
    const QString manifestPath = extractManifest(path);
    QLOG_DEBUG() << "extracted manifest:" << manifestPath;
    QFile manifest(manifestPath);
    if (manifestPath.isEmpty() || !manifest.open(QIODevice::ReadOnly)) {
        savePackageRecord(path, version, md5);
        return;
    }
    const QByteArray bytes = manifest.readAll();
    manifest.close();
    // extractManifest() turns automatic removal off for its temporary file, so this call is what
    // deletes it.
    manifest.remove();

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        QLOG_WARN() << "Failed to parse JSON " << manifestPath << " :" << error.errorString();
        savePackageRecord(path, version, md5);
        return;
    }
    const QJsonObject object = document.object();
    // Going through QVariant also accepts a bare number: 12 becomes "12", where
    // QJsonValue::toString() would give an empty string.
    const QString type = object.value(QStringLiteral("upgrade_type")).toVariant().toString();
    const QString models = object.value(QStringLiteral("upgrade_models")).toVariant().toString();
    if (type.compare(QLatin1String("config"), Qt::CaseInsensitive) == 0)
        installDeviceConfig(path, version, md5, models);
    else
        savePackageRecord(path, version, md5);
}

// The order matters: checksum, backup, extraction, VERSION, reload signal. Each early return
// leaves VERSION unwritten and sends no signal.
void UpgradeHelper::installDeviceConfig(const QString& packagePath, const QString& version,
                                        const QString& md5, const QString& models)
{
    // An offer without a checksum verifies nothing.
    if (md5.isEmpty() || fileMd5(packagePath) != md5) {
        QLOG_WARN() << "File " << packagePath << " verification failed.";
        return;
    }
    QLOG_DEBUG() << "File verification passed.";

    const QString appDir = AppHelper::appDir();
    const QString catalogue = appDir + QStringLiteral("/config/device");
    const QString backup = appDir + QStringLiteral("/config/device-bak");
    // Without a whole backup a failed extraction could not be undone: the
    // package waits, and the catalogue stays as it is.
    const bool hadCatalogue = QFileInfo(catalogue).isDir();
    // copyDir() replaces an older backup only when the new copy is whole, so a failure here leaves
    // the previous backup in use.
    if (hadCatalogue && !copyDir(catalogue, backup)) {
        QLOG_WARN() << "backup device config failed; package not installed:" << packagePath;
        return;
    }

    // Entry names are taken relative to the application folder, so config/device/a.json lands in
    // the catalogue. A failure may come after some files have been written, which is why the
    // catalogue is put back below.
    if (!extractPackage(packagePath, appDir)) {
        QLOG_WARN() << "device config package not installed:" << packagePath;
        // With no catalogue before, undoing means deleting what the extraction created. Otherwise
        // swapIn() moves the backup into place, which uses it up.
        const bool restored = hadCatalogue ? swapIn(backup, catalogue) : AppHelper::removeDirRecursively(catalogue);
        if (!restored) {
            QLOG_WARN() << "device config not restored from" << backup;
        }
        return;
    }

    const QString versionPath = appDir + QStringLiteral("/config/VERSION");
    QString error;
    // A failed write is only logged: the new catalogue stays installed and is still reloaded.
    if (SafeFile::write(versionPath, version.toUtf8(), QIODevice::NotOpen, &error)) {
        QLOG_DEBUG() << "VERSION write successful.";
    } else {
        QLOG_WARN() << "Cannot open file for writing:" << versionPath << error;
    }

    // One snapshot serves all tests below, so validity and model belong to the same moment. The
    // reload is signalled for a listed model and also when there is no valid device.
    const DeviceSnapshot device = currentDevice.snapshot();
    bool matched = false;
    // "12, 15" matches models 12 and 15, as the blanks around each part are trimmed.
    for (const QString& part : models.split(QLatin1Char(',')))
        matched = matched || (device.valid && part.trimmed().toInt() == device.model);
    if (matched) {
        QLOG_DEBUG() << "model match. need reload device config.";
    }
    // Another device's catalogue takes effect with the next device change.
    if (!device.valid || matched)
        emit reloadDeviceConfig();
}

// Replaces the whole record, so an earlier handed-over mark disappears and the new package can be
// offered. The signal is sent only once the record is stored.
void UpgradeHelper::savePackageRecord(const QString& packagePath, const QString& version, const QString& md5)
{
    const QJsonObject record{{QStringLiteral("version"), version},
                             {QStringLiteral("package_file"), packagePath},
                             {QStringLiteral("md5"), md5}};
    if (!writeRecord(record)) {
        QLOG_WARN() << "Failed to create JSON file." << recordPath();
        return;
    }
    QLOG_DEBUG() << "JSON file created successfully.";
    emit newPackage();
}

// The tests run from cheap to costly, with the hash over the whole package last.
// startLocalUpdate() repeats none of them.
bool UpgradeHelper::checkLocalPackage() const
{
    bool readable = false;
    const QJsonObject record = readRecord(&readable);
    if (!readable)
        return false;
    const QString file = record.value(QStringLiteral("package_file")).toString();
    const QString md5 = record.value(QStringLiteral("md5")).toString();
    QLOG_DEBUG() << "package_file:" << file << ", md5:" << md5;
    // fileMd5() returns an empty string for an unreadable file, which would equal an empty
    // checksum in the comparison below.
    if (file.isEmpty() || md5.isEmpty())
        return false;
    if (record.value(QLatin1String(kHandedOver)).toBool()) {
        QLOG_DEBUG() << "package already handed to the updater:" << file;
        return false;
    }
    const QString packageVersion = record.value(QStringLiteral("version")).toString();
    // Equal versions fail too, so a package is not offered again once the program has reached its
    // version.
    if (!isNewer(packageVersion, version())) {
        QLOG_DEBUG() << "package version" << packageVersion << "is not newer than" << version();
        return false;
    }
    if (!QFileInfo::exists(file)) {
        QLOG_DEBUG() << "File " << file << " does not exist.";
        return false;
    }
    if (fileMd5(file) != md5) {
        QLOG_DEBUG() << "File " << file << " verification failed.";
        return false;
    }
    QLOG_DEBUG() << "File verification passed.";
    return true;
}

// The mark stays even when the start fails; checkLocalPackage() then refuses this record until
// savePackageRecord() writes a new one.
bool UpgradeHelper::startLocalUpdate() const
{
    // Marked first: an updater that fails must not run again at every start.
    QJsonObject record = readRecord();
    record.insert(QLatin1String(kHandedOver), true);
    if (!writeRecord(record)) {
        QLOG_WARN() << "the package record cannot be marked, the updater is not started:" << recordPath();
        return false;
    }
    const QString program = updaterProgram();
    // Detached, so the updater can outlive this program, whose own path it receives as the second
    // argument. True means that it was launched, not that the update succeeded.
    const bool started = QProcess::startDetached(
        program, {QStringLiteral("do_local_update"), QCoreApplication::applicationFilePath()});
    if (!started) {
        QLOG_ERROR() << "the updater could not be started:" << program;
    }
    return started;
}

// Unlike startLocalUpdate(), this passes no arguments and leaves the package record untouched.
bool UpgradeHelper::startUpgradeProgram() const
{
    QProcess process;
    process.setProgram(updaterProgram());
    // A detached start returns once the program runs, or failed to.
    const bool started = process.startDetached();
    if (started) {
        QLOG_INFO() << "Upgrade program started. checking update ...";
    } else {
        QLOG_WARN() << "Failed to start upgrade program.";
    }
    return started;
}

// An absolute path is returned without a check. Another name is taken from the application folder
// if an executable lies there, and otherwise returned bare for the system's search path.
QString UpgradeHelper::updaterProgram()
{
    QString name = Configurations::instance().value(QStringLiteral("/Setting/UpdaterProgram")).toString();
    if (name.isEmpty())
        name = QString::fromLatin1(kDefaultUpdater);
    if (QDir::isAbsolutePath(name))
        return name;
    const QString beside = AppHelper::appDir() + QLatin1Char('/') + name;
    return QFileInfo(beside).isExecutable() ? beside : name;
}

QString UpgradeHelper::serviceName()
{
    const QString name =
        Configurations::instance().value(QStringLiteral("/Setting/UpgradeServiceName")).toString();
    return name.isEmpty() ? QString::fromLatin1(kDefaultServiceName) : name;
}

// Blocks the calling thread, reads no answer and only logs a failure, so callers cannot tell
// whether the command arrived.
void UpgradeHelper::sendServiceCommand(const QString& command, const QJsonValue& params)
{
    QLocalSocket socket;
    QObject::connect(&socket, &QLocalSocket::readyRead, [] { qDebug() << "readyRead"; });
    QObject::connect(&socket, &QLocalSocket::errorOccurred, [&socket](QLocalSocket::LocalSocketError error) {
        qDebug() << "Client error:" << error << socket.errorString();
    });
    socket.connectToServer(serviceName(), QIODevice::ReadWrite);
    if (!socket.waitForConnected(kServiceTimeoutMs)) {
        QLOG_WARN() << "upgrade service not reached:" << socket.errorString();
        return;
    }
    const QJsonObject message{{QStringLiteral("command"), command}, {QStringLiteral("params"), params}};
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Indented));
    // write() only fills a buffer, and the socket is destroyed on return, so the bytes must go out
    // here without the help of an event loop.
    socket.waitForBytesWritten(kServiceTimeoutMs);
    socket.disconnectFromServer();
}

void UpgradeHelper::quitUpgradeService()
{
    sendServiceCommand(QStringLiteral("quit"), QJsonObject());
}

bool UpgradeHelper::copyDir(const QString& source, const QString& target)
{
    if (!QFileInfo(source).isDir()) {
        QLOG_WARN() << "Source directory does not exist:" << source;
        return false;
    }
    // The copy grows beside the target and replaces it only once it is whole.
    const QString partial = target + QStringLiteral(".partial");
    // copyTree() needs a free name for its top folder and creates just that one level, so
    // leftovers are removed and the parent folders made first.
    if (!AppHelper::removeDirRecursively(partial) || !QDir().mkpath(QFileInfo(target).absolutePath())) {
        QLOG_WARN() << "Failed to create backup directory:" << partial;
        return false;
    }
    if (!copyTree(source, partial)) {
        // The target has not been touched yet; only the unfinished copy has to go.
        AppHelper::removeDirRecursively(partial);
        return false;
    }
    // Here the finished copy plays the backup and the target plays the catalogue, so the old
    // target is deleted only after the new one stands.
    if (!swapIn(partial, target)) {
        QLOG_WARN() << "the copy of" << source << "could not replace" << target;
        AppHelper::removeDirRecursively(partial);
        return false;
    }
    return true;
}

// Gives 32 lower-case hex digits, or an empty string when the file cannot be read. Callers compare
// exactly, so the expected checksum has to be in lower case.
QString UpgradeHelper::fileMd5(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Reads the device to its end piece by piece, so a large package is not held in memory.
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}
