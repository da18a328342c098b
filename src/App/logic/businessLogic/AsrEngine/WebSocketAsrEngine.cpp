#include "logic/businessLogic/AsrEngine/WebSocketAsrEngine.h"

#include "QsLog.h"
#include "logic/businessLogic/AsrEngine/AsrProtocol.h"

#include <QMutexLocker>
#include <QThread>
#include <QUrl>
#include <QWebSocket>

#include <utility>

namespace {

// Pause between queued chunks, so the service takes them as live audio.
constexpr int FlushGapMs = 40;
// A queue longer than this while the socket cannot open is worth a warning.
constexpr int QueueWarnSize = 20;

} // namespace

WebSocketAsrEngine::WebSocketAsrEngine(Engines::EngineType type, const QString& url, const QString& appId,
                                       const QString& appKey, const QString& appSecret)
    : IAsrEngine(type, url, appId, appKey, appSecret),
      socket(makeEngineSocket(url)),
      clock([] { return QDateTime::currentDateTime(); })
{
    connect(socket, &QWebSocket::connected, this, &WebSocketAsrEngine::OnConnected);
    connect(socket, &QWebSocket::disconnected, this, &WebSocketAsrEngine::OnUnConnected);
    connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketAsrEngine::OnTextMessageReceived);
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &WebSocketAsrEngine::OnError);
}

WebSocketAsrEngine::~WebSocketAsrEngine()
{
    // No slot may run on a half-destroyed engine while the socket goes.
    socket->disconnect(this);
    socket->abort();
    delete socket;
}

void WebSocketAsrEngine::setClock(std::function<QDateTime()> newClock)
{
    clock = std::move(newClock);
}

void WebSocketAsrEngine::setContext(DeviceContext* context)
{
    ContextContainer::setContext(context);
    applyProxyRule(socket);
}

void WebSocketAsrEngine::clean()
{
    sentences.clear();
    pendingAudio.clear();
    endPending = false;
}

QString WebSocketAsrEngine::getContent()
{
    return sentences.content();
}

bool WebSocketAsrEngine::socketOpen() const
{
    return socket->state() == QAbstractSocket::ConnectedState;
}

void WebSocketAsrEngine::sendData(const QByteArray& audio)
{
    QMutexLocker lock(&sendLock);
    if (m_moduleAction != NoAction) {
        pendingAudio.append(audio);
        return;
    }
    const QAbstractSocket::SocketState state = socket->state();
    const qint64 seconds = connectedAt.secsTo(now());
    if (state == QAbstractSocket::ConnectedState && seconds >= renewalSeconds()) {
        QLOG_DEBUG() << "服务连接超过" << seconds << "秒, 识别断开重连!";
        sendEndOfStream();
        m_moduleAction = ToStop;
        pendingAudio.append(audio);
        return;
    }
    if (state == QAbstractSocket::ConnectedState) {
        flushPending();
        sendChunk(audio);
        return;
    }
    if (state == QAbstractSocket::UnconnectedState)
        connectIdentifyServer();
    pendingAudio.append(audio);
    if (pendingAudio.size() > QueueWarnSize) {
        QLOG_WARN() << "识别服务的wss端口没有连接上 !";
    }
}

void WebSocketAsrEngine::endStream()
{
    QMutexLocker lock(&sendLock);
    if (socketOpen() && m_moduleAction == NoAction) {
        flushPending();
        sendEndOfStream();
    } else {
        endPending = true;
    }
    m_moduleAction = ToStop;
}

void WebSocketAsrEngine::flushPending()
{
    while (!pendingAudio.isEmpty()) {
        sendChunk(pendingAudio.takeFirst());
        QThread::msleep(FlushGapMs);
    }
}

void WebSocketAsrEngine::connectIdentifyServer()
{
    QMutexLocker lock(&connectLock);
    m_moduleAction = ToStart;
    try {
        const QString url = connectionUrl();
        socket->open(QUrl(url));
        // The query holds credentials and a live signature.
        QLOG_DEBUG() << "识别服务正在打开连接:" << AsrProtocol::urlForLog(url);
    } catch (...) {
        QLOG_FATAL() << "打开连接失败: connectIdentifyServer:";
        m_moduleAction = NoAction;
    }
}

void WebSocketAsrEngine::OnConnected()
{
    QMutexLocker lock(&sendLock);
    QLOG_DEBUG() << "connected";
    m_moduleAction = NoAction;
    connectedAt = now();
    wasOpen = true;
    connectionOpened();
    // What waited for the connection goes out now, with the end that stop asked for.
    flushPending();
    if (endPending) {
        endPending = false;
        sendEndOfStream();
        m_moduleAction = ToStop;
    }
}

void WebSocketAsrEngine::OnUnConnected()
{
    // No lock: a failed write inside sendData can close the socket there and then.
    QLOG_DEBUG() << "disconnected";
    m_moduleAction = NoAction;
    const bool ended = wasOpen;
    wasOpen = false;
    // stop came while a renewal was closing the connection: the audio the renewal
    // queued and the end of stream still belong to this recognition. Only after a
    // connection that was open, so a service that cannot be reached is not retried;
    // queued, so no send in progress is interrupted.
    if (ended && endPending && !pendingAudio.isEmpty())
        QMetaObject::invokeMethod(this, &WebSocketAsrEngine::reopenForPendingEnd, Qt::QueuedConnection);
}

void WebSocketAsrEngine::reopenForPendingEnd()
{
    QMutexLocker lock(&sendLock);
    if (endPending && !pendingAudio.isEmpty() && socket->state() == QAbstractSocket::UnconnectedState &&
        m_moduleAction == NoAction)
        connectIdentifyServer();
}

QString WebSocketAsrEngine::errorText(QAbstractSocket::SocketError error) const
{
    return QStringLiteral("连接状态:%1,Socket服务信息:%2,识别模块动作:%3")
        .arg(socketStateName(socket->state()), socketErrorName(error), moduleActionName(m_moduleAction));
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
    if (error == QAbstractSocket::RemoteHostClosedError) {
        QLOG_TRACE() << msg;
    } else {
        QLOG_FATAL() << msg;
    }
    emit this->error(errorSource(), msg);
}
