/*
 * Has the openssl command write a key and a self-signed certificate, loads both into memory, and
 * lets a scope object add a certificate to the process's default TLS configuration. The
 * constructor does all the work and leaves a text in m_error on each failing path, so callers
 * check validity before they use the result. The two path methods name the files that openssl
 * writes and the constructor reads back.
 */
#include "TestCertificate.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>

namespace TestSupport {

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TestCertificate::TestCertificate(const QString& host)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    QProcess openssl;
    // Error text from openssl goes to stderr; merging the channels lets readAll below put it into
    // m_error.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-sha256"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=") + host, QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=") +
                       (QHostAddress().setAddress(host) ? QStringLiteral("IP:") : QStringLiteral("DNS:")) + host,
                   QStringLiteral("-keyout"), keyPath(),
                   QStringLiteral("-out"), certificatePath()});
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAll());
        return;
    }
    m_certificate = QSslCertificate(readAll(certificatePath()), QSsl::Pem);
    m_key = QSslKey(readAll(keyPath()), QSsl::Rsa, QSsl::Pem);
    if (!isValid())
        m_error = QStringLiteral("openssl wrote no usable certificate or key");
}

QString TestCertificate::certificatePath() const
{
    return m_dir.filePath(QStringLiteral("cert.pem"));
}

QString TestCertificate::keyPath() const
{
    return m_dir.filePath(QStringLiteral("key.pem"));
}

TrustScope::TrustScope(const QSslCertificate& certificate)
    : m_saved(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration trusting = m_saved;
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
}

TrustScope::~TrustScope()
{
    // Puts back the whole saved configuration, including over changes made meanwhile, so nested
    // scopes must end in reverse order.
    QSslConfiguration::setDefaultConfiguration(m_saved);
}

} // namespace TestSupport
