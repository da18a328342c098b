#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

namespace HttpRequest {

// Blocking requests: each call runs its own manager and waits for the reply in
// a local event loop, then returns the reply bytes (on a network error the body
// that came with it; lastError() keeps the error number, -1 for a local file).
class HttpClientSync : public QObject
{
    Q_OBJECT

public:
    explicit HttpClientSync(const QString& baseUrl = QString(), QObject* parent = nullptr);

    void setBaseUrl(const QString& url) { m_baseUrl = url; }
    // Sent as "Authorization: bearer <token>" when not empty.
    void setToken(const QString& token) { m_token = token; }
    void addQueryItem(const QString& name, const QString& value);
    void addParam(const QString& name, const QString& value);
    void clearParams();
    // 0 waits as long as the network layer does.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int lastError() const { return m_lastError; }

    QByteArray Get(const QString& path);
    // The parameters as one JSON object.
    QByteArray Post(const QString& path);
    // Multipart: the parameters and the file as part "file".
    QByteArray UploadFile(const QString& path, const QString& filePath);
    // Also writes the reply bytes to savePath; empty when that fails.
    QByteArray DownloadFile(const QString& path, const QString& savePath);

private:
    enum Method { Get_, Post_, Upload_ };
    QByteArray run(int method, const QString& path, const QString& filePath);

    QString m_baseUrl;
    QString m_token;
    QList<QPair<QString, QString>> m_queryItems;
    QList<QPair<QString, QString>> m_params;
    int m_timeoutMs = 0;
    int m_lastError = 0;
};

} // namespace HttpRequest
