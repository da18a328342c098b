/*
 * Connects a QWebSocket's signals to the sending scheme in stream: connection events and outgoing
 * audio are passed on to it, while received texts go to the derived engine's parser. The
 * recognised sentences are kept beside the stream, and clean empties both.
 */
#include "logic/businessLogic/AsrEngine/WebSocketAsrEngine.h"

#include "QsLog.h"

#include <QWebSocket>

#include <utility>

// The class declares stream before socket, so stream is already built when socket takes its
// pointer from it; swapping the two members would read an unbuilt object.
WebSocketAsrEngine::WebSocketAsrEngine(Engines::EngineType type, const QString& url, const QString& appId,
                                       const QString& appKey, const QString& appSecret)
    : IAsrEngine(type, url, appId, appKey, appSecret), stream(url, this), socket(stream.socket())
{
    connect(socket, &QWebSocket::connected, this, &WebSocketAsrEngine::OnConnected);
    connect(socket, &QWebSocket::disconnected, this, &WebSocketAsrEngine::OnUnConnected);
    // The slot is virtual, so the derived engine's override runs although the connection is made
    // here.
    connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketAsrEngine::OnTextMessageReceived);
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &WebSocketAsrEngine::OnError);
}

WebSocketAsrEngine::~WebSocketAsrEngine() = default;

void WebSocketAsrEngine::setClock(std::function<QDateTime()> clock)
{
    stream.setClock(std::move(clock));
}

void WebSocketAsrEngine::setContext(DeviceContext* context)
{
    ContextContainer::setContext(context);
    // The rule reads the stored context, so it can only follow the store.
    applyProxyRule(socket);
}

void WebSocketAsrEngine::clean()
{
    sentences.clear();
    stream.clear();
}

QString WebSocketAsrEngine::getContent()
{
    return sentences.content();
}

void WebSocketAsrEngine::sendData(const QByteArray& audio)
{
    stream.send(audio);
}

void WebSocketAsrEngine::OnConnected()
{
    stream.opened();
}

void WebSocketAsrEngine::OnUnConnected()
{
    stream.closed();
}

QString WebSocketAsrEngine::errorText(QAbstractSocket::SocketError error) const
{
    return stream.stateText(error);
}

void WebSocketAsrEngine::OnError(QAbstractSocket::SocketError error)
{
    const QString msg = errorText(error);
    if (error == QAbstractSocket::SslHandshakeFailedError) {
        // Never a reason to fall back to plain "ws": that would send the audio and
        // the signed URL in the clear from now on. Only a person sets bNoWss.
        QLOG_ERROR() << "TLS handshake with the speech service failed, staying on wss:"
                     << socket->errorString();
    }
    // A close by the remote side is logged as a mere trace, yet the error signal below goes out
    // for it as for other errors.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        QLOG_TRACE() << msg;
    } else {
        QLOG_FATAL() << msg;
    }
    // The parameter hides the signal of the same name, hence the explicit this.
    emit this->error(errorSource(), msg);
}
