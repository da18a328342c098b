#pragma once

#include "logic/common/ObjectStorageClient.h"

#include <QByteArray>
#include <QString>

// Uploads a block of bytes (a finished recording) as one object into the
// deployment's bucket and gives its public link. Settings of the deployment,
// read at every call: "/Oss/Endpoint" and "/Oss/Bucket"; "/Oss/AccessKeyId" and
// "/Oss/AccessKeySecret" (enciphered like the engine credentials, under
// "/Engine/Key"); "/Oss/UploadBase" and "/Oss/PublicBaseUrl", both
// "https://<bucket>.<endpoint>" unless set.
class OssCloudHelper
{
public:
    // "<public base>/<key>" with the key as given (not percent-encoded), or ""
    // on any failure (logged and counted as an error). Blocks the calling
    // thread until the upload ends; uploads of two threads run one after the
    // other. Empty data sends nothing.
    static QString uploadData(const QString& key, const QByteArray& data);
    // A GET link of the key signed until expires (seconds since 1970, UTC),
    // its signature masked in the debug line; "" on an error.
    static QString generatePresignedUrl(const QString& key, qint64 expires);

    static ObjectStorageConfig config();
    static QString publicBaseUrl();
};
