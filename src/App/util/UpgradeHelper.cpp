#include "util/UpgradeHelper.h"

#include "config/Configurations.h"
#include "orm/client/BaseClient.h"
#include "util/AppHelper.h"
#include "util/VersionText.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>

namespace {

// The installation's service socket; the service listens under the same name.
const char kDefaultServiceName[] = "Quillet.upgradeservice";
const int kServiceTimeoutMs = 30000;

} // namespace

UpgradeHelper* UpgradeHelper::instance()
{
    static UpgradeHelper helper;
    return &helper;
}

QString UpgradeHelper::version() const
{
    const QString own = QCoreApplication::applicationVersion();
    QFile file(AppHelper::appDir() + QStringLiteral("/config/VERSION"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return own;
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    // Only a clean version number counts, not "1.2.3-beta" or "junk".
    const QVector<int> installed = VersionText::parts(text);
    if (installed.isEmpty())
        return own;
    if (VersionText::compare(installed, VersionText::parts(own)) > 0)
        return text;
    return own;
}

void UpgradeHelper::checkUpdate(bool silent, bool honourIgnored)
{
    QLOG_DEBUG() << "UpgradeHelper::checkUpdate silent:" << silent << ", honourIgnored:" << honourIgnored;
}

void UpgradeHelper::checkH5Update(int vid, int pid, int model, const QString& appid, const QString& version)
{
    QLOG_DEBUG() << "UpgradeHelper::checkH5Update vid:" << vid << "pid:" << pid << "model:" << model
                 << "appid:" << appid << "version:" << version;
}

bool UpgradeHelper::checkLocalPackage() const
{
    QFile record(AppHelper::appDir() + QStringLiteral("/config/upgrade_package.json"));
    if (!record.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject json = QJsonDocument::fromJson(record.readAll()).object();
    const QString file = json.value(QStringLiteral("package_file")).toString();
    const QString md5 = json.value(QStringLiteral("md5")).toString();
    QLOG_DEBUG() << "package_file:" << file << ", md5:" << md5;
    if (file.isEmpty() || md5.isEmpty())
        return false;
    if (!QFileInfo::exists(file)) {
        QLOG_DEBUG() << "File " << file << " does not exist.";
        return false;
    }
    if (fileMd5(file).compare(md5, Qt::CaseInsensitive) != 0) {
        QLOG_DEBUG() << "File " << file << " verification failed.";
        return false;
    }
    QLOG_DEBUG() << "File verification passed.";
    return true;
}

QString UpgradeHelper::updaterProgram()
{
    const QString beside = AppHelper::appDir() + QStringLiteral("/Gristow");
    return QFileInfo(beside).isExecutable() ? beside : QStringLiteral("Gristow");
}

bool UpgradeHelper::startLocalUpdate() const
{
    const bool started = QProcess::startDetached(
        updaterProgram(), {QStringLiteral("do_local_update"), QCoreApplication::applicationFilePath()});
    if (!started)
        QLOG_ERROR() << "the updater could not be started:" << updaterProgram();
    return started;
}

void UpgradeHelper::storeOffer(const QJsonObject& offer)
{
    m_offerUrl = offer.value(QStringLiteral("url")).toString();
    m_offerVersion = offer.value(QStringLiteral("version")).toString();
    m_offerTitle = offer.value(QStringLiteral("title")).toString();
    m_offerMd5 = offer.value(QStringLiteral("md5")).toString().trimmed();
}

bool UpgradeHelper::matchesOffer(const QString& path) const
{
    if (m_offerMd5.isEmpty())
        return false;
    const QString actual = fileMd5(path);
    return !actual.isEmpty() && actual.compare(m_offerMd5, Qt::CaseInsensitive) == 0;
}

QString UpgradeHelper::fileMd5(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

QString UpgradeHelper::serviceName()
{
    const QString name =
        Configurations::instance().value(QStringLiteral("/Setting/UpgradeServiceName")).toString();
    return name.isEmpty() ? QString::fromLatin1(kDefaultServiceName) : name;
}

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
    socket.waitForBytesWritten(kServiceTimeoutMs);
    socket.disconnectFromServer();
}

void UpgradeHelper::quitUpgradeService()
{
    sendServiceCommand(QStringLiteral("quit"), QJsonObject());
}

BaseClient* UpgradeHelper::upgradeClient()
{
    // Full URLs, no token.
    static BaseClient client(QString(), 0);
    return &client;
}
