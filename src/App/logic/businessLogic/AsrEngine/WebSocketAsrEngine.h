#pragma once

#include "logic/businessLogic/AsrEngine/AsrSentences.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>

class QWebSocket;

// The sending scheme both websocket engines share. Audio waits in a queue while
// the socket is not open; once it is, the queue goes out oldest first, 40 ms
// apart, and then each chunk as it comes. A connection older than the engine's
// renewal age ends its stream and the next chunk after the service closed opens
// a new one (with a freshly signed URL). An end of stream asked for while the
// socket was not open follows the queued audio as soon as it is; when it came
// during a renewal, the engine reopens the socket for it once the old one closed.
//
// Main thread only: the owner calls in, the socket's signals arrive there.
// sendLock is held for the whole of sendData and of the flush on connection,
// connectLock while the socket opens; always in that order.
class WebSocketAsrEngine : public IAsrEngine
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

    // Opens the socket on a freshly signed URL, under connectLock.
    void connectIdentifyServer();
    // The URL to open now, signed with the current time.
    virtual QString connectionUrl() = 0;
    // One chunk of audio on the open socket.
    virtual void sendChunk(const QByteArray& audio) = 0;
    // The end of the stream: AIUI's end marker, the dictation's last frame.
    virtual void sendEndOfStream() = 0;
    // Seconds after which a connection is renewed.
    virtual int renewalSeconds() const = 0;
    // The source name of the error signal and the text of a socket error.
    virtual QString errorSource() const = 0;
    virtual QString errorText(QAbstractSocket::SocketError error) const;
    // What a new connection resets before the queue goes out.
    virtual void connectionOpened() {}

    // What stop does: the end of the stream now when the socket is open and
    // idle, else once it is; the action becomes ToStop either way.
    void endStream();
    QDateTime now() const { return clock(); }
    bool socketOpen() const;

    QMutex sendLock;
    QMutex connectLock;
    AsrSentences sentences;
    QList<QByteArray> pendingAudio;
    QDateTime connectedAt;
    QWebSocket* socket = nullptr;
    // stop came while the socket was not open.
    bool endPending = false;
    // The socket reached the connected state since it last closed.
    bool wasOpen = false;

private:
    void flushPending();
    void reopenForPendingEnd();

    std::function<QDateTime()> clock;
};
