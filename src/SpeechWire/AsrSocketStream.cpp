#include "AsrSocketStream.h"

#include "AsrProtocol.h"
#include "QsLog.h"
#include "ThreadSync.h"

#include <QMetaEnum>
#include <mutex>
#include <QThread>
#include <QUrl>
#include <QWebSocket>

#include <utility>

namespace {

// Pause between queued chunks, so the service takes them as live audio.
constexpr int FlushGapMs = 40;
// More chunks than this waiting for a socket that cannot open earn a warning.
constexpr int QueueWarnSize = 20;

template <typename Enum> QString keyName(int value)
{
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(value));
}

QString actionName(int action)
{
    switch (action) {
    case AsrSocketStream::ToStop:
        return QStringLiteral("ToStop");
    case AsrSocketStream::ToStart:
        return QStringLiteral("ToStart");
    case AsrSocketStream::NoAction:
        return QStringLiteral("NoAction");
    default:
        return QString();
    }
}

} // namespace

AsrSocketStream::AsrSocketStream(const QString& origin, Wire* wire)
    : m_wire(wire),
      m_socket(new QWebSocket(origin, QWebSocketProtocol::Version13, nullptr)),
      m_clock([] { return QDateTime::currentDateTime(); })
{}

AsrSocketStream::~AsrSocketStream()
{
    // No slot may run on a half-destroyed engine while the socket goes.
    m_socket->disconnect();
    m_socket->abort();
    delete m_socket;
}

void AsrSocketStream::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

bool AsrSocketStream::isOpen() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void AsrSocketStream::clear()
{
    m_queue.clear();
    m_endPending = false;
}

void AsrSocketStream::send(const QByteArray& audio)
{
    std::lock_guard<std::mutex> lock(m_sendLock);
    if (action() != NoAction) {
        enqueue(audio);
        return;
    }
    const QAbstractSocket::SocketState state = m_socket->state();
    if (state == QAbstractSocket::ConnectedState) {
        const qint64 seconds = m_connectedAt.secsTo(now());
        if (seconds < m_wire->renewalSeconds()) {
            if (m_traceSends) {
                QLOG_DEBUG() << "send data ...";
            }
            flush();
            m_wire->sendChunk(audio);
            return;
        }
        QLOG_DEBUG() << "服务连接超过" << seconds << "秒, 识别断开重连!";
        m_wire->sendEndOfStream();
        setAction(ToStop);
        enqueue(audio);
        return;
    }
    if (state == QAbstractSocket::UnconnectedState) {
        if (m_traceSends) {
            QLOG_DEBUG() << "connectIdentifyServer";
        }
        open();
    }
    if (m_traceSends) {
        QLOG_DEBUG() << "enqueue data ...";
    }
    enqueue(audio);
    if (m_queue.size() > QueueWarnSize) {
        QLOG_WARN() << "识别服务的wss端口没有连接上 !";
    }
}

void AsrSocketStream::enqueue(const QByteArray& audio)
{
    // Sources hand blocks over their own buffers, which they fill again: keep a copy.
    m_queue.append(QByteArray(audio.constData(), audio.size()));
}

void AsrSocketStream::endStream()
{
    std::lock_guard<std::mutex> lock(m_sendLock);
    if (isOpen() && action() == NoAction) {
        flush();
        m_wire->sendEndOfStream();
    } else {
        m_endPending = true;
    }
    setAction(ToStop);
}

void AsrSocketStream::flush()
{
    while (!m_queue.isEmpty()) {
        m_wire->sendChunk(m_queue.takeFirst());
        QThread::msleep(FlushGapMs);
    }
}

void AsrSocketStream::open()
{
    std::lock_guard<std::mutex> lock(m_connectLock);
    setAction(ToStart);
    try {
        const QString url = m_wire->connectionUrl();
        m_socket->open(QUrl(url));
        QLOG_DEBUG() << "识别服务正在打开连接:" << AsrProtocol::urlForLog(url);
    } catch (...) {
        QLOG_FATAL() << "打开连接失败: connectIdentifyServer:";
        setAction(NoAction);
    }
}

void AsrSocketStream::opened()
{
    std::lock_guard<std::mutex> lock(m_sendLock);
    QLOG_DEBUG() << "connected";
    setAction(NoAction);
    m_connectedAt = now();
    m_wasOpen = true;
    m_wire->connectionOpened();
    // What waited for the connection goes out now, with the end stop asked for.
    flush();
    if (m_endPending) {
        m_endPending = false;
        m_wire->sendEndOfStream();
        setAction(ToStop);
    }
}

void AsrSocketStream::closed()
{
    // No lock: a failed write inside send can close the socket there and then.
    QLOG_DEBUG() << "disconnected";
    setAction(NoAction);
    const bool ended = m_wasOpen;
    m_wasOpen = false;
    // stop came while a renewal was closing the connection: the audio the renewal
    // queued and the end of stream still belong to this recognition. Only after a
    // connection that was open, so a service that cannot be reached is not retried;
    // queued, so no send in progress is interrupted.
    if (ended && m_endPending && !m_queue.isEmpty())
        ThreadSync::post(m_socket, [this] { reopenForPendingEnd(); });
}

void AsrSocketStream::reopenForPendingEnd()
{
    std::lock_guard<std::mutex> lock(m_sendLock);
    if (m_endPending && !m_queue.isEmpty() && m_socket->state() == QAbstractSocket::UnconnectedState &&
        action() == NoAction)
        open();
}

QString AsrSocketStream::stateText(QAbstractSocket::SocketError error) const
{
    return QStringLiteral("连接状态:%1,Socket服务信息:%2,识别模块动作:%3")
        .arg(keyName<QAbstractSocket::SocketState>(m_socket->state()),
             keyName<QAbstractSocket::SocketError>(error), actionName(action()));
}
