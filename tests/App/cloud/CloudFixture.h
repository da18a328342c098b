#pragma once

// What the cloud client tests share: the reporting fixture (a current device,
// a recording main web view, a crash database, the log collector), settings
// written into the private application folder, and the log kept whole so a
// test can look through every line a case wrote.

#include "../util/ReportFixture.h"

#include "LoopbackHttpServer.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "util/crypto/QAESEncryption.h"

#include <QDir>
#include <QSettings>
#include <QTest>
#include <QVariantMap>

namespace CloudTest {

using ReportTest::countLines;
using ReportTest::installLogCollector;
using ReportTest::takeLog;
using TestSupport::HttpRecordedRequest;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

// The deployment's registry key, 24 characters.
inline QByteArray registryKey()
{
    return QByteArrayLiteral("Corvane-test-registry-k1");
}

// A credential enciphered as deployments store it.
inline QString encipher(const QString& plain)
{
    const QAESEncryption aes(QAESEncryption::AES_192, QAESEncryption::ECB, QAESEncryption::PKCS7);
    return QString::fromLatin1(aes.encode(plain.toUtf8(), registryKey()).toBase64());
}

class Fixture : public ReportTest::Fixture
{
public:
    Fixture()
    {
        QDir().mkpath(appDir.filePath("/config"));
        writeSettings({{"Engine/Key", QString::fromLatin1(registryKey())}});
    }

    void writeSettings(const QVariantMap& values) const
    {
        QSettings settings(appDir.filePath("/config/quillet.ini"), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }

    // Every line since the last call joins the kept log.
    const QStringList& log()
    {
        m_log += takeLog();
        return m_log;
    }
    bool logged(const QString& text) { return countLines(log(), text) > 0; }
    void clearLog()
    {
        takeLog();
        m_log.clear();
    }
    // The page scripts that carry the statistics event of that name.
    int events(const QString& name) const
    {
        return countLines(view->scripts(), QStringLiteral("sendStatEvent('%1'").arg(name));
    }

private:
    QStringList m_log;
};

} // namespace CloudTest
