/*
 * Signs and sends requests to the object storage over Qt's network classes, with OpenSSL for the
 * HMAC. Both public operations build a string to sign, run it through signature() and address the
 * object through objectUrl(). putObject() carries the signature in a header and waits for the
 * reply; generatePresignedUrl() puts it into the query and sends nothing. No state changes between
 * calls, since the configuration is only read.
 */
#include "logic/common/ObjectStorageClient.h"

#include "orm/http/HttpClient.h"
#include "orm/http/HttpRedact.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QLocale>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QXmlStreamReader>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>

namespace {

QByteArray httpDate(const QDateTime& time)
{
    // The C locale keeps day and month names English whatever the user's language, as HTTP dates
    // require: the epoch gives "Thu, 01 Jan 1970 00:00:00 GMT".
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
}

// Code, Message and RequestId of the service's <Error> body; false when the
// body is no such document.
bool readErrorBody(const QByteArray& body, PutObjectOutcome& outcome)
{
    QXmlStreamReader xml(body);
    bool found = false;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Error")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            const QString name = xml.name().toString();
            // Reads up to the element's end tag, so the loop goes on with the next sibling; nested
            // elements are skipped.
            const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements);
            if (name == QLatin1String("Code"))
                outcome.code = text;
            else if (name == QLatin1String("Message"))
                outcome.message = text;
            else if (name == QLatin1String("RequestId"))
                outcome.requestId = text;
            else
                continue;
            // Reached only for one of the three known fields. An <Error> without them counts as
            // not found, and the caller falls back to the HTTP status or network error.
            found = true;
        }
    }
    return found;
}

PutObjectOutcome failure(const QString& code, const QString& message)
{
    PutObjectOutcome outcome;
    outcome.code = code;
    outcome.message = message;
    return outcome;
}

} // namespace

QByteArray ObjectStorageClient::stringToSign(const QByteArray& verb, const QByteArray& contentMd5,
                                             const QByteArray& contentType, const QByteArray& date,
                                             const QString& bucket, const QString& key)
{
    // The key enters unencoded here although the URL carries it percent-encoded. Empty fields keep
    // their line: a GET of "a/x.wav" in bucket "b" expiring at 1700000000 signs
    // "GET\n\n\n1700000000\n/b/a/x.wav".
    return verb + '\n' + contentMd5 + '\n' + contentType + '\n' + date + '\n' + '/' + bucket.toUtf8() + '/' +
           key.toUtf8();
}

QByteArray ObjectStorageClient::signature(const QString& secret, const QByteArray& stringToSign)
{
    const QByteArray key = secret.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // SHA-1 fills 20 bytes of the digest, which become 28 Base64 characters. If OpenSSL fails, the
    // result is an empty array.
    if (!HMAC(EVP_sha1(), key.constData(), key.size(),
              reinterpret_cast<const unsigned char*>(stringToSign.constData()),
              static_cast<size_t>(stringToSign.size()), digest, &length))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toBase64();
}

QString ObjectStorageClient::objectUrl(const QString& key) const
{
    // "/" stays literal so that the key's folders remain path segments: "rec/a b.wav" becomes
    // "rec/a%20b.wav".
    return m_config.uploadBase + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(key, "/"));
}

PutObjectOutcome ObjectStorageClient::putObject(const QString& key, const QByteArray& data,
                                                const QDateTime& now) const
{
    // Checked before anything is hashed or sent, so an incomplete configuration comes back as an
    // ordinary failed outcome.
    if (m_config.uploadBase.isEmpty() || m_config.bucket.isEmpty() || m_config.accessKeyId.isEmpty() ||
        m_config.accessKeySecret.isEmpty())
        return failure(QStringLiteral("InvalidConfiguration"),
                       QStringLiteral("the object storage's upload base, bucket or access key is not set"));

    // Content-MD5 is the Base64 of the 16 raw digest bytes, not of their hex text.
    const QByteArray md5 = QCryptographicHash::hash(data, QCryptographicHash::Md5).toBase64();
    // Matches by the key's extension alone, because the key names no local file to look into; an
    // unknown extension gives "application/octet-stream".
    const QByteArray type =
        QMimeDatabase().mimeTypeForFile(key, QMimeDatabase::MatchExtension).name().toLatin1();
    const QByteArray date = httpDate(now);
    // The signature covers these exact md5, type and date bytes. The headers below must send the
    // same variables, or the service computes another signature and refuses the request.
    const QByteArray signed_ =
        signature(m_config.accessKeySecret, stringToSign("PUT", md5, type, date, m_config.bucket, key));

    // The URL is already percent-encoded; strict parsing keeps Qt from correcting it.
    QNetworkRequest request(QUrl(objectUrl(key), QUrl::StrictMode));
    request.setRawHeader("Content-MD5", md5);
    request.setRawHeader("Content-Type", type);
    request.setRawHeader("Date", date);
    request.setRawHeader("Authorization", "OSS " + m_config.accessKeyId.toUtf8() + ':' + signed_);
    request.setTransferTimeout(m_config.transferTimeoutMs);

    QNetworkAccessManager manager;
    // Declared after the manager, so the reply is deleted first, while its manager still exists.
    const std::unique_ptr<QNetworkReply> reply(manager.put(request, data));
    // A reply that has already finished will not emit finished() again, and the loop would never
    // quit.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }

    PutObjectOutcome outcome;
    if (reply->error() == QNetworkReply::NoError) {
        outcome.success = true;
        return outcome;
    }
    const QByteArray body = reply->readAll();
    if (!readErrorBody(body, outcome)) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means that no HTTP response arrived, so the network error's name serves as the
        // code; a 403 without a readable body gives "403".
        outcome.code = status > 0 ? QString::number(status) : HttpClient::networkErrorName(reply->error());
        // Qt's error text names the URL.
        outcome.message = HttpRedact::message(reply->errorString(), reply->url());
    }
    if (outcome.requestId.isEmpty())
        outcome.requestId = QString::fromLatin1(reply->rawHeader("x-oss-request-id"));
    return outcome;
}

QString ObjectStorageClient::generatePresignedUrl(const QString& key, qint64 expires) const
{
    // The expiry takes the place of the Date in the signed string, and the same digits must appear
    // as Expires in the link.
    const QByteArray expiry = QByteArray::number(expires);
    const QByteArray signed_ =
        signature(m_config.accessKeySecret,
                  stringToSign("GET", QByteArray(), QByteArray(), expiry, m_config.bucket, key));
    // Base64 can contain "+", "/" and "="; encoding turns them into %2B, %2F and %3D so that the
    // query keeps the signature intact.
    return objectUrl(key) + QStringLiteral("?OSSAccessKeyId=") +
           QString::fromLatin1(QUrl::toPercentEncoding(m_config.accessKeyId)) + QStringLiteral("&Expires=") +
           QString::fromLatin1(expiry) + QStringLiteral("&Signature=") +
           QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(signed_)));
}
