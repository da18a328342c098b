#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// A self-signed certificate for a host (127.0.0.1 unless given; also its
// subject alternative name, an IP address or a DNS name), made by the openssl
// command into a temporary folder when the object is built.
class TestCertificate
{
public:
    explicit TestCertificate(const QString& host = QStringLiteral("127.0.0.1"));
    // False when openssl failed; error() says why.
    bool isValid() const { return !m_certificate.isNull() && !m_key.isNull(); }
    QString error() const { return m_error; }

    QSslCertificate certificate() const { return m_certificate; }
    QSslKey key() const { return m_key; }
    QString certificatePath() const;
    QString keyPath() const;

private:
    QTemporaryDir m_dir;
    QString m_error;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

// Makes the certificate trusted by every TLS client of the process that uses
// the default configuration, until the object dies.
class TrustScope
{
public:
    explicit TrustScope(const QSslCertificate& certificate);
    ~TrustScope();
    TrustScope(const TrustScope&) = delete;
    TrustScope& operator=(const TrustScope&) = delete;

private:
    QSslConfiguration m_saved;
};

} // namespace TestSupport
