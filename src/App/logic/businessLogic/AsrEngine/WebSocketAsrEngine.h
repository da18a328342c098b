#pragma once

#include "AsrSentences.h"
#include "AsrSocketStream.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

class QWebSocket;

// What both websocket engines share: the sending scheme of AsrSocketStream over
// the engine's socket, the sentences of the recognition, and the socket's
// connection events and errors.
//
// Main thread only: the owner calls in, the socket's signals arrive there.
class WebSocketAsrEngine : public IAsrEngine, protected AsrSocketStream::Wire
{
    Q_OBJECT

public:
    ~WebSocketAsrEngine() override;

    void init() override {}
    void clean() override;
    void sendData(const QByteArray& audio) override;
    QString getContent() override;
    // Stores the context, then the proxy rule.
    void setContext(DeviceContext* context) override;

    // Tests replace the clock that stamps connections and signs URLs.
    void setClock(std::function<QDateTime()> clock);
    QWebSocket* webSocket() const { return socket; }

public slots:
    void OnConnected();
    void OnUnConnected();
    void OnError(QAbstractSocket::SocketError error);

protected:
    WebSocketAsrEngine(Engines::EngineType type, const QString& url, const QString& appId,
                       const QString& appKey, const QString& appSecret);

    // Opens the socket on a freshly signed URL.
    void connectIdentifyServer() { stream.open(); }
    // The source name of the error signal and the text of a socket error.
    virtual QString errorSource() const = 0;
    virtual QString errorText(QAbstractSocket::SocketError error) const;

    // What stop does: the end of the stream now when the socket is open and
    // idle, else once it is; the action becomes ToStop either way.
    void endStream() { stream.endStream(); }
    QDateTime now() const { return stream.now(); }
    bool socketOpen() const { return stream.isOpen(); }

    int streamAction() const override { return m_moduleAction; }
    void setStreamAction(int action) override { m_moduleAction = AsrModuleAction(action); }

    AsrSentences sentences;
    AsrSocketStream stream;
    QWebSocket* const socket;
};
