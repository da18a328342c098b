#pragma once

// Shared by the engine and language tests: the log collector, a crash database
// to count reports in, and engine files enciphered by the openssl command
// under a key the test makes.

#include "AppDirScope.h"
#include "LogCollector.h"
#include "config/Engines.h"
#include "util/crash/CrashClient.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QStringList>
#include <QTest>
#include <QVariantMap>

namespace EngineTest {

using TestSupport::countLines;
using TestSupport::installLogCollector;
using TestSupport::takeLog;

// 24 characters of the base64 alphabet, as deployment keys look.
inline QByteArray makeKey()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray key;
    for (int i = 0; i < 24; ++i)
        key.append(alphabet[QRandomGenerator::global()->bounded(64)]);
    return key;
}

inline QString opensslProgram()
{
    const QByteArray fromBuild = qgetenv("CORVANE_OPENSSL");
    return fromBuild.isEmpty() ? QStringLiteral("openssl") : QString::fromLocal8Bit(fromBuild);
}

// `openssl enc -aes-192-ecb` of the bytes under the key, as base64 text; one
// line (-A) or wrapped at 64 columns as the command writes files.
// extra: further options, for example -nopad or another cipher with its -iv.
inline QByteArray opensslEncrypt(const QByteArray& plain, const QByteArray& key, bool oneLine = true,
                                 const QStringList& extra = QStringList(),
                                 const QString& cipher = QStringLiteral("-aes-192-ecb"))
{
    QStringList args{QStringLiteral("enc"), cipher, QStringLiteral("-K"), QString::fromLatin1(key.toHex()),
                     QStringLiteral("-base64")};
    if (oneLine)
        args << QStringLiteral("-A");
    args << extra;
    QProcess openssl;
    openssl.start(opensslProgram(), args);
    if (!openssl.waitForStarted(10000))
        return QByteArray();
    openssl.write(plain);
    openssl.closeWriteChannel();
    openssl.waitForFinished(10000);
    if (openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return QByteArray();
    QByteArray out = openssl.readAllStandardOutput();
    if (oneLine)
        out = out.trimmed();
    return out;
}

// `openssl enc -d` of base64 text; empty when the command refuses it.
inline QByteArray opensslDecrypt(const QByteArray& base64, const QByteArray& key,
                                 const QStringList& extra = QStringList(),
                                 const QString& cipher = QStringLiteral("-aes-192-ecb"))
{
    QProcess openssl;
    openssl.start(opensslProgram(), QStringList{QStringLiteral("enc"), QStringLiteral("-d"), cipher,
                                                QStringLiteral("-K"), QString::fromLatin1(key.toHex()),
                                                QStringLiteral("-base64"), QStringLiteral("-A")}
                                        << extra);
    if (!openssl.waitForStarted(10000))
        return QByteArray();
    openssl.write(base64);
    openssl.closeWriteChannel();
    openssl.waitForFinished(10000);
    if (openssl.exitCode() != 0)
        return QByteArray();
    return openssl.readAllStandardOutput();
}

// A language settings file of the fixtures folder that the build names.
inline QString fixture(const QString& name)
{
    return QString::fromLocal8Bit(qgetenv("CORVANE_ENGINE_FIXTURES")) + "/language/" + name;
}

// An application folder with a settings file, and a crash database whose
// events count the error reports.
class App
{
public:
    App()
    {
        dir.makeDir(QStringLiteral("/config/language"));
        CrashClient::Options options;
        options.databasePath = dir.filePath(QStringLiteral("/.sentry-native"));
        CrashClient::init(options);
    }
    ~App() { CrashClient::close(0); }

    void writeSettings(const QVariantMap& values) const
    {
        QSettings settings(dir.filePath(QStringLiteral("/config/quillet.ini")), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
    }

    bool writeFile(const QString& relative, const QByteArray& bytes) const
    {
        return TestSupport::writeFile(dir.filePath(relative), bytes);
    }

    // Error reports whose message contains the text.
    int reports(const QString& text) const
    {
        CrashClient::flush();
        int n = 0;
        const QDir db(dir.filePath(QStringLiteral("/.sentry-native")));
        for (const QString& name : db.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            const QJsonObject event =
                QJsonDocument::fromJson(TestSupport::readFile(db.filePath(name))).object();
            n += QString::fromUtf8(QJsonDocument(event).toJson()).contains(text) ? 1 : 0;
        }
        return n;
    }
    int reports() const
    {
        CrashClient::flush();
        return QDir(dir.filePath(QStringLiteral("/.sentry-native")))
            .entryList({QStringLiteral("*.json")}, QDir::Files)
            .size();
    }

    TestSupport::AppDirScope dir;
};

} // namespace EngineTest
