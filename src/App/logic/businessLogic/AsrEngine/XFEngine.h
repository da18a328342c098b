#pragma once

#include "logic/businessLogic/AsrEngine/WebSocketAsrEngine.h"

#include <QJsonObject>

// The iFlytek IAT dictation engine, also used for the relay service that speaks
// the same protocol. The URL carries an HMAC-SHA256 signature over host, date
// and request line; every frame is a JSON text repeating the whole parameter
// object with a status (0 first, 1 continuing, 2 last) and Base64 audio. The
// socket opens at start and is renewed after 58 seconds; the service's last
// result (ls) makes the engine close it.
class XFEngine : public WebSocketAsrEngine
{
    Q_OBJECT

public:
    XFEngine(const QString& url, const QString& appId, const QString& appKey, const QString& appSecret);

    void start() override;
    void stop() override;
    void clean() override;
    QString engineName() override;

    // Dynamic correction: on without a settings record; off when partial results
    // are not typed directly (asr_typingOutputMode 0); else asr_enableWpgs.
    bool wpgsEnabled() const;

public slots:
    void OnTextMessageReceived(const QString& msg) override;

protected:
    QString connectionUrl() override;
    void sendChunk(const QByteArray& audio) override;
    void sendEndOfStream() override;
    int renewalSeconds() const override;
    QString errorSource() const override;
    QString errorText(QAbstractSocket::SocketError error) const override;
    void connectionOpened() override;

private:
    void buildParams();
    void sendFrame(const QByteArray& audio, bool last);

    QJsonObject params;
    bool firstFrameSent = false;
};
