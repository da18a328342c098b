#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The object-storage service's own requests, in place of its vendor kit: a PUT
// of one object and a pre-signed GET link, both under the service's V1 header
// signature (HMAC-SHA1 of the request's verb, Content-MD5, Content-Type, Date
// and "/<bucket>/<key>" under the AccessKey secret).
struct ObjectStorageConfig
{
    // "https://<bucket>.<endpoint>", no trailing "/".
    QString uploadBase;
    QString bucket;
    QString accessKeyId;
    QString accessKeySecret;
    int transferTimeoutMs = 15000;
};

struct PutObjectOutcome
{
    bool success = false;
    // On failure: from the service's XML error body, else the HTTP or network
    // error; the request id also from the x-oss-request-id header.
    QString code;
    QString message;
    QString requestId;
};

class ObjectStorageClient
{
public:
    explicit ObjectStorageClient(const ObjectStorageConfig& config) : m_config(config) {}

    // PUT <upload base>/<key> (the key percent-encoded but for "/"), blocking
    // the calling thread in a local event loop until the transfer ends or
    // stalls past the time-out.
    PutObjectOutcome putObject(const QString& key, const QByteArray& data,
                               const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    // <upload base>/<key>?OSSAccessKeyId=..&Expires=..&Signature=.., valid for a
    // GET until expires (seconds since 1970, UTC).
    QString generatePresignedUrl(const QString& key, qint64 expires) const;

    // VERB\nContent-MD5\nContent-Type\nDate\n/<bucket>/<key>
    static QByteArray stringToSign(const QByteArray& verb, const QByteArray& contentMd5,
                                   const QByteArray& contentType, const QByteArray& date,
                                   const QString& bucket, const QString& key);
    // Base64 of HMAC-SHA1 under the secret.
    static QByteArray signature(const QString& secret, const QByteArray& stringToSign);

private:
    QString objectUrl(const QString& key) const;

    ObjectStorageConfig m_config;
};
