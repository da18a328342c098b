#pragma once

#include "WebSocketEngine.h"

// The AIUI protocol of the program's engine of the same name: every request
// parameter in the query of a URL signed with a SHA-256 checksum, audio as
// binary messages ended by "--end--", results as JSON text. Here the scene is
// the whole language parameter, "ptt" is always "1", the URL is used as given,
// start opens the connection at once and a renewal comes after 58 seconds.
class AIUIEngine : public WebSocketEngine
{
    Q_OBJECT

public:
    AIUIEngine(const QString& url, const QString& appId, const QString& apiKey);

    void start() override;
    void stop() override;
    QString engineName() override;
    void OnTextMessageReceived(const QString& msg) override;

    static constexpr int reconnectInterval = 58;

public slots:
    void OnError(QAbstractSocket::SocketError error) override;

protected:
    QString connectionUrl() override;
    void sendChunk(const QByteArray& audio) override;
    void sendEndOfStream() override;
    void connectionOpened() override;
};
