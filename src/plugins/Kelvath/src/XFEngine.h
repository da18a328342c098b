#pragma once

#include "WebSocketEngine.h"

// The IAT dictation protocol of the program's engine of the same name, also
// spoken by the relay service: an HMAC-SHA256 signature over host, date and
// request line in the URL; every frame a JSON text repeating the request
// template with a status (0 first, 1 continuing, 2 last) and Base64 audio.
// Here language, accent and result language come from the language parameter,
// "ptt" is 1 and dynamic correction always on. The service's last result
// makes the engine close the connection; a renewal comes after 57 seconds.
class XFEngine : public WebSocketEngine
{
    Q_OBJECT

public:
    XFEngine(const QString& url, const QString& appId, const QString& apiKey, const QString& apiSecret);

    void start() override;
    void stop() override;
    void clean() override;
    QString engineName() override;

    // One frame: kind 2 is the last; otherwise status 0 for the first of a
    // recognition, then 1.
    void sendFrame(const QByteArray& audio, int kind);
    // The request template of the language parameter now.
    void buildRequest();

public slots:
    void OnTextMessageReceived(const QString& msg) override;
    void OnError(QAbstractSocket::SocketError error) override;

protected:
    QString connectionUrl() override;
    void sendChunk(const QByteArray& audio) override;
    void sendEndOfStream() override;

private:
    bool firstFrameSent = false;
};
