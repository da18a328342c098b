/*
 * Accepts each TCP connection itself, under TLS when a certificate is set, peeks at the opening
 * handshake to record it raw, and then hands the socket to QWebSocketServer for the upgrade. The
 * position of a record in m_records is the connection number used by the maps, the signals and the
 * script. The client's port links a handshake to the websocket that comes out of it later. A
 * message is recorded first, then announced, then answered from the script. The event loop of the
 * owning thread drives it all, so the wait methods run a loop instead of blocking.
 */
#include "LoopbackWebSocketServer.h"

#include "TestCertificate.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

namespace TestSupport {

QJsonObject WsFrame::json() const
{
    // Text that is not JSON gives a null document and a JSON array has no object, so both end as
    // an empty object without an error.
    return binary ? QJsonObject() : QJsonDocument::fromJson(data).object();
}

QByteArray WsConnectionRecord::header(const QByteArray& name) const
{
    QByteArray value;
    // The loop goes on after a match, so a repeated header gives its last value.
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            value = h.second;
    }
    return value;
}

QString WsConnectionRecord::path() const
{
    // The query is cut off before decoding, so an encoded "%3F" in the path is not taken for its
    // start: "/a%3Fb?x=1" gives "/a?b".
    const int q = requestTarget.indexOf('?');
    return QUrl::fromPercentEncoding(q < 0 ? requestTarget : requestTarget.left(q));
}

QList<QPair<QByteArray, QByteArray>> WsConnectionRecord::rawQuery() const
{
    QList<QPair<QByteArray, QByteArray>> items;
    const int q = requestTarget.indexOf('?');
    if (q < 0)
        return items;
    // "/s?a=1&b&c=x=y" gives ("a", "1"), ("b", "") and ("c", "x=y"). A target that ends in a bare
    // "?" still gives one item, with an empty name.
    for (const QByteArray& piece : requestTarget.mid(q + 1).split('&')) {
        const int eq = piece.indexOf('=');
        items.append(eq < 0 ? qMakePair(piece, QByteArray()) : qMakePair(piece.left(eq), piece.mid(eq + 1)));
    }
    return items;
}

QByteArray WsConnectionRecord::rawQueryValue(const QByteArray& name) const
{
    // The first match wins here, unlike in header(). An absent name and a name without a value
    // both come back empty.
    for (const auto& item : rawQuery()) {
        if (item.first == name)
            return item.second;
    }
    return QByteArray();
}

WsAnswer WsAnswer::text(const QString& text)
{
    WsAnswer a;
    a.texts << text;
    return a;
}

WsAnswer WsAnswer::close(int code)
{
    WsAnswer a;
    a.closeCode = code;
    return a;
}

// Starts TLS on every accepted socket when a certificate is set.
class LoopbackWebSocketServer::TlsTcpServer : public QTcpServer
{
public:
    explicit TlsTcpServer(LoopbackWebSocketServer* owner) : QTcpServer(owner), owner(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (!owner->m_tls) {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        auto* socket = new QSslSocket(this);
        // The descriptor has to be attached before startServerEncryption(), which works on a
        // connected socket.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(owner->m_certificate);
        socket->setPrivateKey(owner->m_key);
        // The server does not ask the client for a certificate.
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        QObject::connect(socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), socket,
                         [this, socket] {
                             ++owner->m_tlsFailures;
                             socket->abort();
                         });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [this, socket] {
            // An error after the handshake, such as the client hanging up, is no TLS failure and
            // is not counted.
            if (!socket->isEncrypted())
                ++owner->m_tlsFailures;
        });
        socket->startServerEncryption();
        // Queued while the handshake still runs. Only decrypted bytes become readable on the
        // socket, so peekHandshake() sees plain HTTP with or without TLS.
        addPendingConnection(socket);
    }

private:
    LoopbackWebSocketServer* owner;
};

// m_ws never listens: it only upgrades sockets that m_tcp accepted. It stays in non-secure mode
// under "wss" too, because TLS is already handled by the socket.
LoopbackWebSocketServer::LoopbackWebSocketServer(QObject* parent)
    : QObject(parent),
      m_tcp(new TlsTcpServer(this)),
      m_ws(QStringLiteral("LoopbackWebSocketServer"), QWebSocketServer::NonSecureMode)
{
    connect(m_tcp, &QTcpServer::newConnection, this, &LoopbackWebSocketServer::onTcpConnection);
    connect(&m_ws, &QWebSocketServer::newConnection, this, &LoopbackWebSocketServer::onWebSocket);
}

