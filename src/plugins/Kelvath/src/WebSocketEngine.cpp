/*
 * Joins a websocket stream to the engine interface. Audio, the clock and the news of an opened or
 * closed connection go to stream, the content is read from sentences, and the socket's signals are
 * turned into the engine's own. Incoming text is left to the subclass.
 */
#include "WebSocketEngine.h"

#include "AsrProtocol.h"
#include "QsLog.h"

#include <QNetworkProxy>
#include <QWebSocket>

#include <utility>

// socket is read from stream, so the class must declare stream first: members are built in
// declaration order.
WebSocketEngine::WebSocketEngine(ASREngineType type, const QString& url, const QString& appId,
                                 const QString& apiKey, const QString& apiSecret, int renewalSeconds)
    : IEngine(type, url, appId, apiKey, apiSecret),
      stream(url, this),
      socket(stream.socket()),
      renewalAge(renewalSeconds)
{
    connect(socket, &QWebSocket::connected, this, &WebSocketEngine::OnConnected);
    connect(socket, &QWebSocket::disconnected, this, &WebSocketEngine::OnUnConnected);
    // Names the base's pure virtual method, so each message reaches the override of the engine
    // actually built.
    connect(socket, &QWebSocket::textMessageReceived, this, &IEngine::OnTextMessageReceived);
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &WebSocketEngine::OnError);
}

WebSocketEngine::~WebSocketEngine() = default;

void WebSocketEngine::setClock(std::function<QDateTime()> clock)
{
    stream.setClock(std::move(clock));
}

void WebSocketEngine::clean()
{
    sentences.clear();
    stream.clear();
}

QString WebSocketEngine::getContent()
{
    return sentences.content();
}

void WebSocketEngine::sendData(const QByteArray& audio)
{
    stream.send(audio);
}

void WebSocketEngine::close()
{
    socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

void WebSocketEngine::setProxy(const QString& proxy)
{
    IEngine::setProxy(proxy);
    if (proxy.isEmpty())
        return;
    const AsrProtocol::ProxyAddress address = AsrProtocol::parseProxySetting(proxy);
    QLOG_DEBUG() << "websocket proxy host:" << address.host << ", port:" << address.port;
    socket->setProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, address.host, address.port, QString(), QString()));
}

void WebSocketEngine::OnConnected()
{
    // The stream is told first, because a receiver of connected may close the engine at once, as
    // the speed test does.
    stream.opened();
    emit connected();
}

void WebSocketEngine::OnUnConnected()
{
    // Here too the stream knows of the end before any receiver reacts to it.
    stream.closed();
    emit disconnected();
}
