/*
 * Builds a GET, JSON POST or multipart upload from stored values, sends it and returns the reply
 * bytes once it ends. The public calls all go through run(), which resets the error number,
 * assembles the URL and body, and waits in a nested event loop. Base URL, token, parameters and
 * query items stay on the object between calls, so one instance can serve several requests in
 * turn. Read lastError() before the next call, which overwrites it.
 */
#include "orm/http/HttpClientSync.h"

#include "orm/http/HttpClient.h"
#include "orm/http/HttpRedact.h"

#include "QsLog.h"
#include "util/SafeFile.h"

#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace HttpRequest {

HttpClientSync::HttpClientSync(const QString& baseUrl, QObject* parent) : QObject(parent), m_baseUrl(baseUrl)
{}

void HttpClientSync::addQueryItem(const QString& name, const QString& value)
{
    m_queryItems.append({name, value});
}

void HttpClientSync::addParam(const QString& name, const QString& value)
{
    m_params.append({name, value});
}

// Nothing else empties these lists: without this call, the next request sends the same items
// again. Token and base URL stay.
void HttpClientSync::clearParams()
{
    m_queryItems.clear();
    m_params.clear();
}

QByteArray HttpClientSync::Get(const QString& path)
{
    return run(Get_, path, QString());
}

QByteArray HttpClientSync::Post(const QString& path)
{
    return run(Post_, path, QString());
}

QByteArray HttpClientSync::UploadFile(const QString& path, const QString& filePath)
{
    return run(Upload_, path, filePath);
}

QByteArray HttpClientSync::DownloadFile(const QString& path, const QString& savePath)
{
    const QByteArray bytes = run(Get_, path, QString());
    // On a network error the body goes back to the caller but is not written, so an error page
    // never replaces the file at savePath.
    if (m_lastError != 0)
        return bytes;
    // Written beside the target and renamed into place: a failed write leaves
    // an existing file as it was.
    QString error;
    if (!SafeFile::write(savePath, bytes, QIODevice::NotOpen, &error)) {
        QLOG_DEBUG() << QStringLiteral("Network Ex: %1").arg(error);
        m_lastError = -1;
        return QByteArray();
    }
    return bytes;
}

QByteArray HttpClientSync::run(int method, const QString& path, const QString& filePath)
{
    m_lastError = 0;
    QString url = m_baseUrl + path;
    QList<QPair<QString, QString>> query = m_queryItems;
    if (method == Get_)
        query += m_params;
    if (!query.isEmpty())
        url += (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
               HttpClient::encodeItems(query);

    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    if (!m_token.isEmpty())
        request.setRawHeader("Authorization", QStringLiteral("bearer %1").arg(m_token).toUtf8());

    // Built for every method because the log line shows it, though only a POST sends it. A
    // repeated name keeps its last value here, while an upload sends one part per entry.
    QJsonObject object;
    for (const auto& item : qAsConst(m_params))
        object.insert(item.first, item.second);
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QLOG_DEBUG() << QStringLiteral("Url: %1, Request: %2")
                        .arg(HttpRedact::url(url), HttpRedact::text(QString::fromUtf8(json)));

    QNetworkAccessManager manager;
    QNetworkReply* reply = nullptr;
    if (method == Get_) {
        reply = manager.get(request);
    } else if (method == Post_) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/json;charset=utf-8"));
        reply = manager.post(request, json);
    } else {
        auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto& item : qAsConst(m_params)) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"").arg(item.first));
            part.setBody(item.second.toUtf8());
            multiPart->append(part);
        }
        // The file is a child of the multipart, so deleting that on a failed open frees both.
        auto* file = new QFile(filePath, multiPart);
        if (!file->open(QIODevice::ReadOnly)) {
            QLOG_DEBUG() << QStringLiteral("Network Ex: %1").arg(file->errorString());
            delete multiPart;
            m_lastError = -1;
            return QByteArray();
        }
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(filePath));
        part.setBodyDevice(file);
        multiPart->append(part);
        reply = manager.post(request, multiPart);
        // The body is read while sending, so it must live as long as the reply, which now owns it.
        multiPart->setParent(reply);
    }

    QEventLoop loop;
    QObject::connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);
    // With the reply as context, the timer's call is dropped once the reply is deleted. A timeout
    // ends as an aborted request, with its error number in lastError().
    if (m_timeoutMs > 0)
        QTimer::singleShot(m_timeoutMs, reply, [reply] { reply->abort(); });
    // A quit sent before exec() has no effect, so waiting on a finished reply could block forever.
    // While the loop runs, other events of this thread are handled too.
    if (!reply->isFinished())
        loop.exec();

    QByteArray bytes = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        m_lastError = reply->error();
        // Qt's error string names the whole URL, query and all.
        QLOG_DEBUG()
            << QStringLiteral("Network Ex: %1").arg(HttpRedact::message(reply->errorString(), reply->url()));
    }
    QLOG_DEBUG() << QStringLiteral("Response: %1").arg(HttpRedact::text(QString::fromUtf8(bytes)));
    delete reply;
    return bytes;
}

} // namespace HttpRequest
