/*
 * Joins the deployment's settings to ObjectStorageClient and turns its outcomes into plain links.
 * Every call builds a new client from config(), so a changed setting takes effect at the next
 * call. Failures and exceptions end here: they are reported and the caller gets an empty string.
 */
#include "logic/common/OssCloudHelper.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "orm/http/HttpRedact.h"
#include "util/LogStat.h"

#include <mutex>

namespace {

QString setting(const char* key)
{
    return Configurations::instance().value(QLatin1String(key)).toString().trimmed();
}

QString withoutTrailingSlash(QString url)
{
    // Strips repeated slashes too, because callers append "/" and the key themselves.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

// "https://<bucket>.<endpoint>", or the setting that replaces it.
QString baseUrl(const char* key)
{
    // A configured base wins over bucket and endpoint. With neither complete the result is empty,
    // which putObject() answers with "InvalidConfiguration".
    const QString configured = setting(key);
    if (!configured.isEmpty())
        return withoutTrailingSlash(configured);
    const QString bucket = setting("/Oss/Bucket");
    const QString endpoint = setting("/Oss/Endpoint");
    if (bucket.isEmpty() || endpoint.isEmpty())
        return QString();
    return QStringLiteral("https://%1.%2").arg(bucket, withoutTrailingSlash(endpoint));
}

void reportError(const QString& message)
{
    QLOG_ERROR() << message;
    LogStat::Helper(4).stream() << message;
}

} // namespace

ObjectStorageConfig OssCloudHelper::config()
{
    ObjectStorageConfig config;
    config.uploadBase = baseUrl("/Oss/UploadBase");
    config.bucket = setting("/Oss/Bucket");
    config.accessKeyId = setting("/Oss/AccessKeyId");
    // Of these settings only the secret is stored enciphered; the others are used as read.
    config.accessKeySecret = decryptEngineField(setting("/Oss/AccessKeySecret"));
    return config;
}

QString OssCloudHelper::publicBaseUrl()
{
    return baseUrl("/Oss/PublicBaseUrl");
}

QString OssCloudHelper::uploadData(const QString& key, const QByteArray& data)
{
    if (data.isEmpty()) {
        QLOG_WARN() << key << "数据为空";
        return QString();
    }
    // One upload at a time. Recursive: an upload blocks in a local event loop,
    // which may start another one on the same thread (a retry from a web page).
    static std::recursive_mutex mutex;
    // Taken before config() is read, so a waiting upload uses the settings in force when its turn
    // comes.
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    try {
        const PutObjectOutcome outcome = ObjectStorageClient(config()).putObject(key, data);
        // The link is built on the public base, which may be set to another host than the one
        // uploaded to.
        if (outcome.success)
            return QStringLiteral("%1/%2").arg(publicBaseUrl(), key);
        reportError(QStringLiteral("PutObject fail: code: %1 , message: %2 ,requestId: %3")
                        .arg(outcome.code, outcome.message, outcome.requestId));
    } catch (...) {
        reportError(QStringLiteral("上传云端出错!"));
    }
    return QString();
}

QString OssCloudHelper::generatePresignedUrl(const QString& key, qint64 expires)
{
    try {
        const QString url = ObjectStorageClient(config()).generatePresignedUrl(key, expires);
        // The full link grants access until it expires, so only its redacted form goes to the log.
        QLOG_DEBUG() << "Upload result link #" << HttpRedact::url(url);
        return url;
    } catch (...) {
        reportError(QStringLiteral("上传云端出错!"));
    }
    return QString();
}
