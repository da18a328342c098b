/*
 * Builds the HTTP probe that both testers send and judges its reply by the network error alone.
 */
#include "ProbeRequest.h"

#include "QsLog.h"

#include <QNetworkReply>
#include <QUrl>

namespace ProbeRequest {

QNetworkRequest forHost(const QString& host)
{
    // The host goes in as it stands, so "name:8080" gives a URL with port 8080.
    const QUrl url(QStringLiteral("http://%1/api/api-product/ipBlack/getClientIpAddress").arg(host),
                   QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setTransferTimeout(3000);
    return request;
}

bool succeeded(QNetworkReply* reply)
{
    // Refused, unresolved, HTTP 400 and above and time-outs are all errors here.
    if (reply->error() == QNetworkReply::NoError)
        return true;
    QLOG_DEBUG() << qUtf8Printable(QStringLiteral("request url ") + reply->url().toString() +
                                   QStringLiteral(" failed. ") + reply->errorString());
    return false;
}

} // namespace ProbeRequest
