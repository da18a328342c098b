#pragma once

#include "logic/businessLogic/AsrEngine/WebSocketAsrEngine.h"

#include <QJsonObject>

// The iFlytek AIUI streaming engine. Every request parameter travels in the
// query of a URL signed with a SHA-256 checksum; audio goes up as binary
// messages and ends with the marker "--end--"; results come back as JSON text
// messages whose sentences are corrected as they go. The socket opens with the
// first audio chunk and is renewed after /Debug/AsrReconnectInterval seconds.
class AIUIEngine : public WebSocketAsrEngine
{
    Q_OBJECT

public:
    AIUIEngine(const QString& url, const QString& appId, const QString& appKey);

    void start() override;
    void stop() override;
    QString engineName() override;

public slots:
    void OnTextMessageReceived(const QString& msg) override;

protected:
    // The signed request URL for the bound device (scene and ptt from its
    // settings), "ws" when a person set bNoWss; also sets params.
    QString connectionUrl() override;
    void sendChunk(const QByteArray& audio) override;
    void sendEndOfStream() override;
    int renewalSeconds() const override { return reconnectInterval; }
    QString errorSource() const override;
    void connectionOpened() override;

private:
    QJsonObject params;
    const int reconnectInterval;
};