LoopbackWebSocketServer::~LoopbackWebSocketServer()
{
    for (QWebSocket* socket : qAsConst(m_sockets)) {
        // Disconnected first, as abort() could otherwise run the disconnected handler, which
        // removes the entry from m_sockets during this loop.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

bool LoopbackWebSocketServer::listen()
{
    // Port 0 lets the system pick a free port, which port() then reports.
    return m_tcp->listen(QHostAddress::LocalHost, 0);
}

bool LoopbackWebSocketServer::listenTls(const TestCertificate& certificate)
{
    // Set before listening, since incomingConnection() reads these fields for each new socket.
    // With an invalid certificate no port is opened.
    m_tls = true;
    m_certificate = certificate.certificate();
    m_key = certificate.key();
    return certificate.isValid() && listen();
}

quint16 LoopbackWebSocketServer::port() const
{
    return m_tcp->serverPort();
}

QString LoopbackWebSocketServer::url(const QString& path) const
{
    // The path is filled in last, so a "%20" inside it is not mistaken for a place marker by a
    // later arg().
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_tls ? "wss" : "ws").arg(port()).arg(path);
}

// Forgets all connections, so the next handshake gets index 0 again; the script and the listening
// port stay. The handlers are detached before abort() because they index into m_records, which is
// already empty. deleteLater() keeps a socket valid when this is called from one of its own
// signals.
void LoopbackWebSocketServer::clear()
{
    m_records.clear();
    m_upgrading.clear();
    for (QWebSocket* socket : qAsConst(m_sockets)) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_sockets.clear();
    m_closeFrameSeen.clear();
    m_tlsFailures = 0;
}

void LoopbackWebSocketServer::onTcpConnection()
{
    while (QTcpSocket* socket = m_tcp->nextPendingConnection()) {
        // Read the opening handshake without taking it off the stream, then hand
        // the socket to QWebSocketServer, which reads it again.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { peekHandshake(socket); });
        // Frees the socket of a client that leaves before its handshake is complete.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LoopbackWebSocketServer::peekHandshake(QTcpSocket* socket)
{
    const QByteArray head = socket->peek(socket->bytesAvailable());
    const int end = head.indexOf("\r\n\r\n");
    // The head can arrive in several pieces. Peeking left them in the buffer, so the next
    // readyRead sees the whole text again.
    if (end < 0)
        return;
    // Stops further peeking, so one handshake makes one record. Only connections to this object
    // go; the deleteLater() one stays.
    socket->disconnect(this);
    WsConnectionRecord record;
    const QList<QByteArray> lines = head.left(end).split('\n');
    // "GET /s?a=1 HTTP/1.1" gives "/s?a=1"; a malformed first line gives an empty target.
    record.requestTarget = lines.value(0).trimmed().split(' ').value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        // Cut at the first colon only, so "Host: localhost:80" keeps its port in the value.
        const int colon = line.indexOf(':');
        if (colon > 0)
            record.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // The size before the append is the index of the new record. The entry must exist before
    // handleConnection(), since onWebSocket() looks it up.
    m_upgrading.insert(socket->peerPort(), m_records.size());
    m_records.append(record);
    m_ws.handleConnection(socket);
}

void LoopbackWebSocketServer::onWebSocket()
{
    while (QWebSocket* socket = m_ws.nextPendingConnection()) {
        // Taken out rather than read, because the system may give the same port to a later client.
        const int index = m_upgrading.take(socket->peerPort());
        m_sockets.insert(index, socket);
        m_records[index].open = true;
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, index](const QString& text) { record(index, false, text.toUtf8()); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, index](const QByteArray& data) { record(index, true, data); });
        // Announced for a close frame from either side, never for a dropped connection.
        connect(socket, &QWebSocket::aboutToClose, this, [this, index] { m_closeFrameSeen[index] = true; });
        connect(socket, &QWebSocket::disconnected, this, [this, index, socket] {
            WsConnectionRecord& r = m_records[index];
            r.open = false;
            r.closed = true;
            // Without a close frame closeCode stays -1, which tells a dropped connection from a
            // closed one.
            if (m_closeFrameSeen.value(index)) {
                r.closeCode = int(socket->closeCode());
                r.closeReason = socket->closeReason();
            }
            // Removed before the signal, so a slot that calls sendText() for this connection gets
            // false.
            m_sockets.remove(index);
            socket->deleteLater();
            emit connectionClosed(index);
        });
    }
}

void LoopbackWebSocketServer::record(int connection, bool binary, const QByteArray& data)
{
    WsFrame frame;
    frame.binary = binary;
    frame.data = data;
    // Stored before the signal and the script, so both find the message in the record.
    m_records[connection].frames.append(frame);
    emit frameReceived(connection);
    if (m_script)
        answer(connection, m_script(connection, frame));
}

void LoopbackWebSocketServer::answer(int connection, const WsAnswer& answer)
{
    for (const QString& text : answer.texts)
        sendText(connection, text);
    // Looked up after the texts are sent, and null when the connection has already ended. If both
    // abort and a close code are set, abort wins.
    QWebSocket* socket = m_sockets.value(connection);
    if (!socket)
        return;
    if (answer.abort) {
        // Set before abort(), which can report the disconnect at once to slots that read the
        // record.
        m_records[connection].closedByServer = true;
        socket->abort();
    } else if (answer.closeCode >= 0) {
        closeConnection(connection, answer.closeCode);
    }
}

bool LoopbackWebSocketServer::sendText(int connection, const QString& text)
{
    QWebSocket* socket = m_sockets.value(connection);
    return socket && socket->sendTextMessage(text) >= 0;
}

void LoopbackWebSocketServer::closeConnection(int connection, int code)
{
    if (QWebSocket* socket = m_sockets.value(connection)) {
        m_records[connection].closedByServer = true;
        socket->close(QWebSocketProtocol::CloseCode(code));
    }
}

bool LoopbackWebSocketServer::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the time, so one that already holds succeeds without running
    // the loop, even with a timeout of 0. Each turn handles events for about 10 ms.
    while (!condition() && timer.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return condition();
}

bool LoopbackWebSocketServer::waitForConnections(int count, int timeoutMs)
{
    return waitFor(
        [this, count] {
            int open = 0;
            // A connection that opened and has already closed still counts; a handshake that was
            // never upgraded does not.
            for (const auto& r : qAsConst(m_records))
                open += (r.open || r.closed) ? 1 : 0;
            return open >= count;
        },
        timeoutMs);
}

bool LoopbackWebSocketServer::waitForFrames(int connection, int count, int timeoutMs)
{
    // An index without a record reads as an empty one, so the wait may begin before the client
    // connects.
    return waitFor([this, connection, count] { return m_records.value(connection).frames.size() >= count; },
                   timeoutMs);
}

bool LoopbackWebSocketServer::waitForClose(int connection, int timeoutMs)
{
    return waitFor([this, connection] { return m_records.value(connection).closed; }, timeoutMs);
}

} // namespace TestSupport
