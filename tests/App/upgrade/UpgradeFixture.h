#pragma once

// What the tests of the update services share: an application folder with
// its settings file, the backend and file server on 127.0.0.1, checksums and
// ZIP packages made with the zip tool.

#include "AppDirScope.h"
#include "LoopbackHttpServer.h"
#include "TestSupport.h"

#include "config/Configurations.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace UpgradeTest {

inline QString md5Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

inline QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// {"resp_code": code, "resp_msg": "...", "datas": datas}
inline QByteArray reply(const QJsonValue& datas, const QJsonValue& code = 0)
{
    return json(QJsonObject{{"resp_code", code}, {"resp_msg", "ok"}, {"datas", datas}});
}

// The user's Downloads folder, emptied.
inline QString freshDownloads()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Runs zip in `folder` with the arguments; the archive path comes first.
inline bool runZip(const QString& folder, const QStringList& arguments)
{
    QProcess zip;
    zip.setWorkingDirectory(folder);
    zip.start(QStringLiteral("zip"), arguments);
    return zip.waitForFinished(30000) && zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0;
}

// A ZIP archive made with zip in a staging folder of its own: the files
// (relative name -> bytes) and then the extra arguments (more names, options).
inline QByteArray makeZip(const QString& staging, const QMap<QString, QByteArray>& files,
                          const QStringList& extra = QStringList())
{
    QDir(staging).removeRecursively();
    QDir().mkpath(staging);
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-y"),
                          QStringLiteral("package.zip")};
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = staging + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).absolutePath());
        TestSupport::writeFile(path, it.value());
        arguments << it.key();
    }
    arguments << extra;
    if (!runZip(staging, arguments))
        return QByteArray();
    return TestSupport::readFile(staging + QStringLiteral("/package.zip"));
}

// An application folder with its settings file, a backend on 127.0.0.1 as
// the application server, the program's name and version.
class Backend
{
public:
    TestSupport::AppDirScope app;
    std::unique_ptr<TestSupport::LoopbackHttpServer> server;

    Backend()
    {
        app.makeDir("/config");
        QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        server = std::make_unique<TestSupport::LoopbackHttpServer>();
        server->listen();
        Configurations::instance().appServer = server->hostAndPort();
    }

    void setIni(const QString& key, const QVariant& value) const
    {
        QSettings settings(Configurations::filePath(), QSettings::IniFormat);
        settings.setValue(key, value);
    }
};

} // namespace UpgradeTest
