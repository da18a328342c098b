#pragma once

#include "AsrSentences.h"
#include "AsrSocketStream.h"
#include "IEngine.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>

class QWebSocket;

// What the two websocket engines share: the program's sending scheme
// (AsrSocketStream) over the engine's socket, the sentences of the recognition
// and the connection events, which it passes on as connected and disconnected.
//
// Main thread only.
class WebSocketEngine : public IEngine, protected AsrSocketStream::Wire
{
    Q_OBJECT

public:
    ~WebSocketEngine() override;

    void init() override {}
    void clean() override;
    void sendData(const QByteArray& audio) override;
    QString getContent() override;
    void close() override;
    void setProxy(const QString& proxy) override;

    QWebSocket* webSocket() const { return socket; }
    // Tests move the clock that stamps connections and signs URLs.
    void setClock(std::function<QDateTime()> clock);

public slots:
    void OnConnected();
    void OnUnConnected();
    virtual void OnError(QAbstractSocket::SocketError error) = 0;

protected:
    WebSocketEngine(ASREngineType type, const QString& url, const QString& appId, const QString& apiKey,
                    const QString& apiSecret, int renewalSeconds);

    // Opens the socket on a freshly signed URL.
    void connectIdentifyServer() { stream.open(); }
    int renewalSeconds() const override { return renewalAge; }
    int streamAction() const override { return m_action; }
    void setStreamAction(int action) override { m_action = AsrAction(action); }
    QDateTime now() const { return stream.now(); }

    AsrSentences sentences;
    AsrSocketStream stream;
    QWebSocket* const socket;
    QJsonObject requestTemplate;

private:
    const int renewalAge;
};
